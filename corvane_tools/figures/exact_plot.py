"""A plot of the exact final-balance distribution of a run."""

from __future__ import annotations

import math

from corvane_exact import Figures, RunFigures

# Names the checker alone needs (it takes this name as true): the plot's module is
# imported only to draw.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from pathlib import Path

    from corvane_tools.run import Run

OUTCOME_COLOURS = {"Won": "tab:green", "Lost": "tab:red", "Table Limit": "tab:purple", "Tied": "tab:orange"}


def outcome_bands(found: Figures | RunFigures, run: Run) -> list[tuple[str, float, str]]:
    """(label, chance, colour) of each band of the outcome bar: the live run's four outcome
    words, or for the simulator's run (which names none) whether the target was reached."""
    if not run.simulator and isinstance(found, RunFigures):
        return [(f'"{word}"', chance, OUTCOME_COLOURS[word]) for word, chance in found.outcomes.items()]
    return [
        ("target reached", found.probability, "tab:green"),
        ("target not reached", 1 - found.probability, "tab:red"),
    ]


def plot_distribution(found: Figures | RunFigures, run: Run, path: str | Path) -> None:
    """A PNG of the final-balance distribution: the chance per balance band (log scale, so
    the thin spread of losing runs stays visible beside the peak at the target), the
    cumulative chance and a bar of the outcomes, under a title naming the run."""
    import textwrap
    from itertools import accumulate

    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    target = run.balance + run.goal
    balances = [balance for balance, _ in found.distribution]
    chances = [chance for _, chance in found.distribution]
    reached = [balance >= target for balance in balances]

    width = band_width(min(balances), max(balances))
    first = math.floor(min(balances) / width) * width
    edges = [first + width * k for k in range(math.floor((max(balances) - first) / width) + 2)]

    figure = Figure(figsize=(10, 8), layout="constrained")
    FigureCanvasAgg(figure)
    bands, cumulative, outcomes = figure.subplots(3, 1, height_ratios=(3, 2, 0.7))
    cumulative.sharex(bands)
    bands.hist(
        [
            [b for b, r in zip(balances, reached, strict=True) if not r],
            [b for b, r in zip(balances, reached, strict=True) if r],
        ],
        bins=edges,
        weights=[
            [c for c, r in zip(chances, reached, strict=True) if not r],
            [c for c, r in zip(chances, reached, strict=True) if r],
        ],
        stacked=True,
        log=True,
        color=("tab:red", "tab:green"),
        label=("target not reached", "target reached"),
    )
    bands.set_ylabel(f"probability per {width:g}-wide band\n(log scale)")
    cumulative.step(balances, list(accumulate(chances)), where="post", color="tab:blue", label="P(final balance <= x)")
    cumulative.set_ylim(0, 1.02)
    cumulative.set_ylabel("P(final balance <= x)")
    cumulative.set_xlabel("final balance")
    for axes in (bands, cumulative):
        axes.axvline(run.balance, color="grey", linestyle=":", label=f"starting balance {run.balance:g}")
        axes.axvline(target, color="tab:green", linestyle="--", linewidth=1, label=f"target {target:g}")
        axes.grid(alpha=0.3)
        axes.legend(loc="upper left", bbox_to_anchor=(1.01, 1), fontsize=8)
    left = 0.0
    for label, chance, colour in outcome_bands(found, run):
        outcomes.barh(0, chance, left=left, color=colour, label=f"{label} {100 * chance:.3f} %")
        left += chance
    outcomes.set_xlim(0, 1)
    outcomes.set_yticks([])
    outcomes.set_xlabel("share of runs by outcome" if not run.simulator else "share of runs")
    outcomes.legend(loc="upper left", bbox_to_anchor=(1.01, 1.2), fontsize=8)
    named = textwrap.fill(f"Final balance of {run.describe().removeprefix('run: ')}", 110)
    figure.suptitle(
        f"{named}\n"
        f"base unit {run.base_unit:g}, balance {run.balance:g}, goal {run.goal:g}, "
        f"loss limit {run.max_loss:g}: P(target) = {100 * found.probability:.3f} %, "
        f"mean final balance {found.expected_final_balance:.2f}",
        fontsize=10,
    )
    figure.savefig(path, dpi=100, format="png")


BANDS = 80  # about this many bands across the final balances


def band_width(lowest: float, highest: float) -> float:
    """A round band width (1, 2 or 5 times a power of ten, at least a cent) that cuts the
    final balances into at most about ``BANDS`` bands, so the plot can name it."""
    wanted = max((highest - lowest) / BANDS, 0.01)
    power: float = 10 ** math.floor(math.log10(wanted))
    return next(step * power for step in (1, 2, 5, 10) if step * power >= wanted * (1 - 1e-9))
