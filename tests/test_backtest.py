"""Backtests: the live run on recorded winning numbers, against the native replay of the
same numbers, and the recordings that cannot be played."""

import csv
import json
import mailbox
import math

import pytest
from support.command_line import refusal

import corvane_exact
from corvane_tools.cli import main
from corvane_tools.commands.backtest import SAMPLE
from corvane_tools.figures import backtest_runs, backtest_summary, spin_files
from corvane_tools.run import Run

AMOUNTS = (0.1, 100, 20, 50)
AMOUNT_FIELDS = ("base_unit", "balance", "goal", "max_loss")
FLAGS = ["--base-unit", "0.1", "--balance", "100", "--goal", "20", "--max-loss", "50"]
RESET_AND_WAIT = Run(progression=(1, 2, 4, 8, 16), reset=5, scan=2)


@pytest.fixture(scope="module")
def sample_numbers():
    return spin_files.read_spins(SAMPLE)


def played(corvane, numbers, run, folder, amounts=AMOUNTS):
    return backtest_runs.backtest(
        corvane, numbers, run.replace(**dict(zip(AMOUNT_FIELDS, amounts, strict=True))), folder
    )


def test_the_table_shows_as_many_results_as_the_native_replay_counts():
    from corvane_tools.host.casino.table_settings import TableSettings

    assert TableSettings().history_length == corvane_exact.SHOWN_HISTORY
    assert backtest_runs.HISTORY == corvane_exact.SHOWN_HISTORY == 30


def test_the_sample_was_drawn_by_our_simulated_table(sample_numbers):
    from corvane_tools.host.casino.clock import SimulatedClock
    from corvane_tools.host.casino.table import Table
    from corvane_tools.host.casino.table_settings import TableSettings

    assert SAMPLE.read_text().startswith("# 1000 winning numbers drawn by our own simulated table")
    table = Table(SimulatedClock(), TableSettings(seed=2026, history_length=len(sample_numbers)))
    assert table.history == sample_numbers


def test_a_backtest_of_the_sample_is_deterministic_and_its_totals_add_up(corvane, tmp_path, sample_numbers):
    runs = played(corvane, sample_numbers, RESET_AND_WAIT, tmp_path / "a")
    assert runs == played(corvane, sample_numbers, RESET_AND_WAIT, tmp_path / "b")
    done = backtest_runs.totals(runs)
    assert done["runs"] == len(runs) > 10
    assert sum(done["outcomes"].values()) == len(runs)
    assert done["profit"] == pytest.approx(sum(run.profit for run in runs), abs=1e-9)
    # every number after the shown history is one spin of some run, the last run unfinished
    assert done["spins"] == len(sample_numbers) - backtest_runs.HISTORY
    assert not runs[-1].finished and all(run.finished for run in runs[:-1])
    assert {run.outcome for run in runs[:-1]} <= set(corvane_exact.OUTCOMES)
    # Each finished run's results row names the run, its own spins and the settings played.
    with (tmp_path / "a" / "data" / "results.csv").open(newline="", encoding="utf-8") as file:
        rows = list(csv.DictReader(file))
    backtests = {row["run"].rsplit("-", 1)[0] for row in rows}
    assert [
        (row["run"].rsplit("-", 1)[1], int(row["spins"]), row["max_loss"], row["progression"], row["reset"])
        for row in rows
    ] == [(str(run.number), run.spins, "50", "1,2,4,8,16", "5") for run in runs if run.finished]
    assert len(backtests) == 1 and "" not in backtests
    # Every spin has its row in spins.csv, as in a live run: the recording's numbers in
    # their order, each under the run that played it.
    with (tmp_path / "a" / "data" / "spins.csv").open(newline="", encoding="utf-8") as file:
        spins = [row for row in csv.DictReader(file) if row["entry"] == "spin"]
    assert [int(row["result"]) for row in spins] == sample_numbers[backtest_runs.HISTORY :]
    per_run = [sum(row["run"].endswith(f"-{run.number}") for row in spins) for run in runs]
    assert per_run == [run.spins for run in runs]


@pytest.mark.parametrize(
    "run, amounts",
    [
        (RESET_AND_WAIT, AMOUNTS),
        (Run(progression=(1, 2, 4, 8), table_limit=2.5, moving=True, scan=1), (0.5, 50, 20, 40)),
        (Run(progression=(1,), center=17), (1, 100, 40, 60)),
        (Run(moving=True), AMOUNTS),
    ],
    ids=["fixed-scan-reset", "moving-scan-limit", "flat", "moving-default"],
)
def test_the_native_replay_plays_the_numbers_as_the_live_run_does(corvane, tmp_path, sample_numbers, run, amounts):
    live = played(corvane, sample_numbers, run, tmp_path, amounts)
    native = corvane_exact.replay_runs(*amounts, sample_numbers, **run.sample_kwargs())
    assert len(native) == len(live)
    for by_strategy, replayed in zip(live, native, strict=True):
        assert by_strategy.outcome == replayed["outcome"]
        assert by_strategy.profit == pytest.approx(replayed["final_balance"] - amounts[1], abs=1e-9)
        assert (by_strategy.bets, by_strategy.spins) == (replayed["bets"], replayed["spins"])
        assert by_strategy.largest_fall == pytest.approx(replayed["drawdown"], abs=1e-9)


def test_the_command_reports_each_run_and_the_totals(tmp_path, capsys):
    argv = [
        "backtest",
        "--spins",
        str(SAMPLE),
        *FLAGS,
        "--progression",
        "1,2,4,8,16",
        "--reset",
        "5",
        "--scan",
        "2",
        "--out",
        str(tmp_path),
    ]
    assert main(argv) == 0
    lines = capsys.readouterr().out.splitlines()
    assert lines[0].startswith("run: the live run as configured")
    assert lines[1] == f"1000 recorded numbers from {SAMPLE}"
    totals = next(n for n, text in enumerate(lines) if text.startswith("totals: "))
    assert "unfinished (the recording ran out)" in lines[totals - 1]
    assert lines[totals] == "totals: 30 runs (29 finished), profit -373.70, 436 bets, 970 spins"
    assert lines[totals + 2] == '  "Won"               13   44.83 % ( 28.4 % to  62.5 %)  exact  61.576 %  gap -1.85 SE'
    assert main(argv) == 0
    assert capsys.readouterr().out.splitlines() == lines


def test_the_summary_adds_up_to_the_records_and_stands_beside_the_exact_run(tmp_path, capsys):
    argv = [
        "backtest",
        "--spins",
        str(SAMPLE),
        *FLAGS,
        "--progression",
        "1,2,4,8,16",
        "--reset",
        "5",
        "--scan",
        "2",
        "--out",
        str(tmp_path),
        "--json",
    ]
    assert main(argv) == 0
    shown = json.loads(capsys.readouterr().out)
    done, runs = shown["summary"], shown["runs"]
    finished = [run for run in runs if run["outcome"] is not None]
    assert done["finished"] == len(finished) == len(runs) - 1
    assert sum(row["count"] for row in done["outcomes"].values()) == len(finished)
    assert sum(row["share"] for row in done["outcomes"].values()) == pytest.approx(1)
    with (tmp_path / "data" / "results.csv").open(newline="", encoding="utf-8") as file:
        recorded = [float(row["profit"]) for row in csv.DictReader(file)]
    assert done["profit_per_run"]["mean"] * len(finished) == pytest.approx(sum(recorded), abs=1e-6)
    assert done["profit_total"] == pytest.approx(sum(run["profit"] for run in runs), abs=1e-9)
    exact = corvane_exact.analyse_run(*AMOUNTS, progression=[1, 2, 4, 8, 16], reset=5)
    won = done["outcomes"]["Won"]
    assert won["exact"] == exact.outcomes["Won"]
    assert won["gap_se"] == pytest.approx(
        (won["share"] - won["exact"]) / math.sqrt(won["exact"] * (1 - won["exact"]) / len(finished))
    )
    assert done["profit_per_run"]["exact"] == pytest.approx(exact.expected_final_balance - 100)
    assert done["bets_per_run"]["exact"] == pytest.approx(exact.expected_bets)
    assert done["largest_fall"]["largest"] == max(run["largest_fall"] for run in finished)
    # One mailbox, one message per finished run, numbered by run in their order.
    (box,) = (tmp_path / "outbox").glob("*.mbox")
    messages = mailbox.mbox(box)
    try:
        numbers = [message["X-Corvane-Run"].rsplit("-", 1)[1] for message in messages]
    finally:
        messages.close()
    assert numbers == [str(run["number"]) for run in finished]


def test_no_mail_writes_no_mailbox(tmp_path, capsys):
    assert main(["backtest", "--spins", str(SAMPLE), *FLAGS, "--out", str(tmp_path), "--no-mail"]) == 0
    assert not (tmp_path / "outbox").exists()


@pytest.mark.parametrize(
    "length, bets, chance",
    [
        (1, 3, 1 - (13 / 37) ** 3),  # any miss at all
        (2, 3, (24 / 37) ** 2 * (1 + 13 / 37)),  # MM. or HMM
        (4, 3, 0.0),
        (0, 5, 1.0),
    ],
)
def test_the_chance_of_a_losing_streak(length, bets, chance):
    assert backtest_summary.streak_chance(length, bets) == pytest.approx(chance, abs=1e-15)


def test_a_csv_column_gives_the_same_numbers(tmp_path, sample_numbers):
    recording = tmp_path / "spins.csv"
    recording.write_text("time,number\n" + "".join(f"t{n},{value}\n" for n, value in enumerate(sample_numbers)))
    assert spin_files.read_spins(recording, "number") == sample_numbers


NUMBERS = [5, 17, 0, 36]


@pytest.mark.parametrize(
    "data, column",
    [
        ("\ufeffNumber\n5\n17\n0\n36\n".encode(), "Number"),  # UTF-8 with a byte-order mark
        ("\ufeffNumber\n5\n17\n0\n36\n".encode(), None),  # a lone numeric column found by itself
        (b"time;Number;stake\n12:00;5;1,50\n12:01;17;2,50\n12:02;0;1,00\n12:03;36;0,50\n;;\n", "Number"),
        (b"time;Number\n12:00;5\n12:01;17\n12:02;0\n12:03;36\n", None),
        ("time\tNumber\n12:00\t5\n12:01\t17\n12:02\t0\n12:03\t36\n".encode("utf-16"), "Number"),
        (b"spin,Number\nfirst,5\nsecond,17\nthird,0\nfourth,36\n", None),
    ],
    ids=["bom", "bom-lone-column", "semicolon-decimal-commas", "semicolon-found", "utf16-tab", "comma-found"],
)
def test_spreadsheet_tables_give_their_numbers(tmp_path, data, column):
    recording = tmp_path / "spins.csv"
    recording.write_bytes(data)
    assert spin_files.read_spins(recording, column) == NUMBERS


@pytest.mark.parametrize(
    "content, says",
    [
        (
            "spin;Number;Pocket\n1;5;5\n2;17;17\n",
            "spin, Number, Pocket all hold wheel numbers: name the column of winning numbers with --column, "
            "e.g. --column spin",
        ),
        ("time,Number\n12:00,5\n12:01,x\n", "its columns are time, Number) and none of them"),
        ("Number\n", "its columns are Number) and none of them"),
    ],
)
def test_a_header_without_column_is_refused_with_the_columns_named(tmp_path, content, says):
    recording = tmp_path / "spins.csv"
    recording.write_text(content)
    with pytest.raises(spin_files.SpinFileError, match="starts with a header line") as refused:
        spin_files.read_spins(recording)
    assert says in str(refused.value)


@pytest.mark.parametrize(
    "content, column, says",
    [
        ("12\n7\nseven\n", None, "line 3: 'seven' is not a winning number"),
        ("12\n" + "7" * 100_000 + "x\n", None, r"line 2: '7{79}\.\.\. is not a winning number$"),  # cut
        ("12\n37\n", None, "line 2: 37 is not a wheel number 0 to 36"),
        ("# header\n\n5\n-1\n", None, "line 4: -1 is not a wheel number"),
        ("time,number\na,5\nb,x\n", "number", "line 3: 'x' is not a winning number"),
        ("time,number\na,5\nb,\n", "number", "line 3: '' is not a winning number"),
        ("time,number\na," + "7" * 200_000 + "\n", "number", r"from line 2: field larger than field limit \("),
        ("time,result\na,5\n", "number", "has no column 'number'; its columns are time, result"),
    ],
)
def test_a_malformed_recording_names_the_line(tmp_path, content, column, says):
    recording = tmp_path / "spins.txt"
    recording.write_text(content)
    with pytest.raises(spin_files.SpinFileError, match=says):
        spin_files.read_spins(recording, column)


def test_a_recording_too_short_to_show_the_history_is_refused(corvane, tmp_path, sample_numbers):
    with pytest.raises(spin_files.SpinFileError, match="needs more than 30 numbers.*has 30"):
        played(corvane, sample_numbers[:30], RESET_AND_WAIT, tmp_path)


def test_a_recording_that_ends_mid_run_leaves_that_run_unfinished(corvane, tmp_path, sample_numbers):
    whole = played(corvane, sample_numbers, RESET_AND_WAIT, tmp_path / "whole")
    cut = whole[0].spins + backtest_runs.HISTORY + 3
    runs = played(corvane, sample_numbers[:cut], RESET_AND_WAIT, tmp_path / "cut")
    assert runs[0] == whole[0]
    assert len(runs) == 2 and not runs[1].finished and runs[1].spins == 3
    assert runs[1].profit == pytest.approx(
        corvane_exact.replay_runs(*AMOUNTS, sample_numbers[:cut], **RESET_AND_WAIT.sample_kwargs())[1]["final_balance"]
        - 100
    )


@pytest.mark.parametrize(
    "argv, says",
    [
        (["--spins", "missing.txt"], "no spins file missing.txt"),
        (["--spins", str(SAMPLE), "--column", "number"], "has no column 'number'"),
    ],
)
def test_the_command_refuses_a_recording_without_a_traceback(tmp_path, capsys, argv, says):
    _, message = refusal(capsys, ["backtest", *argv, *FLAGS, "--out", str(tmp_path)])
    assert says in message


def test_a_run_that_cannot_bet_ends_the_backtest(corvane, tmp_path, sample_numbers):
    runs = played(corvane, sample_numbers, Run(), tmp_path, amounts=(10, 100, 20, 50))
    assert runs == [backtest_runs.BacktestRun(1, "Tied", 0.0, 0, 0)]
    assert corvane_exact.replay_runs(10, 100, 20, 50, sample_numbers)[0]["spins"] == 0


@pytest.mark.parametrize(
    "number, says",
    [
        (37, "must be 0 to 36"),
        (-1, "must be 0 to 36"),
        (2**32 + 5, "must be 0 to 36"),  # not wheel number 5 once narrowed to 32 bits
        (2**64 + 5, "too large"),
        (5.0, "is not a whole number"),
    ],
)
def test_the_native_replay_refuses_a_number_the_wheel_does_not_have(sample_numbers, number, says):
    with pytest.raises(corvane_exact.ConfigError, match=says):
        corvane_exact.replay_runs(*AMOUNTS, [*sample_numbers[:100], number])
