"""A backtest's runs summed up, each figure beside the exact figure of the same run.

The finished runs are a sample of the configured live run: each outcome's share carries
its 95 % Wilson interval, and the gap to the exact chance is counted in standard errors
(how far a sample of that many runs usually strays). The exact chain gives the outcome
chances, the expected profit and the expected number of bets; the largest fall from a
peak has no exact figure, so sampled runs of the same configuration stand beside it; the
longest losing streak stands beside the exact chance of so long a streak in as many bets.
"""

import math
import statistics
from collections.abc import Mapping, Sequence
from typing import TYPE_CHECKING, Any

from corvane_exact import RunFigures, SampleFigures
from corvane_tools.figures import exact_figures
from corvane_tools.host.casino.layout import MISS_CHANCE

if TYPE_CHECKING:
    from corvane_tools.figures.backtest_runs import BacktestRun

SAMPLED_RUNS = 100_000  # sampled runs beside the largest fall
SAMPLED_SEED = 1


def gap(value: float, expected: float, standard_error: float) -> float | None:
    """(value - expected) in standard errors; 0 when both agree with no spread, None when
    a spread of zero leaves any gap unmeasurable."""
    if standard_error > 0:
        return (value - expected) / standard_error
    return 0.0 if math.isclose(value, expected, abs_tol=1e-12) else None


def share_figure(count: int, runs: int, exact: float | None) -> dict[str, Any]:
    """A share of the runs with its interval, beside its exact chance."""
    low, high = exact_figures.wilson_interval(count, runs)
    row: dict[str, Any] = {"count": count, "share": count / runs, "interval": [low, high]}
    if exact is not None:
        row.update(exact=exact, gap_se=gap(count / runs, exact, math.sqrt(exact * (1 - exact) / runs)))
    return row


def streak_chance(length: int, bets: int, miss: float = MISS_CHANCE) -> float:
    """The exact chance that ``bets`` bets in a row hold ``length`` or more misses in a row."""
    if length <= 0:
        return 1.0
    # ways[k]: the chance that the bets so far end on k misses in a row and hold no longer run
    ways = [1.0] + [0.0] * (length - 1)
    for _ in range(bets):
        ways = [sum(ways) * (1 - miss)] + [ways[k - 1] * miss for k in range(1, length)]
    return 1 - sum(ways)


def summary(
    runs: Sequence["BacktestRun"],
    initial_balance: float,
    exact: RunFigures | None = None,
    sampled: SampleFigures | None = None,
    exact_reason: str | None = None,
) -> dict[str, Any]:
    """Everything the backtest shows, as a dictionary (what ``--json`` prints). ``exact``
    (the chain's figures of the same run, None when it cannot be solved: ``exact_reason``)
    and ``sampled`` (sampled runs of it) stand beside the backtest's own figures."""
    finished = [run for run in runs if run.finished]
    n = len(finished)
    done: dict[str, Any] = {
        "runs": len(runs),
        "finished": n,
        "unfinished": len(runs) - n,
        "profit_total": round(sum(run.profit for run in runs), 2),
        "bets_total": sum(run.bets for run in runs),
        "spins_total": sum(run.spins for run in runs),
    }
    if exact is None:
        done["exact"] = {"reason": exact_reason}
    if not n:
        return done
    done["outcomes"] = {
        word: share_figure(
            sum(run.outcome == word for run in finished), n, None if exact is None else exact.outcomes[word]
        )
        for word in exact_figures.OUTCOMES
    }
    below = sum(round(run.profit, 2) < 0 for run in finished)
    done["below_start"] = share_figure(below, n, None if exact is None else exact.below_start)
    profits = [run.profit for run in finished]
    done["profit_per_run"] = {"mean": statistics.fmean(profits)}
    if exact is not None:
        mean = exact.expected_final_balance
        spread = math.sqrt(sum(chance * (balance - mean) ** 2 for balance, chance in exact.distribution))
        done["profit_per_run"].update(
            exact=mean - initial_balance,
            standard_error=spread / math.sqrt(n),
            gap_se=gap(statistics.fmean(profits), mean - initial_balance, spread / math.sqrt(n)),
        )
    bets = [run.bets for run in finished]
    done["bets_per_run"] = {"mean": statistics.fmean(bets)}
    if exact is not None:
        error = statistics.stdev(bets) / math.sqrt(n) if n > 1 else 0.0
        done["bets_per_run"].update(
            exact=exact.expected_bets,
            standard_error=error,
            gap_se=gap(statistics.fmean(bets), exact.expected_bets, error),
        )
    done["spins_per_run"] = {"mean": statistics.fmean(run.spins for run in finished)}
    falls = [run.largest_fall for run in finished]
    done["largest_fall"] = {"median": statistics.median(falls), "largest": max(falls)}
    if sampled is not None:
        done["largest_fall"].update(
            sampled_runs=sampled.runs, sampled_median=sampled.drawdown_median, sampled_p95=sampled.drawdown_p95
        )
    longest = max(run.losing_streak for run in finished)
    all_bets = sum(bets)
    done["losing_streak"] = {
        "longest": longest,
        "bets": all_bets,
        "exact_chance_in_as_many_bets": streak_chance(longest, all_bets),
    }
    return done


def signed(value: float | None, digits: int = 2) -> str:
    return "n/a" if value is None else f"{value:+.{digits}f}"


def summary_lines(done: Mapping[str, Any]) -> list[str]:
    """The summary as the command prints it."""
    lines = [
        f"totals: {done['runs']} runs ({done['finished']} finished), profit {done['profit_total']:+.2f}, "
        f"{done['bets_total']} bets, {done['spins_total']} spins"
    ]
    if "reason" in done.get("exact", {}):
        lines.append(f"no exact figures beside them: {done['exact']['reason']}")
    if not done["finished"]:
        return lines
    lines.append(
        f"over the {done['finished']} finished runs (95 % Wilson intervals; exact figures of "
        "the same run, gap in standard errors):"
    )
    shares = [(f'"{word}"', row) for word, row in done["outcomes"].items()]
    for name, row in [*shares, ("below the start", done["below_start"])]:
        low, high = row["interval"]
        line = (
            f"  {name:<16} {row['count']:5d}  {100 * row['share']:6.2f} % ({100 * low:5.1f} % to {100 * high:5.1f} %)"
        )
        if "exact" in row:
            line += f"  exact {100 * row['exact']:7.3f} %  gap {signed(row['gap_se'])} SE"
        lines.append(line)
    profit = done["profit_per_run"]
    line = f"  profit per run   mean {profit['mean']:+.4f}"
    if "exact" in profit:
        line += (
            f"  exact {profit['exact']:+.4f} (standard error {profit['standard_error']:.4f})  "
            f"gap {signed(profit['gap_se'])} SE"
        )
    lines.append(line)
    bets = done["bets_per_run"]
    line = f"  bets per run     mean {bets['mean']:.2f}"
    if "exact" in bets:
        line += f"  exact {bets['exact']:.2f}  gap {signed(bets['gap_se'])} SE"
    lines.append(line + f"; spins per run mean {done['spins_per_run']['mean']:.2f} (bets and waits)")
    fall = done["largest_fall"]
    line = f"  largest fall     median {fall['median']:.2f}, largest {fall['largest']:.2f}"
    if "sampled_runs" in fall:
        line += (
            f"  (no exact figure; {fall['sampled_runs']:,} sampled runs: median "
            f"{fall['sampled_median']:.2f}, 95th percentile {fall['sampled_p95']:.2f})"
        )
    lines.append(line)
    streak = done["losing_streak"]
    lines.append(
        f"  losing streak    longest {streak['longest']} bets  (exact chance of one so long in "
        f"{streak['bets']} bets: {100 * streak['exact_chance_in_as_many_bets']:.1f} %)"
    )
    return lines
