"""Two configured live runs on the same spins: the exact joint figures, the sampled ones
and the replayed ones, and the lines ``compare`` and ``backtest --compare`` print.

A side is a ``Run`` (its amounts and its options); each side stops by its own rules while
the other goes on.
"""

from collections.abc import Iterable, Mapping, Sequence
from typing import Any

import corvane_exact
from corvane_tools.figures import exact_figures
from corvane_tools.run import Run

WORDS = tuple(corvane_exact.OUTCOMES)
QUANTILES = (0.05, 0.25, 0.5, 0.75, 0.95)
DEFAULT_SEED = 1

# The figures of a pair, as corvane_exact's pair functions give them (a dict by name) and
# as this module adds to them; written out as JSON.
PairFigures = dict[str, Any]


def mapping(side: Run) -> dict[str, Any]:
    """The side (a ``Run``) as ``corvane_exact``'s pair functions take it."""
    return {**side.amounts_kwargs(), **side.sample_kwargs()}


def amounts_text(side: Run) -> str:
    return (
        f"base unit {side.base_unit:.2f}, balance {side.balance:.2f}, goal {side.goal:.2f}, "
        f"loss limit {side.max_loss:.2f}"
    )


def exact_pair(
    a: Run, b: Run, *, max_states: int = corvane_exact.DEFAULT_MAX_JOINT_STATES, progress_bar: bool = False
) -> PairFigures:
    """The joint chain's figures (``corvane_exact.analyse_pair``) with the quantiles of A's
    profit minus B's."""
    found: PairFigures = exact_figures.with_bar(
        lambda progress: corvane_exact.analyse_pair(mapping(a), mapping(b), max_states=max_states, progress=progress),
        "joint chain",
        progress_bar,
    )
    found["quantiles"] = quantiles(found["difference"])
    return found


def sampled_pair(a: Run, b: Run, *, pairs: int, seed: int = DEFAULT_SEED, jobs: int | None = None) -> PairFigures:
    """``pairs`` pairs on the same sampled spins, as chances (the counts over the pairs),
    with the standard error of each chance and of the mean difference."""
    found = corvane_exact.sample_pairs(mapping(a), mapping(b), pairs=pairs, seed=seed % 2**64, jobs=jobs)
    return shares_of(found, found["difference_variance"])


def replayed_pair(a: Run, b: Run, numbers: Sequence[int]) -> PairFigures:
    """Both runs on recorded numbers, pair after pair: the finished pairs as chances (the
    counts beside them) and the rows of every pair."""
    rows = corvane_exact.replay_pairs(mapping(a), mapping(b), numbers)
    finished = [(ra, rb) for ra, rb in rows if ra["finished"] and rb["finished"]]
    joint = {w: dict.fromkeys(WORDS, 0) for w in WORDS}
    ahead = {"a_ahead": 0, "equal": 0, "b_ahead": 0}
    differences: dict[float, float] = {}
    for ra, rb in finished:
        joint[ra["outcome"]][rb["outcome"]] += 1
        d = round((ra["final_balance"] - a.balance) - (rb["final_balance"] - b.balance), 2)
        ahead["a_ahead" if d > 0 else "b_ahead" if d < 0 else "equal"] += 1
        differences[d] = differences.get(d, 0) + 1
    counted: dict[str, Any] = {
        "pairs": len(finished),
        "joint": joint,
        **ahead,
        "difference": sorted(differences.items()),
    }
    total = sum(d * n for d, n in differences.items())
    counted["mean_difference"] = total / len(finished) if finished else 0.0
    found = shares_of(counted, None)
    found["rows"] = rows
    found["unfinished"] = len(rows) - len(finished)
    return found


def shares_of(counted: Mapping[str, Any], variance: float | None) -> PairFigures:
    """Counts of pairs as chances: the same keys as the exact figures, ``pairs`` beside."""
    n = counted["pairs"]

    def share(count: int) -> float:
        return count / n if n else 0.0

    found: PairFigures = {
        "pairs": n,
        "counts": counted["joint"],
        "joint": {w: {x: share(c) for x, c in row.items()} for w, row in counted["joint"].items()},
        "a_ahead": share(counted["a_ahead"]),
        "equal": share(counted["equal"]),
        "b_ahead": share(counted["b_ahead"]),
        "mean_difference": counted["mean_difference"],
        "quantiles": quantiles([(d, share(c)) for d, c in counted["difference"]]),
    }
    if variance is not None and n:
        found["mean_standard_error"] = (variance / n) ** 0.5
    return found


def quantiles(
    distribution: Iterable[tuple[float, float]], shares: Sequence[float] = QUANTILES
) -> dict[float, float | None]:
    """The smallest amount at which the cumulative chance reaches each share, by share;
    the chances may fall short of 1 by the bound, so the last amount stands for the rest."""
    found: dict[float, float | None] = {}
    total, rows = 0.0, list(distribution)
    at = 0
    for share in shares:
        while at < len(rows) - 1 and total + rows[at][1] < share:
            total += rows[at][1]
            at += 1
        found[share] = rows[at][0] if rows else None
    return found


def table_lines(joint: Mapping[str, Mapping[str, float]], label: str = "chance", counted: bool = False) -> list[str]:
    """The 4 x 4 table: A's outcome word down, B's across, in percent (or in counts)."""
    width = 15
    head = f"  {'A \\ B':<13}" + "".join(f"{chr(34) + x + chr(34):>{width}}" for x in WORDS)
    unit = "pairs" if counted else "%"
    lines = [f"  {label} by outcome words, A's down and B's across ({unit})", head]
    for w in WORDS:
        cells = "".join(f"{joint[w][x]:{width},}" if counted else f"{100 * joint[w][x]:{width}.4f}" for x in WORDS)
        lines.append(f"  {chr(34) + w + chr(34):<13}{cells}")
    return lines


def lines(a: Run, b: Run, found: PairFigures, *, exact: bool = True, counted: bool = False) -> list[str]:
    """What ``compare`` prints for the figures of ``exact_pair`` or ``sampled_pair``, and
    ``backtest --compare`` (``counted``: the table in pairs) for those of ``replayed_pair``."""
    out = [
        f"A: {amounts_text(a)}",
        f"   {a.describe()}",
        f"B: {amounts_text(b)}",
        f"   {b.describe()}",
        *(
            table_lines(found["counts"], "pairs played", counted=True)
            if counted
            else table_lines(found["joint"], "chance" if exact else "share of the sampled pairs")
        ),
        f"  A ends with more profit than B   {100 * found['a_ahead']:10.4f} %",
        f"  equal profit                     {100 * found['equal']:10.4f} %",
        f"  B ends with more profit than A   {100 * found['b_ahead']:10.4f} %",
        f"  A's profit minus B's: mean {found['mean_difference']:+.4f}"
        + (f" (standard error {found['mean_standard_error']:.4f})" if "mean_standard_error" in found else ""),
        "    quantiles "
        + ", ".join(f"{int(100 * q)} % {v:+.2f}" for q, v in found["quantiles"].items() if v is not None),
    ]
    if exact:
        for name, side, own in (("A", a, found["sides"][0]), ("B", b, found["sides"][1])):
            words = ", ".join(f'"{w}" {100 * c:.4f} %' for w, c in own["outcomes"].items())
            out.append(f"  {name} alone: {words}; expected profit {own['expected_final_balance'] - side.balance:+.4f}")
        out.append(
            f"  joint states {found['states']:,}, {found['sweeps']:,} sweeps; error bound "
            f"{found['bound']:.1e} on every chance, {found['mean_bound']:.1e} on every mean (proven)"
        )
    else:
        played = "pairs played on the recording" if counted else "sampled pairs"
        out.append(f"  {found['pairs']:,} {played}, both runs of a pair on the same spins")
    return out


def record(a: Run, b: Run, found: PairFigures) -> dict[str, Any]:
    """The figures as ``compare --json`` writes them."""
    keep = ("joint", "a_ahead", "equal", "b_ahead", "mean_difference", "bound", "mean_bound", "states", "pairs")
    out: dict[str, Any] = {key: found[key] for key in keep if key in found}
    out["quantiles"] = {str(q): v for q, v in found["quantiles"].items()}
    if "mean_standard_error" in found:
        out["mean_standard_error"] = found["mean_standard_error"]
    if "sides" in found:
        out["sides"] = {
            name: {"outcomes": own["outcomes"], "expected_profit": own["expected_final_balance"] - side.balance}
            for name, side, own in (("a", a, found["sides"][0]), ("b", b, found["sides"][1]))
        }
    out["runs"] = {"a": a.describe(), "b": b.describe()}
    return out
