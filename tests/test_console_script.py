"""The ``corvane`` command: the same command line as ``python -m corvane_tools``, with the
version that the package's metadata carries."""

import importlib.metadata
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

import pytest

import corvane_tools
from corvane_tools.version import __version__

CORVANE = shutil.which("corvane", path=sysconfig.get_path("scripts"))
LAUNCHERS = {"corvane": [CORVANE], "python -m corvane_tools": [sys.executable, "-m", "corvane_tools"]}


def run(launcher, *argv):
    return subprocess.run([*LAUNCHERS[launcher], *argv], capture_output=True, text=True, timeout=120)


def test_the_command_is_installed_beside_the_interpreter():
    assert CORVANE is not None


@pytest.mark.parametrize("launcher", LAUNCHERS)
def test_both_launchers_show_the_one_version(launcher):
    shown = run(launcher, "--version")
    assert (shown.returncode, shown.stdout, shown.stderr) == (0, f"corvane {__version__}\n", "")
    assert importlib.metadata.version("corvane") == __version__


def test_both_launchers_offer_the_same_commands():
    assert run("corvane", "--help").stdout == run("python -m corvane_tools", "--help").stdout
    refused = run("corvane", "exact", "--base-unit", "x")
    assert refused.returncode == 2 and refused.stderr.startswith("usage: corvane exact ")


def test_the_command_stops_quietly_when_its_reader_goes_away(tmp_path):
    live = subprocess.Popen([CORVANE, "live", "--out", str(tmp_path)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    live.stdout.close()  # the reader is gone before the first line, as after `| head -0`
    _, err = live.communicate(timeout=120)
    assert live.returncode == 1 and b"Traceback" not in err


# Modules that each take about as long to import as the interpreter takes to start (or far
# longer), which the commands below need only on paths they do not take.
HEAVY = ("dataclasses", "inspect", "typing", "pathlib", "json", "shutil", "tqdm", "matplotlib", "numpy")
EXACT = ["exact", "--base-unit", "1", "--balance", "100", "--goal", "20", "--max-loss", "50"]
# Runs the command line in a fresh interpreter, then lists the modules it imported.
IMPORTED = """
import sys
from corvane_tools import cli
try:
    cli.main(sys.argv[2:])
finally:
    with open(sys.argv[1], "w", encoding="utf-8") as listing:
        listing.write("\\n".join(sys.modules))
"""


@pytest.mark.parametrize("argv", [["--help"], EXACT, [*EXACT, "--progression", "1,2,4,8", "--reset", "3"]])
def test_a_quick_command_starts_without_the_heavy_modules(tmp_path, argv):
    listing = tmp_path / "modules.txt"
    # From the folder that holds the package under test, so the child imports the same one.
    folder = Path(corvane_tools.__file__).resolve().parents[1]
    done = subprocess.run(
        [sys.executable, "-c", IMPORTED, str(listing), *argv], cwd=folder, capture_output=True, text=True, timeout=120
    )
    assert done.returncode == 0, done.stderr
    imported = {name.partition(".")[0] for name in listing.read_text(encoding="utf-8").split("\n")}
    assert [name for name in HEAVY if name in imported] == []
