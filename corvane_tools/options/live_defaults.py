"""The live run's defaults where the player leaves an option out, and its section modes.

The defaults as the strategy module defines them: read from ``corvane_exact``, which is
built from the same C++ definition (the strategy module's own namespace holds only what the
host knows)."""

import corvane_exact

# The section modes as the host's form saves them and the strategy's options list names them.
MOVING = corvane_exact.HOST_NAMES["moving_section"]
FIXED = corvane_exact.HOST_NAMES["fixed_section"]

# The reset count of a form that leaves it empty: in effect never.
NO_RESET = corvane_exact.NO_RESET


def fibonacci():
    """A fresh list of the default progression, the first 50 Fibonacci numbers."""
    return list(corvane_exact.DEFAULT_PROGRESSION)
