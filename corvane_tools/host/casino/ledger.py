"""The strategy's money beside the casino's: what the host saw of each betting cycle.

The strategy tracks its balance from its own books: it stakes in every cycle, whether or
not its chips reached the table, and books a win on the spin it reads, whether or not its
chips were on that spin. The casino's account moves only with the chips. The host sees each
cycle begin (the strategy asks how to make up its stake from chips), the chips it places,
the spins the table settles, and the balance the strategy reports with each chip selection
and in its result record; from these the ledger tells where the two balances part:

- stakes without chips: a cycle whose stake the strategy booked while its chips did not
  (or not all) reach the table;
- payouts booked but never paid, and payouts paid but never booked: between two balance
  reports, what the strategy booked beside what the table paid for those cycles' chips;
- a bet left on the table: chips still on the layout when the host stopped the run, and
  whatever the table did after the strategy's last balance report.

Amounts are whole cents, as on the table.
"""

import itertools
from dataclasses import dataclass

from corvane_tools.host.casino.layout import STRAIGHT_PAYS, cents, section
from corvane_tools.run import SECTION_LENGTH

NUMBERS_PER_BET = SECTION_LENGTH


@dataclass
class Cycle:
    per_number: int  # the per-number stake the strategy asked chips for
    spin: int  # the table's spin during which it staked
    time: float  # on the table's clock, when it began
    casino: int  # the casino's balance then
    placed: int = 0  # its chips on the numbers
    centre: int | None = None
    paid: int = 0  # what the table paid for its chips

    @property
    def stake(self):
        """What the strategy books for the cycle: 13 times the per-number stake (with a base
        unit of whole cents, exactly its own stake)."""
        return NUMBERS_PER_BET * self.per_number

    @property
    def unplaced(self):
        return max(0, self.stake - self.placed)


@dataclass(frozen=True)
class Differences:
    """Why the strategy's balance is not the casino's, in cents."""

    tracked: int
    casino: int
    chipless_cycles: int = 0  # cycles that placed no chip
    unplaced: int = 0  # stakes booked without chips, over those and the short cycles
    short_cycles: int = 0  # cycles that placed chips short of their stake (between two chips)
    short: int = 0  # what those placed less than they booked
    booked_unpaid: int = 0
    paid_unbooked: int = 0
    on_table: int = 0  # chips on the layout when the run was stopped
    after_report: int = 0  # the table's net since the last report, beyond the chips on it

    def reason(self):
        """One line saying why the balances differ; None when they do not."""
        if self.tracked == self.casino:
            return None
        parts = []
        if self.chipless_cycles:
            cycles = "cycle" if self.chipless_cycles == 1 else "cycles"
            parts.append(
                f"{self.chipless_cycles} {cycles} staked {money(self.unplaced - self.short)} without placing chips"
            )
        if self.short_cycles:
            cycles = "cycle" if self.short_cycles == 1 else "cycles"
            parts.append(
                f"{self.short_cycles} {cycles} placed chips {money(self.short)} short of the stake booked "
                f"(no chip combination makes it up)"
            )
        if self.booked_unpaid:
            parts.append(f"payouts of {money(self.booked_unpaid)} booked but never paid")
        if self.paid_unbooked:
            parts.append(
                f"payouts of {money(self.paid_unbooked)} paid but never booked (a wait "
                f"timed out before the strategy read the spin)"
            )
        if self.on_table:
            parts.append(f"a bet of {money(self.on_table)} left on the table")
        if self.after_report:
            moved = "staked" if self.after_report > 0 else "paid"
            parts.append(
                f"{money(abs(self.after_report))} {moved} on the table after the strategy's last balance report"
            )
        explained = -self.unplaced + self.booked_unpaid - self.paid_unbooked + self.on_table + self.after_report
        if explained != self.tracked - self.casino:
            parts.append(f"{money(self.tracked - self.casino - explained)} the host cannot place")
        return (
            f"the strategy's balance is {money(abs(self.tracked - self.casino))} "
            f"{'above' if self.tracked > self.casino else 'below'} the casino's: " + "; ".join(parts)
        )


def money(amount_cents):
    return f"{amount_cents / 100:.2f}"


class MoneyLedger:
    """The cycles of one run. ``on_chipless(cycle)`` is called once a cycle that staked
    without placing all its chips is over (the next one began, or the run ended)."""

    def __init__(self, initial_balance, on_chipless=None):
        self.cycles = []
        # (cycles whose stake the report includes, the balance reported)
        self.reports = [(0, cents(initial_balance))]
        self.on_chipless = on_chipless
        self._closed = 0

    def cycle_started(self, per_number, spin, time, casino_cents):
        self._close(len(self.cycles))
        self.cycles.append(Cycle(per_number=cents(per_number), spin=spin, time=time, casino=casino_cents))

    def chips_placed(self, amount_cents, centre):
        if self.cycles and amount_cents:
            cycle = self.cycles[-1]
            cycle.placed += amount_cents
            cycle.centre = centre

    def spin_settled(self, report):
        """Pays each cycle whose chips were on the settled spin."""
        for cycle in reversed(self.cycles):
            if cycle.spin < report.spin:
                break
            if cycle.spin == report.spin and cycle.placed and report.result in section(cycle.centre):
                cycle.paid = STRAIGHT_PAYS * cycle.placed // NUMBERS_PER_BET

    def balance_reported(self, balance, *, run_over=False):
        """A balance the strategy reported: with a chip selection, before the stake of the
        cycle under way; in its result record (``run_over``), after all its cycles."""
        included = len(self.cycles) if run_over else max(len(self.cycles) - 1, 0)
        self.reports.append((included, cents(balance)))
        if run_over:
            self._close(len(self.cycles))

    def _close(self, count):
        for cycle in self.cycles[self._closed : count]:
            if cycle.unplaced and self.on_chipless:
                self.on_chipless(cycle)
        self._closed = max(self._closed, count)

    def differences(self, casino_balance, on_table_cents=0):
        reported, tracked = self.reports[-1]
        booked_unpaid = paid_unbooked = 0
        for (first, before), (last, after) in itertools.pairwise(self.reports):
            cycles = self.cycles[first:last]
            booked = after - before + sum(cycle.stake for cycle in cycles)
            gap = booked - sum(cycle.paid for cycle in cycles)
            booked_unpaid += max(gap, 0)
            paid_unbooked += max(-gap, 0)
        done = [cycle for cycle in self.cycles[:reported] if cycle.unplaced]
        later = self.cycles[reported:]
        net_later = sum(cycle.placed - cycle.paid for cycle in later)
        return Differences(
            tracked=tracked,
            casino=cents(casino_balance),
            chipless_cycles=sum(1 for cycle in done if not cycle.placed),
            unplaced=sum(cycle.unplaced for cycle in done),
            short_cycles=sum(1 for cycle in done if cycle.placed),
            short=sum(cycle.unplaced for cycle in done if cycle.placed),
            booked_unpaid=booked_unpaid,
            paid_unbooked=paid_unbooked,
            on_table=on_table_cents,
            after_report=net_later - on_table_cents,
        )
