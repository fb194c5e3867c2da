"""Command line: ``corvane <command> ...``, or ``python -m corvane_tools <command> ...``.

Each command lives in a module of ``corvane_tools.commands`` that offers
``register(subparsers)``; the parser dispatches to the function it sets as ``run``. A
command refuses its arguments by raising ``arguments.Refused``, printed here as its
parser prints any other bad argument. The commands need the ``tools`` extra; without it, or
without another optional package a command imports, the command line says which extra to
install, in one line, and exits with status 1.
"""

import importlib
import os
import sys

from corvane_tools import extras, version
from corvane_tools.options.arguments import CommandParser, Refused

COMMANDS = (
    "demo",
    "live",
    "estimate",
    "optimal",
    "exact",
    "install",
    "uninstall",
    "page",
    "backtest",
    "sweep",
    "search",
    "plan",
    "need",
)


def build_parser() -> CommandParser:
    parser = CommandParser(
        prog="corvane", description="Corvane on the stand-in host: live runs, estimates and exact figures."
    )
    parser.add_argument("--version", action="version", version=f"corvane {version.__version__}")
    subparsers = parser.add_subparsers(dest="command", required=True, metavar="command")
    for name in COMMANDS:
        importlib.import_module(f"corvane_tools.commands.{name}").register(subparsers)
    parser.commands = subparsers.choices
    return parser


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
    except KeyboardInterrupt:
        # Ctrl-C outside a live run (which ends itself with a summary): no traceback.
        print("interrupted", file=sys.stderr)
        return 130


def main(argv=None) -> int:
    try:
        return run_command(argv)
    except ModuleNotFoundError as error:
        if (hint := extras.missing_hint(error)) is None:
            raise
        print(f"error: {hint}", file=sys.stderr)
        return 1


def run_command(argv) -> int:
    # Checked first, so that no command plays a run it could then not draw.
    extras.require("tools")
    parser = build_parser()
    args = parser.parse_args(argv)
    try:
        return args.run(args) or 0
    except Refused as refusal:
        parser.commands.get(args.command, parser).error(str(refusal))
