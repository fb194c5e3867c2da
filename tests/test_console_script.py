"""The ``corvane`` command: the same command line as ``python -m corvane_tools``, with the
version that the package's metadata carries."""

import importlib.metadata
import shutil
import subprocess
import sys
import sysconfig

import pytest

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
