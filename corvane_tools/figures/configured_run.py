"""What ``exact``, ``estimate`` and ``optimal`` print for the live run as configured."""

from corvane_tools.figures import chip_ranking, exact_figures
from corvane_tools.options import run_config

DEFAULT_RUNS = 100_000
DEFAULT_SEED = 1


def add_sampling_arguments(parser):
    from corvane_tools.options import arguments

    parser.add_argument(
        "--runs",
        type=arguments.whole_number(1),
        help=f"sampled runs of a configured live run (default: {DEFAULT_RUNS:,}; "
        f"the simulator's run is the strategy's own 1000)",
    )


def exact_report(args, run, found):
    """The exact figures of the configured run as ``exact`` prints them."""
    target = args.balance + args.goal
    floor = args.balance - args.max_loss
    profit = found.expected_final_balance - args.balance
    lines = [
        run_config.describe(run),
        f"base unit {args.base_unit:.2f}, balance {args.balance:.2f}, goal {args.goal:.2f}, "
        f"loss limit {args.max_loss:.2f} (target {target:.2f}, loss floor {floor:.2f})",
        "  outcome the live run names",
        *(f"    {chr(34) + word + chr(34):<14} {100 * chance:13.9f} %" for word, chance in found.outcomes.items()),
        f"  ending below the start         {100 * found.below_start:.9f} %",
        f"  expected final balance         {found.expected_final_balance:.4f} (expected profit {profit:+.4f})",
        f"  expected number of bets        {found.expected_bets:.4f}",
        f"  reachable states               {found.states:,} ({found.streak_starts:,} at the first "
        f"multiplier), solved by {found.method}",
        f"  error bound                    {found.error_bound:.1e} (proven, on every probability)",
    ]
    note = run_config.odds_note(run)
    if note:
        lines.append(note)
    return "\n".join(lines)


def print_estimate(args, run):
    """Sampled figures of the configured run with the exact chances beside them."""
    seed = DEFAULT_SEED if args.seed is None else args.seed
    sampled = exact_figures.sampled_figures(
        args.base_unit,
        args.balance,
        args.goal,
        args.max_loss,
        run,
        runs=DEFAULT_RUNS if args.runs is None else args.runs,
        seed=seed,
        progress_bar=True,
    )
    try:
        found = exact_figures.run_figures(
            args.base_unit, args.balance, args.goal, args.max_loss, run, progress_bar=True
        )
    except exact_figures.StateSpaceTooLarge as error:
        found, reason = None, str(error)
    print(run_config.describe(run))
    print(f"{sampled.runs:,} sampled runs (seed {seed}): outcome shares with 95 % Wilson intervals")
    for word, count in sampled.outcomes.items():
        low, high = exact_figures.wilson_interval(count, sampled.runs)
        beside = "" if found is None else f"; exact {100 * found.outcomes[word]:.4f} %"
        print(
            f"  {chr(34) + word + chr(34):<14} {100 * count / sampled.runs:8.3f} % "
            f"({100 * low:.3f} % to {100 * high:.3f} %){beside}"
        )
    if found is None:
        print(f"  no exact figures: {reason}")
    print(
        f"  largest fall from a peak: median {sampled.drawdown_median:.2f}, 95th percentile {sampled.drawdown_p95:.2f}"
    )
    print(
        f"  spins at the table: mean {sampled.mean_spins:.2f}, median {sampled.spins_median}, "
        f"95th percentile {sampled.spins_p95} (bets: mean {sampled.mean_bets:.2f})"
    )
    print(f"  mean final balance {sampled.mean_final_balance:.4f}")
    note = run_config.odds_note(run)
    if note:
        print(note)
    return 0


def print_optimal(args, run, chips):
    """The chips ranked by the chance of "Won" of the configured run."""
    rows = chip_ranking.rank_chips(chips, args.balance, args.goal, args.max_loss, run=run, progress_bar=True)
    print(run_config.describe(run))
    print(f'Chips in {args.currency} ranked by the exact chance of "Won":')
    for line in chip_ranking.ranking_lines(rows, intervals=False):
        print(line)
    best = rows[0]
    if best.percentage == 0:
        print('No chip has any chance of "Won" in this run: no base unit to recommend.')
    else:
        print(f"Optimal base unit for this run: {best.chip} ({best.percentage:.4f} %)")
    print("The strategy's own choice estimates the simulator's run, not this one; it is not shown.")
    return 0
