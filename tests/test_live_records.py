"""A live run's records as a player reads them afterwards, and runs that the host stops.

The host stops them at the table's bounds, on Ctrl-C and on SIGTERM."""

import csv
import email
import inspect
import os
import signal
import subprocess
import sys
from datetime import datetime
from email.utils import parsedate_to_datetime

import pytest

from corvane_tools.host.casino import session
from corvane_tools.host.casino.records import (
    BALANCE_COLUMNS,
    RESULT_COLUMNS,
    RUN_PARAMETERS,
    SPIN_COLUMNS,
    RecordBook,
    format_time,
)
from corvane_tools.host.casino.runner import (
    CASINO,
    TABLE,
    TO_ADDR,
    UNKNOWN_TRACKED,
    SpinLog,
    play_live,
    plot_title,
    record_parameters,
)
from corvane_tools.host.casino.table import SpinReport
from corvane_tools.run import FIBONACCI, NO_RESET, Run
from corvane_tools.version import __version__


def rows(path):
    """The rows of a record file under its header; every row must have the header's columns."""
    with path.open(newline="", encoding="utf-8") as file:
        header, *body = list(csv.reader(file))
    assert all(len(row) == len(header) for row in body), path
    return tuple(header), [dict(zip(header, row, strict=True)) for row in body]


def of_run(records, run):
    return [row for row in records if row["run"] == run]


def played_from_record(row):
    """The run and the table of a run as its results record gives them."""
    progression = (
        FIBONACCI if row["progression"] == "fibonacci" else [int(value) for value in row["progression"].split(",")]
    )
    reset = int(row["reset"])
    run = Run(
        currency=row["currency"],
        base_unit=float(row["base_unit"]),
        balance=float(row["initial_balance"]),
        goal=float(row["goal"]),
        max_loss=float(row["max_loss"]),
        progression=progression,
        moving=row["section"] == "moving",
        center=int(row["center"] or 0),
        scan=int(row["scan"]),
        reset=None if reset == NO_RESET else reset,
        table_limit=float(row["table_limit"]),
    )
    table = dict(
        seed=int(row["seed"]),
        timeout_rate=float(row["timeout_rate"]),
        max_spins=int(row["max_spins"]),
        max_seconds=float(row["max_time"]),
    )
    return run, table


# (run, seed, spin limit): a fixed section, a moving one that waits and restarts, one cut short.
RUNS = [
    (Run(), 7, 2000),
    (Run(moving=True, scan=3, reset=4, max_loss=60), 5, 2000),
    (Run(progression=[1, 2, 4], center=26, scan=1, goal=20), 2, 9),
]


def test_runs_into_one_folder_keep_one_header_and_fixed_columns(corvane, tmp_path):
    reports = [play_live(corvane, run, tmp_path, seed=seed, max_spins=spins, echo=None) for run, seed, spins in RUNS]
    data = tmp_path / "data"
    header, results = rows(data / "results.csv")
    assert header == RESULT_COLUMNS and len(results) == len(RUNS)
    balance_header, balances = rows(data / "balances.csv")
    spin_header, spins = rows(data / "spins.csv")
    assert balance_header == BALANCE_COLUMNS and spin_header == SPIN_COLUMNS
    assert len({row["run"] for row in results}) == len(RUNS)
    # Each run's identifier: twelve hex digits, as the plot's file name carries it too.
    assert all(len(row["run"]) == 12 and int(row["run"], 16) >= 0 for row in results)

    for (options, seed, _), report, result in zip(RUNS, reports, results, strict=True):
        assert result["result"] == report.outcome and float(result["balance"]) == report.tracked_balance
        assert float(result["profit"]) == report.profit
        assert int(result["spins"]) == report.table.settled_spins
        assert float(result["casino_balance"]) == report.casino_balance
        assert (result["seed"], result["max_loss"]) == (str(seed), str(options.max_loss))
        assert result["corvane_version"] == __version__
        assert result["section"] == ("moving" if options.moving else "fixed")

        history = of_run(balances, result["run"])
        assert [int(row["bet"]) for row in history] == list(range(len(history)))
        assert float(history[-1]["balance"]) == report.tracked_balance

        played = [row for row in of_run(spins, result["run"]) if row["entry"] == "spin"]
        assert [int(row["spin"]) for row in played] == list(range(1, report.table.settled_spins + 1))
        for row, seen in zip(played, report.table.reports, strict=True):
            assert int(row["result"]) == seen.result
            assert row["hit"] == {None: "", True: "hit", False: "miss"}[seen.hit]
            assert float(row["stake"]) == seen.per_number
            assert float(row["casino_balance"]) == seen.casino_balance
            if seen.hit is not None and not options.moving:
                assert int(row["center"]) == options.center
        assert float(played[-1]["tracked_balance"]) == report.tracked_balance
    assert results[-1]["result"] == "Stopped" and results[-1]["stopped_by"] == "the spin limit of 9 spins"


def test_a_run_is_played_again_from_its_results_record(corvane, tmp_path):
    run, seed, _ = RUNS[1]
    first = play_live(corvane, run, tmp_path / "first", seed=seed, echo=None)
    _, (result,) = rows(first.results_file)
    again_run, table = played_from_record(result)
    assert again_run == run
    again = play_live(corvane, again_run, tmp_path / "again", echo=None, **table)
    assert (again.outcome, again.tracked_balance, again.table.settled_spins) == (
        first.outcome,
        first.tracked_balance,
        first.table.settled_spins,
    )


def test_record_files_with_other_columns_are_moved_aside_whole(corvane, tmp_path):
    data = tmp_path / "data"
    data.mkdir()
    old = b"2,3,4\r\n100,98.7,101.0\r\n"  # the strategy's two lists as rows, as once written
    (data / "balances.csv").write_bytes(old)
    report = play_live(corvane, Run(), tmp_path, seed=7, echo=None)
    aside = data / "balances-other-columns-1.csv"
    assert report.set_aside == [(data / "balances.csv", aside)]
    assert aside.read_bytes() == old
    assert rows(data / "balances.csv")[0] == BALANCE_COLUMNS


@pytest.mark.parametrize(
    "bound, reason",
    [
        (dict(max_spins=5), "the spin limit of 5 spins"),
        (dict(max_seconds=600), "the time limit of 10 min table time"),
        # The runaway of a wait for a million misses: it never bets, and still ends.
        (dict(scan=1_000_000, max_spins=200), "the spin limit of 200 spins"),
    ],
)
def test_the_table_stops_a_run_at_its_bounds_with_the_books_settled(corvane, tmp_path, bound, reason):
    table = {"max_spins": None, **bound}
    run = Run(goal=1000, max_loss=90, scan=table.pop("scan", 0))
    report = play_live(corvane, run, tmp_path, seed=3, echo=None, **table)
    assert report.stopped_by == reason and report.outcome == "Stopped"
    table = report.table
    if "max_spins" in bound and bound["max_spins"]:
        assert table.settled_spins == bound["max_spins"]
    else:
        elapsed = table.clock.time() - table.opened
        assert bound["max_seconds"] <= elapsed < bound["max_seconds"] + table.period
    # Stopped between bets: nothing on the table, and the strategy's books match the casino's.
    assert not table.layout.numbers
    assert report.tracked_balance == pytest.approx(report.casino_balance, abs=1e-9)
    _, (result,) = rows(report.results_file)
    assert (result["result"], result["stopped_by"]) == ("Stopped", reason)
    assert float(result["balance"]) == report.tracked_balance and result["duration"]
    assert report.email_file is None and report.plot_file.exists()
    _, history = rows(report.balances_file)
    assert float(history[-1]["balance"]) == report.tracked_balance
    _, spins = rows(report.spins_file)
    assert len(spins) == table.settled_spins


@pytest.mark.skipif(os.name == "nt", reason="Windows cannot send Ctrl-C or SIGTERM to one child process of a console")
@pytest.mark.parametrize("sent, name, status", [(signal.SIGINT, "Ctrl-C", 130), (signal.SIGTERM, "SIGTERM", 143)])
def test_a_signal_during_live_ends_with_a_summary_and_whole_records(tmp_path, sent, name, status):
    # A wait for a thousand misses (the longest a wait may be) plays spins until stopped;
    # the bounds are out of reach.
    argv = [
        sys.executable,
        "-m",
        "corvane_tools",
        "live",
        "--scan",
        "1000",
        "--max-spins",
        "100000000",
        "--max-time",
        "1000000h",
        "--out",
        str(tmp_path),
    ]
    env = dict(os.environ, PYTHONUNBUFFERED="1")
    # As from a terminal: Ctrl-C is not ignored, whatever the test runner's parent set.
    live = subprocess.Popen(
        argv,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        env=env,
        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL),
    )
    try:
        seen = 0
        for line in live.stdout:
            seen += line.startswith("spin ")
            if seen == 50:
                break
        live.send_signal(sent)
        rest, err = live.communicate(timeout=60)
    finally:
        live.kill()
    assert live.returncode == status and "Traceback" not in err, err
    summary = [line for line in rest.splitlines() if line.startswith("Outcome: ")]
    assert summary and summary[0].startswith("Outcome: Stopped (") and f"stopped by {name}" in summary[0]
    _, (result,) = rows(tmp_path / "data" / "results.csv")
    assert (result["result"], result["stopped_by"]) == ("Stopped", name)
    _, spins = rows(tmp_path / "data" / "spins.csv")
    assert [int(row["spin"]) for row in spins] == list(range(1, len(spins) + 1))
    assert len(spins) >= 50


def assert_one_story(report, options):
    """The summary, the results row, the balance history and the spins tell one story: one
    balance at the end, and no row after the stop."""
    _, (result,) = rows(report.results_file)
    _, history = rows(report.balances_file)
    _, spins = rows(report.spins_file)
    assert float(result["balance"]) == report.tracked_balance == float(history[-1]["balance"])
    settled = [int(row["spin"]) for row in spins if row["entry"] == "spin"]
    assert int(result["spins"]) == report.table.settled_spins == max(settled)
    tracked = [row["tracked_balance"] for row in spins if row["tracked_balance"]]
    assert not tracked or float(tracked[-1]) == report.tracked_balance
    assert float(spins[-1]["casino_balance"]) == report.casino_balance
    # The history's newest point is the balance itself, not a second copy of it, and one
    # step of the strategy's books from the point before (a win pays 36 stakes at most).
    previous, last = (float(row["balance"]) for row in history[-2:])
    assert previous != last
    assert abs(last - previous) <= 36 * max(options.progression) * options.base_unit + 1e-9


# Runs whose stake is below the smallest chip at every multiplier (never a chip on the
# table) or at most multipliers (chips now and then, short of the stake).
NEVER_BETS = dict(base_unit=0.01, progression=[1])
BETS_RARELY = dict(base_unit=0.01)


@pytest.mark.parametrize("stakes", [NEVER_BETS, BETS_RARELY], ids=["never-bets", "bets-rarely"])
@pytest.mark.parametrize(
    "bound, reason",
    [
        (dict(max_spins=300, max_seconds=None), "the spin limit of 300 spins"),
        (dict(max_spins=None, max_seconds=3600), "the time limit of 1 h table time"),
    ],
    ids=["spins", "time"],
)
def test_the_bounds_end_a_run_that_places_few_or_no_chips(corvane, tmp_path, stakes, bound, reason):
    options = Run(goal=1000, max_loss=99, **stakes)
    report = play_live(corvane, options, tmp_path, seed=1, echo=None, **bound)
    assert (report.outcome, report.stopped_by) == ("Stopped", reason)
    table = report.table
    if bound["max_spins"]:
        assert table.settled_spins == bound["max_spins"]
    else:
        elapsed = table.clock.time() - table.opened
        assert bound["max_seconds"] <= elapsed < bound["max_seconds"] + table.period
    placed = [entry for entry in table.reports if entry.hit is not None]
    assert bool(placed) == (stakes is BETS_RARELY)
    assert_one_story(report, options)


def ctrl_c_after_spins(spins):
    """A table hook: Ctrl-C arrives in the strategy's first pause after ``spins`` spins."""

    def hook(table):
        clock = table.clock

        def sleep(seconds):
            if table.settled_spins >= spins:
                raise KeyboardInterrupt
            clock.advance(seconds)

        clock.sleep = sleep

    return hook


@pytest.mark.parametrize("stakes", [NEVER_BETS, BETS_RARELY, {}], ids=["never-bets", "bets-rarely", "bets"])
def test_ctrl_c_leaves_records_that_agree(corvane, tmp_path, stakes):
    options = Run(goal=1000, max_loss=99, **stakes)
    report = play_live(corvane, options, tmp_path, seed=1, echo=None, table_hook=ctrl_c_after_spins(40))
    assert report.stopped_by == "Ctrl-C"
    assert_one_story(report, options)


# Amounts beyond whole cents, which every results row rounds to cents, as the strategy's
# own result record does.
WITH_CENTS = Run(balance=100.004, goal=10.256)


def interrupt_the_result_record(monkeypatch):
    """Ctrl-C after the strategy handed its balance history over, before its result record."""

    def interrupted(self, record):
        raise KeyboardInterrupt

    monkeypatch.setattr(RecordBook, "save_data", interrupted)


@pytest.mark.parametrize(
    "stop, live_stats",
    [
        ("first pause", True),
        ("after bets", True),
        ("before the result record", True),
        ("before the result record", False),
    ],
)
def test_a_stopped_runs_result_record_reads_as_the_strategys_own(corvane, tmp_path, monkeypatch, stop, live_stats):
    whole = play_live(corvane, WITH_CENTS, tmp_path / "whole", seed=3, echo=None)
    _, (own,) = rows(whole.results_file)
    hook = {"first pause": ctrl_c_after_spins(0), "after bets": ctrl_c_after_spins(3)}.get(stop)
    if hook is None:
        interrupt_the_result_record(monkeypatch)
    report = play_live(
        corvane, WITH_CENTS, tmp_path / "stopped", seed=3, echo=None, live_stats=live_stats, table_hook=hook
    )
    _, (result,) = rows(report.results_file)
    assert (result["result"], result["stopped_by"]) == ("Stopped", "Ctrl-C")
    same = ("casino", "strategy", "base_unit", "initial_balance", "goal")
    assert [result[name] for name in same] == [own[name] for name in same]
    assert datetime.strptime(result["date"], "%d/%m/%Y").date() <= datetime.now().date()
    table = report.table
    assert result["duration"] == report.duration == format_time(table.clock.time() - table.opened)
    assert float(result["balance"]) == report.tracked_balance
    if stop == "first pause":
        assert result["balance"] == own["initial_balance"]
        return
    _, history = rows(report.balances_file)
    assert [int(row["bet"]) for row in history] == list(range(len(history)))  # handed over once
    assert float(history[-1]["balance"]) == report.tracked_balance
    if stop == "before the result record":
        assert result["balance"] == own["balance"]


def test_the_results_parameters_of_a_table_without_bounds_or_seed_are_empty():
    parameters = record_parameters(Run(), seed=None, timeout_rate=0.25, max_spins=None, max_seconds=None)
    assert list(parameters) == list(RUN_PARAMETERS)
    assert (parameters["seed"], parameters["max_spins"], parameters["max_time"]) == ("", "", "")
    assert parameters["timeout_rate"] == 0.25
    bounded = record_parameters(Run(), seed=0, timeout_rate=0.0, max_spins=0, max_seconds=0.0)
    assert (bounded["seed"], bounded["max_spins"], bounded["max_time"]) == (0, 0, 0.0)


def test_the_plot_is_titled_with_the_amounts_and_the_run_without_its_label():
    run = Run(base_unit=0.2, balance=150, goal=12.5, max_loss=40, currency="USD", moving=True, scan=2, reset=4)
    described = run.describe().removeprefix("run: ")
    assert plot_title(run) == f"base unit 0.2, balance 150, goal 12.5, loss limit 40 USD; {described}"
    assert "run:" not in plot_title(run)


def test_the_runner_on_its_defaults_plays_the_table_of_live_on_its_defaults():
    """The demo calls the runner on its defaults, and says it plays ``corvane live``."""
    from corvane_tools.cli import build_parser

    given = vars(build_parser("live").parse_args(["live"]))
    defaults = {name: value.default for name, value in inspect.signature(play_live).parameters.items()}
    for runner_name, live_name in [
        ("seed", "seed"),
        ("timeout_rate", "timeout_rate"),
        ("max_spins", "max_spins"),
        ("max_seconds", "max_time"),
        ("real_time", "real_time"),
        ("window", "window"),
        ("out_dir", "out"),
    ]:
        assert str(defaults[runner_name]) == str(given[live_name]), runner_name
    assert defaults["run"] is None and defaults["live_stats"] and not defaults["hosts_form"]


def test_the_live_graph_is_told_the_runs_target_floor_currency_and_title(corvane, tmp_path, monkeypatch):
    opened, activate = [], session.activate

    def opening(active):
        opened.append(active)
        return activate(active)

    monkeypatch.setattr(session, "activate", opening)
    run = Run(currency="USD", balance=100.5, goal=10.25, max_loss=30.75)
    report = play_live(corvane, run, tmp_path, seed=7, echo=None)
    (active,) = opened
    assert (active.target, active.floor, active.currency) == (110.75, 69.75, "USD")
    assert active.run_name == plot_title(run) and active.window is False
    assert report.stopped_by is None and report.window_shown is False and report.plot_file.exists()


def test_without_live_stats_there_is_no_plot_and_the_host_still_knows_its_table(corvane, tmp_path):
    report = play_live(corvane, Run(), tmp_path, seed=7, echo=None, live_stats=False)
    assert report.plot_file is None and not list(tmp_path.glob("*.png"))
    _, (result,) = rows(report.results_file)
    assert (result["casino"], result["strategy"]) == (CASINO, "Corvane")
    message = email.message_from_bytes(report.email_file.read_bytes())
    assert message["To"] == TO_ADDR and f"\nTable: {TABLE}\n" in message.get_payload()


def test_the_email_is_dated_by_the_tables_clock(corvane, tmp_path):
    report = play_live(corvane, Run(), tmp_path, seed=7, echo=None)
    message = email.message_from_bytes(report.email_file.read_bytes())
    dated = parsedate_to_datetime(message["Date"])
    assert dated.tzinfo is not None  # the player's local time with its offset, not "-0000"
    sent = dated.timestamp()
    assert report.table.clock.time() - 1 <= sent <= report.table.clock.time()


def progress_log():
    """A ``SpinLog`` that keeps its progress lines and writes no rows; and the lines."""

    class Rows:
        def save_spin(self, report, tracked):
            pass

    lines = []
    return SpinLog(Rows(), lines.append), lines


def test_an_unknown_tracked_balance_is_explained_on_its_first_line():
    log, lines = progress_log()
    for spin in (1, 2, 3):
        log.spin_settled(SpinReport(spin, 5, 0.0, 0.0, 0.0, None, 100.0))
        if spin == 2:
            log.tracked_balance(99.5)
    log.flush()
    assert [line.split("tracked")[1].split()[0] for line in lines] == ["?", "99.50", "?"]
    assert lines[0].endswith(f"  ({UNKNOWN_TRACKED})") and "(" not in lines[2]


def test_a_stop_after_the_strategys_own_result_record_adds_no_second_one(corvane, tmp_path, monkeypatch):
    def interrupted(self, *details, from_addr):
        raise KeyboardInterrupt  # Ctrl-C while the e-mail goes out, after the result record

    monkeypatch.setattr(RecordBook, "send_email", interrupted)
    report = play_live(corvane, Run(), tmp_path, seed=7, echo=None)
    _, (result,) = rows(report.results_file)
    _, history = rows(report.balances_file)
    assert result["result"] == report.outcome != "Stopped" and result["stopped_by"] == ""
    assert float(result["balance"]) == report.tracked_balance == float(history[-1]["balance"])
    assert len(history) == len({row["bet"] for row in history})  # handed over once


def test_each_progress_line_shows_the_spin_its_bet_and_both_balances():
    log, lines = progress_log()
    for report, tracked in [
        (SpinReport(1, 26, 1.3, 0.1, 3.6, True, 102.3), 102.3),
        (SpinReport(12, 5, 2.6, 0.2, 0.0, False, 99.7), 99.7),
        (SpinReport(13, 0, 0.0, 0.0, 0.0, None, 99.7), 99.7),
    ]:
        log.spin_settled(report)
        log.tracked_balance(tracked)
    assert lines == [
        "spin    1  result 26  hit  stake 0.10 x 13    tracked   102.30  casino   102.30",
        "spin   12  result  5  miss stake 0.20 x 13    tracked    99.70  casino    99.70",
        "spin   13  result  0  no bet                  tracked    99.70  casino    99.70",
    ]
