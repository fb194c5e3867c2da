"""What the offline-estimate commands ``estimate`` and ``optimal`` share.

Their amounts, the strategy module seeded on request, and a clean refusal of what the
estimates refuse."""

import random

from corvane_tools.host.hostenv import load_strategy
from corvane_tools.options import arguments


def add_seed(parser):
    parser.add_argument(
        "--seed", type=int, help="seed the random generator first, for a repeatable answer (default: unseeded)"
    )


def seeded_strategy(seed):
    """The strategy module, with the random generator seeded first when a seed is given."""
    corvane = load_strategy()
    if seed is not None:
        random.seed(seed)
    return corvane


def fails_cleanly(function):
    """Runs a command; a ValueError from the estimates refuses its arguments, no traceback."""

    def run(args):
        try:
            return function(args)
        except ValueError as error:
            raise arguments.Refused(str(error)) from None

    return run
