"""The course of a run as exact distributions: how many spins it lasts, how deep it falls
below its start, the most it stakes at once; the lines ``exact`` adds, its JSON and the plot
page of the survival curve and the drawdown.

``corvane_exact.run_spread`` pushes the run's probability mass forward spin by spin; each
distribution comes with a proven bound on the chance of any set of its values."""

from __future__ import annotations

import math

import corvane_exact
from corvane_exact import Figures, RunFigures, Spread
from corvane_tools.figures import exact_figures
from corvane_tools.host.casino import pace
from corvane_tools.run import Run

# Names the checker alone needs (it takes this name as true): ``exact`` starts sooner
# without ``typing`` and ``pathlib``.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from collections.abc import Callable, Iterable, Sequence
    from pathlib import Path
    from typing import Any

    from matplotlib.figure import Figure

    from corvane_tools.run import EngineKwargs

SHARES = (0.5, 0.9, 0.99)  # the quantiles reported
# State-spins the push of ``exact`` works through (a few seconds) before it stops with the
# chance still under way in its bound: the drawdown of a run that restarts after losses can
# hold a hundred times the chain's states.
EXACT_WORK = 200_000_000
SPIN_SECONDS = pace.SPIN_SECONDS  # the figures' default pace: the stand-in table's


class Unsolved:
    """A measure whose push needs more states than allowed: the run's other figures stand."""

    # A plain class: a named tuple's (``typing``'s or ``collections``') would be built at
    # every start of ``exact``, for a value only read by its one field.
    __slots__ = ("reason",)

    def __init__(self, reason: str) -> None:
        self.reason = reason


# Each measure's distribution, or why it was not solved.
Spreads = dict[str, Spread | Unsolved]
# The four amounts: base unit, balance, goal, loss limit.
Amounts = tuple[float, float, float, float]


def course(run: Run, *, max_states: int = exact_figures.DEFAULT_MAX_STATES, progress_bar: bool = False) -> Spreads:
    """The three distributions of ``run`` (a ``Run``, the simulator's one too), as a dict of
    ``corvane_exact.Spread`` by measure; a measure that needs more than ``max_states``
    states is an ``Unsolved`` with the reason, the others solved all the same (the drawdown
    carries the lowest balance in its states, so it can need many times the states of the
    run's own chain)."""
    # The simulator's run takes none of the configured run's options.
    options: EngineKwargs = (
        {"progression": None, "reset": None, "table_limit": None} if run.simulator else run.engine_kwargs()
    )

    def solved(measures: tuple[str, ...]) -> dict[str, Spread]:
        return exact_figures.with_bar(
            lambda progress: corvane_exact.run_spread(
                run.base_unit,
                run.balance,
                run.goal,
                run.max_loss,
                **options,
                simulator=run.simulator,
                measures=measures,
                max_states=max_states,
                max_work=EXACT_WORK,
                progress=progress,
            ),
            "duration and drawdown",
            progress_bar,
        )

    spreads: Spreads = {}
    wanted = list(corvane_exact.MEASURES)
    while wanted:
        try:
            spreads.update(solved(tuple(wanted)))
            break
        except corvane_exact.StateSpaceTooLarge as error:
            # The core names the measure that went past the limit: the others are tried again.
            named = [measure for measure in wanted if f"the run's {measure} reaches" in str(error)]
            if not named:
                raise
            spreads[named[0]] = Unsolved(f"{error} (--max-states {max_states})")
            wanted.remove(named[0])
    return {measure: spreads[measure] for measure in corvane_exact.MEASURES}


def unsolved_words(spread: Unsolved) -> str:
    return f"not solved: {spread.reason}"


def quantile(spread: Spread, share: float) -> tuple[int | None, int | None, int | None]:
    """(value, low, high): the smallest value whose cumulative chance reaches ``share``, and
    the range the true quantile lies in given the bound; None where the chance the push
    found never reaches it (the rest was still under way)."""

    rows: list[tuple[int, float]] = spread.distribution

    def at(wanted: float) -> int | None:
        total = 0.0
        for value, chance in rows:
            total += chance
            if total >= wanted:
                return value
        return None

    return at(share), at(share - spread.error_bound), at(share + spread.error_bound)


def survival(spread: Spread) -> list[tuple[int, float]]:
    """(n, chance of lasting more than n spins) for n from 0 to the last spin pushed."""
    rows: list[tuple[int, float]] = []
    left = 1.0
    found = dict(spread.distribution)
    for n in range(spread.spins + 1):
        left -= found.get(n, 0.0)
        rows.append((n, max(left, 0.0)))
    return rows


def mean_found(spread: Spread) -> float:
    return math.fsum(value * chance for value, chance in spread.distribution)


def money(cents: int) -> str:
    return f"{cents / 100:.2f}"


def clock(seconds: float) -> str:
    whole = round(seconds)
    return f"{whole // 3600}:{whole // 60 % 60:02d}:{whole % 60:02d}"


def quantile_words(spread: Spread, show: Callable[[int], str]) -> str:
    words = []
    for share in SHARES:
        value, _, _ = quantile(spread, share)
        label = "median" if share == 0.5 else f"{100 * share:g} %"
        words.append(f"{label} {'beyond the push' if value is None else show(value)}")
    return ", ".join(words)


def lines(found: Figures | RunFigures, spreads: Spreads, spin_seconds: float = SPIN_SECONDS) -> list[str]:
    """The three short lines ``exact`` adds below its figures."""
    spins, drawdown, peak = spreads["spins"], spreads["drawdown"], spreads["peak_stake"]
    bounds = [spread.error_bound for spread in spreads.values() if not isinstance(spread, Unsolved)]
    bound = f" (bound {max(bounds):.1e})" if bounds else ""
    if isinstance(spins, Unsolved):
        spins_words = unsolved_words(spins)
    else:
        median = quantile(spins, 0.5)[0]
        pace = "" if median is None else f"; median {clock(median * spin_seconds)} at {spin_seconds:g} s a spin"
        spins_words = quantile_words(spins, str) + pace
    if isinstance(drawdown, Unsolved):
        drawdown_words = unsolved_words(drawdown)
    else:
        never = dict(drawdown.distribution).get(0, 0.0)
        drawdown_words = f"{quantile_words(drawdown, money)}; never below {100 * never:.4f} %"
    peak_words = unsolved_words(peak) if isinstance(peak, Unsolved) else quantile_words(peak, money)
    return [
        f"  spins with a bet               {spins_words}",
        f"  drawdown below the start       {drawdown_words}",
        f"  peak stake of one spin         {peak_words}{bound}",
    ]


def spread_json(spread: Spread | Unsolved, mean: float | None = None) -> dict[str, Any]:
    """One distribution as plain data: values (spins or cents) as keys; for a measure not
    solved, the reason."""
    if isinstance(spread, Unsolved):
        return {"unsolved": spread.reason}
    rows = []
    for share in SHARES:
        value, low, high = quantile(spread, share)
        rows.append({"share": share, "value": value, "low": low, "high": high})
    return {
        "mean": mean_found(spread) if mean is None else mean,
        "mean_found": mean_found(spread),
        "quantiles": rows,
        "distribution": {str(value): chance for value, chance in spread.distribution},
        "under_way": spread.under_way,
        "bound": spread.error_bound,
        "spins_pushed": spread.spins,
        "states": spread.states,
    }


def expected_spins(found: Figures | RunFigures) -> float:
    """The chain's expected number of spins with a bet: the mean of the spins' distribution."""
    return found.expected_bets if isinstance(found, RunFigures) else found.expected_spins


FIGURES = (
    "probability",
    "outcomes",
    "below_start",
    "expected_final_balance",
    "expected_spins",
    "expected_bets",
    "states",
    "streak_starts",
    "method",
    "error_bound",
)


def exact_json(
    amounts: Amounts,
    description: str,
    found: Figures | RunFigures,
    spreads: Spreads,
    spin_seconds: float = SPIN_SECONDS,
) -> dict[str, Any]:
    """Everything ``exact`` prints, as plain data; money in currency units, except the keys
    of the drawdown and peak-stake distributions, in cents."""
    base_unit, balance, goal, max_loss = amounts
    data: dict[str, Any] = {
        "run": description,
        "amounts": {"base_unit": base_unit, "initial_balance": balance, "goal": goal, "max_loss": max_loss},
        "target": balance + goal,
        "loss_floor": balance - max_loss,
    }
    data.update({name: getattr(found, name) for name in FIGURES if hasattr(found, name)})
    data["distribution"] = [[final, chance] for final, chance in found.distribution]
    spins = spreads["spins"]
    data["spins"] = spread_json(spins, mean=expected_spins(found))
    if not isinstance(spins, Unsolved):
        data["spins"]["spin_seconds"] = spin_seconds
        data["spins"]["longer_than"] = {str(n): chance for n, chance in survival(spins)}
    data["drawdown"] = spread_json(spreads["drawdown"])
    data["peak_stake"] = spread_json(spreads["peak_stake"])
    return data


def course_plot_path(path: Path) -> Path:
    """Where the page of the duration and the drawdown goes, beside the plot at ``path``."""
    return path.with_name(f"{path.stem}_course.png")


def plot_course(
    path: Path,
    amounts: Amounts,
    description: str,
    spreads: Iterable[Spread | Unsolved],
    solved: tuple[Spread, Spread],
    spin_seconds: float = SPIN_SECONDS,
) -> None:
    """A PNG of the survival curve of the duration above the drawdown's distribution
    (``solved``: the spins' and the drawdown's), under a title naming the run, as the
    other plots are titled; the bound is the largest of the measures ``spreads`` solved."""
    import textwrap

    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    base_unit, balance, goal, max_loss = amounts
    figure = Figure(figsize=(10, 8), layout="constrained")
    FigureCanvasAgg(figure)
    draw_page(figure, *solved, spin_seconds)
    named = textwrap.fill(f"Duration and drawdown of {description.removeprefix('run: ')}", 110)
    median = quantile(solved[0], 0.5)[0]
    bound = max(s.error_bound for s in spreads if not isinstance(s, Unsolved))
    figure.suptitle(
        f"{named}\n"
        f"base unit {base_unit:g}, balance {balance:g}, goal {goal:g}, loss limit {max_loss:g}: "
        f"median {median} spins, bound {bound:.1e}",
        fontsize=10,
    )
    figure.savefig(path, dpi=100, format="png")


def draw_page(figure: Figure, spins: Spread, drawdown: Spread, spin_seconds: float = SPIN_SECONDS) -> None:
    """The survival curve of the duration above the drawdown's distribution, on
    ``figure`` (a matplotlib Figure)."""
    curve, depth = figure.subplots(2, 1)
    rows = survival(spins)
    curve.step([n for n, _ in rows], [chance for _, chance in rows], where="post", color="tab:blue")
    curve.set_yscale("log")
    curve.set_ylim(max(spins.error_bound, 1e-12), 1.5)
    curve.set_xlabel(f"spins with a bet n ({spin_seconds:g} s a spin at the table's pace)")
    curve.set_ylabel("P(lasting more than n spins)\n(log scale)")
    for share in SHARES:
        value = quantile(spins, share)[0]
        if value is not None:
            label = "median" if share == 0.5 else f"{100 * share:g} % point"
            curve.axvline(value, color="grey", linestyle=":", linewidth=1)
            curve.annotate(f"{label} {value}", (value, 1.0), fontsize=8, rotation=90, va="top")
    curve.grid(alpha=0.3)
    amounts = [value / 100 for value, _ in drawdown.distribution]
    chances = [chance for _, chance in drawdown.distribution]
    depth.bar(amounts, chances, width=max(min(_gaps(amounts)), 0.01) * 0.8, color="tab:red")
    depth.set_yscale("log")
    depth.set_xlabel("drawdown: the start minus the lowest balance after a settled spin")
    depth.set_ylabel("probability\n(log scale)")
    depth.grid(alpha=0.3)


def _gaps(values: Sequence[float]) -> list[float]:
    gaps = [b - a for a, b in zip(values, values[1:], strict=False) if b > a]
    return gaps or [1.0]


def write_json(
    run: Run, found: Figures | RunFigures, spreads: Spreads, target: str | Path, spin_seconds: float = SPIN_SECONDS
) -> None:
    """Every figure as one JSON object to ``target`` ("-": standard output)."""
    import json
    from pathlib import Path

    from corvane_tools.options import arguments

    amounts = (run.base_unit, run.balance, run.goal, run.max_loss)
    text = json.dumps(exact_json(amounts, run.describe(), found, spreads, spin_seconds), indent=2)
    if target == "-":
        print(text)
        return
    try:
        Path(target).write_text(text + "\n", encoding="utf-8")
    except OSError as error:
        raise arguments.Refused(f"cannot write --json {target}: {error.strerror}") from None
    print(f"figures written to {target}")


def write_plot(
    run: Run, spreads: Spreads, plot: Path, spin_seconds: float = SPIN_SECONDS, *, quiet: bool = False
) -> None:
    """The page of the duration and the drawdown, beside ``--plot``'s file ``plot``."""
    from corvane_tools.options import arguments

    path = course_plot_path(plot)
    amounts = (run.base_unit, run.balance, run.goal, run.max_loss)
    spins, drawdown = spreads["spins"], spreads["drawdown"]
    if isinstance(spins, Unsolved) or isinstance(drawdown, Unsolved):
        missing = [name for name in ("spins", "drawdown") if isinstance(spreads[name], Unsolved)]
        arguments.warn(f"no page of the duration and drawdown: {' and '.join(missing)} not solved (--max-states)")
        return
    try:
        plot_course(path, amounts, run.describe(), spreads.values(), (spins, drawdown), spin_seconds)
    except OSError as error:
        raise arguments.Refused(f"cannot write --plot's page {path}: {error.strerror}") from None
    if not quiet:
        print(f"duration and drawdown written to {path}")
