"""Which run a command's figures are for: the simulator's run, or the live run as configured.

The simulator's run by default, or the live run as the player configures it (progression,
reset, table limit, section, waits for misses), from options or from a page form saved in an
options file.

``exact``, ``estimate``, ``optimal``, ``backtest`` and ``sweep`` share these options; each
command asks ``resolve(args)`` for the run and ``describe(run)`` for the line saying which
run its figures are for.
"""

import argparse
import math
from dataclasses import dataclass, field
from pathlib import Path

from corvane_tools.options import arguments
from corvane_tools.options.live_defaults import (
    DEFAULT_CENTER,
    DEFAULT_SCAN,
    DEFAULT_TABLE_LIMIT,
    FIXED,
    MOVING,
    NO_RESET,
    fibonacci,
)

SECTIONS = {"fixed": False, "moving": True}


@dataclass(frozen=True)
class RunConfig:
    """What the live run plays. ``progression`` None is the default Fibonacci list, ``reset``
    None never restarts on losses alone, ``table_limit`` None is no limit."""

    progression: tuple | None = None
    reset: int | None = None
    table_limit: float | None = None
    moving: bool = False
    center: int = DEFAULT_CENTER
    scan: int = DEFAULT_SCAN
    configured: bool = False  # False: the simulator's run
    source: str = field(default="", compare=False)  # where the options came from

    def chain_options(self):
        """Keyword arguments of ``corvane_exact.analyse_run``."""
        return dict(
            progression=None if self.progression is None else list(self.progression),
            reset=self.reset,
            table_limit=self.table_limit,
        )

    def sample_options(self):
        """Keyword arguments of ``corvane_exact.sample_runs`` and ``replay_runs``."""
        return dict(self.chain_options(), moving=self.moving, center=self.center, scan=self.scan)

    def live_progression(self):
        """A fresh list of the multipliers the live run plays, the default ones included."""
        return list(self.progression) if self.progression is not None else fibonacci()

    def live_reset(self):
        """The loss count the live run restarts on; the form's "never" when there is none."""
        return NO_RESET if self.reset is None else self.reset

    def number(self):
        """The options as the strategy's ``number`` argument."""
        return [self.live_progression(), self.center, self.scan, MOVING if self.moving else FIXED, self.live_reset()]


def progression_text(text):
    """A progression as the page's field takes it: whole multipliers of at least 1 separated
    by commas, or "Fibonacci" for the default list."""
    if text.strip() in ("Fibonacci", "fibonacci"):
        return None
    multipliers = []
    for number, piece in enumerate(text.split(","), 1):
        try:
            value = int(piece)
        except ValueError:
            raise argparse.ArgumentTypeError(f"multiplier {number} ({piece.strip()!r}) is not a whole number") from None
        if value < 1:
            raise argparse.ArgumentTypeError(f"multiplier {number} ({value}) must be at least 1")
        multipliers.append(value)
    if reason := arguments.progression_within_bounds(multipliers):
        raise argparse.ArgumentTypeError(reason)
    return tuple(multipliers)


def table_limit(text):
    value = arguments.positive_amount(text)
    if math.isinf(value):
        raise argparse.ArgumentTypeError(f"expected a finite limit, got {text!r}")
    return value


def wheel_number(text):
    value = arguments.whole_number(0)(text)
    if value > 36:
        raise argparse.ArgumentTypeError(f"a wheel number is 0 to 36, got {text!r}")
    return value


# The live run's defaults as every command's help shows them.
DEFAULTS_HELP = {
    "progression": "(default: Fibonacci)",
    "reset": "(default: never)",
    "table_limit": f"(default: {DEFAULT_TABLE_LIMIT:g}, the stand-in table's limit)",
    "section": "(default: fixed)",
    "center": f"(default: {DEFAULT_CENTER})",
    "scan": f"(default: {DEFAULT_SCAN}, as the host page starts)",
}


def add_arguments(parser):
    group = parser.add_argument_group(
        "the live run as configured",
        "Any of these describes the live run as the player sets it up instead of the "
        "simulator's run (Fibonacci, no reset, no table limit); the options left out take "
        "the live run's defaults, as in every command.",
    )
    group.add_argument(
        "--progression",
        type=progression_text,
        metavar="M1,M2,...",
        help=f"multipliers, e.g. 1,2,4,8,16 {DEFAULTS_HELP['progression']}",
    )
    group.add_argument(
        "--reset",
        type=arguments.whole_number(1, arguments.MOST_MULTIPLIERS),
        metavar="N",
        help=f"restart the progression after N losses in a row {DEFAULTS_HELP['reset']}",
    )
    group.add_argument(
        "--table-limit",
        type=table_limit,
        metavar="AMOUNT",
        help=f"largest stake per number the table takes {DEFAULTS_HELP['table_limit']}",
    )
    group.add_argument(
        "--section",
        choices=tuple(SECTIONS),
        help=f"fixed section around --center, or moving with the winning numbers {DEFAULTS_HELP['section']}",
    )
    group.add_argument(
        "--center", type=wheel_number, metavar="NUMBER", help=f"centre of the fixed section {DEFAULTS_HELP['center']}"
    )
    group.add_argument(
        "--scan",
        type=arguments.whole_number(0, arguments.MOST_SCAN),
        metavar="N",
        help=f"wait for N misses in a row before betting {DEFAULTS_HELP['scan']}",
    )
    add_options_file(
        group,
        "the run that a page form saved by the host sets up; the options "
        "above override its fields. The file is left as it is.",
    )


class SavedForm:
    """The value of ``--options-file`` given without a file: the host's own saved form."""

    def __str__(self):
        return "the host's saved form"


SAVED_FORM = SavedForm()


def add_options_file(parser, purpose):
    """``--options-file [FILE]``, alike in every command: FILE, or without it the place under
    APPDATA where the host (and the stand-in page server) saves the page's form."""
    parser.add_argument(
        "--options-file",
        nargs="?",
        const=SAVED_FORM,
        metavar="FILE",
        help=f"{purpose} Without FILE: the host's form_data.txt under APPDATA, where the page saves it.",
    )


def form_path(value):
    """The file ``--options-file`` names; ValueError when the host's place is unknown."""
    if value is not SAVED_FORM:
        return Path(value)
    from corvane_tools.host.page_server import options_file_path

    try:
        return options_file_path()
    except RuntimeError as error:
        raise ValueError(str(error)) from None


def configured(args):
    return any(
        getattr(args, name, None) is not None
        for name in ("progression", "reset", "table_limit", "section", "center", "scan", "options_file")
    )


def left_empty(value):
    # Equality tests in this order, as the live run makes them.
    return value == False or value == " " or value == "" or value is None  # noqa: E711,E712


def from_form(fields):
    """The five fields of a saved form, as ``process_data`` picks them out, interpreted as the
    live run interprets them; ValueError naming the field that the run would refuse."""
    prog, center, wait, option, reset = fields
    values = {}
    if prog in ("Fibonacci", "fibonacci") or left_empty(prog):
        values["progression"] = None
    else:
        try:
            values["progression"] = tuple(int(piece) for piece in prog.split(","))
        except (ValueError, AttributeError):
            raise ValueError(f"the progression {prog!r} is not whole numbers separated by commas") from None
        if any(value < 1 for value in values["progression"]):
            raise ValueError(f"the progression {prog!r} has a multiplier below 1")
        if reason := arguments.progression_within_bounds(values["progression"]):
            raise ValueError(f"the progression: {reason}")
    values["moving"] = option == MOVING
    if not values["moving"]:
        values["center"] = whole_field("section centre", center)
        if not 0 <= values["center"] <= 36:
            raise ValueError(f"the section centre {center!r} is not a wheel number 0 to 36")
    values["scan"] = 0 if left_empty(wait) else whole_field("wait", wait)
    if values["scan"] > arguments.MOST_SCAN:
        raise ValueError(f"the wait {wait!r} is more than {arguments.MOST_SCAN:,} misses, which never come")
    values["reset"] = None if left_empty(reset) else whole_field("reset", reset)
    return values


def whole_field(name, value):
    try:
        return int(value)
    except (TypeError, ValueError, OverflowError):  # OverflowError: an infinite JSON number
        raise ValueError(f"the {name} {value!r} is not a whole number") from None


def read_form(path):
    """The options saved in ``path``, read with the strategy's own reader. Reading leaves the
    file as it is: only a live run empties it."""
    from corvane_tools.host import regular_files
    from corvane_tools.host.hostenv import load_strategy

    corvane = load_strategy()
    path = Path(path)
    try:
        # Before the strategy's reader opens it: a pipe or a device would hold it for ever.
        regular_files.check(path, "options file")
        data = corvane.read_data_from_file(str(path))
    except FileNotFoundError:
        raise ValueError(f"no options file {path}") from None
    except OSError as error:
        raise ValueError(f"cannot read the options file {path}: {error.strerror}") from None
    except ValueError as error:  # not JSON, or not in the platform's encoding
        raise ValueError(f"the options file {path} is not a saved form: {error}") from None
    except RecursionError:
        raise ValueError(f"the options file {path} is not a saved form: nested too deeply") from None
    if data is None:
        if path.stat().st_size == 0:
            raise ValueError(f"the options file {path} is empty (a live run has used it)")
        raise ValueError(f"the options file {path} holds no form (a JSON object), only null")
    if not isinstance(data, dict):
        raise ValueError(f"the options file {path} holds no form (a JSON object)")
    fields = corvane.process_data(data)
    try:
        return from_form(tuple(fields))
    except ValueError as error:
        raise ValueError(f"the options file {path}: {error}") from None


def resolve(args, *, live=False):
    """The run the command line describes; ``live`` for commands that always play the live
    run, whose run on no options is the live run on its defaults."""
    if not configured(args) and not live:
        return RunConfig()
    path = None if args.options_file is None else form_path(args.options_file)
    values = {} if path is None else read_form(path)
    for name in ("progression", "reset", "table_limit", "center", "scan"):
        given = getattr(args, name, None)
        if given is not None:
            values[name] = given
    if args.section is not None:
        values["moving"] = SECTIONS[args.section]
    reset = values.get("reset")
    if reset is not None and reset < 1:
        values["reset"] = None  # the live run never reaches a loss count below 1
    values.setdefault("table_limit", DEFAULT_TABLE_LIMIT)
    if path is not None:
        source = f"options file {path}"
    else:
        source = "options" if configured(args) else "default options"
    return RunConfig(configured=True, source=source, **values)


def warn_ignored(args, run):
    """Warns of the run options that ``run`` does not use: a centre beside a moving section."""
    if run.moving and getattr(args, "center", None) is not None:
        arguments.warn_ignored(["--center"], MOVING_IGNORES_CENTER)


MOVING_IGNORES_CENTER = "a moving section follows the results"


def describe(run):
    """Which run the figures are for, in one line."""
    if not run.configured:
        return "run: the simulator's run (Fibonacci multipliers, no reset, no table limit)"
    progression = "Fibonacci" if run.progression is None else ",".join(map(str, run.progression))
    reset = "never" if run.reset is None or run.reset >= NO_RESET else f"after {run.reset} losses"
    limit = "none" if run.table_limit is None else f"{run.table_limit:g} per number"
    section = "moving section" if run.moving else f"fixed section around {run.center}"
    wait = f", waiting for {run.scan} misses" if run.scan else ""
    return (
        f"run: the live run as configured ({run.source}): progression {progression}, "
        f"reset {reset}, table limit {limit}, {section}{wait}"
    )


def odds_note(run):
    """What waiting for misses does and does not change, when the run waits."""
    if not run.scan:
        return None
    return (
        f"note: waiting for {run.scan} misses changes when the run bets, not its odds: "
        f"every settled spin wins with probability 13/37"
    )
