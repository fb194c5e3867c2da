"""A simulated roulette table: betting phases on a clock, seeded results, chips and payouts.

Spin k of the session has its betting window from ``opened + k * period`` for
``betting_seconds``; then betting is closed while the ball runs, and the result of spin k
is shown, and its chips settled, when the window of spin k + 1 opens. The host's waits
(``can_I_bet``, ``bet_time_closed``) move the clock to the next such moment, so a cycle of
the strategy is one spin however fast the simulated clock runs.
"""

import random
from collections import deque
from dataclasses import dataclass, field

from corvane_tools.host.casino.layout import Layout, cents, chip_combination, section
from corvane_tools.host.casino.table_settings import TableSettings
from corvane_tools.host.chips import chip_values

WAITS = ("can_I_bet", "bet_time_closed")


class RunStopped(Exception):
    """The host stops the run (a bound reached, or the player's signal). Raised from a host
    call, it passes through the strategy, which ends without its end steps; ``reason``
    says why, for the runner's summary and records."""

    def __init__(self, reason):
        super().__init__(reason)
        self.reason = reason


class ResultsExhausted(RuntimeError):
    """A table fed with recorded results has shown the last of them."""


@dataclass(frozen=True)
class SpinReport:
    """One settled spin as the casino saw it."""

    spin: int
    result: int
    staked_on_numbers: float  # the section bets, per number and over all numbers
    per_number: float
    won: float
    hit: bool | None  # None: no chip on a number
    casino_balance: float
    centre: int | None = None  # the centre of the section the chips were placed around
    staked_on_black: float = 0.0
    time: float = field(default=0.0, compare=False)  # on the table's clock, when settled


class Table:
    """``settings``: a ``TableSettings`` (None: the defaults); ``on_spin(report)`` is called
    with each settled spin's ``SpinReport``."""

    def __init__(self, clock, settings=None, *, on_spin=None):
        settings = TableSettings() if settings is None else settings
        self.clock = clock
        self.settings = settings
        self.currency = settings.currency
        self.chips = chip_values(settings.currency)
        self.table_limit = float(settings.table_limit)
        self.betting_seconds = float(settings.betting_seconds)
        self.period = float(settings.betting_seconds) + float(settings.closed_seconds)
        self.light_seconds = float(settings.light_seconds)
        self.screen_read_seconds = float(settings.screen_read_seconds)
        self.timeout_seconds = float(settings.timeout_seconds)
        self.timeout_rate = float(settings.timeout_rate)
        self.on_spin = on_spin
        self.max_spins = settings.max_spins
        self.max_seconds = settings.max_seconds

        seed = settings.seed
        self._results = random.Random(seed)
        # Recorded winning numbers, when given, are drawn in their order instead.
        self._recorded = None if settings.results is None else iter(settings.results)
        self._timeouts = random.Random(None if seed is None else f"timeouts-{seed}")
        self.history = [self._draw() for _ in range(settings.history_length)]  # oldest first
        self.opened = clock.time()
        self.settled_spins = 0
        self.casino_cents = cents(settings.balance)
        self.layout = Layout()
        self.selected_chip = None
        self.rejected_clicks = 0
        self.reports = []
        self._saved_length = len(self.history)
        self._forced_timeouts: dict[str, deque[bool]] = {name: deque() for name in WAITS}
        self._centre = None
        self._passed_bound = False  # a cycle began past a bound

    # --- time and phases -------------------------------------------------------------
    def _spin_now(self):
        return int((self.clock.time() - self.opened) // self.period)

    def betting_open(self):
        self.sync()
        return self.clock.time() - self._window_start(self._spin_now()) < self.betting_seconds

    def _window_start(self, spin):
        return self.opened + spin * self.period

    def sync(self):
        """Shows and settles every spin whose result is due by now."""
        while self.settled_spins < self._spin_now():
            self._settle(self._draw())

    def _draw(self):
        if self._recorded is None:
            return self._results.randrange(37)
        try:
            return next(self._recorded)
        except StopIteration:
            raise ResultsExhausted(f"the recorded results ran out after {self.settled_spins} spins") from None

    def _settle(self, result):
        self.settled_spins += 1
        self.history.append(result)
        payout = self.layout.payout(result)
        on_numbers = sum(self.layout.numbers.values())
        per_number = max(self.layout.numbers.values(), default=0)
        self.casino_cents += payout
        report = SpinReport(
            spin=self.settled_spins,
            result=result,
            staked_on_numbers=on_numbers / 100,
            per_number=per_number / 100,
            won=payout / 100,
            hit=(result in self.layout.numbers) if self.layout.numbers else None,
            casino_balance=self.casino_cents / 100,
            centre=self._centre if self.layout.numbers else None,
            staked_on_black=self.layout.black / 100,
            time=self.clock.time(),
        )
        self.reports.append(report)
        self.layout.clear()
        self._centre = None
        if self.on_spin:
            self.on_spin(report)

    # --- time-outs -------------------------------------------------------------------
    def inject_timeouts(self, wait, count=1):
        """The next ``count`` calls of ``wait`` give up and answer False."""
        if wait not in WAITS:
            raise ValueError(f"{wait!r} is not one of the waits {WAITS}")
        self._forced_timeouts[wait].extend([True] * count)

    def _times_out(self, wait):
        forced = self._forced_timeouts[wait]
        if forced:
            forced.popleft()
            return True
        return self.timeout_rate > 0 and self._timeouts.random() < self.timeout_rate

    def _give_up(self):
        self.clock.advance(self.timeout_seconds)
        self.sync()
        return False

    # --- table state -----------------------------------------------------------------
    def can_I_bet(self):
        """Waits until bets are accepted; False only on a time-out."""
        if self._times_out("can_I_bet"):
            return self._give_up()
        if not self.betting_open():
            self.clock.advance_to(self._window_start(self._spin_now() + 1))
            self.sync()
        return True

    def bet_time_closed(self):
        """Waits until betting has closed for the current spin; False only on a time-out."""
        if self._times_out("bet_time_closed"):
            return self._give_up()
        if self.betting_open():
            self.clock.advance_to(self._window_start(self._spin_now()) + self.betting_seconds)
            self.sync()
        return True

    def is_light(self):
        self.clock.advance(self.screen_read_seconds)
        self.sync()
        return self.clock.time() - self.opened < self.light_seconds

    def save_last_results(self):
        self.sync()
        self._saved_length = len(self.history)

    def is_there_a_difference(self):
        self.sync()
        return len(self.history) != self._saved_length

    def result_check(self, spins_back):
        self.sync()
        if not isinstance(spins_back, int) or not 1 <= spins_back <= len(self.history):
            raise ValueError(f"the table shows results 1 to {len(self.history)} spins back, not {spins_back!r}")
        return self.history[-spins_back]

    # --- limits and chips ------------------------------------------------------------
    def max_bets(self):
        return [self.table_limit, self.table_limit * 10]

    def find_best_combination(self, stake):
        """Chips for a per-number stake, largest first: {chip value: clicks}."""
        return chip_combination(stake, self.chips)

    # --- clicks ----------------------------------------------------------------------
    def select_chip(self, chip):
        """Selects a chip; once a bound of the session is reached, stops the run instead.
        The strategy selects a chip before every bet and on every pass of its waits for
        misses, with its books settled; stopping only while no chip lies on the numbers
        (not between the chips of one bet) leaves no bet half booked."""
        if chip not in self.chips:
            raise ValueError(f"the table has no {chip!r} chip; it offers {self.chips}")
        self.sync()
        if not self.layout.numbers and (reason := self.bound_reached()):
            raise RunStopped(reason)
        self.selected_chip = chip

    def cycle_starts(self, combination):
        """The strategy begins a betting cycle, its books settled, with ``combination`` the
        chips of its stake. Once a bound is reached the run stops at the chip selection that
        follows; a cycle that will select no chip (a stake below the smallest chip) stops it
        here instead, and so does the cycle after one that passed the bound without a chip
        selection (its wait timed out), so that the bounds end every run."""
        self.sync()
        reason = self.bound_reached()
        if reason is None or self.layout.numbers:
            return
        if not combination or self._passed_bound:
            raise RunStopped(reason)
        self._passed_bound = True

    def bound_reached(self):
        """Why the session has run long enough, or None."""
        if self.max_spins is not None and self.settled_spins >= self.max_spins:
            return f"the spin limit of {self.max_spins} spins"
        if self.max_seconds is not None and self.clock.time() - self.opened >= self.max_seconds:
            return f"the time limit of {format_seconds(self.max_seconds)} table time"
        return None

    def click_on_the_wheel(self, centre):
        self._place(section(centre))
        self._centre = centre

    def click_on_black(self):
        self._place(["black"])

    def click_at_undo(self):
        self.sync()
        if self.betting_open():
            self.casino_cents += self.layout.undo()

    def _place(self, spots):
        if self.selected_chip is None:
            raise RuntimeError("no chip selected before clicking on the layout")
        cost = cents(self.selected_chip) * len(spots)
        if not self.betting_open() or cost > self.casino_cents:
            self.rejected_clicks += 1
            return
        self.casino_cents -= self.layout.place(spots, cents(self.selected_chip))

    @property
    def casino_balance(self):
        return self.casino_cents / 100

    @property
    def centre_on_table(self):
        """The centre of the section the chips on the numbers were placed around, or None."""
        return self._centre if self.layout.numbers else None

    @property
    def on_table_cents(self):
        """The chips on the layout, not yet settled."""
        return sum(self.layout.numbers.values()) + self.layout.black


def format_seconds(seconds):
    """A length of time as the command line takes it: 90 s, 15 min, 2 h."""
    for unit, size in (("h", 3600), ("min", 60)):
        if seconds >= size and seconds % size == 0:
            return f"{seconds // size:g} {unit}"
    return f"{seconds:g} s"
