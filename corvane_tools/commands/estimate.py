"""``estimate``: one simulated run and the success percentage of 1000 runs.

The percentage stands beside its exact value; against the stand-in host. Also the demo's
offline part."""

from corvane_tools.commands import optimal
from corvane_tools.figures import configured_run, exact_figures
from corvane_tools.options import arguments, run_options
from corvane_tools.options.offline_shared import USERNAME, add_seed, fails_cleanly, seeded_strategy


def register(subparsers):
    parser = subparsers.add_parser("estimate", help="one simulated run and the success percentage")
    run_options.add_run_options(parser)
    add_seed(parser)
    parser.add_argument(
        "--runs",
        type=arguments.whole_number(1),
        help=f"sampled runs of a configured live run (default: {configured_run.DEFAULT_RUNS:,}; "
        f"the simulator's run is the strategy's own 1000)",
    )
    parser.set_defaults(run=run_estimate)


# The simulator's answer, "yes" or "no", in the player's words.
SIMULATED_ANSWER = {"yes": "reached the target (yes)", "no": "did not reach the target (no)"}


def print_run_and_percentage(corvane, base_unit, balance, goal, max_loss):
    outcome = corvane.Corvane_Simulator(base_unit, balance, goal, max_loss)
    print(
        f"One simulated run (base unit {base_unit:g}, balance {balance:g}, goal {goal:g}, "
        f"max loss {max_loss:g}): {SIMULATED_ANSWER.get(outcome, outcome)}"
    )
    percentage = corvane.Corvane_Percentage(base_unit, balance, goal, max_loss, USERNAME, False)
    print(f"Success probability over 1000 simulated runs: {percentage}%")
    print(sampled_beside_exact(percentage, base_unit, balance, goal, max_loss))


def sampled_beside_exact(percentage, base_unit, balance, goal, max_loss):
    """The sampled percentage with its interval and the exact value; amounts the exact
    analysis refuses still get the interval, with the reason in place of the exact value."""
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
    run = run_options.build_run(args, simulator=True)
    if not run.simulator:
        return configured_run.print_estimate(run, runs=args.runs, seed=args.seed)
    arguments.warn_ignored(
        ["--runs"] if args.runs is not None else [], "the simulator's run is estimated by the strategy's own 1000 runs"
    )
    corvane = seeded_strategy(args.seed)
    print_run_and_percentage(corvane, run.base_unit, run.balance, run.goal, run.max_loss)
    print(run.describe())
    return 0
