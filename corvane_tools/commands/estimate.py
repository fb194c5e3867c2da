"""Offline estimates from the command line: ``estimate`` (one simulated run and the success
percentage of 1000 runs) and ``optimal`` (the best chip of a currency), against the
stand-in host."""

import random

from corvane_tools import exact
from corvane_tools.commands import arguments, configured_run, run_config
from corvane_tools.hostenv import load_strategy

USERNAME = "command line"  # the estimates accept a user name and do not use it
CASINO = "stand-in casino"
TABLE = "stand-in table"


def add_amounts(parser):
    arguments.add_run_amounts(parser)
    parser.add_argument("--seed", type=int, help="seed the random generator first, for a repeatable answer "
                                                 "(default: unseeded)")


def register(subparsers):
    parser = subparsers.add_parser("estimate", help="one simulated run and the success percentage")
    parser.add_argument("--base-unit", type=arguments.base_unit, required=True,
                        help="chip unit (at least 0.01)")
    add_amounts(parser)
    run_config.add_arguments(parser)
    configured_run.add_sampling_arguments(parser)
    parser.set_defaults(run=run_estimate)

    parser = subparsers.add_parser("optimal", help="the chip with the best success percentage")
    parser.add_argument("--currency", type=arguments.currency, required=True, help="currency of the chips")
    add_amounts(parser)
    parser.add_argument("--casino", default=CASINO, help="casino passed to the host")
    parser.add_argument("--table", default=TABLE, help="table passed to the host")
    parser.add_argument("--exact", action="store_true",
                        help="also rank the chips by their exact success probability")
    run_config.add_arguments(parser)
    parser.set_defaults(run=run_optimal)


def seeded_strategy(seed):
    """The strategy module, with the random generator seeded first when a seed is given."""
    corvane = load_strategy()
    if seed is not None:
        random.seed(seed)
    return corvane


def print_run_and_percentage(corvane, base_unit, balance, goal, max_loss):
    outcome = corvane.Corvane_Simulator(base_unit, balance, goal, max_loss)
    print(f"One simulated run (base unit {base_unit:g}, balance {balance:g}, goal {goal:g}, "
          f"max loss {max_loss:g}): {outcome}")
    percentage = corvane.Corvane_Percentage(base_unit, balance, goal, max_loss, USERNAME, False)
    print(f"Success probability over 1000 simulated runs: {percentage}%")
    print(sampled_beside_exact(percentage, base_unit, balance, goal, max_loss))


def sampled_beside_exact(percentage, base_unit, balance, goal, max_loss):
    """The sampled percentage with its interval and the exact value; amounts the exact
    analysis refuses still get the interval, with the reason in place of the exact value."""
    try:
        found = exact.figures(base_unit, balance, goal, max_loss, progress_bar=True)
    except (exact.AmountError, exact.StateSpaceTooLarge) as error:
        return exact.unsolved_line(percentage, error)
    return exact.estimate_line(percentage, found.probability)


def print_optimal(corvane, currency, balance, goal, max_loss, casino=CASINO, table=TABLE):
    chip, percentage = corvane.Corvane_Optimal_Base_Unit(casino, table, currency, balance, goal,
                                                         max_loss, USERNAME)
    print(f"Optimal base unit in {currency}: {chip} (success probability {percentage}%)")
    if percentage == 0:
        # The choice rule then falls back on the host's first chip, eligible or not.
        print(f"Note: no chip in {currency} has any chance by the 1000-run estimates (each was "
              f"above the goal, the balance or the loss limit, or reached the goal in none of "
              f"its runs), so {chip} is only the host's first chip, not a recommendation")
    return chip


def print_exact_ranking(corvane, sampled_chip, currency, balance, goal, max_loss, casino, table):
    """The host's chips ranked by their exact success probability, and whether the 1000-run
    choice agrees with the exact one."""
    chips = list(corvane.Mossgate.get_base_units(casino, table, currency))
    ranking = exact.exact_ranking(chips, balance, goal, max_loss, progress_bar=True)
    print(f"Chips in {currency} ranked by the exact success probability:")
    for chip, percentage in ranking:
        left_out = "" if exact.eligible(chip, balance, goal, max_loss) else \
            "  (above the goal, the balance or the loss limit)"
        print(f"  {chip:>8g}  {percentage:8.4f} %{left_out}")
    print(f"Note: {exact.choice_note(sampled_chip, ranking)}")


def print_estimates(base_unit, balance, goal, max_loss, currency, seed=None):
    """The demo's offline part: a run, its success percentage and the best chip."""
    corvane = seeded_strategy(seed)
    print_run_and_percentage(corvane, base_unit, balance, goal, max_loss)
    print_optimal(corvane, currency, balance, goal, max_loss)


def fails_cleanly(function):
    """Runs a command; a ValueError from the estimates refuses its arguments, no traceback."""
    def run(args):
        try:
            return function(args)
        except ValueError as error:
            raise arguments.Refused(str(error)) from None
    return run


@fails_cleanly
def run_estimate(args):
    configured = run_config.resolve(args)
    if configured.configured:
        return configured_run.print_estimate(args, configured)
    corvane = seeded_strategy(args.seed)
    print_run_and_percentage(corvane, args.base_unit, args.balance, args.goal, args.max_loss)
    print(run_config.describe(configured))


@fails_cleanly
def run_optimal(args):
    configured = run_config.resolve(args)
    corvane = seeded_strategy(args.seed)
    if configured.configured:
        chips = list(corvane.Mossgate.get_base_units(args.casino, args.table, args.currency))
        return configured_run.print_optimal(args, configured, chips)
    chip = print_optimal(corvane, args.currency, args.balance, args.goal, args.max_loss, args.casino,
                         args.table)
    if args.exact:
        try:
            print_exact_ranking(corvane, chip, args.currency, args.balance, args.goal, args.max_loss,
                                args.casino, args.table)
        except (exact.AmountError, exact.StateSpaceTooLarge) as error:
            raise arguments.Refused(f"no exact ranking: {error}") from None
    print(run_config.describe(configured))
    return 0
