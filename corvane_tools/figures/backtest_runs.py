"""Backtests: the live run played, run after run, on recorded winning numbers.

The strategy's own live run, on a recorded sequence of winning numbers instead of random
ones.

The numbers feed the simulated table: the first ones make up the history it shows before
the first run (a live run's wait for misses looks at it), the rest are its spins in order.
When they run out in the middle of a run, that run is reported as unfinished; no number
is ever made up to complete it.
"""

import csv
import math
import os
import uuid
from collections.abc import Callable, Sequence
from dataclasses import dataclass
from pathlib import Path
from types import ModuleType
from typing import Any

import corvane_exact
from corvane_tools.figures.spin_files import SpinFileError
from corvane_tools.host.casino import session
from corvane_tools.host.casino.clock import SimulatedClock
from corvane_tools.host.casino.layout import cents
from corvane_tools.host.casino.records import RecordBook
from corvane_tools.host.casino.runner import SpinLog, keep_ledger, play_one, record_parameters, stand_in_host
from corvane_tools.host.casino.table import ResultsExhausted, SpinReport, Table
from corvane_tools.host.casino.table_settings import TableSettings
from corvane_tools.run import Run

# Results the table shows before the first run; the native replay counts them the same.
HISTORY = corvane_exact.SHOWN_HISTORY


@dataclass(frozen=True)
class BacktestRun:
    number: int
    outcome: str | None  # None: the recording ran out before the run ended
    profit: float  # at the end, or at the last settled spin of an unfinished run
    bets: int
    spins: int
    largest_fall: float = 0.0  # largest fall of the balance after a bet from an earlier peak
    losing_streak: int = 0  # most bets in a row that missed

    @property
    def finished(self) -> bool:
        return self.outcome is not None


def backtest(
    corvane: ModuleType,
    numbers: Sequence[int],
    run: Run,
    out_dir: str | os.PathLike[str],
    *,
    on_run: Callable[[BacktestRun], object] | None = None,
    mail: bool = True,
) -> list[BacktestRun]:
    """Plays ``run`` (a ``Run``) again and again on ``numbers``; returns a ``BacktestRun`` per run. The last run is
    unfinished when the numbers ran out; a run that cannot place a bet ends the backtest
    (every further run would be the same). The result e-mails go into one mailbox file of
    the outbox, each marked with its run, or nowhere without ``mail``."""
    if len(numbers) <= HISTORY:
        raise SpinFileError(
            f"a backtest needs more than {HISTORY} numbers: the table shows "
            f"{HISTORY} before the first run; the recording has {len(numbers)}"
        )
    clock = SimulatedClock()  # from now, so the records' times are times of day
    table = Table(
        clock,
        TableSettings(
            currency=run.currency,
            balance=run.balance,
            table_limit=math.inf if run.table_limit is None else run.table_limit,
            light_seconds=0.0,
            history_length=HISTORY,
            results=numbers,
        ),
    )
    # Every run's records name it (backtest identifier and run number) and its settings.
    backtest_id = uuid.uuid4().hex[:12]
    records = RecordBook(
        out_dir,
        parameters=record_parameters(run, seed=None, timeout_rate=0.0, max_spins=None, max_seconds=None),
        mail=mail,
        mailbox_file=Path(out_dir) / "outbox" / f"backtest-{backtest_id}.mbox",
    )
    runs: list[BacktestRun] = []
    active = session.activate(session.Session(table=table, records=records))
    try:
        with stand_in_host(corvane, clock):
            while True:
                number = len(runs) + 1
                records.run, records.table = f"{backtest_id}-{number}", _OneRun(table)
                # Each spin in spins.csv, as a live run writes it.
                log = SpinLog(records, echo=None)
                active.on_tracked_balance = log.tracked_balance
                active.ledger = keep_ledger(table, records, run.balance, log.spin_settled)
                try:
                    played = play_recorded(corvane, run, table, records, number)
                finally:
                    log.flush()
                runs.append(played)
                if on_run:
                    on_run(played)
                if not played.finished or played.spins == 0:
                    return runs
    finally:
        session.deactivate()


class _OneRun:
    """The table as the records of one run of a backtest see it: the spins of that run."""

    def __init__(self, table: Table) -> None:
        self._table = table
        self._before: int = table.settled_spins

    @property
    def settled_spins(self) -> int:
        return self._table.settled_spins - self._before

    @property
    def casino_balance(self) -> float:
        balance: float = self._table.casino_balance
        return balance

    # The records read the host's table as it is: its clock, the chips on it, ...
    def __getattr__(self, name: str) -> Any:
        return getattr(self._table, name)


def play_recorded(corvane: ModuleType, run: Run, table: Table, records: RecordBook, number: int) -> BacktestRun:
    # Each run is played from its starting balance, as a player starts each live run.
    table.casino_cents = cents(run.balance)
    spins, reports, casino = table.settled_spins, len(table.reports), table.casino_balance
    try:
        play_one(corvane, run, live_stats=False)
    except ResultsExhausted:
        finished = False
    else:
        finished = True
    bets = [report for report in table.reports[reports:] if report.hit is not None]
    spins = table.settled_spins - spins
    fall, streak = largest_fall(casino, bets), losing_streak(bets)
    if not finished:
        profit = (table.reports[-1].casino_balance if len(table.reports) > reports else casino) - casino
        return BacktestRun(number, None, round(profit, 2), len(bets), spins, fall, streak)
    with records.results_file.open(newline="", encoding="utf-8") as file:
        last = list(csv.DictReader(file))[-1]
    profit = round(float(last["balance"]) - run.balance, 2)
    return BacktestRun(number, last["result"], profit, len(bets), spins, fall, streak)


def largest_fall(start: float, bets: Sequence[SpinReport]) -> float:
    """The largest fall of the casino's balance after a bet from the highest before it (the
    start included), in cents as the sampled runs count it."""
    peak, fall = cents(start), 0
    for report in bets:
        balance = cents(report.casino_balance)
        peak = max(peak, balance)
        fall = max(fall, peak - balance)
    return fall / 100


def losing_streak(bets: Sequence[SpinReport]) -> int:
    """The most bets in a row that missed."""
    longest = current = 0
    for report in bets:
        current = 0 if report.hit else current + 1
        longest = max(longest, current)
    return longest


def totals(runs: Sequence[BacktestRun]) -> dict[str, Any]:
    """Outcome counts, profit, bets and spins over all runs."""
    counts: dict[str, int] = {}
    for run in runs:
        word = "unfinished" if run.outcome is None else run.outcome
        counts[word] = counts.get(word, 0) + 1
    return dict(
        runs=len(runs),
        outcomes=counts,
        profit=round(sum(run.profit for run in runs), 2),
        bets=sum(run.bets for run in runs),
        spins=sum(run.spins for run in runs),
    )
