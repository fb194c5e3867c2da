"""``estimate``: one simulated run and the success percentage of 1000 runs.

The percentage stands beside its exact value; against the stand-in host. Also the demo's
offline part."""

from corvane_tools.figures import configured_run, offline_estimates
from corvane_tools.figures.offline_estimates import print_run_and_percentage
from corvane_tools.options import arguments, run_options
from corvane_tools.options.offline_shared import add_seed, fails_cleanly, seeded_strategy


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


@fails_cleanly
def run_estimate(args):
    run = run_options.build_run(args, simulator=True)
    if not run.simulator:
        return configured_run.print_estimate(run, runs=args.runs, seed=args.seed)
    arguments.warn_ignored(
        ["--runs"] if args.runs is not None else [], "the simulator's run is estimated by the strategy's own 1000 runs"
    )
    amounts = (run.base_unit, run.balance, run.goal, run.max_loss)
    found = offline_estimates.refuse_long_simulations(*amounts)
    corvane = seeded_strategy(args.seed)
    print_run_and_percentage(corvane, *amounts, found)
    print(run.describe())
    return 0
