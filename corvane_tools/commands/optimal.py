"""``optimal``: the host's chips ranked by their exact figures, beside the strategy's own
choice from its 1000-run estimates; against the stand-in host."""

from corvane_tools.figures import configured_run
from corvane_tools.figures.offline_estimates import CASINO, TABLE, print_choice_and_ranking
from corvane_tools.options import arguments, run_options
from corvane_tools.options.offline_shared import add_seed, fails_cleanly, seeded_strategy


def register(subparsers):
    parser = subparsers.add_parser(
        "optimal",
        help="the chips ranked by their exact chance of success",
        description="Ranks the host's chips by the exact chance of reaching the target, with each "
        "chip's expected profit, its chance of ending below the start and, for a chip "
        "with no chance, the reason; beside them the strategy's own choice "
        "(Corvane_Optimal_Base_Unit, 1000 simulated runs per chip).",
    )
    parser.add_argument("--currency", type=arguments.currency, required=True, help="currency of the chips")
    run_options.add_run_options(parser, skip=("--base-unit",))
    add_seed(parser)
    parser.add_argument("--casino", default=CASINO, help="casino passed to the host")
    parser.add_argument("--table", default=TABLE, help="table passed to the host")
    parser.add_argument(
        "--exact",
        action="store_true",
        help="refuse the amounts when they cannot be ranked exactly (the exact ranking is always shown when it can be)",
    )
    parser.set_defaults(run=run_optimal)


@fails_cleanly
def run_optimal(args):
    run = run_options.build_run(args, simulator=True, first_bet=False, currency=args.currency)
    if not run.simulator:
        arguments.warn_ignored(
            [flag for flag, given in (("--seed", args.seed is not None), ("--exact", args.exact)) if given],
            "a configured run's chips are ranked by their exact figures",
        )
    corvane = seeded_strategy(args.seed)
    if not run.simulator:
        chips = list(corvane.Mossgate.get_base_units(args.casino, args.table, run.currency))
        return configured_run.print_optimal(run, chips)
    print_choice_and_ranking(
        corvane,
        run.currency,
        run.balance,
        run.goal,
        run.max_loss,
        args.casino,
        args.table,
        require_exact=args.exact,
    )
    print(run.describe())
    return 0
