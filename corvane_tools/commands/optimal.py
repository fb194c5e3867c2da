"""``optimal``: the best chip of a currency by the strategy's 1000-run estimates.

With the exact ranking of the chips on request; against the stand-in host."""

from corvane_tools.figures import configured_run, exact_figures
from corvane_tools.options import arguments, offline_shared, run_config
from corvane_tools.options.offline_shared import USERNAME, fails_cleanly, seeded_strategy

CASINO = "stand-in casino"
TABLE = "stand-in table"


def register(subparsers):
    parser = subparsers.add_parser("optimal", help="the chip with the best success percentage")
    parser.add_argument("--currency", type=arguments.currency, required=True, help="currency of the chips")
    offline_shared.add_amounts(parser)
    parser.add_argument("--casino", default=CASINO, help="casino passed to the host")
    parser.add_argument("--table", default=TABLE, help="table passed to the host")
    parser.add_argument("--exact", action="store_true",
                        help="also rank the chips by their exact success probability")
    run_config.add_arguments(parser)
    parser.set_defaults(run=run_optimal)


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
    ranking = exact_figures.exact_ranking(chips, balance, goal, max_loss, progress_bar=True)
    print(f"Chips in {currency} ranked by the exact success probability:")
    for chip, percentage in ranking:
        left_out = "" if exact_figures.eligible(chip, balance, goal, max_loss) else \
            "  (above the goal, the balance or the loss limit)"
        print(f"  {chip:>8g}  {percentage:8.4f} %{left_out}")
    print(f"Note: {exact_figures.choice_note(sampled_chip, ranking)}")


@fails_cleanly
def run_optimal(args):
    configured = run_config.resolve(args)
    run_config.warn_ignored(args, configured)
    if configured.configured:
        arguments.warn_ignored([flag for flag, given in (("--seed", args.seed is not None),
                                                         ("--exact", args.exact)) if given],
                               "a configured run's chips are ranked by their exact figures")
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
        except (exact_figures.AmountError, exact_figures.StateSpaceTooLarge) as error:
            raise arguments.Refused(f"no exact ranking: {error}") from None
    print(run_config.describe(configured))
    return 0
