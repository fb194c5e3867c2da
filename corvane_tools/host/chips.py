"""Chip values the stand-in casino offers, per currency, in the host's order."""

CHIP_VALUES = {
    "EUR": (0.1, 0.2, 0.5, 1, 2, 5, 10, 25, 100),
    "USD": (0.1, 0.25, 0.5, 1, 2.5, 5, 10, 25, 100),
    "GBP": (0.1, 0.2, 0.5, 1, 2, 5, 10, 25, 100),
    "CAD": (0.2, 0.5, 1, 2, 5, 10, 25, 100, 500),
}


def chip_values(currency: str) -> list[float]:
    """A fresh list of the chips for ``currency``; ValueError names the known ones."""
    try:
        return list(CHIP_VALUES[currency])
    except KeyError:
        known = ", ".join(sorted(CHIP_VALUES))
        raise ValueError(f"unknown currency {currency!r}; the stand-in casino offers {known}") from None


def eligible(chip, initial_balance, goal, max_loss):
    """Whether the optimal-base-unit search estimates ``chip``: at most the goal, the
    balance and the loss limit (compared in that order, up to the first that fails), and
    above zero. ``Corvane_Optimal_Base_Unit`` decides the same way; a test holds the two
    together."""
    return chip <= goal and chip <= initial_balance and chip <= max_loss and chip > 0
