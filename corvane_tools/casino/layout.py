"""The single-zero wheel, its 13-number sections and the chips on the betting layout.

Amounts on the layout are whole cents, so that the casino's balance never drifts."""

WHEEL_ORDER = (0, 32, 15, 19, 4, 21, 2, 25, 17, 34, 6, 27, 13, 36, 11, 30, 8, 23, 10,
               5, 24, 16, 33, 1, 20, 14, 31, 9, 22, 18, 29, 7, 28, 12, 35, 3, 26)
RED = frozenset((1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36))
BLACK = frozenset(range(1, 37)) - RED
STRAIGHT_PAYS = 36  # stake back included
EVEN_MONEY_PAYS = 2
SECTION_NEIGHBOURS = 6


def section(centre):
    """The 13 numbers around ``centre`` in wheel order: six before, the centre, six after."""
    if not isinstance(centre, int) or not 0 <= centre <= 36:
        raise ValueError(f"no wheel number {centre!r}")
    at = WHEEL_ORDER.index(centre)
    return [WHEEL_ORDER[(at + offset) % len(WHEEL_ORDER)]
            for offset in range(-SECTION_NEIGHBOURS, SECTION_NEIGHBOURS + 1)]


def cents(amount):
    return round(amount * 100)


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

    def staked(self):
        return sum(self.numbers.values()) + self.black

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
