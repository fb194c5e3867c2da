"""The README's main job, end to end in a fresh interpreter."""

import os
import subprocess
import sys
from pathlib import Path

import pytest
from support.command_line import refusal

from corvane_tools.host.browser import unavailable_reason

README = Path(__file__).resolve().parents[1] / "README.md"


@pytest.mark.parametrize("hidden", [False, True], ids=["browser", "browser-hidden"])
def test_demo_plays_live_estimates_and_installs_the_page(tmp_path, hidden):
    env = dict(os.environ, **({"CORVANE_NO_BROWSER": "1"} if hidden else {}))
    result = subprocess.run(
        [sys.executable, "-m", "corvane_tools", "demo", "--out", str(tmp_path)],
        capture_output=True,
        text=True,
        timeout=300,
        cwd=tmp_path,
        env=env,
    )
    assert result.returncode == 0, result.stderr
    assert "Traceback" not in result.stderr
    out = result.stdout
    assert "Outcome: " in out
    assert "Success probability over 1000 simulated runs" in out
    assert "Optimal base unit by the exact figures:" in out
    plots = list((tmp_path / "live").glob("live_stats-*.png"))
    assert len(plots) == 1  # named by the run
    for produced in [*plots, tmp_path / "live" / "data" / "results.csv"]:
        assert produced.stat().st_size > 0, produced
    assert list((tmp_path / "live" / "outbox").glob("*.eml"))
    # The README shows the end of this very run: its last spin, outcome and balances.
    shown = README.read_text(encoding="utf-8")
    ending = [line for line in out.splitlines() if line.startswith(("spin ", "Outcome: ", "Balances: "))]
    assert all(line in shown for line in ending[-3:]), ending[-3:]
    # Without a browser the page is the one thing missing, with a line that says why.
    reason = "no browser: CORVANE_NO_BROWSER is set" if hidden else unavailable_reason()
    screenshot = tmp_path / "corvane_page.png"
    if reason:
        assert out.splitlines()[-1] == f"Screenshot skipped: {reason}" and not screenshot.exists()
    else:
        assert out.splitlines()[-1] == f"Screenshot: {screenshot}" and screenshot.stat().st_size > 0


def test_demo_refuses_an_out_folder_it_cannot_use(tmp_path, capsys):
    taken = tmp_path / "taken"
    taken.write_text("")
    out, error = refusal(capsys, ["demo", "--out", str(taken / "sub"), "--no-page"])
    assert out == "" and error.startswith(f"cannot write into {taken / 'sub'}: ")
