"""What a live run on the simulated table prints: its progress, outcome and files."""

import sys
from collections.abc import Callable
from pathlib import Path
from typing import Any

from corvane_tools.host.casino.records import outcome_meaning, signed_profit
from corvane_tools.host.casino.runner import LiveReport, play_live
from corvane_tools.host.hostenv import load_strategy
from corvane_tools.run import Run

DEFAULT_OUT = "out/live"


def summary(report: LiveReport, run: Run) -> str:
    """The outcome line: the word, the profit or loss beside it, and what the word means."""
    if report.stopped_by:
        meaning = f"stopped by {report.stopped_by} before the strategy ended the run"
    else:
        initial = report.initial_balance
        meaning = outcome_meaning(
            report.outcome,
            round(initial + round(run.goal, 2), 2),
            round(initial - round(run.max_loss, 2), 2),
            run.table_limit,
        )
    return f"Outcome: {report.outcome} ({signed_profit(report.profit)}: {meaning})"


def say(line: str) -> None:
    """Prints one line in one write: a Ctrl-C between a line and its newline would glue the
    summary onto the last progress line."""
    sys.stdout.write(line + "\n")


# ``play_live``'s table and session keywords, passed on as they are: the stand-in host's.
def play_and_describe(run: Run, out_dir: str | Path, echo: Callable[[str], object] = say, **table: Any) -> LiveReport:
    """Plays the run (``table``: ``play_live``'s table and session keywords), printing
    progress, then the outcome and where everything went."""
    if table.get("real_time"):
        echo(
            "Waiting for the table: at a real table's pace the first result takes about half "
            "a minute, then each spin about as long."
        )
    echo(run.describe())
    report: LiveReport = play_live(load_strategy(), run, out_dir, echo=echo, **table)
    for old, new in report.set_aside:
        echo(f"Note: {old} had other columns; moved aside to {new}")
    echo(summary(report, run))
    echo(
        f"Balances: tracked {report.tracked_balance:.2f}, casino {report.casino_balance:.2f}; "
        f"{report.table.settled_spins} spins, {report.duration} on the table's clock"
    )
    if report.casino_profit == report.profit:
        echo(f"Casino:  {signed_profit(report.casino_profit)}, as in the strategy's books")
    else:
        echo(f"Casino:  {signed_profit(report.casino_profit)} beside the strategy's {signed_profit(report.profit)}")
    if report.why_casino_differs:
        echo(f"Why:     {report.why_casino_differs}")
    echo(f"Records: {report.results_file}, {report.balances_file} and {report.spins_file}")
    echo(f"E-mail:  {report.email_file or 'none (the run was stopped)'}")
    if report.plot_file:
        plot = str(report.plot_file)
    elif report.window_shown:
        plot = "shown in a window"
    else:
        plot = "not drawn"
    echo(f"Plot:    {plot}")
    return report


def play_demo(out_dir: str | Path = DEFAULT_OUT, echo: Callable[[str], object] = say) -> LiveReport:
    """The demo's live run: the live run's defaults on a seeded table, in simulated time."""
    return play_and_describe(Run(), out_dir, echo)
