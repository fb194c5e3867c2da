"""What the commands share: the parser class behind every command (defaults in its help,
checks that need several options, one error style), and the argument types, each of which
turns one command-line text into a value or refuses it with a one-line reason that
argparse prints beside the option's name."""

from __future__ import annotations

import argparse
import math
import os
import sys

from corvane_tools import run as runs
from corvane_tools.host.chips import chip_values

# Names the checker alone needs (it takes this name as true): every command imports this
# module at start, and ``pathlib`` only where a path option is given.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from collections.abc import Callable, Mapping, Sequence
    from pathlib import Path
    from typing import Any


class Refused(Exception):
    """Arguments found unusable while a command runs; the command line prints the reason in
    the parser's error style (usage, "error: ...", exit status 2)."""


class HelpWithDefaults(argparse.ArgumentDefaultsHelpFormatter):
    """Shows each option's default, except where there is none to show."""

    def __init__(
        self, prog: str, indent_increment: int = 2, max_help_position: int = 24, width: int | None = None
    ) -> None:
        # argparse's own width, two columns short of the terminal's, measured here: argparse
        # would import ``shutil`` for it (it builds a formatter for every option added), and
        # ``shutil`` with its compression modules takes longer than a quick command's work.
        if width is None:
            width = terminal_columns() - 2
        super().__init__(prog, indent_increment, max_help_position, width)

    def _get_help_string(self, action: argparse.Action) -> str | None:
        # By identity: a default of 0 is shown, only "no default" and an unset flag are not.
        if action.required or any(action.default is nothing for nothing in (None, False, argparse.SUPPRESS)):
            return action.help
        return super()._get_help_string(action)


def terminal_columns() -> int:
    """The columns ``shutil.get_terminal_size()`` gives: COLUMNS when it is a whole number
    above zero, else the width of the terminal on standard output, else 80."""
    try:
        columns = int(os.environ["COLUMNS"])
    except (KeyError, ValueError):
        columns = 0
    if columns > 0:
        return columns
    stdout = sys.__stdout__
    if stdout is None:  # a program without a console, as a frozen one on Windows can be
        return 80
    try:
        return os.get_terminal_size(stdout.fileno()).columns or 80
    except (ValueError, OSError):  # standard output closed, detached or not a terminal
        return 80


class CommandParser(argparse.ArgumentParser):
    """The parser of the command line and of each command. ``add_check(check)`` adds a test
    of the parsed options together: ``check(args)`` returns a reason to refuse them, or None."""

    # The top-level parser's commands by name (set by cli.build_parser), for their errors.
    commands: Mapping[str, argparse.ArgumentParser]

    # argparse.ArgumentParser's own arguments, passed on as they are.
    def __init__(self, *args: Any, **kwargs: Any) -> None:
        kwargs.setdefault("formatter_class", HelpWithDefaults)
        super().__init__(*args, **kwargs)
        self.checks: list[Callable[[argparse.Namespace], str | None]] = []

    def add_check(self, check: Callable[[argparse.Namespace], str | None]) -> None:
        self.checks.append(check)

    def parse_known_args(  # type: ignore[override]  # argparse's overloads keep the namespace's class; ours is always a Namespace
        self, args: Sequence[str] | None = None, namespace: argparse.Namespace | None = None
    ) -> tuple[argparse.Namespace, list[str]]:
        namespace, extras = super().parse_known_args(args, namespace)
        for check in self.checks:
            if reason := check(namespace):
                self.error(reason)
        return namespace, extras


class Given(argparse.Action):
    """Stores the value as the plain option does and notes the flag in ``args.given``, so a
    command can warn about options that it then ignores."""

    def __call__(
        self,
        parser: argparse.ArgumentParser,
        namespace: argparse.Namespace,
        values: str | Sequence[Any] | None,
        option_string: str | None = None,
    ) -> None:
        setattr(namespace, self.dest, values)
        # The full flag, also when the player typed an abbreviation of it.
        vars(namespace).setdefault("given", []).append(self.option_strings[-1])


def given(args: argparse.Namespace) -> list[str]:
    """The flags given on the command line among those stored by ``Given``."""
    return list(dict.fromkeys(getattr(args, "given", [])))


def warn(text: str) -> None:
    print(f"warning: {text}", file=sys.stderr)


def warn_ignored(flags: Sequence[str], reason: str) -> None:
    """The one warning for options a command was given and does not use: "warning: --a, --b
    ignored: <reason>"; nothing when ``flags`` is empty."""
    if flags:
        warn(f"{', '.join(flags)} ignored: {reason}")


# The bounds of a run's amounts and counts are the run value's (``corvane_tools.run``).
SMALLEST_BASE_UNIT = runs.SMALLEST_BASE_UNIT
LARGEST_AMOUNT = runs.LARGEST_AMOUNT
MOST_MULTIPLIERS = runs.MOST_MULTIPLIERS
MOST_SCAN = runs.MOST_SCAN
MOST_MULTIPLIER = runs.MOST_MULTIPLIER


def amount(text: str) -> float:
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


def positive_amount(text: str) -> float:
    value = amount(text)
    if value <= 0:
        raise argparse.ArgumentTypeError(f"must be greater than zero, got {text!r}")
    return value


def base_unit(text: str) -> float:
    value = positive_amount(text)
    if value < SMALLEST_BASE_UNIT:
        raise argparse.ArgumentTypeError(f"must be at least {SMALLEST_BASE_UNIT} (one cent), got {text!r}")
    return value


def whole_number(least: int, most: int | None = None) -> Callable[[str], int]:
    """A type for whole numbers of at least ``least`` (and at most ``most``)."""

    def parse(text: str) -> int:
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


def currency(text: str) -> str:
    """A currency of the stand-in casino, in any case ("eur" is EUR)."""
    name = text.strip().upper()
    try:
        chip_values(name)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None
    return name


def output_file(text: str) -> Path:
    """A file to write in an existing folder, checked before the (possibly long) work."""
    path = plain_path(text)
    if path.is_dir():
        raise argparse.ArgumentTypeError(f"{text!r} is a folder, not a file name")
    if not path.parent.is_dir():
        raise argparse.ArgumentTypeError(f"no folder {str(path.parent)!r} to write {path.name!r} into")
    return path


def plain_path(text: str) -> Path:
    """A path as given, unchecked."""
    from pathlib import Path

    return Path(text)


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


def png_path(text: str) -> Path:
    """Where a plot goes, checked before the (possibly long) computation: a file in an
    existing folder. It is always written as PNG, whatever the name ends with."""
    return output_file(text)


# The work options, one declaration each, their help saying what the command does with them.
def add_jobs(parser: argparse.ArgumentParser, what: str) -> None:
    parser.add_argument("--jobs", type=whole_number(1), metavar="N", help=f"{what} at once (default: one per core)")


def add_max_states(parser: argparse.ArgumentParser, default: int, what: str = "", *, help_text: str = "") -> None:
    """``--max-states``: "refuse ``what`` that reaches more states than this", or
    ``help_text`` where the command says it otherwise (a sweep leaves such a cell unsolved)."""
    parser.add_argument(
        "--max-states",
        type=whole_number(1),
        default=default,
        help=help_text or f"refuse {what} that reaches more states than this",
    )


def add_plot(parser: argparse.ArgumentParser, what: str, *, checked: bool = True) -> None:
    parser.add_argument(
        "--plot", metavar="PNG", type=png_path if checked else plain_path, help=f"write {what} to this PNG"
    )


def add_json(parser: argparse.ArgumentParser, what: str, *, to_file: bool = False, checked: bool = False) -> None:
    """``--json``: a flag that prints ``what`` as JSON in place of the text, or with
    ``to_file`` the FILE to write it to ("-": standard output), ``checked`` before the
    work when the command does not check it itself."""
    if not to_file:
        parser.add_argument("--json", help=what, action="store_true")
    else:
        parser.add_argument("--json", help=what, metavar="FILE|-", type=json_target if checked else str)


def add_spin_seconds(parser: argparse.ArgumentParser) -> None:
    """The table's pace, for a count of spins in time."""
    from corvane_tools.host.casino.pace import SPIN_SECONDS

    parser.add_argument(
        "--spin-seconds",
        type=positive_amount,
        default=SPIN_SECONDS,
        metavar="S",
        help=f"seconds a spin takes at the table, for the duration in time (default: {SPIN_SECONDS:g}, "
        "the stand-in table's pace)",
    )


def json_target(text: str) -> str | Path:
    """``-`` for standard output, or a file in an existing folder, checked before the work."""
    return text if text == "-" else output_file(text)
