"""End to end: options saved through the installed page are what a live run plays."""

import csv
import json
import os
import subprocess
import sys

import pytest

from corvane_tools.host.casino.runner import play_live
from corvane_tools.run import Run

PROGRESSION = [1, 2, 3, 5]
RESET = 2
SAVED = dict(corvane_prog="1, 2,3,5", wait="1", corvane_reset=str(RESET))


def expected_stakes(hits, base_unit):
    """The per-number stakes for these outcomes: one step on after a loss, back to the
    start after a win or after RESET losses in a row."""
    stakes, at, losses = [], 0, 0
    for hit in hits:
        stakes.append(round(PROGRESSION[at] * base_unit, 2))
        at, losses = (0, 0) if hit else (at + 1, losses + 1)
        if losses == RESET:
            at = losses = 0
    return stakes


def recording_clicks(clicks):
    """A table hook that notes each clicked centre with the latest result shown then."""

    def hook(table):
        click = table.click_on_the_wheel

        def recorded(centre):
            table.sync()
            clicks.append((centre, table.history[-1]))
            click(centre)

        table.click_on_the_wheel = recorded

    return hook


# The seeds give runs with two losses in a row followed by a further bet.
@pytest.mark.parametrize(
    "section, seed",
    [
        (dict(corvane_options="Fix Section", corvane_center="26"), 1),
        (dict(corvane_options="FTW Section"), 3),
    ],
    ids=["fixed", "moving"],
)
def test_live_run_with_number_0_plays_the_form_saved_on_the_page(
    corvane, save_form_through_page, tmp_path, section, seed
):
    saved = save_form_through_page(**SAVED, **section) / "Ostrel_Roulette" / "form_data.txt"
    assert json.loads(saved.read_text())["corvane_prog"] == SAVED["corvane_prog"]
    options = Run()
    clicks = []
    report = play_live(
        corvane, options, tmp_path / "live", seed=seed, hosts_form=True, echo=None, table_hook=recording_clicks(clicks)
    )
    assert saved.read_text() == ""  # one saved form serves one run

    spins = report.table.reports
    bets = [spin for spin in spins if spin.hit is not None]
    hits = [spin.hit for spin in bets]
    assert [spin.per_number for spin in bets] == expected_stakes(hits, options.base_unit)
    assert any(not a and not b for a, b in zip(hits[:-2], hits[1:-1], strict=True))  # a reset was played
    # Waiting for one miss: after every win a spin passes without a bet.
    assert all(after.hit is None for spin, after in zip(spins, spins[1:], strict=False) if spin.hit)
    centres = [centre for centre, _ in clicks]
    if section["corvane_options"] == "Fix Section":
        assert set(centres) == {26}
    else:
        assert all(centre == latest for centre, latest in clicks) and len(set(centres)) > 1

    with report.results_file.open(newline="", encoding="utf-8") as file:
        row = list(csv.DictReader(file))[-1]
    assert row["strategy"] == "Corvane" and row["result"] == report.outcome
    assert report.outcome in ("Won", "Lost", "Table Limit", "Tied")
    assert report.table.rejected_clicks == 0
    assert report.tracked_balance == pytest.approx(report.casino_balance, abs=1e-9)
    assert report.email_file.exists() and report.balances[-1] == report.tracked_balance


@pytest.mark.parametrize(
    "content, error",
    [
        (json.dumps({**SAVED, "corvane_options": "Fix Section", "corvane_center": "3"}), None),
        ("", "no saved options in"),
        (None, "APPDATA is not set"),
    ],
    ids=["saved", "empty", "no-appdata"],
)
def test_live_command_plays_the_saved_form_or_says_why_not(tmp_path, content, error):
    env = {name: value for name, value in os.environ.items() if name not in ("APPDATA", "DISPLAY")}
    saved = tmp_path / "Ostrel_Roulette" / "form_data.txt"
    if content is not None:
        env["APPDATA"] = str(tmp_path)
        saved.parent.mkdir()
        saved.write_text(content)
    done = subprocess.run(
        [sys.executable, "-m", "corvane_tools", "live", "--options-file", "--out", str(tmp_path / "out")],
        capture_output=True,
        text=True,
        env=env,
        timeout=120,
    )
    if error:
        assert done.returncode == 2 and error in done.stderr
        assert not (tmp_path / "out").exists()
    else:
        assert done.returncode == 0, done.stderr
        assert "Outcome: " in done.stdout and saved.read_text() == ""
