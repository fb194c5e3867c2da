"""Command line: ``python -m corvane_tools <command> ...``.

Each command lives in a module of ``corvane_tools.commands`` that offers
``register(subparsers)``; the parser dispatches to the function it sets as ``run``.
"""

import argparse
import importlib

COMMANDS = ("demo", "live", "estimate", "exact", "backtest", "sweep")


def build_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(prog="python -m corvane_tools", description="Corvane on the stand-in host: live runs, estimates and exact figures.")
    subparsers = parser.add_subparsers(dest="command", required=True, metavar="command")
    for name in COMMANDS:
        importlib.import_module(f"corvane_tools.commands.{name}").register(subparsers)
    return parser


def main(argv=None) -> int:
    parser = build_parser()
    args = parser.parse_args(argv)
    return args.run(args) or 0
