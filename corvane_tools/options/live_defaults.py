"""The live run's defaults where the player leaves an option out, and its section modes.

One set for every command that plays or describes the configured live run (``live``,
``exact``, ``estimate``, ``optimal``, ``backtest``, ``sweep``): what a player at the host
gets who leaves the page's fields as they start. The progression and the reset as the
strategy module defines them: read from ``corvane_exact``, which is built from the same C++
definition (the strategy module's own namespace holds only what the host knows)."""

import corvane_exact

# The section modes as the host's form saves them and the strategy's options list names them.
MOVING = corvane_exact.HOST_NAMES["moving_section"]
FIXED = corvane_exact.HOST_NAMES["fixed_section"]

# The reset count of a form that leaves it empty: in effect never.
NO_RESET = corvane_exact.NO_RESET


# The page's "Wait for misses" starts at 0: no waiting.
DEFAULT_SCAN = 0
# A fixed section; its centre field starts at 0.
DEFAULT_CENTER = 0
# The host takes the table limit from the table: the stand-in table's largest stake per number.
DEFAULT_TABLE_LIMIT = 100.0


def fibonacci():
    """A fresh list of the default progression, the first 50 Fibonacci numbers."""
    return list(corvane_exact.DEFAULT_PROGRESSION)
