"""Command line: ``python -m corvane_tools <command> ...``.

Each command lives in a module of ``corvane_tools.commands`` that offers
``register(subparsers)``; the parser dispatches to the function it sets as ``run``. A
command refuses its arguments by raising ``arguments.Refused``, printed here as its
parser prints any other bad argument.
"""

import importlib

from corvane_tools.options.arguments import CommandParser, Refused

COMMANDS = ("demo", "live", "estimate", "optimal", "exact", "install", "uninstall", "page", "backtest",
            "sweep", "search")


def build_parser() -> CommandParser:
    parser = CommandParser(prog="python -m corvane_tools",
                           description="Corvane on the stand-in host: live runs, estimates and exact figures.")
    subparsers = parser.add_subparsers(dest="command", required=True, metavar="command")
    for name in COMMANDS:
        importlib.import_module(f"corvane_tools.commands.{name}").register(subparsers)
    parser.commands = subparsers.choices
    return parser


def main(argv=None) -> int:
    parser = build_parser()
    args = parser.parse_args(argv)
    try:
        return args.run(args) or 0
    except Refused as refusal:
        parser.commands.get(args.command, parser).error(str(refusal))
