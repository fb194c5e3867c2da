"""``optimal``: the host's chips ranked by their exact figures, beside the strategy's own
choice from its 1000-run estimates; against the stand-in host."""

from corvane_tools.figures import chip_ranking, configured_run, exact_figures
from corvane_tools.options import arguments, run_options
from corvane_tools.options.offline_shared import USERNAME, add_seed, fails_cleanly, seeded_strategy

CASINO = "stand-in casino"
TABLE = "stand-in table"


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


def print_optimal(corvane, currency, balance, goal, max_loss, casino=CASINO, table=TABLE):
    """The strategy's own choice, with the interval of its 1000-run estimate."""
    chip, percentage = corvane.Corvane_Optimal_Base_Unit(casino, table, currency, balance, goal, max_loss, USERNAME)
    low, high = exact_figures.sampled_interval(percentage)
    print(
        f"The strategy's own choice in {currency} ({exact_figures.SAMPLED_RUNS} simulated runs per "
        f"chip): {chip} (success probability {percentage}%, 95 % Wilson interval {low:.1f} % to {high:.1f} %)"
    )
    if percentage == 0:
        # The choice rule then falls back on the host's first chip, eligible or not.
        print(
            f"Note: no chip in {currency} has any chance by the 1000-run estimates, so {chip} is "
            f"only the host's first chip, not a recommendation"
        )
    return chip


def choice_lines(sampled_chip, rows):
    """How the strategy's choice sits beside the exact one, and which chips 1000 runs cannot
    tell apart."""
    best = rows[0]
    if best.percentage == 0:
        return ["No chip has any chance of reaching the target: no base unit to recommend."]
    tied = chip_ranking.within_sampling_error(rows)
    chosen = next(row for row in rows if row.chip == sampled_chip)
    lines = [f"Optimal base unit by the exact figures: {best.chip} ({best.percentage:.4f} %)"]
    if chosen is best:
        lines.append("The strategy's own choice is the same chip.")
    else:
        lines.append(
            f"The strategy's own choice {sampled_chip} differs: its exact chance is "
            f"{chosen.percentage:.4f} %, {best.percentage - chosen.percentage:.4f} points lower."
        )
    if len(tied) > 1:
        lines.append(
            f"Within the sampling error of the best (their {exact_figures.SAMPLED_RUNS}-run "
            f"intervals overlap): {', '.join(f'{chip:g}' for chip in tied)}; the strategy's "
            f"estimates cannot tell these apart, so its choice among them varies from seed to seed."
        )
    return lines


def print_choice_and_ranking(
    corvane, currency, balance, goal, max_loss, casino=CASINO, table=TABLE, *, require_exact=False
):
    """The strategy's choice, then the exact ranking of the host's chips beside it."""
    sampled_chip = print_optimal(corvane, currency, balance, goal, max_loss, casino, table)
    chips = list(corvane.Mossgate.get_base_units(casino, table, currency))
    try:
        rows = chip_ranking.rank_chips(chips, balance, goal, max_loss, progress_bar=True)
    except (exact_figures.AmountError, exact_figures.StateSpaceTooLarge) as error:
        if require_exact:
            raise arguments.Refused(f"no exact ranking: {error}") from None
        print(f"No exact ranking: {error}")
        return
    print(
        f"Chips in {currency} ranked by the exact chance of reaching the target {balance + goal:.2f} "
        f"(balance {balance:g}, goal {goal:g}, loss limit {max_loss:g}):"
    )
    for line in [*chip_ranking.ranking_lines(rows, intervals=True), *choice_lines(sampled_chip, rows)]:
        print(line)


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
