"""Plays one live run of the strategy on the simulated table."""

import json
import signal
import uuid
from contextlib import contextmanager
from dataclasses import dataclass, field
from datetime import datetime
from pathlib import Path

import corvane_exact
from corvane_tools.host import live_graph, mossgate
from corvane_tools.host.casino import session
from corvane_tools.host.casino.clock import SimulatedClock
from corvane_tools.host.casino.ledger import MoneyLedger
from corvane_tools.host.casino.records import STOPPED, RecordBook, format_time
from corvane_tools.host.casino.table import RunStopped, Table
from corvane_tools.host.casino.table_settings import TableSettings
from corvane_tools.options.live_defaults import (
    DEFAULT_CENTER,
    DEFAULT_SCAN,
    DEFAULT_TABLE_LIMIT,
    FIXED,
    MOVING,
    NO_RESET,
    fibonacci,
)

CASINO = "Mossgate Casino"
TABLE = "Simulated Roulette 1"


@dataclass
class LiveOptions:
    seed: int | None = 1
    currency: str = "EUR"
    base_unit: float = 0.1
    initial_balance: float = 100.0
    goal: float = 10.0
    max_loss: float = 30.0
    progression: list = field(default_factory=fibonacci)
    moving_section: bool = False
    center: int = DEFAULT_CENTER
    scan_times: int = DEFAULT_SCAN
    reset: int = NO_RESET
    table_limit: float = DEFAULT_TABLE_LIMIT
    timeout_rate: float = 0.0
    light_seconds: float = 10.0
    real_time: bool = False
    live_stats: bool = True
    window: bool = False
    to_addr: str = "player@corvane.example"
    version: int = 1
    # Take the options from the form the host page saved under APPDATA, as the host does
    # by passing 0; the progression, section, centre, scan and reset above are then unused.
    options_from_file: bool = False
    # Bounds of the session: the table stops the run once it has played this many spins
    # or this much table time (seconds); None: no bound.
    max_spins: int | None = 2000
    max_seconds: float | None = 24 * 3600.0

    def number(self):
        """The options as the strategy's ``number`` argument."""
        if self.options_from_file:
            return 0
        return [
            list(self.progression),
            self.center,
            self.scan_times,
            MOVING if self.moving_section else FIXED,
            self.reset,
        ]

    def parameters(self):
        """The run's settings for the results record (``records.RUN_PARAMETERS``)."""
        if self.options_from_file:
            played = saved_form_options()
        else:
            played = {
                "progression": "fibonacci" if self.progression == fibonacci() else ",".join(map(str, self.progression)),
                "section": "moving" if self.moving_section else "fixed",
                "center": "" if self.moving_section else self.center,
                "scan": self.scan_times,
                "reset": self.reset,
            }
        return {
            "seed": "" if self.seed is None else self.seed,
            "currency": self.currency,
            "max_loss": self.max_loss,
            **played,
            "table_limit": self.table_limit,
            "timeout_rate": self.timeout_rate,
            "max_spins": "" if self.max_spins is None else self.max_spins,
            "max_time": "" if self.max_seconds is None else self.max_seconds,
        }

    def describe(self):
        """The run in one line, for the plot that shows it: amounts, currency and options."""
        played = self.parameters()
        reset = played.get("reset", "")
        reset = "never" if reset in ("", None, NO_RESET, str(NO_RESET)) else f"after {reset} losses"
        section = played.get("section", "")
        if section == "fixed":
            section = f"fixed section around {played.get('center', '')}"
        elif section == "moving":
            section = "moving section"
        return (
            f"base unit {self.base_unit:g}, balance {self.initial_balance:g}, goal {self.goal:g}, "
            f"loss limit {self.max_loss:g} {self.currency}; progression {played.get('progression', '?')}, "
            f"reset {reset}, table limit {self.table_limit:g} per number, {section}, wait for "
            f"{played.get('scan', '?')} misses"
        )


def saved_form_options():
    """The options of the saved form as the results record names them; read before the
    strategy empties the file, and left as the form wrote them."""
    from corvane_tools.host.page_server import options_file_path

    try:
        # Read with the strategy reader's text rules (the default encoding), so that the
        # record names what the strategy reads.
        form = json.loads(options_file_path().read_text())
    except (OSError, RuntimeError, ValueError):
        return {"section": "saved form"}
    if not isinstance(form, dict):
        return {"section": "saved form"}
    keys = corvane_exact.FORM_KEYS
    return {
        "progression": form.get(keys["progression"]) or "fibonacci",
        "section": "moving" if form.get(keys["section_mode"]) == MOVING else "fixed",
        "center": form.get(keys["center"], ""),
        "scan": form.get(keys["wait"], ""),
        "reset": form.get(keys["reset"], ""),
    }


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


def play_live(corvane, options=None, out_dir="out/live", *, echo=print, table_hook=None):
    """Plays a live run of ``corvane.Corvane_Strategy`` on a fresh simulated table and
    returns a ``LiveReport``. ``table_hook(table)`` may prepare the table (inject time-outs).

    The run ends when the strategy ends it, or when the host stops it: the table stops it
    at its bounds (``max_spins``, ``max_seconds``), the player with Ctrl-C or SIGTERM. A
    stopped run skips the strategy's end steps, so the runner writes its results record
    and balance history instead (result "Stopped"); the spins written so far stay."""
    options = options or LiveOptions()
    out_dir = Path(out_dir)
    clock = SimulatedClock(real_time=options.real_time)
    records = RecordBook(out_dir, run=uuid.uuid4().hex[:12], parameters=options.parameters())
    set_aside = records.set_aside_other_columns()
    log = SpinLog(records, echo)
    table = Table(
        clock,
        TableSettings(
            seed=options.seed,
            currency=options.currency,
            balance=options.initial_balance,
            table_limit=options.table_limit,
            light_seconds=options.light_seconds,
            timeout_rate=options.timeout_rate,
            max_spins=options.max_spins,
            max_seconds=options.max_seconds,
        ),
    )
    records.table = table
    ledger = keep_ledger(table, records, options.initial_balance, log.spin_settled)
    if table_hook:
        table_hook(table)
    initial = round(options.initial_balance, 2)
    active = session.activate(
        session.Session(
            table=table,
            records=records,
            plot_path=out_dir / f"live_stats-{records.run}.png",
            window=options.window,
            on_tracked_balance=log.tracked_balance,
            ledger=ledger,
            currency=options.currency,
            run_name=options.describe(),
            target=round(initial + round(options.goal, 2), 2),
            floor=round(initial - round(options.max_loss, 2), 2),
        )
    )
    stopped_by = None
    try:
        with stop_on_sigterm():
            try:
                with stand_in_host(corvane, clock):
                    play_one(corvane, options)
            except RunStopped as stop:
                stopped_by = stop.reason
            except KeyboardInterrupt:
                stopped_by = "Ctrl-C"
            finally:
                session.deactivate()
        if stopped_by:
            with signals_held():
                _record_stop(records, log, active, options, clock, stopped_by)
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


def play_one(corvane, options):
    """One call of ``Corvane_Strategy`` with the options, at the stand-in casino; the caller
    has bound the host and opened the session."""
    corvane.Corvane_Strategy(
        CASINO,
        TABLE,
        options.currency,
        options.base_unit,
        options.initial_balance,
        options.goal,
        options.max_loss,
        options.number(),
        options.to_addr,
        options.version,
        options.live_stats,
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


def _record_stop(records, log, active, options, clock, stopped_by):
    """The records that the strategy's end steps would have written, from what the host
    saw: its balance reports, the graph's history and the table's clock."""
    log.flush()
    if records.result is not None:  # stopped after its own result record: the run is over
        return
    initial = round(options.initial_balance, 2)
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
            options.base_unit,
            initial,
            round(options.goal, 2),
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
