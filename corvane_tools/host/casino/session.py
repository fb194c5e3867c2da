"""The simulated table that the ``Mossgate`` and ``Live_Graph`` stand-ins serve right now."""

from collections.abc import Callable
from dataclasses import dataclass, field
from pathlib import Path

from corvane_tools.host.casino.records import RecordBook
from corvane_tools.host.casino.table import Table


@dataclass
class Session:
    table: Table
    records: RecordBook
    plot_path: Path | None = None
    window: bool = False  # draw the live graph in a window instead of a file
    on_tracked_balance: Callable[[float], object] | None = None  # called with each balance the strategy reports
    ledger: object = None  # a ledger.MoneyLedger of the run's cycles, or None
    # What the player set on the host, for the graph's labels and lines.
    currency: str = ""
    run_name: str = ""  # the run's amounts and options in one line
    target: float | None = None
    floor: float | None = None
    spoken: list = field(default_factory=list)
    graphs: list = field(default_factory=list)
    # The latest balance the strategy let the host see (a report or its graph); a run the
    # host stops ends on it in every record.
    shown: float | None = None

    def balance_shown(self, balance):
        self.shown = balance
        if self.on_tracked_balance:
            self.on_tracked_balance(balance)


_active = None


def activate(session):
    global _active
    _active = session
    return session


def deactivate():
    global _active
    _active = None


def current():
    """The active session; RuntimeError when no simulated table is open."""
    if _active is None:
        raise RuntimeError(
            "no simulated table is open: start a live run through corvane_tools.host.casino.runner.play_live"
        )
    return _active


def current_or_none():
    return _active
