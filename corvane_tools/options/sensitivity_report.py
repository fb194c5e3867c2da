"""``--sensitivity`` of ``exact`` and ``search``: the option, and the rows of a run's moved
options printed, written as JSON and drawn, from ``figures.run_sensitivity``."""

from __future__ import annotations

import sys

from corvane_tools.host.chips import chip_values

# Names the checker alone needs (it takes this name as true): ``exact`` imports this
# module at start, which ``typing``, ``pathlib`` and ``argparse``'s names would not need.
TYPE_CHECKING = False
if TYPE_CHECKING:
    import argparse
    from collections.abc import Callable, Sequence
    from pathlib import Path

    from corvane_tools.run import Run

# The chips a base unit moves between where the command names none: the stand-in host's.
DEFAULT_CURRENCY = "EUR"


def add_arguments(parser: argparse.ArgumentParser) -> None:
    """``--sensitivity``, and ``--json FILE|-`` where the command has no ``--json`` yet."""
    parser.add_argument(
        "--sensitivity",
        action="store_true",
        help="each option of the run moved one step either way, solved on every core: the change "
        'in the chance of "Won", of "Lost" and in the expected profit, sorted by effect',
    )
    if "--json" not in parser._option_string_actions:
        from corvane_tools.options import arguments

        arguments.add_json(parser, 'the figures as JSON ("-": standard output)', to_file=True)


def report(
    run: Run,
    *,
    chips: Sequence[float] | None = None,
    to_json: str | None = None,
    plot: str | Path | None = None,
    title: str = "",
    max_states: int | None = None,
    jobs: int | None = None,
    say: Callable[[str], object] | None = None,
) -> dict[str, object]:
    """Solves and prints the rows through ``say`` (by default to standard output, or to
    standard error when ``to_json`` is "-"), writes them as JSON to ``to_json`` and the
    tornado plot to ``plot``; returns the JSON record."""
    # Imported here: a command given no --sensitivity starts without them.
    import json

    from corvane_tools.figures import run_sensitivity

    chips = chip_values(DEFAULT_CURRENCY) if chips is None else chips
    limits = {} if max_states is None else {"max_states": max_states}
    base, rows = run_sensitivity.sensitivity(run, chips, jobs=jobs, progress_bar=to_json != "-", **limits)
    if say is None:
        say = (lambda line: sys.stderr.write(line + "\n")) if to_json == "-" else print
    for line in run_sensitivity.lines(base, rows):
        say(line)
    record: dict[str, object] = {"run": base, "moved": rows}
    if plot is not None:
        run_sensitivity.write_tornado(plot, base, rows, title)
        say(f"tornado plot written to {plot}")
    if to_json == "-":
        print(json.dumps(record, indent=2))
    elif to_json is not None:
        try:
            with open(to_json, "w", encoding="utf-8") as out:
                json.dump(record, out, indent=2)
        except OSError as error:  # refused by the command, as any bad argument
            raise ValueError(f"cannot write {to_json}: {error.strerror}") from None
        say(f"sensitivity written to {to_json}")
    return record
