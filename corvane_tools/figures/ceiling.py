"""The ceiling: the best chance of "Won" any staking of the bet reaches for the amounts.

``corvane_exact.solve_ceilings`` solves it for each chip on every core with a proven upper
bound on every plan; this module adds the progress bar, the plan as ranges of balances,
the lines the command prints, the record for ``--json`` and the plot of the plan."""

from collections.abc import Iterable, Mapping, Sequence
from pathlib import Path
from typing import Any

from corvane_exact import Ceiling, SearchEntry, SearchResult, solve_ceilings
from corvane_tools.figures import exact_figures, run_search


def solve(
    chips: Sequence[float],
    balance: float,
    goal: float,
    max_loss: float,
    *,
    table_limit: float | None = None,
    max_states: int,
    jobs: int | None = None,
    progress_bar: bool = True,
) -> list[Ceiling]:
    """A ``corvane_exact.Ceiling`` for each chip, in the chips' order."""
    return exact_figures.with_bar(
        lambda progress: solve_ceilings(
            chips,
            balance,
            goal,
            max_loss,
            table_limit=table_limit,
            max_states=max_states,
            jobs=0 if jobs is None else jobs,
            progress=progress,
        ),
        "ceiling",
        progress_bar,
    )


def best_index(ceilings: Sequence[Ceiling]) -> int:
    """The chip whose plan reaches the highest chance (the first among equals)."""
    return max(range(len(ceilings)), key=lambda i: (ceilings[i].chance, -i))


def stake_ranges(policy_cents: Iterable[tuple[int, int]], chip_cents: int) -> list[tuple[int, int, int]]:
    """The plan as (lowest balance, highest balance, stake per number), all in cents: one
    range for each run of consecutive balances (one chip apart) with the same stake."""
    ranges: list[tuple[int, int, int]] = []
    for balance, stake in policy_cents:
        if ranges and ranges[-1][2] == stake and ranges[-1][1] + chip_cents == balance:
            ranges[-1] = (ranges[-1][0], balance, stake)
        else:
            ranges.append((balance, balance, stake))
    return ranges


def cents(amount: float) -> int:
    return round(amount * 100)


def money(cents_value: int) -> str:
    return f"{cents_value / 100:.2f}"


def percent(chance: float) -> str:
    return f"{100 * chance:.9f} %"


def gap_text(ceiling: float, chance: float) -> str:
    return f"{100 * (ceiling - chance):.3f} points below the ceiling"


def best_search_entry(result: SearchResult) -> SearchEntry | None:
    """The searched configuration ranked first, or None when none was solved."""
    return result.entries[result.ranking[0]] if result.ranking else None


def report_lines(
    amounts: str,
    chips: Sequence[float],
    ceilings: Sequence[Ceiling],
    run_won: Sequence[float],
    searched: SearchResult,
    run_line: str,
) -> list[str]:
    """What ``ceiling`` prints: the best chip's ceiling and bound, the run's chance and the
    best searched configuration's with their gaps, each chip, and the plan's ranges."""
    best = best_index(ceilings)
    ceiling = ceilings[best]
    lines = [
        f"{amounts}; chip {chips[best]:g}" + (f" (best of {len(chips)})" if len(chips) > 1 else ""),
        f"  ceiling (best plan found)      {percent(ceiling.chance)} (exact to {ceiling.error_bound:.1e})",
        f"  upper bound on every plan      {percent(ceiling.upper_bound)}",
        f"  this run                       {percent(run_won[best])}, {gap_text(ceiling.chance, run_won[best])}",
    ]
    entry = best_search_entry(searched)
    if entry is None:
        lines.append("  best searched run              none solved")
    else:
        won = run_search.figures_of(entry).outcomes["Won"]
        lines.append(f"  best searched run              {percent(won)}, {gap_text(ceiling.chance, won)}")
        lines.append(f"    ({run_search.configuration_text(entry)})")
    lines.append(f"  balances                       {ceiling.states:,} (in whole chips, floor to target)")
    lines.append(run_line)
    if len(chips) > 1:
        lines.append("each chip: ceiling, upper bound, this run")
        for chip, each, won in zip(chips, ceilings, run_won, strict=True):
            lines.append(f"  {chip:>8g}  {percent(each.chance)}  {percent(each.upper_bound)}  {percent(won)}")
    ranges = stake_ranges(ceiling.policy_cents, cents(chips[best]))
    if ranges:
        lines.append("the best plan's stake per number, by balance:")
        for low, high, stake in ranges:
            span = money(low) if low == high else f"{money(low)} to {money(high)}"
            lines.append(f"  {span:<22} {money(stake)}")
    else:
        lines.append("no stake fits at any balance: the plan never bets")
    return lines


def record(
    amounts: Mapping[str, float | None],
    chips: Sequence[float],
    ceilings: Sequence[Ceiling],
    run_won: Sequence[float],
    searched: SearchResult,
) -> dict[str, Any]:
    """The figures for ``--json``: chances from 0 to 1, the plan as {balance in cents:
    stake per number in cents}."""
    best = best_index(ceilings)
    ceiling = ceilings[best]
    entry = best_search_entry(searched)
    return {
        **amounts,
        "chip": chips[best],
        "ceiling": ceiling.chance,
        "error_bound": ceiling.error_bound,
        "upper_bound": ceiling.upper_bound,
        "states": ceiling.states,
        "policy": {str(balance): stake for balance, stake in ceiling.policy_cents},
        "run_won": run_won[best],
        "search_won": None if entry is None else run_search.figures_of(entry).outcomes["Won"],
        "search_best": None if entry is None else run_search.configuration_text(entry),
        "chips": [
            {"chip": chip, "ceiling": each.chance, "upper_bound": each.upper_bound, "run_won": won}
            for chip, each, won in zip(chips, ceilings, run_won, strict=True)
        ],
    }


def write_plot(
    path: str | Path, ceiling: Ceiling, chip: float, balance: float, goal: float, max_loss: float, title: str
) -> None:
    """The plan's stake per number against the balance, the loss floor, the start and the
    target marked."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    figure = Figure(figsize=(10, 6), layout="constrained")
    FigureCanvasAgg(figure)
    axes = figure.subplots()
    balances = [b / 100 for b, _ in ceiling.policy_cents]
    stakes = [s / 100 for _, s in ceiling.policy_cents]
    axes.step(balances, stakes, where="mid", color="tab:blue", label="stake per number of the best plan")
    axes.axvline(balance - max_loss, color="tab:red", linestyle="--", label=f"loss floor {balance - max_loss:.2f}")
    axes.axvline(balance, color="grey", linestyle=":", label=f"start {balance:.2f}")
    axes.axvline(balance + goal, color="tab:green", linestyle="--", label=f"target {balance + goal:.2f}")
    axes.set_xlabel("balance")
    axes.set_ylabel(f"stake per number (chip {chip:g})")
    axes.set_ylim(bottom=0)
    axes.grid(True, alpha=0.3)
    axes.legend(loc="upper left", fontsize=8)
    figure.suptitle(
        f'The best plan: chance of "Won" {100 * ceiling.chance:.6f} % '
        f"(no plan above {100 * ceiling.upper_bound:.6f} %)\n{title}",
        fontsize=10,
    )
    figure.savefig(path, dpi=100, format="png")
