"""Sweeps: the exact figures of a configured run over a grid of two of its amounts.

Goal by loss limit, or base unit by goal, as a CSV table and a heatmap."""

import csv
import itertools
import math
import os
from collections.abc import Mapping, Sequence
from dataclasses import dataclass
from typing import TYPE_CHECKING

from corvane_exact import RunFigures
from corvane_tools import run as runs
from corvane_tools.figures import exact_figures
from corvane_tools.options import counts

if TYPE_CHECKING:
    from matplotlib.colors import CenteredNorm

AXES = ("base_unit", "goal", "max_loss")
LABELS = {"base_unit": "base unit", "goal": "goal", "max_loss": "loss limit"}
COLUMNS = (
    "base_unit",
    "initial_balance",
    "goal",
    "max_loss",
    *(f"p_{word.lower().replace(' ', '_')}" for word in exact_figures.OUTCOMES),
    "below_start",
    "expected_profit",
    "expected_bets",
    "states",
    "error_bound",
    "note",
    "unplayable",
)
LONGEST_AXIS = 200
# A sweep is refused up front when the chains of its cells are sure to reach more states
# than this in all, counted by their lower bound (exact_figures.least_states), or when
# its largest cell is sure to need more memory than MOST_CELL_BYTES.
MOST_SWEEP_STATES = 10**8
MOST_CELL_BYTES = 2**29
BYTES_PER_STATE = 32  # what a state of the chain takes at the least, measured: 32 to 55
# Cells solve several at a time; so many that their largest chains together are sure to
# need more than the memory a command may take (counts.memory_bound) are not started
# together: the sweep solves fewer at once instead (the figures are the same for any
# number at once).


def amount_range(text: str) -> list[float]:
    """ "START:STOP:STEP" (both ends included, in whole steps) or a single amount; the values
    are brought to cents so that 0.1 steps stay 0.1, 0.2, 0.3, ..."""
    pieces = text.split(":")
    try:
        numbers = [float(piece) for piece in pieces]
    except ValueError:
        raise ValueError(f"{text!r} is not an amount or START:STOP:STEP") from None
    if len(numbers) == 1:
        values = numbers
    elif len(numbers) == 3:
        start, stop, step = numbers
        if not all(math.isfinite(n) for n in numbers) or step <= 0 or stop < start:
            raise ValueError(f"{text!r}: need START <= STOP and a STEP above zero")
        count = math.floor((stop - start) / step + 1e-9) + 1
        if count > LONGEST_AXIS:
            raise ValueError(f"{text!r} has {count} values; at most {LONGEST_AXIS} per axis")
        values = [round(start + n * step, 2) for n in range(count)]
    else:
        raise ValueError(f"{text!r} is not an amount or START:STOP:STEP")
    if not all(math.isfinite(v) and v > 0 for v in values):
        raise ValueError(f"{text!r}: every amount must be above zero")
    return values


@dataclass
class Cell:
    amounts: dict[str, float]
    figures: RunFigures | None = None  # once solved
    note: str = ""
    unplayable: str = ""  # why the run can never place a chip at the table, if it cannot

    def run_amounts(self, balance: float) -> tuple[float, float, float, float]:
        """(base unit, initial balance, goal, loss limit) of this cell's run."""
        return self.amounts["base_unit"], balance, self.amounts["goal"], self.amounts["max_loss"]

    def row(self, balance: float) -> list[float | str]:
        found = self.figures
        figures: list[float | str]
        if found is None:
            figures = [""] * (len(COLUMNS) - 6)
        else:
            figures = [
                *(found.outcomes[word] for word in exact_figures.OUTCOMES),
                found.below_start,
                found.expected_final_balance - balance,
                found.expected_bets,
                found.states,
                found.error_bound,
            ]
        amounts = [self.amounts["base_unit"], balance, self.amounts["goal"], self.amounts["max_loss"]]
        return [*amounts, *figures, self.note, self.unplayable]


# The grid's rows of cells, by the first varying axis.
Grid = list[list[Cell]]


def sweep(
    balance: float,
    ranges: Mapping[str, Sequence[float]],
    run: runs.Run,
    *,
    progress_bar: bool = True,
    jobs: int | None = None,
    max_states: int = exact_figures.DEFAULT_MAX_STATES,
) -> tuple[str, str, Grid]:
    """The figures on the grid of ``ranges`` (axis name -> values; two of them vary): a list
    of rows (one per value of the first varying axis) of ``Cell``, solved ``jobs`` at a time
    (None: on every core)."""
    varying = [axis for axis in AXES if len(ranges[axis]) > 1] or ["goal"]
    if len(varying) > 2:
        raise ValueError("sweep two of base unit, goal and loss limit; give the third as one amount")
    rows_axis, columns_axis = (varying + [a for a in AXES if a not in varying])[:2]
    grid: Grid = []
    for row_value in ranges[rows_axis]:
        row = []
        for column_value in ranges[columns_axis]:
            amounts = {axis: ranges[axis][0] for axis in AXES}
            amounts[rows_axis], amounts[columns_axis] = row_value, column_value
            row.append(Cell(amounts))
        grid.append(row)
    cells = [cell for row in grid for cell in row]
    leasts = refuse_beyond_bounds(balance, cells, run, max_states)
    jobs = jobs_that_fit(leasts, jobs)
    # The heatmap and the table show figures only: a distribution kept for each of
    # thousands of cells would take gigabytes.
    solved = exact_figures.run_figures_of_each(
        [cell.run_amounts(balance) for cell in cells],
        run,
        jobs=jobs,
        keep_distribution=False,
        max_states=max_states,
        description="sweep",
        counted="cells",
        progress_bar=progress_bar,
    )
    for cell, (figures, note) in zip(cells, solved, strict=True):
        cell.figures, cell.note = figures, note
        base_unit, _, goal, max_loss = cell.run_amounts(balance)
        cell.unplayable = (
            runs.why_never_places_a_chip(run.replace(base_unit=base_unit, goal=goal, max_loss=max_loss)) or ""
        )
    return rows_axis, columns_axis, grid


def refuse_beyond_bounds(
    balance: float, cells: Sequence[Cell], run: runs.Run, max_states: int = exact_figures.DEFAULT_MAX_STATES
) -> list[int]:
    """ValueError, before any cell is solved, naming the figures and the limit, when the
    grid's chains are sure to reach more than MOST_SWEEP_STATES states in all or its
    largest one more than MOST_CELL_BYTES of memory. Each axis is bounded on its own; their
    product is not. Cells refused on their own (beyond the chain's state limit) count
    nothing: they take no time. Returns the least states of each cell that will be solved."""

    def least(cell: Cell) -> int:
        base_unit, start, goal, max_loss = cell.run_amounts(balance)
        return exact_figures.least_states(base_unit, start, goal, max_loss, run)

    every = (least(cell) for cell in cells)
    leasts = [least for least in every if least <= max_states]
    total, largest = sum(leasts), max(leasts, default=0)
    memory = largest * BYTES_PER_STATE
    if total > MOST_SWEEP_STATES or memory > MOST_CELL_BYTES:
        raise ValueError(
            f"the sweep's {len(cells):,} {'cell reaches' if len(cells) == 1 else 'cells reach'} at least "
            f"{total:,} states in all, the largest "
            f"at least {largest:,} states ({memory / 2**20:,.0f} MiB at {BYTES_PER_STATE} bytes a state): "
            f"beyond the limit of {MOST_SWEEP_STATES:,} states in all and {MOST_CELL_BYTES / 2**20:,.0f} MiB "
            "a cell; take fewer or smaller amounts, larger steps or a larger base unit"
        )
    return leasts


def jobs_that_fit(leasts: Sequence[int], jobs: int | None) -> int | None:
    """The number of cells to solve at once: ``jobs`` (None: one per core), less where the
    largest cells together are sure to need more than the memory a command may take."""
    wanted = jobs or os.cpu_count() or 1
    largest_first = sorted(leasts, reverse=True)[:wanted]
    together = itertools.accumulate(largest_first)
    bound = counts.memory_bound()
    fitting = sum(1 for states in together if states * BYTES_PER_STATE <= bound)
    return jobs if fitting == len(largest_first) else max(1, fitting)


def write_csv(path: str | os.PathLike[str], balance: float, grid: Grid) -> None:
    with open(path, "w", newline="", encoding="utf-8") as file:
        writer = csv.writer(file)
        writer.writerow(COLUMNS)
        for row in grid:
            for cell in row:
                writer.writerow(cell.row(balance))


def fixed_amount(rows_axis: str, columns_axis: str, grid: Grid) -> str:
    """The amount that the grid holds fixed, in words ("base unit 0.1")."""
    (axis,) = [axis for axis in AXES if axis not in (rows_axis, columns_axis)]
    return f"{LABELS[axis]} {grid[0][0].amounts[axis]:g}"


def profit_norm(values: Sequence[Sequence[float]]) -> "CenteredNorm":
    """A colour scale with zero at its centre, so that the neutral colour means no profit
    and the two sides mean gain and loss, also when every value lies on one side."""
    from matplotlib.colors import CenteredNorm

    finite = [abs(v) for line in values for v in line if not math.isnan(v)]
    return CenteredNorm(vcenter=0.0, halfrange=max(finite, default=0.0) or 1.0)


def text_colour(rgba: Sequence[float]) -> str:
    """Black or white, whichever reads better on a cell of colour ``rgba`` (by the cell's
    relative luminance, as the web's contrast rules reckon it)."""

    def linear(channel: float) -> float:
        return channel / 12.92 if channel <= 0.04045 else ((channel + 0.055) / 1.055) ** 2.4

    red, green, blue = (linear(channel) for channel in rgba[:3])
    luminance = 0.2126 * red + 0.7152 * green + 0.0722 * blue
    # the luminance at which black and white text have the same contrast
    return "black" if luminance > 0.179 else "white"


def write_heatmap(
    path: str | os.PathLike[str], balance: float, rows_axis: str, columns_axis: str, grid: Grid, description: str
) -> None:
    """Two panels, the chance of "Won" and the expected profit per grid cell, under a title
    that names the run: its options, the balance and the amount held fixed."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.colors import Normalize
    from matplotlib.figure import Figure

    rows = [row[0].amounts[rows_axis] for row in grid]
    columns = [cell.amounts[columns_axis] for cell in grid[0]]
    nan = float("nan")
    won = [[100 * c.figures.probability if c.figures else nan for c in row] for row in grid]
    profit = [[c.figures.expected_final_balance - balance if c.figures else nan for c in row] for row in grid]

    figure = Figure(figsize=(12, 6), layout="constrained")
    FigureCanvasAgg(figure)
    panels = (
        (won, 'chance of "Won" (%)', "viridis", Normalize(0, 100), "{:.1f}"),
        (profit, "expected profit (0 at the centre of the scale)", "RdBu", profit_norm(profit), "{:+.2f}"),
    )
    for axes, (values, label, colours, norm, form) in zip(figure.subplots(1, 2), panels, strict=True):
        image = axes.imshow(values, origin="lower", aspect="auto", cmap=colours, norm=norm)
        axes.set_xticks(range(len(columns)), [f"{v:g}" for v in columns], rotation=90 if len(columns) > 12 else 0)
        axes.set_yticks(range(len(rows)), [f"{v:g}" for v in rows])
        axes.set_xlabel(LABELS[columns_axis])
        axes.set_ylabel(LABELS[rows_axis])
        figure.colorbar(image, ax=axes, label=label)
        if len(rows) * len(columns) <= 150:
            for r, line in enumerate(values):
                for c, value in enumerate(line):
                    if math.isnan(value):
                        axes.text(c, r, "not\nsolved", ha="center", va="center", fontsize=6, color="grey")
                    else:
                        axes.text(
                            c,
                            r,
                            form.format(value),
                            ha="center",
                            va="center",
                            fontsize=7,
                            color=text_colour(image.cmap(norm(value))),
                        )
    figure.suptitle(
        f"Exact figures by {LABELS[rows_axis]} and {LABELS[columns_axis]}: balance {balance:g}, "
        f"{fixed_amount(rows_axis, columns_axis, grid)} held fixed\n{description}",
        fontsize=10,
    )
    figure.savefig(path, dpi=100, format="png")
