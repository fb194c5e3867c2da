"""The search for the best configured live run for the player's amounts.

``corvane_exact.search_runs`` solves every configuration (chip, progression, reset) exactly
on every core and ranks them; this module adds the progress bar, the table the command
prints, the record of everything searched, the front of chance of "Won" against expected
profit, and the chosen configuration as the host page's saved form."""

import json
import os
import sys
from collections import Counter
from collections.abc import Mapping, Sequence
from pathlib import Path
from typing import Any

from corvane_exact import OUTCOMES, RunFigures, SearchEntry, SearchResult, search_runs
from corvane_tools.figures import exact_figures

OBJECTIVES = {"won": 'the chance of "Won"', "profit": "the expected profit"}
# A searched chain that reaches more states than this is refused: a search solves
# thousands, and a chain of the single-run limit takes seconds to find out.
SEARCH_MAX_STATES = 2_000_000
SHOWN_MULTIPLIERS = 8  # a longer progression is shown by its first and last ones


def search(
    balance: float,
    goal: float,
    max_loss: float,
    chips: Sequence[float],
    *,
    progressions: Sequence[Sequence[int]] | None = None,
    longest: int = 20,
    table_limit: float | None = None,
    objective: str = "won",
    max_below_start: float | None = None,
    max_lost: float | None = None,
    max_states: int = SEARCH_MAX_STATES,
    jobs: int | None = None,
    progress_bar: bool = True,
    reset: int | None = None,
) -> SearchResult:
    """Every configuration solved and ranked (a ``corvane_exact.SearchResult``); the bounds
    are chances from 0 to 1; ``reset``: the one reset searched (None: every reset)."""
    return exact_figures.with_bar(
        lambda progress: search_runs(
            balance,
            goal,
            max_loss,
            chips=chips,
            progressions=progressions,
            longest=longest,
            table_limit=table_limit,
            objective=objective,
            max_below_start=max_below_start,
            max_lost=max_lost,
            max_states=max_states,
            jobs=jobs,
            progress=progress,
            reset=reset,
        ),
        "search",
        progress_bar,
        counted="configurations",
    )


def figures_of(entry: SearchEntry) -> RunFigures:
    """The figures of a configuration the search solved, as every ranked one is."""
    if entry.figures is None:
        raise ValueError(f"{configuration_text(entry)} was not solved: {entry.reason}")
    return entry.figures


def profit(entry: SearchEntry, balance: float) -> float:
    return figures_of(entry).expected_final_balance - balance


def progression_text(multipliers: Sequence[int]) -> str:
    """The multipliers as the page's field takes them."""
    return ",".join(map(str, multipliers))


def short_progression(entry: SearchEntry) -> str:
    """The progression in a table cell: its family, and its multipliers or their ends."""
    shown = entry.progression
    if len(shown) <= SHOWN_MULTIPLIERS:
        values = progression_text(shown)
    else:
        values = f"{progression_text(shown[:3])},...,{shown[-1]} ({len(shown)})"
    return values if entry.family in ("own", "flat") else f"{entry.family} {values}"


def reset_text(reset: int | None) -> str:
    return "never" if reset is None else str(reset)


def amounts_text(balance: float, goal: float, max_loss: float, table_limit: float | None) -> str:
    limit = "no table limit" if table_limit is None else f"table limit {table_limit:g} per number"
    return f"balance {balance:g}, goal {goal:g}, loss limit {max_loss:g}, {limit}"


def configuration_text(entry: SearchEntry) -> str:
    return (
        f"base unit {entry.chip:g}, progression {progression_text(entry.progression)}, reset {reset_text(entry.reset)}"
    )


def refusal_counts(result: SearchResult) -> Counter[str]:
    return Counter(entry.refusal for entry in result.entries if entry.refusal)


def table_lines(result: SearchResult, balance: float, top: int) -> list[str]:
    """The best ``top`` configurations: every outcome word, expected profit and bets, and
    the chance of ending below the start."""
    words = "".join(f"  {chr(34) + word + chr(34):>13}" for word in OUTCOMES)
    lines = [
        f"  {'rank':>4}  {'chip':>6}  {'progression':<34}  {'reset':>5}{words}  "
        f"{'profit':>9}  {'bets':>8}  {'below start':>11}"
    ]
    for rank, index in enumerate(result.ranking[:top], 1):
        entry = result.entries[index]
        found = figures_of(entry)
        chances = "".join(f"  {100 * found.outcomes[word]:11.4f} %" for word in OUTCOMES)
        lines.append(
            f"  {rank:>4}  {entry.chip:>6g}  {short_progression(entry):<34}  "
            f"{reset_text(entry.reset):>5}{chances}  {profit(entry, balance):+9.4f}  "
            f"{found.expected_bets:8.2f}  {100 * found.below_start:9.4f} %"
        )
    return lines


def pareto_front(points: Sequence[tuple[float, float]]) -> list[int]:
    """The indices of the points (chance of "Won", expected profit) that no other point
    beats in both, by increasing chance."""
    order = sorted(range(len(points)), key=lambda i: (-points[i][0], -points[i][1]))
    front: list[int] = []
    best_profit = float("-inf")
    for i in order:
        if points[i][1] > best_profit:
            front.append(i)
            best_profit = points[i][1]
    return front[::-1]


def entry_record(index: int, entry: SearchEntry, balance: float, rank: int | None) -> dict[str, Any]:
    record: dict[str, Any] = {
        "index": index,
        "chip": entry.chip,
        "family": entry.family,
        "progression": list(entry.progression),
        "reset": entry.reset,
        "rank": rank,
        "admitted": entry.admitted,
        "refusal": entry.refusal,
        "reason": entry.reason or None,
    }
    found = entry.figures
    if found is not None:
        record.update(
            outcomes=dict(found.outcomes),
            below_start=found.below_start,
            expected_profit=profit(entry, balance),
            expected_bets=found.expected_bets,
            states=found.states,
            error_bound=found.error_bound,
            method=found.method,
        )
    return record


def record(result: SearchResult, run: Mapping[str, Any], criteria: Mapping[str, Any]) -> dict[str, Any]:
    """Everything searched, for ``--json``: the run's amounts, the criteria, the counts and
    every configuration with its figures or the reason it was refused."""
    ranks = {index: rank for rank, index in enumerate(result.ranking, 1)}
    return {
        "run": run,
        "criteria": criteria,
        "searched": len(result.entries),
        "repeated": result.repeated,
        "refused": dict(refusal_counts(result)),
        "admitted": len(result.ranking),
        "chosen": result.ranking[0] if result.ranking else None,
        "configurations": [
            entry_record(i, entry, run["initial_balance"], ranks.get(i)) for i, entry in enumerate(result.entries)
        ],
    }


def write_json(target: str | os.PathLike[str], data: object) -> None:
    """``data`` as JSON to the file ``target``, or to standard output for "-"."""
    if str(target) == "-":
        json.dump(data, sys.stdout, indent=1)
        sys.stdout.write("\n")
        return
    with open(target, "w", encoding="utf-8") as file:
        json.dump(data, file, indent=1)


def write_plot(path: str | Path, result: SearchResult, balance: float, title: str) -> None:
    """The chance of "Won" against the expected profit of every solved configuration, the
    front that no other configuration beats in both highlighted, the chosen one marked."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    solved = [(i, entry) for i, entry in enumerate(result.entries) if entry.figures is not None]
    points = [(100 * figures_of(entry).probability, profit(entry, balance)) for _, entry in solved]
    figure = Figure(figsize=(10, 6.5), layout="constrained")
    FigureCanvasAgg(figure)
    axes = figure.subplots()
    admitted = [point for point, (_, entry) in zip(points, solved, strict=True) if entry.admitted]
    others = [point for point, (_, entry) in zip(points, solved, strict=True) if not entry.admitted]
    if others:
        xs, ys = zip(*others, strict=True)
        axes.scatter(xs, ys, s=10, color="lightgrey", label="outside the bounds")
    if admitted:
        xs, ys = zip(*admitted, strict=True)
        axes.scatter(
            xs,
            ys,
            s=10,
            color="tab:blue",
            alpha=0.5,
            label="within the bounds" if others else "configurations searched",
        )
    front = [points[i] for i in pareto_front(points)]
    if front:
        axes.plot(
            *zip(*front, strict=True),
            "-o",
            color="tab:orange",
            markersize=4,
            label="front: no configuration beats these in both",
        )
    if result.ranking:
        chosen = result.entries[result.ranking[0]]
        axes.scatter(
            [100 * figures_of(chosen).probability],
            [profit(chosen, balance)],
            s=160,
            marker="*",
            color="tab:red",
            zorder=5,
            label=f"chosen: {configuration_text(chosen)}",
        )
    axes.axhline(0, color="grey", linewidth=0.8)
    axes.set_xlabel('chance of "Won" (%)')
    axes.set_ylabel("expected profit")
    axes.grid(True, alpha=0.3)
    axes.legend(loc="lower left", fontsize=8)
    figure.suptitle(
        f'Chance of "Won" against expected profit, {len(points):,} configurations solved exactly\n{title}', fontsize=10
    )
    figure.savefig(path, dpi=100, format="png")
