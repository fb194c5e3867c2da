"""Command line: ``corvane <command> ...``, or ``python -m corvane_tools <command> ...``.

Each command lives in a module of ``corvane_tools.commands`` that offers
``register(subparsers)``; the parser dispatches to the function it sets as ``run``. Only
the module of the command given is imported (the others are listed by their summary), so a
command starts in the time its own imports take. A command refuses its arguments by raising
``arguments.Refused``, printed here as its parser prints any other bad argument. Most
commands need the ``tools`` extra; without it, or without another optional package a
command imports, the command line says which extra to install, in one line, and exits with
status 1. ``corvane --help`` needs no extra and names the one each command needs.
"""

import importlib
import os
import sys

from corvane_tools import extras, version
from corvane_tools.options.arguments import CommandParser, Refused

# Each command: the summary its module registers (a test holds them together) and the
# extra it needs, or None.
COMMANDS = {
    "demo": ("run the main job on its defaults", "tools"),
    "live": ("play a live run on the simulated casino table", "tools"),
    "estimate": ("one simulated run and the success percentage", "tools"),
    "optimal": ("the chips ranked by their exact chance of success", "tools"),
    "exact": ("exact success probability and risk figures of a simulated run", "tools"),
    "install": ("install the strategy into a host page folder", None),
    "uninstall": ("take the strategy out of a host page folder again", None),
    "page": ("serve a host page folder on 127.0.0.1 and keep what its Save sends", None),
    "backtest": ("play the live run on recorded winning numbers", "tools"),
    "sweep": ("exact chance of success and expected profit over a grid of amounts", "tools"),
    "search": ("the best chip, progression and reset for the amounts, by exact figures", "tools"),
    "plan": ("exact bankroll after playing the configured run several times in a row", "tools"),
    "ceiling": ('the best chance of "Won" any staking of the bet reaches, and the plan', "tools"),
    "compare": ("two configured runs on the same spins: who ends ahead, how their outcomes meet", "tools"),
    "need": ("the loss limit, goal or bankroll a target chance needs, solved exactly", "tools"),
}


def listed_help(name) -> str:
    summary, extra = COMMANDS[name]
    return summary if extra is None else f"{summary} (needs the {extra} extra)"


def build_parser(command=None, *, alone=False) -> CommandParser:
    """The parser of every command; with ``command`` (a name, or "" for none), only that
    command's module is imported and the others are there by name and summary alone, or
    with ``alone`` not there at all."""
    parser = CommandParser(
        prog="corvane", description="Corvane on the stand-in host: live runs, estimates and exact figures."
    )
    parser.add_argument("--version", action="version", version=f"corvane {version.__version__}")
    subparsers = parser.add_subparsers(dest="command", required=True, metavar="command")
    for name in COMMANDS:
        if command is None or name == command:
            importlib.import_module(f"corvane_tools.commands.{name}").register(subparsers)
        elif not alone:
            subparsers.add_parser(name, help=listed_help(name))
    parser.commands = subparsers.choices
    return parser


def command_in(argv) -> str:
    """The command ``argv`` names: its first argument that is not an option ("" when it
    names none, as ``--help`` alone does)."""
    first = next((arg for arg in argv if not arg.startswith("-")), "")
    return first if first in COMMANDS else ""


def console() -> int:
    """The ``corvane`` command and ``python -m corvane_tools``: the command line, quiet when
    its output pipe closes early or Ctrl-C ends it."""
    try:
        return main()
    except BrokenPipeError:
        # The reader went away (``... | head``): stop quietly; pointing stdout at devnull keeps
        # the interpreter's final flush from failing a second time.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
    except KeyboardInterrupt as error:
        # Ctrl-C outside a live run (which ends itself with a summary): no traceback, and
        # how far the work got where it says so.
        print(f"interrupted: {error}" if str(error) else "interrupted", file=sys.stderr)
        return 130


def main(argv=None) -> int:
    try:
        return run_command(sys.argv[1:] if argv is None else list(argv))
    except ModuleNotFoundError as error:
        if (hint := extras.missing_hint(error)) is None:
            raise
        print(f"error: {hint}", file=sys.stderr)
        return 1


def run_command(argv) -> int:
    command = command_in(argv)
    # Checked first, so that no command plays a run it could then not draw.
    if command and (extra := COMMANDS[command][1]) is not None:
        extras.require(extra)
    # A command line that starts with its command hands all that follows to the command's
    # own parser: the others' entries only show in the top-level help and its errors, and
    # each costs a parser to build.
    parser = build_parser(command, alone=bool(command) and argv[0] == command)
    args = parser.parse_args(argv)
    try:
        return args.run(args) or 0
    except Refused as refusal:
        parser.commands.get(args.command, parser).error(str(refusal))
