"""The single-zero wheel, its 13-number sections and the chips on the betting layout.

Amounts on the layout are whole cents, so that the casino's balance never drifts."""

from corvane_tools.run import PAID_BACK, SECTION_LENGTH

# The numbers in their order round the single-zero wheel, from 0.
# fmt: off
WHEEL_ORDER = (0, 32, 15, 19, 4, 21, 2, 25, 17, 34, 6, 27, 13, 36, 11, 30, 8, 23, 10,
               5, 24, 16, 33, 1, 20, 14, 31, 9, 22, 18, 29, 7, 28, 12, 35, 3, 26)
# fmt: on
RED = frozenset((1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36))
BLACK = frozenset(range(1, 37)) - RED
STRAIGHT_PAYS = PAID_BACK  # stake back included
EVEN_MONEY_PAYS = 2
SECTION_SIZE = SECTION_LENGTH  # numbers a bet covers
SECTION_NEIGHBOURS = SECTION_SIZE // 2
# A bet on a section misses when the ball lands on any of the other numbers.
MISS_CHANCE = 1 - SECTION_SIZE / len(WHEEL_ORDER)


def section(centre):
    """The 13 numbers around ``centre`` in wheel order: six before, the centre, six after."""
    if not isinstance(centre, int) or not 0 <= centre <= 36:
        raise ValueError(f"no wheel number {centre!r}")
    at = WHEEL_ORDER.index(centre)
    return [
        WHEEL_ORDER[(at + offset) % len(WHEEL_ORDER)] for offset in range(-SECTION_NEIGHBOURS, SECTION_NEIGHBOURS + 1)
    ]


def cents(amount):
    return round(amount * 100)


def chip_combination(stake, chips):
    """Chips that make up ``stake`` exactly, as {chip value: clicks} with the largest chip
    first: the fewest such chips, once the largest chip has covered all but the last few
    multiples of itself. A stake no chips make up exactly is made up as closely as they
    allow from below (the remainder stays unplaced). Unlike a greedy split, this finds
    0.6 from chips of 0.2 and 0.5."""
    target = cents(stake)
    values = sorted({cents(chip): chip for chip in chips if cents(chip) > 0}.items(), reverse=True)
    if target <= 0 or not values:
        return {}
    # Covering the bulk with the largest chip keeps the search below small at any stake.
    largest_cents, largest = values[0]
    covered = max(0, target // largest_cents - 2)
    rest = _fewest_chips(target - covered * largest_cents, values)
    if covered:
        rest[largest] = rest.get(largest, 0) + covered
    return {chip: rest[chip] for _, chip in values if chip in rest}


def _fewest_chips(target, values):
    """{chip: clicks} of the fewest chips making up the most of ``target`` cents they can."""
    # fewest[v]: the fewest chips that make up v cents; last[v]: the chip added last.
    fewest: list[int | None] = [0] + [None] * target
    last: list[tuple[int, float] | None] = [None] * (target + 1)
    for amount in range(1, target + 1):
        for chip_cents, chip in values:
            before = amount - chip_cents
            if (
                before >= 0
                and fewest[before] is not None
                and (fewest[amount] is None or fewest[before] + 1 < fewest[amount])
            ):
                fewest[amount], last[amount] = fewest[before] + 1, (chip_cents, chip)
    amount = next(v for v in range(target, -1, -1) if fewest[v] is not None)
    clicks: dict[float, int] = {}
    while amount:
        chip_cents, chip = last[amount]  # type: ignore[misc]  # set for every amount reached
        clicks[chip] = clicks.get(chip, 0) + 1
        amount -= chip_cents
    return clicks


class Layout:
    """Chips placed for the current spin, with the click history that undo walks back."""

    def __init__(self):
        self.numbers = {}  # wheel number -> cents
        self.black = 0
        self._actions = []  # each click: list of (spot, cents)

    def place(self, spots, chip_cents):
        """Puts one chip on each spot (a wheel number or "black"); returns the cents placed."""
        action = [(spot, chip_cents) for spot in spots]
        for spot, amount in action:
            self._add(spot, amount)
        self._actions.append(action)
        return chip_cents * len(action)

    def undo(self):
        """Takes the last click back; returns the cents refunded (0 when nothing is down)."""
        if not self._actions:
            return 0
        action = self._actions.pop()
        for spot, amount in action:
            self._add(spot, -amount)
        return sum(amount for _, amount in action)

    def payout(self, result):
        """Cents paid back for ``result``: straight-up numbers and black."""
        paid = STRAIGHT_PAYS * self.numbers.get(result, 0)
        if result in BLACK:
            paid += EVEN_MONEY_PAYS * self.black
        return paid

    def clear(self):
        self.numbers.clear()
        self.black = 0
        self._actions.clear()

    def _add(self, spot, amount):
        if spot == "black":
            self.black += amount
        else:
            self.numbers[spot] = self.numbers.get(spot, 0) + amount
            if not self.numbers[spot]:
                del self.numbers[spot]
