"""Plays one live run of the strategy on the simulated table."""

import signal
import uuid
from contextlib import contextmanager
from dataclasses import dataclass, field
from datetime import datetime
from pathlib import Path

from corvane_tools.host import live_graph, mossgate
from corvane_tools.host.casino import session
from corvane_tools.host.casino.clock import SimulatedClock
from corvane_tools.host.casino.ledger import MoneyLedger
from corvane_tools.host.casino.records import STOPPED, RecordBook, format_time
from corvane_tools.host.casino.table import RunStopped, Table
from corvane_tools.host.casino.table_settings import TableSettings
from corvane_tools.run import Run

CASINO = "Mossgate Casino"
TABLE = "Simulated Roulette 1"
TO_ADDR = "player@corvane.example"


def record_parameters(run, *, seed, timeout_rate, max_spins, max_seconds):
    """The results record's parameter columns (``records.RUN_PARAMETERS``): the run's, then
    the table's."""
    return {
        "seed": "" if seed is None else seed,
        **run.record_parameters(),
        "timeout_rate": timeout_rate,
        "max_spins": "" if max_spins is None else max_spins,
        "max_time": "" if max_seconds is None else max_seconds,
    }


def plot_title(run):
    """The run in one line, for the plot that shows it: amounts, currency and options."""
    return (
        f"base unit {run.base_unit:g}, balance {run.balance:g}, goal {run.goal:g}, "
        f"loss limit {run.max_loss:g} {run.currency}; {run.describe().removeprefix('run: ')}"
    )


@dataclass
class LiveReport:
    outcome: str
    tracked_balance: float
    casino_balance: float
    spins: list
    balances: list
    results_file: Path
    balances_file: Path
    spins_file: Path
    email_file: Path | None
    plot_file: Path | None
    table: Table
    duration: str
    initial_balance: float
    stopped_by: str | None = None  # why the host stopped the run, None when the strategy ended it
    window_shown: bool = False
    set_aside: list = field(default_factory=list)  # (old, new) record files moved aside
    why_casino_differs: str | None = None  # None: the casino's balance is the strategy's

    @property
    def profit(self):
        return round(self.tracked_balance - self.initial_balance, 2)

    @property
    def casino_profit(self):
        return round(self.casino_balance - self.initial_balance, 2)


# Told on the first progress line whose tracked balance is unknown.
UNKNOWN_TRACKED = (
    "tracked ?: the strategy showed no balance after this spin before the run stopped or its wait "
    "timed out; it shows one with its next chip selection, graph or result record"
)


class SpinLog:
    """Writes one row per settled spin to the records, and prints it as a progress line,
    once the strategy has told the table its balance after that spin (it does so with its
    next chip selection, or in its result record)."""

    def __init__(self, records, echo=print):
        self.records = records
        self.echo = echo
        self.tracked = None  # the latest balance the strategy reported
        self._pending = None
        self._unknown_told = False

    def spin_settled(self, report):
        self._emit(None)
        self._pending = report

    def tracked_balance(self, balance):
        self.tracked = balance
        self._emit(balance)

    def flush(self):
        self._emit(None)

    def _emit(self, tracked):
        report, self._pending = self._pending, None
        if report is None:
            return
        self.records.save_spin(report, tracked)
        if not self.echo:
            return
        if report.hit is None:
            bet = "no bet"
        else:
            bet = f"{'hit ' if report.hit else 'miss'} stake {report.per_number:.2f} x 13"
        shown = "?" if tracked is None else f"{tracked:.2f}"
        line = (
            f"spin {report.spin:4d}  result {report.result:2d}  {bet:<22}"
            f"  tracked {shown:>8}  casino {report.casino_balance:8.2f}"
        )
        if tracked is None and not self._unknown_told:
            self._unknown_told = True
            line += f"  ({UNKNOWN_TRACKED})"
        self.echo(line)


def play_live(
    corvane,
    run=None,
    out_dir="out/live",
    *,
    seed=1,
    timeout_rate=0.0,
    light_seconds=10.0,
    real_time=False,
    window=False,
    live_stats=True,
    hosts_form=False,
    max_spins=2000,
    max_seconds=24 * 3600.0,
    echo=print,
    table_hook=None,
):
    """Plays ``run`` (a ``Run``; None: the live run's defaults) with ``corvane.Corvane_Strategy``
    on a fresh simulated table and returns a ``LiveReport``. The table's ``seed``, its
    ``timeout_rate`` and lit ``light_seconds``, ``real_time`` pace and the session's bounds
    ``max_spins`` and ``max_seconds`` (None: no bound) are the table's, not the run's;
    ``window`` shows the live graph, which ``live_stats`` False leaves out; ``hosts_form``
    passes 0 for the options, so the strategy reads (and empties) the host's saved form,
    which ``run`` was read from.
    ``table_hook(table)`` may prepare the table (inject time-outs).

    The run ends when the strategy ends it, or when the host stops it: the table stops it
    at its bounds (``max_spins``, ``max_seconds``), the player with Ctrl-C or SIGTERM. A
    stopped run skips the strategy's end steps, so the runner writes its results record
    and balance history instead (result "Stopped"); the spins written so far stay."""
    run = run or Run()
    out_dir = Path(out_dir)
    clock = SimulatedClock(real_time=real_time)
    parameters = record_parameters(
        run, seed=seed, timeout_rate=timeout_rate, max_spins=max_spins, max_seconds=max_seconds
    )
    records = RecordBook(out_dir, run=uuid.uuid4().hex[:12], parameters=parameters)
    set_aside = records.set_aside_other_columns()
    log = SpinLog(records, echo)
    table = Table(
        clock,
        TableSettings(
            seed=seed,
            currency=run.currency,
            balance=run.balance,
            table_limit=run.table_limit,
            light_seconds=light_seconds,
            timeout_rate=timeout_rate,
            max_spins=max_spins,
            max_seconds=max_seconds,
        ),
    )
    records.table = table
    ledger = keep_ledger(table, records, run.balance, log.spin_settled)
    if table_hook:
        table_hook(table)
    initial = round(run.balance, 2)
    active = session.activate(
        session.Session(
            table=table,
            records=records,
            plot_path=out_dir / f"live_stats-{records.run}.png",
            window=window,
            on_tracked_balance=log.tracked_balance,
            ledger=ledger,
            currency=run.currency,
            run_name=plot_title(run),
            target=round(initial + round(run.goal, 2), 2),
            floor=round(initial - round(run.max_loss, 2), 2),
        )
    )
    stopped_by = None
    try:
        with stop_on_sigterm():
            try:
                with stand_in_host(corvane, clock):
                    play_one(corvane, run, hosts_form=hosts_form, live_stats=live_stats)
            except RunStopped as stop:
                stopped_by = stop.reason
            except KeyboardInterrupt:
                stopped_by = "Ctrl-C"
            finally:
                session.deactivate()
        if stopped_by:
            with signals_held():
                _record_stop(records, log, active, run, clock, stopped_by)
    finally:
        log.flush()
    return _report(table, records, active, initial, stopped_by, set_aside)


def keep_ledger(table, records, initial_balance, on_spin=None):
    """A fresh ``MoneyLedger`` of the run on ``table``, fed by its settled spins and writing
    the cycles that staked without chips into ``records``; the table's spins then go on to
    ``on_spin``."""
    ledger = MoneyLedger(initial_balance, on_chipless=records.save_cycle_without_chips)

    def settled(report):
        ledger.spin_settled(report)
        if on_spin:
            on_spin(report)

    table.on_spin = settled
    records.ledger = ledger
    return ledger


@contextmanager
def stand_in_host(corvane, clock):
    """The strategy's ``time``, ``Mossgate`` and ``Live_Graph`` bound to the simulated table
    while the block runs, and put back afterwards."""
    bound = {name: getattr(corvane, name) for name in ("time", "Mossgate", "Live_Graph")}
    try:
        corvane.time = clock
        corvane.Mossgate = mossgate
        corvane.Live_Graph = live_graph
        yield
    finally:
        for name, value in bound.items():
            setattr(corvane, name, value)


def play_one(corvane, run, *, hosts_form=False, live_stats=True):
    """One call of ``Corvane_Strategy`` playing ``run`` at the stand-in casino (with
    ``hosts_form``, the strategy reads the host's saved form itself); the caller has bound
    the host and opened the session."""
    currency, base_unit, balance, goal, max_loss, number = run.strategy_arguments()
    corvane.Corvane_Strategy(
        CASINO, TABLE, currency, base_unit, balance, goal, max_loss, 0 if hosts_form else number, TO_ADDR, 1, live_stats
    )


@contextmanager
def stop_on_sigterm():
    """SIGTERM stops the run as Ctrl-C does (where this thread may set signal handlers)."""

    def stop(signum, frame):
        raise RunStopped("SIGTERM")

    try:
        previous = signal.signal(signal.SIGTERM, stop)
    except ValueError:  # not the main thread: leave signals to whoever runs us
        yield
        return
    try:
        yield
    finally:
        signal.signal(signal.SIGTERM, previous)


@contextmanager
def signals_held():
    """Holds Ctrl-C and SIGTERM off while a stopped run's records are written, so a second
    signal cannot cut them short."""
    try:
        held = {number: signal.signal(number, signal.SIG_IGN) for number in (signal.SIGINT, signal.SIGTERM)}
    except ValueError:
        yield
        return
    try:
        yield
    finally:
        for number, handler in held.items():
            signal.signal(number, handler)


def _record_stop(records, log, active, run, clock, stopped_by):
    """The records that the strategy's end steps would have written, from what the host
    saw: its balance reports, the graph's history and the table's clock."""
    log.flush()
    if records.result is not None:  # stopped after its own result record: the run is over
        return
    initial = round(run.balance, 2)
    balance = initial if active.shown is None else active.shown
    handed_over = records.history[1]
    if handed_over:  # stopped between its history and its result record
        balance = handed_over[-1]
    if active.table.on_table_cents:
        records.save_left_on_table(active.table, balance)
    graph = active.graphs[-1] if active.graphs else None
    if graph is not None and not handed_over:
        x_values, balances = (list(values) for values in graph.points)
        if not balances or balances[-1] != balance:
            x_values.append((x_values[-1] + 1) if x_values else 0)
            balances.append(balance)
        graph.points = (x_values, balances)
        graph.stake = 0
        records.save_history(x_values, balances)
        graph.save_png()
    # Wherever the stop came, the records end on the one balance: a spin settled after it
    # was shown carries no tracked balance, and none is appended after this row.
    records.save_result(
        [
            datetime.now().strftime("%d/%m/%Y"),
            CASINO,
            "Corvane",
            run.base_unit,
            initial,
            round(run.goal, 2),
            balance,
            STOPPED,
            format_time(clock.time() - active.table.opened),
        ],
        stopped_by=stopped_by,
    )


def _report(table, records, active, initial, stopped_by, set_aside):
    result = records.result or {}
    x_values, balances = records.history
    graph = active.graphs[-1] if active.graphs else None
    shown = bool(graph and graph.window)
    plot = active.plot_path if graph and not shown and active.plot_path.exists() else None
    return LiveReport(
        outcome=result.get("result", STOPPED),
        tracked_balance=float(result.get("balance", initial)),
        casino_balance=table.casino_balance,
        spins=list(x_values),
        balances=list(balances),
        results_file=records.results_file,
        balances_file=records.balances_file,
        spins_file=records.spins_file,
        email_file=records.sent[-1] if records.sent else None,
        plot_file=plot,
        table=table,
        duration=result.get("duration", ""),
        initial_balance=initial,
        stopped_by=stopped_by,
        window_shown=shown,
        set_aside=set_aside,
        why_casino_differs=records.casino_view(initial)[2],
    )
