"""Exact figures of a simulated run, and how they sit beside the 1000-run estimates.

``corvane_exact`` solves the run's Markov chain; this module adds the progress bar, the
interval of a sampled percentage and the lines that the command line prints.
"""

from __future__ import annotations

import math
import time

from corvane_exact import (
    DEFAULT_MAX_STATES,
    OUTCOMES,
    AmountError,
    ConfigError,
    Figures,
    RunFigures,
    SampleFigures,
    StateSpaceTooLarge,
    analyse,
    analyse_run,
    analyse_runs,
    sample_runs,
)
from corvane_tools.run import PAID_BACK, SECTION_LENGTH

# Names the checker alone needs (it takes this name as true): ``exact`` starts sooner
# without ``typing``.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from collections.abc import Callable, Sequence
    from typing import Any, Protocol

    from corvane_tools.run import Run

    # Told (done, total) as a computation goes on.
    Progress = Callable[[int, int], object]

    class Computation[T](Protocol):
        """A computation that reports its progress: ``compute(progress=...)``."""

        def __call__(self, *, progress: Progress) -> T: ...


__all__ = [
    "AmountError",
    "ConfigError",
    "DEFAULT_MAX_STATES",
    "OUTCOMES",
    "Figures",
    "RunFigures",
    "StateSpaceTooLarge",
    "at_the_fixed_limit",
    "estimate_line",
    "figures",
    "least_states",
    "run_figures",
    "run_figures_of_each",
    "sampled_figures",
    "sampled_interval",
    "sampled_text",
    "unsolved_line",
    "wilson_interval",
    "with_bar",
]

Z_95 = 1.959963984540054  # two-sided 95 % point of the standard normal
SAMPLED_RUNS = 1000  # runs behind one Corvane_Percentage figure
BAR_DELAY_S = 0.5  # computations shorter than this show no bar at all


def with_bar[T](compute: Computation[T], description: str, progress_bar: bool = True, counted: str | None = None) -> T:
    """``compute(progress=...)``; with ``progress_bar`` a bar appears on standard error when
    the computation takes longer than a moment (tqdm is imported only then: a quick command
    never pays for it). Ctrl-C ends it with a KeyboardInterrupt that says how far it got:
    "<description>: N of M <counted> finished" where the progress counts such things, else
    the share done; none of it is reported."""
    reached = [0, 0]

    def noted(report: Progress | None) -> Progress:
        def progress(done: int, total: int) -> None:
            reached[:] = done, total
            if report is not None:
                report(done, total)

        return progress

    try:
        if not progress_bar:
            return compute(progress=noted(None))
        return shown_with_bar(lambda progress: compute(progress=noted(progress)), description)
    except KeyboardInterrupt:
        done, total = reached
        if counted is not None and total:
            far = f"{done:,} of {total:,} {counted} finished"
        else:
            far = f"{100 * done / total:.0f} % done" if total else "before any progress"
        raise KeyboardInterrupt(f"{description}: {far}, none of it reported") from None


def shown_with_bar[T](compute: Computation[T], description: str) -> T:
    started = time.monotonic()
    bar = None

    def progress(done: int, total: int) -> None:
        nonlocal bar
        if bar is None:
            if time.monotonic() - started < BAR_DELAY_S:
                return
            from tqdm import tqdm

            bar = tqdm(
                total=total,
                desc=description,
                leave=False,
                bar_format="{desc}: {percentage:3.0f}%|{bar}| {elapsed}<{remaining}",
            )
        bar.total = total
        bar.update(done - bar.n)

    try:
        return compute(progress=progress)
    finally:
        if bar is not None:
            bar.close()


def figures(
    base_unit: float,
    initial_balance: float,
    goal: float,
    max_loss: float,
    *,
    max_states: int = DEFAULT_MAX_STATES,
    progress_bar: bool = False,
) -> Figures:
    """The exact figures of the simulator's run."""
    refuse_if_too_large(least_states(base_unit, initial_balance, goal, max_loss), max_states)
    return with_bar(
        lambda progress: analyse(base_unit, initial_balance, goal, max_loss, max_states=max_states, progress=progress),
        "exact chain",
        progress_bar,
    )


def least_states(base_unit: float, initial_balance: float, goal: float, max_loss: float, run: Run | None = None) -> int:
    """A lower bound of the states the chain reaches. Winning every spin climbs from the
    start towards the target in steps of 23 stakes per number (36 paid back on 13 staked);
    each balance on the way is a state at the first multiplier. The simulator's chain
    counts each together with at least the state where its losing streak would stop; a
    configured live run (``run``, a ``Run``) may have no such state (a flat
    progression), and climbs by its first multiplier; a first bet that the loss limit or
    the table limit refuses reaches next to nothing."""
    first = 1 if run is None or run.simulator else run.progression[0]
    stake = first * base_unit
    limit = None if run is None or run.simulator else run.table_limit
    if base_unit <= 0 or goal <= 0 or SECTION_LENGTH * stake > max_loss or (limit is not None and stake > limit):
        return 0
    return (2 if run is None or run.simulator else 1) * math.ceil(goal / ((PAID_BACK - SECTION_LENGTH) * stake))


def refuse_if_too_large(least: int, max_states: int) -> None:
    """Refuses at once, before any bar, a run whose chain is sure to exceed ``max_states``:
    the chain itself finds out only after expanding that many states, which can take hours."""
    if least > max_states:
        raise StateSpaceTooLarge(
            f"the run reaches more than {max_states} states (the limit); "
            "choose a larger base unit, smaller amounts or a higher --max-states"
        )


def at_the_fixed_limit(error: Exception) -> str:
    """A too-large run's reason for a command that solves at the fixed ``DEFAULT_MAX_STATES``
    and so has no ``--max-states`` to offer."""
    return str(error).replace(", smaller amounts or a higher --max-states", " or smaller amounts")


def wilson_interval(successes: int, trials: int, z: float = Z_95) -> tuple[float, float]:
    """Wilson score interval (low, high) of a success share; stays inside [0, 1] and is
    sound at 0 and ``trials`` successes, where the plain normal interval collapses."""
    if trials <= 0 or not 0 <= successes <= trials:
        raise ValueError(f"need 0 <= successes <= trials and trials > 0, got {successes}/{trials}")
    share = successes / trials
    spread = z * z / trials
    centre = (share + spread / 2) / (1 + spread)
    half = z * math.sqrt(share * (1 - share) / trials + spread / (4 * trials)) / (1 + spread)
    # At no success (or no failure) the end is exactly 0 (or 1); rounding would leave a
    # sliver that puts an exact 0 % "outside" the interval.
    low = 0.0 if successes == 0 else max(0.0, centre - half)
    high = 1.0 if successes == trials else min(1.0, centre + half)
    return low, high


def sampled_interval(percentage: float, runs: int = SAMPLED_RUNS) -> tuple[float, float]:
    """The 95 % Wilson interval, in percent, of a percentage sampled from ``runs`` runs."""
    low, high = wilson_interval(round(percentage * runs / 100), runs)
    return 100 * low, 100 * high


def sampled_text(percentage: float, runs: int = SAMPLED_RUNS) -> str:
    """The sampled percentage with its 95 % Wilson interval, as the command line words it."""
    low, high = sampled_interval(percentage, runs)
    return f"{runs}-run estimate {percentage:.1f} % (95 % Wilson interval {low:.1f} % to {high:.1f} %)"


def estimate_line(percentage: float, exact_probability: float, runs: int = SAMPLED_RUNS) -> str:
    """One line for the ``estimate`` command: the sampled percentage with its 95 % Wilson
    interval, the exact value beside it, and whether the interval holds it."""
    low, high = sampled_interval(percentage, runs)
    exact = 100 * exact_probability
    inside = "inside" if low <= exact <= high else "outside"
    return f"{sampled_text(percentage, runs)}; exact {exact:.4f} %, {inside} the interval"


def unsolved_line(percentage: float, reason: str | Exception, runs: int = SAMPLED_RUNS) -> str:
    """The ``estimate`` line when the amounts cannot be solved exactly, with the reason."""
    return f"{sampled_text(percentage, runs)}; no exact value: {reason}"


def run_figures(
    base_unit: float,
    initial_balance: float,
    goal: float,
    max_loss: float,
    run: Run,
    *,
    max_states: int = DEFAULT_MAX_STATES,
    progress_bar: bool = False,
) -> RunFigures:
    """The exact figures of the live run as ``run`` (a ``Run``) configures it."""
    refuse_if_too_large(least_states(base_unit, initial_balance, goal, max_loss, run), max_states)
    return with_bar(
        lambda progress: analyse_run(
            base_unit, initial_balance, goal, max_loss, **run.engine_kwargs(), max_states=max_states, progress=progress
        ),
        "exact chain",
        progress_bar,
    )


def run_figures_of_each(
    amounts: Sequence[tuple[float, float, float, float]],
    run: Run,
    *,
    max_states: int = DEFAULT_MAX_STATES,
    jobs: int | None = None,
    keep_distribution: bool = True,
    description: str = "runs",
    counted: str | None = None,
    progress_bar: bool = False,
) -> list[tuple[RunFigures | None, str]]:
    """The exact figures of the live run as ``run`` configures it for each (base unit, initial
    balance, goal, loss limit) of ``amounts``, solved ``jobs`` at a time (None: on every
    core) under one bar: a (figures, "") pair for each, or (None, the reason) for one that
    cannot be solved. Without ``keep_distribution`` the figures hold no final-balance
    distribution, so that the memory of many runs stays that of their few figures."""
    answers: dict[int, tuple[RunFigures | None, str]] = {}
    runs: list[dict[str, Any]] = []
    at: list[int] = []
    for i, (base_unit, initial_balance, goal, max_loss) in enumerate(amounts):
        try:
            refuse_if_too_large(least_states(base_unit, initial_balance, goal, max_loss, run), max_states)
        except StateSpaceTooLarge as error:
            answers[i] = (None, str(error))
            continue
        runs.append(
            dict(
                base_unit=base_unit,
                initial_balance=initial_balance,
                goal=goal,
                max_loss=max_loss,
                **run.engine_kwargs(),
            )
        )
        at.append(i)
    solved = with_bar(
        lambda progress: analyse_runs(
            runs, max_states=max_states, jobs=jobs, keep_distribution=keep_distribution, progress=progress
        ),
        description,
        progress_bar,
        counted,
    )
    for i, one in zip(at, solved, strict=True):
        answers[i] = (one.figures, one.reason)
    return [answers[i] for i in range(len(amounts))]


def sampled_figures(
    base_unit: float,
    initial_balance: float,
    goal: float,
    max_loss: float,
    run: Run,
    *,
    runs: int,
    seed: int,
    progress_bar: bool = False,
) -> SampleFigures:
    """``runs`` sampled live runs as ``run`` configures them, from ``seed`` (any whole number;
    the native generator takes it modulo 2**64)."""
    return with_bar(
        lambda progress: sample_runs(
            base_unit,
            initial_balance,
            goal,
            max_loss,
            **run.sample_kwargs(),
            runs=runs,
            seed=seed % 2**64,
            progress=progress,
        ),
        "sampled runs",
        progress_bar,
    )
