"""What the commands share: the parser class behind every command (defaults in its help,
checks that need several options, one error style), and the argument types, each of which
turns one command-line text into a value or refuses it with a one-line reason that
argparse prints beside the option's name."""

import argparse
import math
import os
import sys
from collections.abc import Mapping
from pathlib import Path

import corvane_exact
from corvane_tools.excerpt import excerpt
from corvane_tools.host.chips import chip_values


class Refused(Exception):
    """Arguments found unusable while a command runs; the command line prints the reason in
    the parser's error style (usage, "error: ...", exit status 2)."""


class HelpWithDefaults(argparse.ArgumentDefaultsHelpFormatter):
    """Shows each option's default, except where there is none to show."""

    def _get_help_string(self, action):
        # By identity: a default of 0 is shown, only "no default" and an unset flag are not.
        if action.required or any(action.default is nothing for nothing in (None, False, argparse.SUPPRESS)):
            return action.help
        return super()._get_help_string(action)


class CommandParser(argparse.ArgumentParser):
    """The parser of the command line and of each command. ``add_check(check)`` adds a test
    of the parsed options together: ``check(args)`` returns a reason to refuse them, or None."""

    # The top-level parser's commands by name (set by cli.build_parser), for their errors.
    commands: Mapping[str, argparse.ArgumentParser]

    def __init__(self, *args, **kwargs):
        kwargs.setdefault("formatter_class", HelpWithDefaults)
        super().__init__(*args, **kwargs)
        self.checks = []

    def add_check(self, check):
        self.checks.append(check)

    def parse_known_args(self, args=None, namespace=None):
        namespace, extras = super().parse_known_args(args, namespace)
        for check in self.checks:
            if reason := check(namespace):
                self.error(reason)
        return namespace, extras


class Given(argparse.Action):
    """Stores the value as the plain option does and notes the flag in ``args.given``, so a
    command can warn about options that it then ignores."""

    def __call__(self, parser, namespace, values, option_string=None):
        setattr(namespace, self.dest, values)
        # The full flag, also when the player typed an abbreviation of it.
        vars(namespace).setdefault("given", []).append(self.option_strings[-1])


def given(args):
    """The flags given on the command line among those stored by ``Given``."""
    return list(dict.fromkeys(getattr(args, "given", [])))


def warn(text):
    print(f"warning: {text}", file=sys.stderr)


def warn_ignored(flags, reason):
    """The one warning for options a command was given and does not use: "warning: --a, --b
    ignored: <reason>"; nothing when ``flags`` is empty."""
    if flags:
        warn(f"{', '.join(flags)} ignored: {reason}")


# Stakes and payouts are counted in cents; a base unit below one cent makes a simulated
# run crawl (or, once the stake vanishes beside the balance, never end) and cannot be
# placed with chips at a live table.
SMALLEST_BASE_UNIT = 0.01
# The largest amount the exact figures hold in whole cents; no table takes more.
LARGEST_AMOUNT = corvane_exact.LARGEST_AMOUNT
# A run loses 1,000 bets in a row with a chance of (24/37)**1000, about 1e-188: no
# multiplier past the 1,000th is ever played, and no wait for more misses ever ends.
MOST_MULTIPLIERS = 1000
MOST_SCAN = MOST_MULTIPLIERS
# Beyond this, even at the smallest base unit, a stake exceeds the largest amount.
MOST_MULTIPLIER = round(LARGEST_AMOUNT / SMALLEST_BASE_UNIT)


def amount(text):
    """A finite amount of money, given as a plain number, at most LARGEST_AMOUNT."""
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected a number, got {text!r}") from None
    if not math.isfinite(value):
        raise argparse.ArgumentTypeError(f"expected a finite number, got {text!r}")
    if abs(value) > LARGEST_AMOUNT:
        raise argparse.ArgumentTypeError(f"at most {LARGEST_AMOUNT:g}, got {text!r}")
    return value


def positive_amount(text):
    value = amount(text)
    if value <= 0:
        raise argparse.ArgumentTypeError(f"must be greater than zero, got {text!r}")
    return value


def base_unit(text):
    value = positive_amount(text)
    if value < SMALLEST_BASE_UNIT:
        raise argparse.ArgumentTypeError(f"must be at least {SMALLEST_BASE_UNIT} (one cent), got {text!r}")
    return value


def whole_number(least, most=None):
    """A type for whole numbers of at least ``least`` (and at most ``most``)."""

    def parse(text):
        try:
            value = int(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"expected a whole number, got {text!r}") from None
        if value < least:
            raise argparse.ArgumentTypeError(f"must be at least {least}, got {text!r}")
        if most is not None and value > most:
            raise argparse.ArgumentTypeError(f"must be at most {most:,}, got {text!r}")
        return value

    parse.__name__ = f"whole number of at least {least}"
    return parse


def progression_within_bounds(values):
    """The reason a list of multipliers is longer or larger than any run plays, or None."""
    if len(values) > MOST_MULTIPLIERS:
        return f"at most {MOST_MULTIPLIERS:,} multipliers, got {len(values):,}"
    if max(values, default=0) > MOST_MULTIPLIER:
        return f"multipliers must be at most {MOST_MULTIPLIER:g}, got {max(values)}"
    return None


def currency(text):
    """A currency of the stand-in casino, in any case ("eur" is EUR)."""
    name = text.strip().upper()
    try:
        chip_values(name)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None
    return name


def progression(text):
    """Comma-separated whole multipliers above zero, or "fibonacci" for the default list."""
    if text.strip().lower() == "fibonacci":
        return None
    try:
        values = [int(piece) for piece in text.split(",")]
    except ValueError:
        raise argparse.ArgumentTypeError(f"{excerpt(text)!r} is not a comma-separated list of whole numbers") from None
    if any(value < 1 for value in values):
        raise argparse.ArgumentTypeError(f"multipliers must be at least 1, got {excerpt(text)!r}")
    if reason := progression_within_bounds(values):
        raise argparse.ArgumentTypeError(reason)
    return values


RUN_AMOUNTS = {
    "--balance": "starting balance",
    "--goal": "profit at which a run stops as won",
    "--max-loss": "largest loss a run may take",
}


def add_run_amounts(parser, defaults=None):
    """--balance, --goal and --max-loss: required, or with ``defaults`` (by flag). Each must
    be above zero: a run with nothing to stake, to win or to lose is no run. A loss limit
    above the balance is refused too: its loss floor would lie below zero, so the run would
    stake money it does not have (a live table refuses such stakes, and the tracked balance
    then parts from the casino's)."""
    for flag, text in RUN_AMOUNTS.items():
        if defaults is None:
            parser.add_argument(flag, type=positive_amount, required=True, help=text)
        else:
            parser.add_argument(flag, type=positive_amount, default=defaults[flag], help=text)
    parser.add_check(loss_within_balance)


def loss_within_balance(args):
    if args.max_loss > args.balance:
        return (
            f"--max-loss {args.max_loss:g} is larger than the starting balance --balance "
            f"{args.balance:g}: a run cannot lose more than it starts with"
        )
    return None


def output_file(text):
    """A file to write in an existing folder, checked before the (possibly long) work."""
    path = Path(text)
    if path.is_dir():
        raise argparse.ArgumentTypeError(f"{text!r} is a folder, not a file name")
    if not path.parent.is_dir():
        raise argparse.ArgumentTypeError(f"no folder {str(path.parent)!r} to write {path.name!r} into")
    return path


def prepared_folder(path: Path) -> Path:
    """Creates the output folder before any work, so a path that cannot hold files is
    refused at once instead of after a whole run."""
    if path.exists() and not path.is_dir():
        raise Refused(f"cannot write into {path}: it is a file, not a folder")
    try:
        path.mkdir(parents=True, exist_ok=True)
    except OSError as error:
        raise Refused(f"cannot write into {path}: {error.strerror}") from None
    if not os.access(path, os.W_OK | os.X_OK):
        raise Refused(f"cannot write into {path}: permission denied")
    return path
