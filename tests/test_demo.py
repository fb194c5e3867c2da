"""The README's main job, end to end in a fresh interpreter."""

import subprocess
import sys

from corvane_tools.browser import browser_available


def test_demo_plays_live_estimates_and_installs_the_page(tmp_path):
    # A wheel's test run on a system without Debian's Chromium (cibuildwheel) has no
    # screenshot to take; our CI has the browser and checks the picture.
    with_page = browser_available()
    command = [sys.executable, "-m", "corvane_tools", "demo", "--out", str(tmp_path)]
    result = subprocess.run(command + ([] if with_page else ["--no-page"]),
                            capture_output=True, text=True, timeout=300, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    out = result.stdout
    assert "Outcome: Won" in out
    assert "Success probability over 1000 simulated runs" in out
    assert "Optimal base unit in EUR" in out
    for produced in ["live/live_stats.png", "live/data/results.csv"] + ["corvane_page.png"] * with_page:
        assert (tmp_path / produced).stat().st_size > 0, produced
    assert list((tmp_path / "live" / "outbox").glob("*.eml"))


def test_demo_refuses_an_out_folder_it_cannot_use(tmp_path, capsys):
    from corvane_tools.cli import main

    taken = tmp_path / "taken"
    taken.write_text("")
    assert main(["demo", "--out", str(taken / "sub"), "--no-page"]) == 2
    captured = capsys.readouterr()
    assert captured.out == "" and captured.err.startswith(f"error: cannot write into {taken / 'sub'}: ")
