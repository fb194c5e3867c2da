"""The inverse solve behind ``need``: the amount a target chance needs, exactly.

Every candidate amount in the range, in whole cents, is judged by its exact figures, so the
answer holds even where the chance is not monotone in the amount. The loss limit and the
goal enter the live run only through comparisons of balances on the grid start + j x base
unit (stakes and payouts are whole multiples of the base unit) against the floor or the
target: a loss limit or goal strictly between two multiples of the base unit decides every
comparison the same way (the nearest tie is a cent away, far beyond rounding), so each
open interval between multiples is one run, solved once, and each multiple is solved on its
own. The starting bankroll of runs in a row moves every balance with it, and where the loss
limit is a multiple of the base unit its ties move too: each cent is solved.

A candidate meets a target only when its proven bound does too: the chance of "Won" less
the bound at least P, or the chance of "Lost" (of ruin) plus the bound at most Q.
"""

import os
from collections.abc import Iterable, Sequence
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass, field
from typing import Any

import corvane_exact
from corvane_tools.figures import exact_figures
from corvane_tools.run import Run

SOLVES = {
    "max-loss": ("loss limit", "smallest"),
    "goal": ("goal", "largest"),
    "balance": ("starting bankroll", "smallest"),
}
DEFAULT_MAX_CANDIDATES = 20_000
DEFAULT_MAX_PLANS = 1_000  # each a plan of runs in a row, a thousand times the work of one run


@dataclass(frozen=True)
class Question:
    """What ``need`` asks: amounts in cents, the solved one left None."""

    solve: str
    base_unit: int
    balance: int | None
    goal: int | None
    max_loss: int | None
    run: Run  # the run's options; its amounts are the question's own
    kind: str  # "chance" (of "Won", at least) or "risk" (of "Lost" or of ruin, at most)
    target: float
    low: int
    high: int
    runs: int = 1
    jobs: int | None = None
    max_states: int = exact_figures.DEFAULT_MAX_STATES

    def amounts(self, cents: int) -> tuple[float, float, float, float]:
        """The run's amounts in currency units with ``cents`` for the solved one."""
        values: dict[str, Any] = {"balance": self.balance, "goal": self.goal, "max-loss": self.max_loss}
        values[self.solve] = cents
        return self.base_unit / 100, values["balance"] / 100, values["goal"] / 100, values["max-loss"] / 100


@dataclass
class Figure:
    """One candidate's chance (of "Won", or of "Lost" or ruin) and its bound, or why none."""

    chance: float | None = None
    bound: float = 0.0
    reason: str = ""

    def meets(self, question: Question) -> bool:
        if self.chance is None:
            return False
        if question.kind == "chance":
            return self.chance - self.bound >= question.target
        return self.chance + self.bound <= question.target


@dataclass
class Answer:
    question: Question
    value: int | None  # cents; None when no candidate meets the target
    figure: Figure | None
    neighbour: int | None  # one cent beside the answer, on the side that fails
    neighbour_figure: Figure | None
    monotone: bool  # every value beyond the answer within the range meets it too
    best: int | None  # where the chance came closest when none meets it
    best_figure: Figure | None
    candidates: int
    solved: int
    unsolved: dict[str, int] = field(default_factory=dict)  # reason -> count


def representative(question: Question, cents: int) -> int:
    """The cents whose run stands for ``cents``: itself at a multiple of the base unit (or
    for the bankroll), else the first cent after the multiple below."""
    unit = question.base_unit
    if question.solve == "balance" or cents % unit == 0:
        return cents
    return max(cents - cents % unit + 1, question.low)


def count_candidates(question: Question) -> int:
    """How many runs (or plans) the range needs solved: each cent of a bankroll; each
    multiple of the base unit and each open interval between two of them otherwise."""
    width = question.high - question.low + 1
    unit = question.base_unit
    if question.solve == "balance" or unit == 1 or width > MOST_CENTS:
        return width
    count = 0
    for k in range(question.low // unit, question.high // unit + 1):
        count += question.low <= k * unit <= question.high
        count += max(question.low, k * unit + 1) <= min(question.high, (k + 1) * unit - 1)
    return count


MOST_CENTS = 10**8  # a range wider than this is counted cent by cent, and refused


def refuse_if_too_many(question: Question, most: int | None = None) -> None:
    if most is None:
        most = DEFAULT_MAX_PLANS if question.solve == "balance" else DEFAULT_MAX_CANDIDATES
    count = count_candidates(question)
    if count > most:
        raise ValueError(
            f"the range from {question.low / 100:.2f} to {question.high / 100:.2f} needs about {count:,} "
            f"{'plans' if question.solve == 'balance' else 'runs'} solved, more than --max-candidates {most:,}; "
            "narrow it with --from and --to"
        )


def figures_of(question: Question, cents_list: Sequence[int], progress_bar: bool) -> list[Figure]:
    """The figure of each of ``cents_list``, solved on every core."""
    if question.solve == "balance":
        return _plans(question, cents_list, progress_bar)
    runs: list[dict[str, Any]] = []
    for cents in cents_list:
        base_unit, balance, goal, max_loss = question.amounts(cents)
        runs.append(
            dict(
                base_unit=base_unit,
                initial_balance=balance,
                goal=goal,
                max_loss=max_loss,
                **question.run.engine_kwargs(),
            )
        )
    solved = exact_figures.with_bar(
        lambda progress: corvane_exact.analyse_runs(
            runs, max_states=question.max_states, jobs=question.jobs, progress=progress
        ),
        "candidates",
        progress_bar,
    )
    word = "Won" if question.kind == "chance" else "Lost"
    return [
        Figure(one.figures.outcomes[word], one.figures.error_bound)
        if one.figures is not None
        else Figure(reason=one.reason)
        for one in solved
    ]


def _plans(question: Question, cents_list: Sequence[int], progress_bar: bool) -> list[Figure]:
    from tqdm import tqdm

    def one(cents: int) -> Figure:
        base_unit, balance, goal, max_loss = question.amounts(cents)
        try:
            found = corvane_exact.plan_runs(
                base_unit,
                balance,
                goal,
                max_loss,
                runs=question.runs,
                mode="carry",
                **question.run.engine_kwargs(),
                max_states=question.max_states,
                jobs=1,
            )
        except ValueError as error:
            return Figure(reason=str(error))
        return Figure(found.ruined_by[-1], found.error_bound)

    workers = question.jobs or os.cpu_count() or 1
    with ThreadPoolExecutor(max_workers=workers) as pool:
        mapped: Iterable[Figure] = pool.map(one, cents_list)
        if progress_bar:
            mapped = tqdm(
                mapped, total=len(cents_list), desc="candidates", delay=exact_figures.BAR_DELAY_S, leave=False
            )
        return list(mapped)


def solve(question: Question, *, progress_bar: bool = False) -> Answer:
    """The answer to ``question`` from the figures of every candidate in its range."""
    cents = range(question.low, question.high + 1)
    standing = [representative(question, c) for c in cents]
    distinct = sorted(set(standing))
    solved = dict(zip(distinct, figures_of(question, distinct, progress_bar), strict=True))
    figure = [solved[s] for s in standing]
    meets = [f.meets(question) for f in figure]
    smallest = SOLVES[question.solve][1] == "smallest"
    order = range(len(meets)) if smallest else range(len(meets) - 1, -1, -1)
    at = next((i for i in order if meets[i]), None)
    unsolved: dict[str, int] = {}
    for f in solved.values():
        if f.chance is None:
            unsolved[f.reason] = unsolved.get(f.reason, 0) + 1
    answer = Answer(
        question=question,
        value=None,
        figure=None,
        neighbour=None,
        neighbour_figure=None,
        monotone=False,
        best=None,
        best_figure=None,
        candidates=len(meets),
        solved=len(distinct),
        unsolved=unsolved,
    )
    if at is None:
        known = [i for i, f in enumerate(figure) if f.chance is not None]
        if known:
            pick = max if question.kind == "chance" else min
            best = pick(known, key=lambda i: figure[i].chance or 0.0)
            answer.best, answer.best_figure = question.low + best, figure[best]
        return answer
    answer.value, answer.figure = question.low + at, figure[at]
    answer.monotone = all(meets[at:]) if smallest else all(meets[: at + 1])
    beside = answer.value - 1 if smallest else answer.value + 1
    if question.low <= beside <= question.high:
        answer.neighbour, answer.neighbour_figure = beside, figure[beside - question.low]
    elif beside > 0:
        answer.neighbour, answer.neighbour_figure = beside, figures_of(question, [beside], False)[0]
    return answer


def percent(chance: float) -> str:
    return f"{100 * chance:.9f} %"


def target_words(question: Question) -> str:
    if question.kind == "chance":
        return f'chance of "Won" at least {100 * question.target:g} %'
    if question.solve == "balance":
        return f"chance of ruin within {question.runs} runs in a row at most {100 * question.target:g} %"
    return f'chance of "Lost" at most {100 * question.target:g} %'


def figure_words(question: Question, figure: Figure) -> str:
    if figure.chance is None:
        return f"not solved: {figure.reason}"
    what = '"Won"' if question.kind == "chance" else ("ruin" if question.solve == "balance" else '"Lost"')
    verdict = "meets it" if figure.meets(question) else "does not meet it"
    return f"{what} {percent(figure.chance)} (bound {figure.bound:.1e}): {verdict}"


def report(answer: Answer, description: str) -> str:
    """The answer as ``need`` prints it."""
    q = answer.question
    name, side = SOLVES[q.solve]
    fixed = ", ".join(
        f"{label} {value / 100:.2f}"
        for label, value, solved in (
            ("base unit", q.base_unit, None),
            ("balance", q.balance, "balance"),
            ("goal", q.goal, "goal"),
            ("loss limit", q.max_loss, "max-loss"),
        )
        # The solved amount is the one the question leaves open (None).
        if solved != q.solve and value is not None
    )
    lines = [description, f"need: the {side} {name} with a {target_words(q)} ({fixed})"]
    if answer.value is None or answer.figure is None:
        lines.append(f"  no {name} from {q.low / 100:.2f} to {q.high / 100:.2f} meets it")
        if answer.best is not None and answer.best_figure is not None:
            lines.append(f"  best reached    {name} {answer.best / 100:.2f}: {figure_words(q, answer.best_figure)}")
    else:
        lines.append(f"  answer          {name} {answer.value / 100:.2f}: {figure_words(q, answer.figure)}")
        if answer.neighbour is not None and answer.neighbour_figure is not None:
            beside = "one cent less" if side == "smallest" else "one cent more"
            lines.append(
                f"  {beside:<15} {name} {answer.neighbour / 100:.2f}: {figure_words(q, answer.neighbour_figure)}"
            )
        further = "larger" if side == "smallest" else "smaller"
        end = q.high if side == "smallest" else q.low
        if answer.monotone:
            lines.append(
                f"  monotone        every {further} {name} {'up' if side == 'smallest' else 'down'} "
                f"to {end / 100:.2f} meets it too"
            )
        else:
            lines.append(f"  not monotone    some {further} {name} towards {end / 100:.2f} does not meet it")
    lines.append(
        f"  candidates      {answer.candidates:,} from {q.low / 100:.2f} to {q.high / 100:.2f}, "
        f"{answer.solved:,} distinct {'plans' if q.solve == 'balance' else 'runs'} solved exactly"
    )
    for reason, count in answer.unsolved.items():
        lines.append(f"  not solved      {count:,}: {reason}")
    return "\n".join(lines)


def as_json(answer: Answer, description: str) -> dict[str, Any]:
    q = answer.question
    key = q.kind

    def entry(cents: int | None, figure: Figure | None) -> dict[str, Any] | None:
        if cents is None or figure is None:
            return None
        return {
            "value": cents / 100,
            key: figure.chance,
            "bound": figure.bound,
            "meets": figure.meets(q),
            "reason": figure.reason or None,
        }

    return {
        "run": description,
        "solve": q.solve,
        "target": {key: q.target, "runs": q.runs},
        "value": None if answer.value is None else answer.value / 100,
        key: None if answer.figure is None else answer.figure.chance,
        "bound": None if answer.figure is None else answer.figure.bound,
        "monotone": answer.monotone,
        "beside": entry(answer.neighbour, answer.neighbour_figure),
        "best": entry(answer.best, answer.best_figure),
        "range": {"from": q.low / 100, "to": q.high / 100},
        "candidates": answer.candidates,
        "solved": answer.solved,
        "unsolved": answer.unsolved,
    }


def cents_of(amount: float) -> int:
    return round(amount * 100)


def first_stake(base_unit_cents: int, run: Run) -> int:
    """The total stake of the first bet: the least loss limit that lets it be placed."""
    first = run.progression[0]
    return 13 * first * base_unit_cents


def default_range(solve: str, base_unit: int, balance: int, max_loss: int, run: Run) -> tuple[int, int]:
    """(low, high) in cents where ``--from`` and ``--to`` are not given."""
    if solve == "max-loss":
        return first_stake(base_unit, run), balance
    if solve == "goal":
        return 1, balance
    return max_loss, max_loss + 100 * base_unit
