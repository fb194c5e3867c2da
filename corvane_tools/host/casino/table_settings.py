"""The options of a simulated table: money, limits, the pace of its phases, its time-outs
and the bounds of the session."""

from collections.abc import Iterable
from dataclasses import dataclass

from corvane_tools.host.casino import pace
from corvane_tools.run import DEFAULT_TABLE_LIMIT


@dataclass(frozen=True)
class TableSettings:
    seed: int | None = None  # of the results and the time-outs; None: unseeded
    currency: str = "EUR"
    balance: float = 100.0  # the casino account at the start
    table_limit: float = DEFAULT_TABLE_LIMIT  # largest stake per number
    betting_seconds: float = pace.BETTING_SECONDS  # each spin's betting window
    closed_seconds: float = pace.CLOSED_SECONDS  # then the ball runs, betting closed
    history_length: int = 30  # results shown before the first spin
    light_seconds: float = 0.0  # how long the table is lit at the start
    screen_read_seconds: float = 0.2  # one reading of the screen
    timeout_seconds: float = 5.0  # how long a wait that times out takes
    timeout_rate: float = 0.0  # chance that a wait times out
    max_spins: int | None = None  # the session stops after this many spins
    max_seconds: float | None = None  # or after this much table time
    results: Iterable[int] | None = None  # recorded winning numbers, drawn in their order

    def __post_init__(self):
        if self.betting_seconds <= 0 or self.closed_seconds <= 0:
            raise ValueError("betting and closed phases must last some time")
        if not 0.0 <= self.timeout_rate < 1.0:
            raise ValueError("timeout_rate must be at least 0 and below 1")
