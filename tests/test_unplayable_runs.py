"""Runs whose books bet but whose stakes per number stay below the smallest chip at every
multiplier they can reach: refused by ``live`` before the first spin, marked unplayable by
the offline commands. A run that places chips at some multipliers is played."""

import csv
import json

import pytest
from support.command_line import refusal

from corvane_tools.cli import main
from corvane_tools.run import Run, refusals, simulator_run, why_never_places_a_chip

FIBONACCI = [1, 1, 2, 3, 5, 8, 13, 21, 34, 55]
REACH = dict(goal=20, max_loss=50)  # the books can lose at most 70 from any balance


@pytest.mark.parametrize(
    "run, refused",
    [
        (Run(base_unit=0.01, progression=[1]), True),
        (Run(base_unit=0.09, progression=[1]), True),  # a cent below the smallest chip, 0.1 EUR
        (Run(base_unit=0.1, progression=[1]), False),  # the smallest chip itself
        (Run(base_unit=0.01, progression=FIBONACCI, **REACH), False),  # 0.13 per number from the 7th multiplier on
        (Run(base_unit=0.01, progression=FIBONACCI, reset=6, **REACH), True),  # restarts before it
        # Its streak cannot lose enough to get there; exactly enough: 0.13 + 0.13 + 1.30.
        (Run(base_unit=0.01, progression=[1, 1, 10], goal=0.55, max_loss=1), True),
        (Run(base_unit=0.01, progression=[1, 1, 10], goal=0.56, max_loss=1), False),
        (Run(base_unit=0.01, progression=[1, 10], table_limit=0.09), True),  # the table limit stops the run first
        (Run(base_unit=0.1, progression=[1], currency="CAD"), True),  # CAD's smallest chip is 0.2
        (simulator_run(base_unit=0.01), False),  # offline only: it meets no table
    ],
)
def test_a_run_never_places_a_chip_only_when_no_reachable_multiplier_reaches_a_chip(run, refused):
    reason = why_never_places_a_chip(run)
    assert (reason is not None) == refused
    # Refused at a live table only: offline the run is marked, its figures still solved.
    assert (refusals(run, chips=True) == [reason]) == refused and refusals(run) == []
    if refused:
        assert reason.startswith("the run can never place a chip: its largest stake per number")
        assert "--base-unit" in reason


def test_live_refuses_a_run_that_never_places_a_chip_before_the_first_spin(capsys, tmp_path):
    argv = ["live", "--base-unit", "0.01", "--progression", "1", "--max-spins", "300", "--max-time", "1h"]
    out, error = refusal(capsys, [*argv, "--out", str(tmp_path)])
    assert error.startswith("the run can never place a chip: its largest stake per number, 0.01") and out == ""
    assert not (tmp_path / "data").exists() and not (tmp_path / "outbox").exists()


def test_live_plays_a_run_that_places_chips_at_its_larger_multipliers(capsys, tmp_path):
    argv = ["live", "--base-unit", "0.01", "--max-spins", "20", "--seed", "3", "--out", str(tmp_path)]
    assert main(argv) == 0
    assert (tmp_path / "data" / "spins.csv").exists()


AMOUNTS = ["--balance", "100", "--goal", "20", "--max-loss", "50", "--progression", "1"]


def test_the_offline_commands_mark_an_unplayable_run(capsys, tmp_path):
    assert main(["exact", "--base-unit", "0.01", *AMOUNTS]) == 0
    assert "warning: unplayable at the table: the run can never place a chip" in capsys.readouterr().err

    assert main(["plan", "--base-unit", "0.01", *AMOUNTS, "--runs", "2", "--json"]) == 0
    captured = capsys.readouterr()
    assert json.loads(captured.out)["unplayable"].startswith("the run can never place a chip")
    assert main(["plan", "--base-unit", "0.1", *AMOUNTS, "--runs", "2", "--json"]) == 0
    assert json.loads(capsys.readouterr().out)["unplayable"] is None

    sweep = ["sweep", "--base-unit", "0.09:0.1:0.01", *AMOUNTS[:2], "--goal", "10:20:10", *AMOUNTS[4:]]
    assert main([*sweep, "--out", str(tmp_path)]) == 0
    captured = capsys.readouterr()
    assert "warning: 2 of the 4 runs can never place a chip" in captured.err
    assert 'highest chance of "Won": base unit 0.1, ' in captured.out
    with open(tmp_path / "sweep.csv", encoding="utf-8") as file:
        rows = list(csv.DictReader(file))
    assert [bool(row["unplayable"]) for row in rows] == [True, True, False, False]
    assert all(row["p_won"] for row in rows)  # still solved: the books' figures
