"""``estimate``: one simulated run and the success percentage of 1000 runs.

The percentage stands beside its exact value; against the stand-in host. Also the demo's
offline part."""

from corvane_tools.commands import optimal
from corvane_tools.figures import configured_run, exact_figures
from corvane_tools.options import arguments, offline_shared, run_config
from corvane_tools.options.offline_shared import USERNAME, fails_cleanly, seeded_strategy


def register(subparsers):
    parser = subparsers.add_parser("estimate", help="one simulated run and the success percentage")
    parser.add_argument("--base-unit", type=arguments.base_unit, required=True, help="chip unit (at least 0.01)")
    offline_shared.add_amounts(parser)
    run_config.add_arguments(parser)
    configured_run.add_sampling_arguments(parser)
    parser.set_defaults(run=run_estimate)


# The simulator's answer, "yes" or "no", in the player's words.
SIMULATED_ANSWER = {"yes": "reached the target (yes)", "no": "did not reach the target (no)"}
# The spins that the strategy's own runs (one, then the 1000 of its percentage) may take
# on average in all: about a minute of the interpreter's generator.
MOST_SIMULATED_SPINS = 1e9


def refuse_long_simulations(base_unit, balance, goal, max_loss):
    """The exact figures of the simulator's run where its chain can be solved (else None),
    found first because the run's expected spins bound the time its 1001 simulated runs
    take: ValueError when they would take more than MOST_SIMULATED_SPINS."""
    try:
        found = exact_figures.figures(base_unit, balance, goal, max_loss, progress_bar=True)
    except (exact_figures.AmountError, exact_figures.StateSpaceTooLarge):
        found = None
    runs = exact_figures.SAMPLED_RUNS + 1
    per_run = most_expected_spins(base_unit, max_loss) if found is None else found.expected_spins
    if runs * per_run > MOST_SIMULATED_SPINS:
        reach = "up to " if found is None else ""
        raise ValueError(
            f"the simulator's {runs:,} runs would take {reach}{runs * per_run:.3g} spins on average "
            f"({reach}{per_run:.3g} a run), beyond the limit of {MOST_SIMULATED_SPINS:.3g}; choose a larger "
            "--base-unit or a smaller --max-loss"
        )
    return found


def most_expected_spins(base_unit, max_loss):
    """An upper bound of the spins a run takes on average, without solving it. Each spin
    loses a 37th of its stake on average, so (Wald) the expected sum of the stakes is 37
    times the expected loss, which the loss floor keeps within the loss limit; every stake
    is at least 13 base units."""
    return 37 * max_loss / (13 * base_unit)


def print_run_and_percentage(corvane, base_unit, balance, goal, max_loss, found=None):
    outcome = corvane.Corvane_Simulator(base_unit, balance, goal, max_loss)
    print(
        f"One simulated run (base unit {base_unit:g}, balance {balance:g}, goal {goal:g}, "
        f"max loss {max_loss:g}): {SIMULATED_ANSWER.get(outcome, outcome)}"
    )
    percentage = corvane.Corvane_Percentage(base_unit, balance, goal, max_loss, USERNAME, False)
    print(f"Success probability over 1000 simulated runs: {percentage}%")
    print(sampled_beside_exact(percentage, base_unit, balance, goal, max_loss, found))


def sampled_beside_exact(percentage, base_unit, balance, goal, max_loss, found=None):
    """The sampled percentage with its interval and the exact value (``found``, or solved
    here); amounts the exact analysis refuses still get the interval, with the reason in
    place of the exact value."""
    if found is not None:
        return exact_figures.estimate_line(percentage, found.probability)
    try:
        found = exact_figures.figures(base_unit, balance, goal, max_loss, progress_bar=True)
    except (exact_figures.AmountError, exact_figures.StateSpaceTooLarge) as error:
        return exact_figures.unsolved_line(percentage, error)
    return exact_figures.estimate_line(percentage, found.probability)


def print_estimates(base_unit, balance, goal, max_loss, currency, seed=None):
    """The demo's offline part: a run, its success percentage and the best chip."""
    corvane = seeded_strategy(seed)
    print_run_and_percentage(corvane, base_unit, balance, goal, max_loss)
    optimal.print_choice_and_ranking(corvane, currency, balance, goal, max_loss)


@fails_cleanly
def run_estimate(args):
    configured = run_config.resolve(args)
    run_config.warn_ignored(args, configured)
    if configured.configured:
        return configured_run.print_estimate(args, configured)
    arguments.warn_ignored(
        ["--runs"] if args.runs is not None else [], "the simulator's run is estimated by the strategy's own 1000 runs"
    )
    amounts = (args.base_unit, args.balance, args.goal, args.max_loss)
    found = refuse_long_simulations(*amounts)
    corvane = seeded_strategy(args.seed)
    print_run_and_percentage(corvane, *amounts, found)
    print(run_config.describe(configured))
