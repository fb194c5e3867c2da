"""What each option of a run moves: the run solved again with one option moved one step
either way, every moved run on every core, and the rows, lines and tornado plot built
from them.

The moves: the base unit to the next chip down and up; the goal and the loss limit by one
base unit and by 10 % either way; the reset one loss earlier and later, and never; the
progression one entry shorter and longer (continued by its own rule: a constant step, a
constant ratio or Fibonacci sums); the table limit to the next value down and up of
the 1-2-5 steps. A move the run cannot take (no smaller chip, a loss limit above the
balance, a reset below 1) is left out; a moved run that cannot be solved keeps its row
with the reason.
"""

import math
from collections.abc import Sequence
from dataclasses import dataclass
from pathlib import Path
from typing import Any

import corvane_exact
from corvane_tools.figures import exact_figures
from corvane_tools.run import Run

OPTIONS = ("base_unit", "goal", "max_loss", "reset", "progression", "table_limit")


@dataclass(frozen=True)
class Move:
    option: str  # one of OPTIONS
    step: str  # how it moved, e.g. "-10 %"
    value: object  # the moved value, as the option takes it (None: never / no limit)
    run: Run  # the moved run


def cents(value: float) -> float:
    return round(value, 2)


def neighbours(values: Sequence[float], value: float) -> tuple[float | None, float | None]:
    """The next value below and above ``value`` among ``values`` (None where none)."""
    below = [v for v in values if v < value - 1e-9]
    above = [v for v in values if v > value + 1e-9]
    return (max(below) if below else None), (min(above) if above else None)


def limit_steps(value: float) -> tuple[float | None, float | None]:
    """The 1-2-5 steps around ``value``: the next one below and above it."""
    power = 10 ** math.floor(math.log10(value))
    steps = [m * power * scale for scale in (0.1, 1, 10) for m in (1, 2, 5)]
    return neighbours([cents(s) for s in steps if s >= 0.01], value)


def longer(progression: Sequence[int]) -> list[int]:
    """The progression with one more entry, continued by its own rule: of three entries or
    more, a constant step, a constant ratio or Fibonacci sums, the first that fits; of two,
    a whole ratio above 1, else their step; otherwise the last entry again."""
    m = list(progression)
    steps = {m[k] - m[k - 1] for k in range(1, len(m))}
    ratios = {m[k] / m[k - 1] for k in range(1, len(m))}
    ratio = next(iter(ratios)) if len(ratios) == 1 else 0
    whole_ratio = ratio > 1 and ratio == int(ratio)
    if len(m) >= 3:
        if len(steps) == 1:
            return [*m, max(1, m[-1] + m[-1] - m[-2])]
        if whole_ratio:
            return [*m, m[-1] * int(ratio)]
        if all(m[k] == m[k - 1] + m[k - 2] for k in range(2, len(m))):
            return [*m, m[-1] + m[-2]]
    elif len(m) == 2:
        return [*m, m[-1] * int(ratio) if whole_ratio else max(1, m[-1] + m[-1] - m[-2])]
    return [*m, m[-1]]


def moves(run: Run, chips: Sequence[float]) -> list[Move]:
    """Every move of one option of ``run`` (a ``Run``) one step either way, in the order of
    OPTIONS."""
    found = []

    def add(option: str, step: str, value: object, **changed: Any) -> None:
        found.append(Move(option, step, value, run.replace(**changed)))

    down, up = neighbours(chips, run.base_unit)
    for step, chip in (("next chip down", down), ("next chip up", up)):
        if chip is not None:
            add("base_unit", step, chip, base_unit=chip)
    for option, value in (("goal", run.goal), ("max_loss", run.max_loss)):
        for step, moved in (
            ("-1 base unit", value - run.base_unit),
            ("+1 base unit", value + run.base_unit),
            ("-10 %", value * 0.9),
            ("+10 %", value * 1.1),
        ):
            moved = cents(moved)
            if moved <= 0 or (option == "max_loss" and moved > run.balance):
                continue
            add(option, step, moved, **{option: moved})
    progression = list(run.progression)
    played = len(progression) if run.reset is None else min(run.reset, len(progression))
    if played > 1:
        add("reset", "one loss earlier", played - 1, reset=played - 1)
    if played + 1 < len(progression):
        add("reset", "one loss later", played + 1, reset=played + 1)
    if played < len(progression):
        add("reset", "never", None, reset=None)
    if len(progression) > 1:
        add("progression", "one entry shorter", progression[:-1], progression=tuple(progression[:-1]))
    add("progression", "one entry longer", longer(progression), progression=tuple(longer(progression)))
    if run.table_limit is not None:
        down, up = limit_steps(run.table_limit)
        for step, limit in (("next step down", down), ("next step up", up)):
            if limit is not None:
                add("table_limit", step, limit, table_limit=limit)
    return found


def chain_run(run: Run) -> dict[str, Any]:
    """A run as ``corvane_exact.analyse_runs`` takes it."""
    return {**run.amounts_kwargs(), **run.engine_kwargs()}


def profit_of(figures: corvane_exact.RunFigures, run: Run) -> float:
    return figures.expected_final_balance - run.balance


def chosen_run(entry: corvane_exact.SearchEntry, searched: Run) -> Run:
    """The run of a search's chosen entry: its chip and options on the searched run's
    amounts and table (``searched``, a ``Run``)."""
    return searched.replace(
        base_unit=entry.chip,
        progression=tuple(entry.progression),
        reset=entry.reset,
        simulator=False,
        source="the search's chosen run",
    )


# A row of the moved runs, and the run's own: a JSON object whose keys say what it holds.
Row = dict[str, Any]


def sensitivity(
    run: Run,
    chips: Sequence[float],
    *,
    max_states: int = exact_figures.DEFAULT_MAX_STATES,
    jobs: int | None = None,
    progress_bar: bool = False,
) -> tuple[Row, list[Row]]:
    """(the run's own row, the moved runs' rows sorted by effect): each row a dict with
    ``option``, ``step``, ``value``, ``won``, ``lost``, ``expected_profit`` and their
    changes (``won_change``, ``lost_change``, ``profit_change``), or ``refused`` with the
    reason. Sorted by the size of the change in the chance of "Won", then of the expected
    profit; refused rows last."""
    moved = moves(run, chips)
    batch = [chain_run(run)] + [chain_run(m.run) for m in moved]
    solved = exact_figures.with_bar(
        lambda progress: corvane_exact.analyse_runs(batch, max_states=max_states, jobs=jobs, progress=progress),
        "moved runs",
        progress_bar,
    )
    if solved[0].figures is None:
        raise exact_figures.StateSpaceTooLarge(solved[0].reason)
    own = solved[0].figures
    base: Row = {"won": own.outcomes["Won"], "lost": own.outcomes["Lost"], "expected_profit": profit_of(own, run)}
    rows = []
    for move, one in zip(moved, solved[1:], strict=True):
        row: Row = {"option": move.option, "step": move.step, "value": value_of(move.value)}
        if one.figures is None:
            row["refused"] = one.reason
        else:
            row["won"] = one.figures.outcomes["Won"]
            row["lost"] = one.figures.outcomes["Lost"]
            row["expected_profit"] = profit_of(one.figures, move.run)
            row["won_change"] = row["won"] - base["won"]
            row["lost_change"] = row["lost"] - base["lost"]
            row["profit_change"] = row["expected_profit"] - base["expected_profit"]
            row["error_bound"] = one.figures.error_bound
        rows.append(row)
    rows.sort(key=lambda r: ("refused" in r, -abs(r.get("won_change", 0)), -abs(r.get("profit_change", 0))))
    base["error_bound"] = own.error_bound
    return base, rows


def value_of(value: object) -> object:
    """A moved value as JSON and the lines show it."""
    return list(value) if isinstance(value, list | tuple) else value


def value_text(row: Row) -> str:
    value = row["value"]
    if value is None:
        return "never" if row["option"] == "reset" else "none"
    if isinstance(value, list):
        return ",".join(map(str, value)) if len(value) <= 8 else f"{len(value)} entries"
    return f"{value:g}"


def lines(base: Row, rows: list[Row]) -> list[str]:
    """The rows as ``--sensitivity`` prints them."""
    out = [
        f'sensitivity: each option moved one step; the run itself: "Won" {100 * base["won"]:.4f} %, '
        f'"Lost" {100 * base["lost"]:.4f} %, expected profit {base["expected_profit"]:+.4f}',
        f"  {'option':<12} {'moved':<18} {'to':<22} {'Won':>9} {'change':>9} {'Lost':>9} {'change':>9}"
        f" {'profit':>9} {'change':>9}",
    ]
    for row in rows:
        head = f"  {row['option']:<12} {row['step']:<18} {value_text(row):<22}"
        if "refused" in row:
            out.append(f"{head} refused: {row['refused']}")
            continue
        out.append(
            f"{head} {100 * row['won']:8.4f}% {100 * row['won_change']:+8.4f}% {100 * row['lost']:8.4f}% "
            f"{100 * row['lost_change']:+8.4f}% {row['expected_profit']:+9.4f} {row['profit_change']:+9.4f}"
        )
    out.append('  sorted by the change in the chance of "Won", then in the expected profit')
    return out


def write_tornado(path: str | Path, base: Row, rows: list[Row], title: str) -> None:
    """A tornado plot: for each option, the change in the chance of "Won" and in the
    expected profit of its moves, the option with the widest spread on top."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    solved = [r for r in rows if "refused" not in r]
    options = sorted(
        {r["option"] for r in solved},
        key=lambda o: max(abs(r["won_change"]) for r in solved if r["option"] == o),
    )
    figure = Figure(figsize=(11, 1.2 + 0.7 * max(len(options), 1)), layout="constrained")
    FigureCanvasAgg(figure)
    won_axes, profit_axes = figure.subplots(1, 2, sharey=True)
    for axes, key, scale, label in (
        (won_axes, "won_change", 100, 'change in the chance of "Won" (percentage points)'),
        (profit_axes, "profit_change", 1, "change in the expected profit"),
    ):
        for y, option in enumerate(options):
            for row in (r for r in solved if r["option"] == option):
                change = scale * row[key]
                axes.barh(y, change, color="tab:green" if change >= 0 else "tab:red", alpha=0.45, height=0.6)
                if change:  # a move that changes nothing has no bar to name
                    axes.annotate(row["step"], (change, y), fontsize=6, ha="left" if change > 0 else "right")
        axes.axvline(0, color="grey", linewidth=1)
        axes.set_xlabel(label)
        axes.grid(axis="x", alpha=0.3)
    won_axes.set_yticks(range(len(options)), options)
    figure.suptitle(
        f'{title}\nthe run itself: "Won" {100 * base["won"]:.3f} %, expected profit {base["expected_profit"]:+.3f}',
        fontsize=10,
    )
    figure.savefig(path, dpi=100, format="png")
