"""Argument types the commands share: each turns one command-line text into a value or
refuses it with a one-line reason that argparse prints beside the option's name."""

import argparse
import math
import os
from pathlib import Path

from corvane_tools.chips import chip_values

# Stakes and payouts are counted in cents; a base unit below one cent makes a simulated
# run crawl (or, once the stake vanishes beside the balance, never end) and cannot be
# placed with chips at a live table.
SMALLEST_BASE_UNIT = 0.01


def amount(text):
    """A finite amount of money, given as a plain number."""
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected a number, got {text!r}") from None
    if not math.isfinite(value):
        raise argparse.ArgumentTypeError(f"expected a finite number, got {text!r}")
    return value


def positive_amount(text):
    value = amount(text)
    if value <= 0:
        raise argparse.ArgumentTypeError(f"must be greater than zero, got {text!r}")
    return value


def base_unit(text):
    value = positive_amount(text)
    if value < SMALLEST_BASE_UNIT:
        raise argparse.ArgumentTypeError(
            f"must be at least {SMALLEST_BASE_UNIT} (one cent), got {text!r}")
    return value


def whole_number(least):
    """A type for whole numbers of at least ``least``."""
    def parse(text):
        try:
            value = int(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"expected a whole number, got {text!r}") from None
        if value < least:
            raise argparse.ArgumentTypeError(f"must be at least {least}, got {text!r}")
        return value
    parse.__name__ = f"whole number of at least {least}"
    return parse


def currency(text):
    try:
        chip_values(text)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None
    return text


RUN_AMOUNTS = {
    "--balance": "starting balance",
    "--goal": "profit at which a run stops as won",
    "--max-loss": "largest loss a run may take",
}


def add_run_amounts(parser, defaults=None):
    """--balance, --goal and --max-loss: required, or with ``defaults`` (by flag). Each must
    be above zero: a run with nothing to stake, to win or to lose is no run."""
    for flag, text in RUN_AMOUNTS.items():
        if defaults is None:
            parser.add_argument(flag, type=positive_amount, required=True, help=text)
        else:
            parser.add_argument(flag, type=positive_amount, default=defaults[flag],
                                help=f"{text} (default %(default)s)")


def prepared_folder(path: Path) -> Path:
    """Creates the output folder before any work, so a path that cannot hold files is
    refused at once instead of after a whole run."""
    if path.exists() and not path.is_dir():
        raise ValueError(f"cannot write into {path}: it is a file, not a folder")
    try:
        path.mkdir(parents=True, exist_ok=True)
    except OSError as error:
        raise ValueError(f"cannot write into {path}: {error.strerror}") from None
    if not os.access(path, os.W_OK | os.X_OK):
        raise ValueError(f"cannot write into {path}: permission denied")
    return path
