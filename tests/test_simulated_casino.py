"""The simulated casino behind the stand-in host, and whole live runs played on it."""

import csv
import email
import os
import subprocess
import sys

import pytest
from support.command_line import refusal

from corvane_tools.figures.live_report import play_demo
from corvane_tools.host.casino.clock import SimulatedClock
from corvane_tools.host.casino.layout import Layout, chip_combination, section
from corvane_tools.host.casino.records import RecordBook, format_time, outcome_meaning, signed_profit
from corvane_tools.host.casino.runner import play_live
from corvane_tools.host.casino.table import Table
from corvane_tools.host.casino.table_settings import TableSettings
from corvane_tools.host.chips import CHIP_VALUES
from corvane_tools.run import Run


@pytest.fixture
def table():
    return Table(SimulatedClock(0.0), TableSettings(seed=3, betting_seconds=15, closed_seconds=10))


def test_waits_follow_the_spins_on_the_simulated_clock(table):
    clock = table.clock
    assert table.can_I_bet() and clock.time() == 0.0  # open now: no wait
    shown = len(table.history)
    assert table.bet_time_closed() and clock.time() == 15.0
    assert table.bet_time_closed() and clock.time() == 15.0  # already closed
    assert not table.is_there_a_difference()
    assert table.can_I_bet() and clock.time() == 25.0
    assert len(table.history) == shown + 1 and table.is_there_a_difference()
    table.save_last_results()
    assert not table.is_there_a_difference()


def test_injected_timeouts_answer_false_once_each(table):
    table.inject_timeouts("bet_time_closed", 2)
    assert [table.bet_time_closed() for _ in range(3)] == [False, False, True]
    with pytest.raises(ValueError, match="'is_light' is not one of the waits"):
        table.inject_timeouts("is_light")


def test_chips_on_the_section_are_settled_into_the_casino_balance(table):
    table.select_chip(0.5)
    table.click_on_the_wheel(table.history[-1])  # any section; the next result decides
    assert table.casino_balance == 100.0 - 13 * 0.5
    table.bet_time_closed()
    table.click_on_the_wheel(0)  # betting closed: refused
    assert table.rejected_clicks == 1
    table.can_I_bet()
    report = table.reports[-1]
    assert report.staked_on_numbers == 6.5 and report.per_number == 0.5
    assert report.won == (18.0 if report.hit else 0.0)
    assert table.casino_balance == report.casino_balance == 93.5 + report.won


def test_undo_takes_the_last_click_back(table):
    table.select_chip(0.1)
    table.click_on_black()
    table.click_on_the_wheel(0)
    table.click_at_undo()
    assert table.layout.black == 10 and table.layout.numbers == {}
    assert table.casino_balance == 99.9
    with pytest.raises(ValueError, match="the table has no 0.3 chip"):
        table.select_chip(0.3)


def test_layout_pays_straight_numbers_and_black():
    layout = Layout()
    layout.place(section(0), 10)
    layout.place(["black"], 100)
    assert layout.payout(0) == 360 and layout.payout(15) == 360 + 200 and layout.payout(5) == 0


@pytest.mark.parametrize(
    "stake, chips",
    [
        (1.1, {1: 1, 0.1: 1}),
        (0.8, {0.5: 1, 0.2: 1, 0.1: 1}),
        (0.05, {}),
        (250, {100: 2, 25: 2}),
    ],
)
def test_chip_combination_is_greedy(table, stake, chips):
    assert table.find_best_combination(stake) == chips
    assert list(table.find_best_combination(stake)) == list(chips)  # largest first


@pytest.mark.parametrize(
    "stake, chips, clicks",
    [
        (0.6, CHIP_VALUES["CAD"], {0.2: 3}),
        (0.7, CHIP_VALUES["CAD"], {0.5: 1, 0.2: 1}),
        (0.3, (0.25, 0.1), {0.1: 3}),
        (0.35, (0.25, 0.1), {0.25: 1, 0.1: 1}),
        (0.15, (0.1, 0.25), {0.1: 1}),
    ],
)
def test_chip_combination_finds_an_exact_split_where_greedy_misses(stake, chips, clicks):
    combination = chip_combination(stake, chips)
    assert combination == clicks
    assert list(combination) == list(clicks)


@pytest.mark.parametrize("seconds, text", [(0, "0:00:00"), (59, "0:00:59"), (3661, "1:01:01"), (36000, "10:00:00")])
def test_format_time(seconds, text):
    assert format_time(seconds) == text


def test_records_and_outbox(tmp_path):
    book = RecordBook(tmp_path)
    book.save_balance([2, 3])
    book.save_data(["05/03/2025", "c", "Corvane", 0.1, 100, 10, 110.2, "Won", "0:01:00"])
    path = book.send_email(
        "c",
        "t",
        "me@example.org",
        "Table Limit",
        "EUR",
        0.1,
        100,
        90,
        10,
        "0:01:00",
        "Corvane",
        from_addr="support@corvane.example",
    )
    assert path.name == "0001-Corvane-Table_Limit.eml"
    message = email.message_from_bytes(path.read_bytes())
    assert message["From"] == "support@corvane.example" and message["To"] == "me@example.org"
    assert "Final balance: 90" in message.get_payload()
    with book.results_file.open(newline="") as file:
        assert list(csv.DictReader(file))[0]["result"] == "Won"
    with pytest.raises(ValueError, match="a result record has .* values, not 2"):
        book.save_data([1, 2])


def results_row(report):
    with report.results_file.open(newline="") as file:
        return list(csv.DictReader(file))[-1]


@pytest.mark.parametrize(
    "options, seed",
    [
        (Run(), 7),
        (Run(moving=True, scan=0, goal=5), 11),
        (Run(moving=True, scan=3, reset=4, max_loss=60), 5),
        (Run(progression=[1, 2, 4], center=26, scan=1, goal=20), 2),
    ],
    ids=["fixed", "moving", "moving-scan-reset", "short-progression"],
)
def test_whole_runs_agree_across_outcome_records_email_and_plot(corvane, tmp_path, options, seed):
    lines = []
    report = play_live(corvane, options, tmp_path, seed=seed, echo=lines.append)
    row = results_row(report)
    assert report.outcome == row["result"] in ("Won", "Lost", "Table Limit", "Tied")
    assert report.balances[-1] == report.tracked_balance == float(row["balance"])
    assert report.spins == sorted(report.spins) and report.spins[0] == 2
    message = email.message_from_bytes(report.email_file.read_bytes())
    assert message["Subject"] == f"Corvane live run: {report.outcome} ({signed_profit(report.profit)})"
    body = message.get_payload()
    assert f"Final balance: {row['balance']}" in body
    assert f"Profit: {report.profit:+.2f}" in body and f"Loss limit: {options.max_loss}" in body
    assert f"Spins: {report.table.settled_spins}" in body
    assert report.plot_file.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    # Every bet was accepted and settled, so the casino agrees with the strategy's books.
    assert report.table.rejected_clicks == 0
    assert report.tracked_balance == pytest.approx(report.casino_balance, abs=1e-9)
    target = options.balance + options.goal
    assert (report.outcome == "Won") == (report.tracked_balance >= target)
    assert lines and lines[-1].endswith(f"casino {report.casino_balance:8.2f}")


def test_time_outs_make_the_books_differ_but_the_run_completes(corvane, tmp_path):
    def two_timeouts(table):
        table.inject_timeouts("can_I_bet", 3)
        table.inject_timeouts("bet_time_closed", 1)

    report = play_live(corvane, Run(), tmp_path, seed=7, echo=None, table_hook=two_timeouts)
    assert report.outcome == results_row(report)["result"]
    assert report.tracked_balance < report.casino_balance  # stakes booked without chips


def test_demo_function_and_command(tmp_path):
    lines = []
    report = play_demo(tmp_path / "demo", echo=lines.append)
    meaning = outcome_meaning(report.outcome, 110.0, 70.0, 100.0)
    assert f"Outcome: {report.outcome} ({signed_profit(report.profit)}: {meaning})" in lines
    assert lines[-1] == f"Plot:    {report.plot_file}"
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    done = subprocess.run(
        [
            sys.executable,
            "-m",
            "corvane_tools",
            "live",
            "--seed",
            "4",
            "--section",
            "moving",
            "--out",
            str(tmp_path / "cli"),
        ],
        capture_output=True,
        text=True,
        env=env,
        timeout=120,
    )
    assert done.returncode == 0, done.stderr
    assert "Outcome: " in done.stdout and len(list((tmp_path / "cli").glob("live_stats-*.png"))) == 1


@pytest.mark.parametrize(
    "argv, says",
    [
        (["--base-unit", "0"], "--base-unit: must be greater than zero"),  # a zero stake never ends a run
        (["--base-unit", "0.001"], "--base-unit: must be at least 0.01 (one cent)"),
        (["--balance", "nan"], "--balance: expected a finite number"),
        (["--goal", "-1"], "--goal: must be greater than zero"),
        (["--max-loss", "inf"], "--max-loss: expected a finite number"),
        (["--table-limit", "0"], "--table-limit: must be greater than zero"),
        (["--currency", "XYZ"], "unknown currency 'XYZ'"),
        (["--scan", "-1"], "--scan: must be at least 0"),
        (["--reset", "0"], "--reset: must be at least 1"),
    ],
)
def test_live_command_refuses_bad_arguments(capsys, argv, says):
    from corvane_tools.cli import main

    with pytest.raises(SystemExit) as exit_:
        main(["live", *argv])
    assert exit_.value.code == 2
    err = capsys.readouterr().err
    assert says in err and "Traceback" not in err


def test_live_command_refuses_an_out_folder_it_cannot_use_before_playing(tmp_path, capsys):
    taken = tmp_path / "taken"
    taken.write_text("")
    out, error = refusal(capsys, ["live", "--out", str(taken)])
    assert out == ""  # refused before the first spin
    assert error == f"cannot write into {taken}: it is a file, not a folder"


def test_live_command_names_a_saved_form_that_is_not_json_and_keeps_it(monkeypatch, tmp_path, capsys):
    monkeypatch.setenv("APPDATA", str(tmp_path))
    saved = tmp_path / "Ostrel_Roulette" / "form_data.txt"
    saved.parent.mkdir()
    saved.write_text("garbage")
    _, error = refusal(capsys, ["live", "--options-file", "--out", str(tmp_path / "out")])
    assert error.startswith(f"the options file {saved} is not a saved form: Expecting value")
    assert saved.read_text() == "garbage"


def test_live_command_stops_quietly_when_its_reader_goes_away(tmp_path):
    live = subprocess.Popen(
        [sys.executable, "-m", "corvane_tools", "live", "--out", str(tmp_path)],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
    )
    live.stdout.close()  # the reader is gone before the first line, as after `| head -0`
    _, err = live.communicate(timeout=120)
    assert live.returncode == 1 and b"Traceback" not in err


def test_balance_plot_counts_bets_and_draws_goal_and_floor_in_the_currency(tmp_path):
    from matplotlib.figure import Figure

    from corvane_tools.host.casino import session
    from corvane_tools.host.live_graph import LiveGraph

    active = session.activate(
        session.Session(
            table=None,
            records=None,
            plot_path=tmp_path / "p.png",
            currency="USD",
            target=110.0,
            floor=70.0,
            run_name="base unit 0.1, balance 100",
        )
    )
    try:
        graph = LiveGraph("Live Stats", "Corvane", "icon.ico", 100.0)
    finally:
        session.deactivate()
    # The strategy's own x values start at 2 and repeat on unsettled spins: not the axis.
    graph.update_graph("Corvane", [2, 3, 3, 4], [100.0, 98.7, 97.4, 100.0], 0)
    axes = Figure().add_subplot()
    graph.draw(axes)
    balance, *levels = axes.get_lines()
    assert list(balance.get_xdata()) == [0, 1, 2, 3]
    assert {line.get_label(): line.get_ydata()[0] for line in levels} == {
        "goal 110.00": 110.0,
        "starting balance 100.00": 100.0,
        "loss floor 70.00": 70.0,
    }
    assert (axes.get_xlabel(), axes.get_ylabel()) == ("bet", "balance (USD)")
    assert axes.get_title() == "Live Stats: Corvane\nbase unit 0.1, balance 100"
    assert active.graphs == [graph]
