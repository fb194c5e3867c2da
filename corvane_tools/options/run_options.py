"""The one option group every command builds its run from, and how it builds it.

``add_run_options(parser)`` adds the amounts (``--base-unit``, ``--balance``, ``--goal``,
``--max-loss``), the live run's options (``--progression``, ``--reset``, ``--table-limit``,
``--section``, ``--center``, ``--scan``) and ``--options-file``, with the same names, help
and defaults in every command; a command that reads one of them otherwise (a range of
amounts, a list of chips) leaves it out with ``skip``. ``build_run(args)`` returns the
``Run``: the live run's defaults, then the saved form's fields, then each option given
explicitly, with one note line for every option that takes the place of a form's field.
"""

from __future__ import annotations

import argparse
import math
import os
import sys

from corvane_tools import run as runs
from corvane_tools.options import arguments

# Names the checker alone needs (it takes this name as true): every command imports this
# module at start, which ``typing`` and ``pathlib`` would slow.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from collections.abc import Callable, Mapping
    from pathlib import Path
    from typing import Any, TypedDict

SECTIONS = {"fixed": False, "moving": True}
AMOUNTS = ("base_unit", "balance", "goal", "max_loss")
LIVE_OPTIONS = ("progression", "reset", "table_limit", "moving", "center", "scan")
MOVING_IGNORES_CENTER = "a moving section follows the results"


def progression(text: str) -> tuple[int, ...]:
    try:
        return runs.parse_progression(text)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None


def table_limit(text: str) -> float:
    value = arguments.positive_amount(text)
    if math.isinf(value):
        raise argparse.ArgumentTypeError(f"expected a finite limit, got {text!r}")
    return value


def wheel_number(text: str) -> int:
    value = arguments.whole_number(0)(text)
    if value > runs.HIGHEST_NUMBER:
        raise argparse.ArgumentTypeError(f"a wheel number is 0 to {runs.HIGHEST_NUMBER}, got {text!r}")
    return value


def section(text: str) -> bool:
    if text not in SECTIONS:
        raise argparse.ArgumentTypeError(f"invalid choice: {text!r} (choose from 'fixed', 'moving')")
    return SECTIONS[text]


DEFAULTS = runs.DEFAULTS


if TYPE_CHECKING:

    class OptionKeywords(TypedDict):
        """The keyword arguments of ``add_argument`` that every option of the group sets."""

        type: Callable[[str], object]
        metavar: str
        help: str


# Every option of the group: flag, destination (a ``Run`` field), keyword arguments.
OPTIONS: tuple[tuple[str, str, OptionKeywords], ...] = (
    (
        "--base-unit",
        "base_unit",
        dict(type=arguments.base_unit, metavar="AMOUNT", help="stake per number at multiplier 1, at least 0.01"),
    ),
    ("--balance", "balance", dict(type=arguments.positive_amount, metavar="AMOUNT", help="starting balance")),
    (
        "--goal",
        "goal",
        dict(type=arguments.positive_amount, metavar="AMOUNT", help="profit at which a run stops as won"),
    ),
    (
        "--max-loss",
        "max_loss",
        dict(type=arguments.positive_amount, metavar="AMOUNT", help="largest loss a run may take"),
    ),
    ("--progression", "progression", dict(type=progression, metavar="M1,M2,...", help="multipliers, e.g. 1,2,4,8,16")),
    (
        "--reset",
        "reset",
        dict(
            type=arguments.whole_number(1, runs.MOST_MULTIPLIERS),
            metavar="N",
            help="restart the progression after N losses in a row",
        ),
    ),
    (
        "--table-limit",
        "table_limit",
        dict(type=table_limit, metavar="AMOUNT", help="largest stake per number the table takes"),
    ),
    (
        "--section",
        "moving",
        dict(
            type=section,
            metavar="{fixed,moving}",
            help="fixed section around --center, or moving with the winning numbers",
        ),
    ),
    ("--center", "center", dict(type=wheel_number, metavar="NUMBER", help="centre of the fixed section")),
    (
        "--scan",
        "scan",
        dict(
            type=arguments.whole_number(0, runs.MOST_SCAN),
            metavar="N",
            help="wait for N misses in a row before betting",
        ),
    ),
)
FLAGS = {destination: flag for flag, destination, _ in OPTIONS}
HELP = {flag: options["help"] for flag, _, options in OPTIONS}


def default_text(destination: str) -> str:
    value = getattr(DEFAULTS, destination)
    if destination == "progression":
        return "Fibonacci"
    if destination == "reset":
        return "never"
    if destination == "moving":
        return "fixed"
    if destination == "table_limit":
        return f"{value:g}, the stand-in table's limit"
    if destination == "scan":
        return f"{value}, as the host page starts"
    return f"{value:g}"


def add_run_options(parser: argparse.ArgumentParser, *, skip: tuple[str, ...] = ()) -> argparse._ArgumentGroup:
    group = parser.add_argument_group(
        "the run",
        "The amounts and the live run's options, alike in every command. Each left out takes "
        "the saved form's field with --options-file, else the live run's default.",
    )
    # The fields this command's options set, for ``build_run``: a skipped flag's
    # destination may hold the command's own reading of it.
    parser.set_defaults(run_fields=tuple(destination for flag, destination, _ in OPTIONS if flag not in skip))
    for flag, destination, options in OPTIONS:
        if flag in skip:
            continue
        keywords: OptionKeywords = {**options, "help": f"{options['help']} (default: {default_text(destination)})"}
        group.add_argument(flag, dest=destination, **keywords)
    add_options_file(
        group,
        "the run that a page form saved by the host sets up; the options above given beside "
        "it take the place of its fields. The file is left as it is.",
    )
    return group


class SavedForm:
    """The value of ``--options-file`` given without a file: the host's own saved form."""

    def __str__(self) -> str:
        return "the host's saved form"


SAVED_FORM = SavedForm()


def add_options_file(parser: argparse.ArgumentParser | argparse._ArgumentGroup, purpose: str) -> None:
    """``--options-file [FILE]``, alike in every command: FILE, or without it the place under
    APPDATA where the host (and the stand-in page server) saves the page's form."""
    parser.add_argument(
        "--options-file",
        nargs="?",
        const=SAVED_FORM,
        metavar="FILE",
        help=f"{purpose} Without FILE: the host's form_data.txt under APPDATA, where the page saves it.",
    )


def form_path(value: str | os.PathLike[str] | SavedForm) -> Path:
    """The file ``--options-file`` names; ValueError when the host's place is unknown."""
    # The one ``SavedForm`` is ``SAVED_FORM``; ``isinstance`` lets the checker tell it from a path.
    if not isinstance(value, SavedForm):
        from pathlib import Path

        return Path(value)
    from corvane_tools.host.hostenv import options_file_path

    try:
        return options_file_path()
    except RuntimeError as error:
        raise ValueError(str(error)) from None


def live_options_given(args: argparse.Namespace) -> bool:
    """Whether the command line names any live-run option or a saved form."""
    fields = getattr(args, "run_fields", ())
    return getattr(args, "options_file", None) is not None or any(
        getattr(args, name, None) is not None for name in LIVE_OPTIONS if name in fields
    )


# Any: the value of whichever ``Run`` field ``destination`` names.
def field_text(destination: str, value: Any) -> str:
    if destination == "progression":
        return "Fibonacci" if value == runs.FIBONACCI else ",".join(map(str, value))
    if destination == "reset":
        return "never" if value is None else str(value)
    if destination == "moving":
        return "moving" if value else "fixed"
    return f"{value:g}" if isinstance(value, float) else str(value)


# Any: ``fixed`` holds ``Run`` fields of differing types, which ``Run`` checks by name.
def build_run(
    args: argparse.Namespace,
    *,
    simulator: bool = False,
    first_bet: bool = True,
    chips: bool = False,
    say: Callable[[str], object] | None = None,
    **fixed: Any,
) -> runs.Run:
    """The run the command line describes: the live run's defaults, then the saved form's
    fields, then each option given, then ``fixed`` (fields the command sets itself). With
    ``simulator``, a command line naming no live-run option describes the simulator's run.
    Says one line for each option that takes the place of a form's field; refuses (``Refused``)
    a form it cannot read and every reason ``refusals`` gives (with ``chips``, a run at a
    live table, also one that can never place a chip)."""
    say = say or (lambda line: print(line, file=sys.stderr))
    values: dict[str, Any] = {}
    source = "default options"
    form: Mapping[str, Any] = {}
    if getattr(args, "options_file", None) is not None:
        try:
            path = form_path(args.options_file)
            form = runs.read_form(path)
        except ValueError as error:
            raise arguments.Refused(str(error)) from None
        values.update(form)
        source = f"options file {path}"
    elif live_options_given(args):
        source = "options"
    for destination in args.run_fields:
        given = getattr(args, destination, None)
        if given is None:
            continue
        if destination in form and form[destination] != given:
            say(
                f"note: {FLAGS[destination]} {field_text(destination, given)} in place of the form's "
                f"{field_text(destination, form[destination])}"
            )
        values[destination] = given
    values.update(fixed)
    if simulator and not live_options_given(args):
        run = runs.simulator_run(**{name: value for name, value in values.items() if name in (*AMOUNTS, "currency")})
    else:
        run = runs.Run(source=source, **values)
    if run.moving and getattr(args, "center", None) is not None:
        arguments.warn_ignored(["--center"], MOVING_IGNORES_CENTER)
    if reasons := runs.refusals(run, first_bet=first_bet, chips=chips):
        raise arguments.Refused("; ".join(reasons))
    return run
