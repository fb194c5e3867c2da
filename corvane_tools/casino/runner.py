"""Plays one live run of the strategy on the simulated table."""

import csv
from contextlib import contextmanager
from dataclasses import dataclass, field
from pathlib import Path

from corvane_tools import live_graph, mossgate
from corvane_tools.casino import session
from corvane_tools.casino.clock import SimulatedClock
from corvane_tools.casino.records import RecordBook
from corvane_tools.casino.table import Table

CASINO = "Mossgate Casino"
TABLE = "Simulated Roulette 1"
MOVING = "FTW Section"
FIXED = "Fix Section"


def fibonacci(length=50):
    values = [1, 1]
    while len(values) < length:
        values.append(values[-1] + values[-2])
    return values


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
    center: int = 0
    scan_times: int = 2
    reset: int = 99999999999999
    table_limit: float = 100.0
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

    def number(self):
        """The options as the strategy's ``number`` argument."""
        if self.options_from_file:
            return 0
        return [list(self.progression), self.center, self.scan_times,
                MOVING if self.moving_section else FIXED, self.reset]


@dataclass
class LiveReport:
    outcome: str
    tracked_balance: float
    casino_balance: float
    spins: list
    balances: list
    results_file: Path
    balances_file: Path
    email_file: Path | None
    plot_file: Path | None
    table: Table
    duration: str


class ProgressLines:
    """Prints one line per settled spin once the strategy has told the table its balance
    after that spin (it does so with its next chip selection, or in its result record)."""

    def __init__(self, echo=print):
        self.echo = echo
        self._pending = None

    def spin_settled(self, report):
        self._emit(None)
        self._pending = report

    def tracked_balance(self, balance):
        self._emit(balance)

    def _emit(self, tracked):
        report, self._pending = self._pending, None
        if report is None:
            return
        if report.hit is None:
            bet = "no bet"
        else:
            bet = f"{'hit ' if report.hit else 'miss'} stake {report.per_number:.2f} x 13"
        shown = "?" if tracked is None else f"{tracked:.2f}"
        self.echo(f"spin {report.spin:4d}  result {report.result:2d}  {bet:<22}"
                  f"  tracked {shown:>8}  casino {report.casino_balance:8.2f}")


def play_live(corvane, options=None, out_dir="out/live", *, echo=print, table_hook=None):
    """Plays a live run of ``corvane.Corvane_Strategy`` on a fresh simulated table and
    returns a ``LiveReport``. ``table_hook(table)`` may prepare the table (inject time-outs)."""
    options = options or LiveOptions()
    out_dir = Path(out_dir)
    clock = SimulatedClock(real_time=options.real_time)
    progress = ProgressLines(echo) if echo else None
    table = Table(clock, seed=options.seed, currency=options.currency,
                  balance=options.initial_balance, table_limit=options.table_limit,
                  light_seconds=options.light_seconds, timeout_rate=options.timeout_rate,
                  on_spin=progress.spin_settled if progress else None)
    if table_hook:
        table_hook(table)
    records = RecordBook(out_dir)
    active = session.activate(session.Session(
        table=table, records=records, plot_path=out_dir / "live_stats.png",
        window=options.window,
        on_tracked_balance=progress.tracked_balance if progress else None))
    try:
        with stand_in_host(corvane, clock):
            play_one(corvane, options)
    finally:
        session.deactivate()
    return _report(table, records, active)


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
    corvane.Corvane_Strategy(CASINO, TABLE, options.currency, options.base_unit,
                             options.initial_balance, options.goal, options.max_loss,
                             options.number(), options.to_addr, options.version,
                             options.live_stats)


def _report(table, records, active):
    with records.results_file.open(newline="", encoding="utf-8") as file:
        last = list(csv.DictReader(file))[-1]
    with records.balances_file.open(newline="", encoding="utf-8") as file:
        rows = list(csv.reader(file))
    spins = [int(x) for x in rows[-2]]
    balances = [float(b) for b in rows[-1]]
    drawn = active.graphs and not active.window
    plot = active.plot_path if drawn and active.plot_path.exists() else None
    return LiveReport(
        outcome=last["result"], tracked_balance=float(last["balance"]),
        casino_balance=table.casino_balance, spins=spins, balances=balances,
        results_file=records.results_file, balances_file=records.balances_file,
        email_file=records.sent[-1] if records.sent else None, plot_file=plot, table=table,
        duration=last["duration"])
