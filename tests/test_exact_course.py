"""``exact``'s duration, drawdown and peak stake: the three lines, ``--json``, the plot page."""

import json
import math
import re

import pytest

import corvane_exact
from corvane_tools.cli import main
from corvane_tools.figures import run_course

README = ["exact", "--base-unit", "0.1", "--balance", "100", "--goal", "20", "--max-loss", "50"]
CONFIGURED = [*README, "--progression", "1,2,3", "--reset", "3"]


@pytest.mark.parametrize("argv", [README, CONFIGURED], ids=["simulator's run", "configured run"])
def test_the_json_carries_the_three_distributions(capsys, argv):
    assert main([*argv, "--json", "-"]) == 0
    data = json.loads(capsys.readouterr().out)
    for measure in ("spins", "drawdown", "peak_stake"):
        spread = data[measure]
        assert math.fsum(spread["distribution"].values()) == pytest.approx(1.0, abs=spread["bound"])
        assert [q["share"] for q in spread["quantiles"]] == [0.5, 0.9, 0.99]
        assert all(int(key) >= 0 for key in spread["distribution"])
    expected = data.get("expected_bets", data.get("expected_spins"))
    assert data["spins"]["mean"] == expected
    assert data["spins"]["mean_found"] == pytest.approx(expected, rel=1e-9)
    assert data["states"] > 0 and data["distribution"]
    # The chance of lasting more than n spins falls from 1 (every run bets once here) to 0.
    longer = [data["spins"]["longer_than"][str(n)] for n in range(len(data["spins"]["longer_than"]))]
    assert longer == sorted(longer, reverse=True) and longer[0] == pytest.approx(1.0)
    assert longer[-1] <= data["spins"]["bound"]


def test_the_text_adds_three_lines_and_json_to_a_file_beside_it(capsys, tmp_path):
    path = tmp_path / "figures.json"
    assert main([*README, "--json", str(path)]) == 0
    out = capsys.readouterr().out
    assert "  spins with a bet               median 24, 90 % 33, 99 % 39; median 0:10:48 at 27 s a spin" in out
    assert "  drawdown below the start       median 16.60," in out
    assert "  peak stake of one spin         median 16.90," in out
    data = json.loads(path.read_text(encoding="utf-8"))
    assert data["probability"] == corvane_exact.analyse(0.1, 100, 20, 50).probability
    # 16.90 is the stake of the fifth Fibonacci multiplier, 13 x 0.10 x 13.
    assert data["peak_stake"]["quantiles"][0]["value"] == 1690


def test_the_spin_seconds_set_the_pace(capsys):
    assert main([*README, "--spin-seconds", "60"]) == 0
    assert "median 0:24:00 at 60 s a spin" in capsys.readouterr().out


def test_the_plot_gains_a_page_of_duration_and_drawdown(capsys, tmp_path):
    path = tmp_path / "final.png"
    assert main([*README, "--plot", str(path)]) == 0
    page = tmp_path / "final_course.png"
    assert page.read_bytes().startswith(b"\x89PNG") and path.exists()
    assert f"duration and drawdown written to {page}" in capsys.readouterr().out


def test_the_course_page_is_drawn_when_only_the_peak_stake_is_unsolved(capsys, tmp_path, monkeypatch):
    # The page shows the duration and the drawdown; a peak stake whose push needs more
    # states than allowed leaves them standing, and its bound out of the page's title.
    solved = run_course.course

    def without_peak_stake(*args, **kwargs):
        return {**solved(*args, **kwargs), "peak_stake": run_course.Unsolved("more states than allowed")}

    monkeypatch.setattr(run_course, "course", without_peak_stake)
    path = tmp_path / "final.png"
    assert main([*README, "--plot", str(path)]) == 0
    assert (tmp_path / "final_course.png").read_bytes().startswith(b"\x89PNG")
    assert "peak stake of one spin         not solved: more states than allowed" in capsys.readouterr().out


def test_a_drawdown_beyond_the_states_allowed_is_left_unsolved_naming_the_option(capsys):
    # The chain has 1,423 states; carrying the lowest balance makes about 106,000: the
    # drawdown alone is not solved, and the run's other figures stand.
    assert main([*README, "--max-states", "5000"]) == 0
    out = capsys.readouterr().out
    assert "chance of reaching the target" in out and re.search(r"spins with a bet +median \d+", out)
    assert re.search(r"drawdown below the start +not solved: .*drawdown reaches more than 5000 states", out)
    assert "(--max-states 5000)" in out
    assert main([*README, "--max-states", "5000", "--json", "-"]) == 0
    record = json.loads(capsys.readouterr().out)
    assert "--max-states 5000" in record["drawdown"]["unsolved"] and record["spins"]["distribution"]
