"""Sweeps of the configured run over a grid of amounts."""

import csv

import pytest
from support.command_line import refusal

import corvane_exact
from corvane_tools.cli import main
from corvane_tools.figures import exact_figures, sweep_grid
from corvane_tools.figures.sweep_grid import amount_range
from corvane_tools.options import counts


@pytest.mark.parametrize(
    "text, values",
    [
        ("10:50:10", [10, 20, 30, 40, 50]),
        ("0.1:0.5:0.1", [0.1, 0.2, 0.3, 0.4, 0.5]),
        ("5:12:3", [5, 8, 11]),
        ("7.5", [7.5]),
    ],
)
def test_a_range_includes_both_ends_in_whole_steps(text, values):
    assert amount_range(text) == values


@pytest.mark.parametrize(
    "text, says",
    [
        ("10:5:1", "START <= STOP"),
        ("1:5:0", "STEP above zero"),
        ("1:5", "not an amount or"),
        ("a:b:c", "not an amount or"),
        ("0:5:1", "above zero"),
        ("1:1000:1", "at most 200 per axis"),
    ],
)
def test_a_bad_range_is_refused(text, says):
    with pytest.raises(ValueError, match=says):
        amount_range(text)


def rows_of(path):
    with path.open(newline="", encoding="utf-8") as file:
        return list(csv.DictReader(file))


def test_a_goal_by_loss_sweep_writes_the_exact_figures_of_every_cell(tmp_path, capsys):
    argv = [
        "sweep",
        "--base-unit",
        "0.1",
        "--balance",
        "100",
        "--goal",
        "10:30:10",
        "--max-loss",
        "20:50:15",
        "--progression",
        "1,2,4,8,16",
        "--reset",
        "5",
        "--out",
        str(tmp_path),
    ]
    assert main(argv) == 0
    out = capsys.readouterr().out
    assert "9 runs (goal by loss limit), 9 solved exactly" in out
    rows = rows_of(tmp_path / "sweep.csv")
    assert [(float(r["goal"]), float(r["max_loss"])) for r in rows] == [
        (g, m) for g in (10, 20, 30) for m in (20, 35, 50)
    ]
    for row in rows:
        found = corvane_exact.analyse_run(
            0.1, 100, float(row["goal"]), float(row["max_loss"]), progression=[1, 2, 4, 8, 16], reset=5
        )
        assert float(row["p_won"]) == found.probability
        assert float(row["p_lost"]) == found.outcomes["Lost"]
        assert float(row["expected_profit"]) == pytest.approx(found.expected_final_balance - 100)
    assert (tmp_path / "sweep.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_a_base_unit_by_goal_sweep_puts_the_base_unit_on_the_rows(tmp_path, capsys):
    argv = [
        "sweep",
        "--base-unit",
        "0.1:0.3:0.1",
        "--balance",
        "100",
        "--goal",
        "10:20:10",
        "--max-loss",
        "50",
        "--out",
        str(tmp_path),
    ]
    assert main(argv) == 0
    assert "6 runs (base unit by goal)" in capsys.readouterr().out
    rows = rows_of(tmp_path / "sweep.csv")
    assert [float(r["base_unit"]) for r in rows] == [0.1, 0.1, 0.2, 0.2, 0.3, 0.3]
    assert float(rows[0]["p_won"]) == corvane_exact.analyse_run(0.1, 100, 10, 50).probability


def test_three_varying_amounts_are_refused(tmp_path, capsys):
    argv = [
        "sweep",
        "--base-unit",
        "0.1:0.2:0.1",
        "--balance",
        "100",
        "--goal",
        "10:20:10",
        "--max-loss",
        "30:40:10",
        "--out",
        str(tmp_path),
    ]
    _, message = refusal(capsys, argv)
    assert "sweep two of base unit, goal and loss limit" in message


@pytest.mark.parametrize(
    "argv, says",
    [
        # Each axis within its bound, their product not: 39,400 cells.
        (
            [
                "--base-unit",
                "0.01",
                "--balance",
                "100000",
                "--goal",
                "1000:200000:1000",
                "--max-loss",
                "1000:99000:500",
            ],
            "the sweep's 39,400 cells reach at least 17,216,105,800 states in all, the largest at least 869,566 states "
            "(27 MiB at 32 bytes a state): beyond the limit of 100,000,000 states in all and 512 MiB a cell",
        ),
        # One cell, under the chain's own state limit, but sure to need more memory than a cell may.
        (
            ["--base-unit", "0.01", "--balance", "10000000", "--goal", "4000000", "--max-loss", "1000000"],
            "the sweep's 1 cell reaches at least 17,391,305 states in all, the largest at least 17,391,305 states "
            "(531 MiB at 32 bytes a state)",
        ),
    ],
)
def test_a_sweep_sure_to_pass_its_bounds_is_refused_before_any_cell(tmp_path, capsys, monkeypatch, argv, says):
    def solved(*args, **kwargs):
        raise AssertionError("a cell was solved")

    monkeypatch.setattr(exact_figures, "run_figures", solved)
    out, message = refusal(capsys, ["sweep", *argv, "--out", str(tmp_path)])
    assert message.startswith(says) and not out


GIB = 2**30


@pytest.mark.parametrize(
    "least_states, jobs, solved_at_once",
    [
        ([1000] * 40, 8, 8),  # small cells: as many at once as asked
        ([1000] * 40, None, None),  # and on every core
        ([GIB // 32] * 10, 8, 4),  # 1 GiB each: four make the 4 GiB the command may take
        ([3 * GIB // 32, GIB // 32, GIB // 32, 10], 4, 2),  # the largest ones decide
        ([5 * GIB // 32, 10], None, 1),  # one cell beyond it still solves, alone
    ],
)
def test_a_sweep_solves_fewer_cells_at_once_where_the_largest_would_not_fit_together(
    least_states, jobs, solved_at_once, monkeypatch
):
    monkeypatch.setattr(counts, "memory_bound", lambda: 4 * GIB)
    assert sweep_grid.jobs_that_fit(least_states, jobs) == solved_at_once
