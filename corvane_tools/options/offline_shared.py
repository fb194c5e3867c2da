"""What the offline-estimate commands ``estimate`` and ``optimal`` share.

Their amounts, the strategy module seeded on request, and a clean refusal of what the
estimates refuse."""

import argparse
import random
from collections.abc import Callable
from types import ModuleType

from corvane_tools.host.hostenv import load_strategy
from corvane_tools.options import arguments


def add_seed(parser: argparse.ArgumentParser) -> None:
    parser.add_argument(
        "--seed", type=int, help="seed the random generator first, for a repeatable answer (default: unseeded)"
    )


def seeded_strategy(seed: int | None) -> ModuleType:
    """The strategy module, with the random generator seeded first when a seed is given."""
    corvane = load_strategy()
    if seed is not None:
        random.seed(seed)
    return corvane


def fails_cleanly(function: Callable[[argparse.Namespace], int]) -> Callable[[argparse.Namespace], int]:
    """Runs a command; a ValueError from the estimates refuses its arguments, no traceback."""

    def run(args: argparse.Namespace) -> int:
        try:
            return function(args)
        except ValueError as error:
            raise arguments.Refused(str(error)) from None

    return run
