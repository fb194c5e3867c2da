"""The host's chips ranked by their exact figures, beside the strategy's 1000-run choice.

Each chip gets its exact chance of reaching the target, its expected profit, its chance
of ending below the start and, when it has no chance at all, the reason. The strategy's
own choice estimates each chip from 1000 simulated runs; the interval such an estimate
carries tells which chips it cannot tell apart.
"""

from collections.abc import Sequence
from dataclasses import dataclass

from corvane_exact import Figures, RunFigures
from corvane_tools.figures import exact_figures
from corvane_tools.host.casino.layout import SECTION_SIZE, cents
from corvane_tools.host.chips import eligible
from corvane_tools.run import Run


@dataclass(frozen=True)
class ChipRow:
    chip: float
    percentage: float  # exact chance of "Won" (of the target), 0.0 for a chip left out
    expected_profit: float | None  # None: not estimated (left out by the choice rule)
    below_start: float | None  # probability of ending below the starting balance
    reason: str | None = None  # why the chip has no chance, None when it has one


def no_chance_reason(
    chip: float, initial_balance: float, goal: float, max_loss: float, run: Run | None = None
) -> str | None:
    """Why ``chip`` cannot reach the target, or None: the choice rule leaves it out (above
    the goal, the balance or the loss limit, tested in that order), or its first bet cannot
    be placed (above the loss limit, or a stake per number above the table limit)."""
    for bound, name in ((goal, "goal"), (initial_balance, "starting balance"), (max_loss, "loss limit")):
        if not chip <= bound:
            return f"left out: the chip is above the {name} {bound:.2f}"
    first = 1 if run is None or run.simulator else run.progression[0]
    per_number = first * chip
    if cents(SECTION_SIZE * per_number) > cents(max_loss):
        return (
            f"no bet: the first bet {SECTION_SIZE} x {per_number:g} = "
            f"{SECTION_SIZE * per_number:.2f} is above the loss limit {max_loss:.2f}"
        )
    limit = None if run is None or run.simulator else run.table_limit
    if limit is not None and cents(per_number) > cents(limit):
        return f"no bet: the first stake per number {per_number:g} is above the table limit {limit:g}"
    return None


def rank_chips(
    chips: Sequence[float],
    initial_balance: float,
    goal: float,
    max_loss: float,
    *,
    run: Run | None = None,
    max_states: int = exact_figures.DEFAULT_MAX_STATES,
    progress_bar: bool = False,
) -> list[ChipRow]:
    """A ``ChipRow`` per chip, best exact chance first; equal chances keep the host's order
    (the sort is stable), so the first row is the chip the exact figures choose. ``run``,
    when configured, ranks by the chance of "Won" of that live run instead of the
    simulator's run."""
    configured = run is not None and not run.simulator
    rows = []
    for chip in chips:
        reason = no_chance_reason(chip, initial_balance, goal, max_loss, run if configured else None)
        if not eligible(chip, initial_balance, goal, max_loss):
            rows.append(ChipRow(chip, 0.0, None, None, reason))
            continue
        found: Figures | RunFigures
        if configured and run is not None:
            found = exact_figures.run_figures(
                chip, initial_balance, goal, max_loss, run, max_states=max_states, progress_bar=progress_bar
            )
            below = found.below_start
        else:
            found = exact_figures.figures(
                chip, initial_balance, goal, max_loss, max_states=max_states, progress_bar=progress_bar
            )
            below = sum(chance for balance, chance in found.distribution if cents(balance) < cents(initial_balance))
        if reason is None and found.probability == 0:
            reason = "reaches the target in no run"
        rows.append(
            ChipRow(chip, 100 * found.probability, found.expected_final_balance - initial_balance, below, reason)
        )
    return sorted(rows, key=lambda row: row.percentage, reverse=True)


def overlaps(first: float, second: float, runs: int = exact_figures.SAMPLED_RUNS) -> bool:
    """Whether the 95 % intervals that ``runs``-run estimates of the two exact percentages
    carry overlap: such estimates cannot tell the two chips apart."""
    low_1, high_1 = exact_figures.sampled_interval(first, runs)
    low_2, high_2 = exact_figures.sampled_interval(second, runs)
    return low_1 <= high_2 and low_2 <= high_1


def within_sampling_error(rows: Sequence[ChipRow], runs: int = exact_figures.SAMPLED_RUNS) -> list[float]:
    """The chips, best first, whose estimates from ``runs`` runs cannot be told apart from
    the best chip's (their intervals overlap); empty when the best has no chance."""
    if not rows or rows[0].percentage == 0:
        return []
    return [row.chip for row in rows if row.percentage > 0 and overlaps(row.percentage, rows[0].percentage, runs)]


def ranking_lines(rows: Sequence[ChipRow], *, intervals: bool) -> list[str]:
    """The ranking as a table; ``intervals`` adds the interval that a 1000-run estimate of
    each chip's exact chance carries (where the strategy's own estimate may fall)."""
    runs = exact_figures.SAMPLED_RUNS
    tied = set(within_sampling_error(rows)) if intervals else set()
    head = f"  {'chip':>8}  {'exact':>10}" + (f"  {f'{runs}-run interval':>18}" if intervals else "")
    lines = [f"{head}  {'expected profit':>15}  {'below start':>11}"]
    for row in rows:
        line = f"  {row.chip:>8g}  {row.percentage:8.4f} %"
        if intervals:
            low, high = exact_figures.sampled_interval(row.percentage, runs)
            line += f"  {f'{low:.1f} % to {high:.1f} %':>18}" if row.reason is None else f"  {'-':>18}"
        if row.expected_profit is None or row.below_start is None:
            line += f"  {'-':>15}  {'-':>11}"
        else:
            line += f"  {row.expected_profit:+15.4f}  {100 * row.below_start:9.4f} %"
        if row.reason:
            line += f"  {row.reason}"
        elif row is rows[0]:
            line += "  best"
        elif row.chip in tied:
            line += "  within the sampling error of the best"
        lines.append(line)
    return lines
