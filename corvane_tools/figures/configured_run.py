"""What ``exact``, ``estimate`` and ``optimal`` print for the live run as configured."""

from __future__ import annotations

from corvane_tools.figures import exact_figures

# Names the checker alone needs (it takes this name as true): ``exact`` imports this
# module for a configured run, which needs no ``typing``.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from collections.abc import Sequence

    from corvane_exact import RunFigures
    from corvane_tools.run import Run

DEFAULT_RUNS = 100_000
DEFAULT_SEED = 1


def exact_report(run: Run, found: RunFigures) -> str:
    """The exact figures of the configured run as ``exact`` prints them."""
    profit = found.expected_final_balance - run.balance
    lines = [
        run.describe(),
        run.amounts_line(),
        "  outcome the live run names",
        *(f"    {chr(34) + word + chr(34):<14} {100 * chance:13.9f} %" for word, chance in found.outcomes.items()),
        f"  ending below the start         {100 * found.below_start:.9f} %",
        f"  expected final balance         {found.expected_final_balance:.4f} (expected profit {profit:+.4f})",
        f"  expected number of bets        {found.expected_bets:.4f}",
        f"  reachable states               {found.states:,} ({found.streak_starts:,} at the first "
        f"multiplier), solved by {found.method}",
        f"  error bound                    {found.error_bound:.1e} (proven, on every probability)",
    ]
    note = run.odds_note()
    if note:
        lines.append(note)
    return "\n".join(lines)


def print_estimate(run: Run, *, runs: int | None = None, seed: int | None = None) -> int:
    """Sampled figures of the configured run with the exact chances beside them."""
    seed = DEFAULT_SEED if seed is None else seed
    sampled = exact_figures.sampled_figures(
        run.base_unit,
        run.balance,
        run.goal,
        run.max_loss,
        run,
        runs=DEFAULT_RUNS if runs is None else runs,
        seed=seed,
        progress_bar=True,
    )
    found: RunFigures | None
    try:
        found = exact_figures.run_figures(run.base_unit, run.balance, run.goal, run.max_loss, run, progress_bar=True)
    except exact_figures.StateSpaceTooLarge as error:
        found, reason = None, exact_figures.at_the_fixed_limit(error)
    print(run.describe())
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
    note = run.odds_note()
    if note:
        print(note)
    return 0


def print_optimal(run: Run, chips: Sequence[float]) -> int:
    """The chips ranked by the chance of "Won" of the configured run."""
    # Imported here: ``exact`` prints its report without the ranking.
    from corvane_tools.figures import chip_ranking

    rows = chip_ranking.rank_chips(chips, run.balance, run.goal, run.max_loss, run=run, progress_bar=True)
    print(run.describe())
    print(f'Chips in {run.currency} ranked by the exact chance of "Won":')
    for line in chip_ranking.ranking_lines(rows, intervals=False):
        print(line)
    best = rows[0]
    if best.percentage == 0:
        print('No chip has any chance of "Won" in this run: no base unit to recommend.')
    else:
        print(f"Optimal base unit for this run: {best.chip} ({best.percentage:.4f} %)")
    print("The strategy's own choice estimates the simulator's run, not this one; it is not shown.")
    return 0
