"""tools/provide: what make demo and make test install on a machine that lacks it, tried
against stand-in commands on PATH so nothing is installed for real."""

import os
import subprocess
from pathlib import Path

import pytest

PROVIDE = Path(__file__).resolve().parents[1] / "tools" / "provide"

pytestmark = pytest.mark.skipif(
    os.name == "nt", reason="tools/provide is a bash script of make demo and make test, which need a POSIX shell"
)


def fake_commands(folder, scripts):
    """Executables in ``folder`` that log their name and arguments, then run ``scripts[name]``."""
    folder.mkdir(exist_ok=True)
    log = folder / "calls.log"
    for name, body in scripts.items():
        path = folder / name
        path.write_text(f'#!/bin/sh\necho "{name} $*" >> "{log}"\n{body}\n')
        path.chmod(0o755)
    return log


def provide(mode, fake_bin, *arguments, **env):
    environment = {"PATH": f"{fake_bin}:/usr/bin:/bin", "HOME": os.environ.get("HOME", "/")}
    environment.update(env)
    return subprocess.run([str(PROVIDE), mode, *arguments], capture_output=True, text=True, env=environment, timeout=60)


def calls(log):
    return log.read_text().splitlines() if log.exists() else []


NOWHERE = {"CORVANE_CHROMIUM": "/nonexistent/chromium", "CORVANE_CHROMEDRIVER": "/nonexistent/chromedriver"}
INSTALL = [
    "apt-get update -q -o DPkg::Lock::Timeout=600",
    "apt-get install -y -q -o DPkg::Lock::Timeout=600 chromium chromium-driver",
]


@pytest.mark.parametrize(
    "uid, sudo_works, env, expected",
    [
        ("0", False, NOWHERE, INSTALL),  # root installs
        ("1000", True, NOWHERE, ["sudo -n true"] + [f"sudo -n {call}" for call in INSTALL]),
        ("1000", False, NOWHERE, ["sudo -n true"]),  # may not install
        ("0", False, {**NOWHERE, "CORVANE_NO_BROWSER": "1"}, []),  # hidden on purpose
        ("0", False, "present", []),  # nothing missing
    ],
    ids=["root", "sudo", "no-sudo", "hidden", "present"],
)
def test_browser_is_installed_only_where_missing_and_allowed(tmp_path, uid, sudo_works, env, expected):
    fake_bin = tmp_path / "bin"
    log = fake_commands(fake_bin, {"id": f"echo {uid}", "apt-get": "", "sudo": "" if sudo_works else "exit 1"})
    if env == "present":
        fake_commands(tmp_path / "browser", {"chromium": "", "chromedriver": ""})
        env = {
            "CORVANE_CHROMIUM": str(tmp_path / "browser" / "chromium"),
            "CORVANE_CHROMEDRIVER": str(tmp_path / "browser" / "chromedriver"),
        }
    done = provide("browser", fake_bin, **env)
    assert done.returncode == 0, done.stderr
    assert [call for call in calls(log) if not call.startswith("id ")] == expected
    assert done.stdout.startswith("Installing") == bool(expected and expected[-1].endswith("chromium-driver"))


def test_build_deps_names_the_tools_that_do_not_run(tmp_path):
    fake_bin = tmp_path / "bin"
    fake_commands(fake_bin, {"cmake": "exit 1", "ninja": "exit 0"})  # cmake: a shim that does not run
    done = provide("build-deps", fake_bin)
    assert done.returncode == 0 and done.stdout.split() == ["cmake>=3.15"]


@pytest.mark.parametrize(
    "uid, sudo_works, status, expected",
    [
        (
            "0",
            False,
            0,
            ["apt-get update -q -o DPkg::Lock::Timeout=600", "apt-get install -y -q -o DPkg::Lock::Timeout=600 clang"],
        ),
        ("1000", False, 1, ["sudo -n true"]),  # says what to install by hand and fails the stage
    ],
    ids=["root", "no-root"],
)
def test_debian_packages_are_installed_only_where_their_file_is_missing(tmp_path, uid, sudo_works, status, expected):
    fake_bin = tmp_path / "bin"
    log = fake_commands(fake_bin, {"id": f"echo {uid}", "apt-get": "", "sudo": "" if sudo_works else "exit 1"})
    present = fake_bin / "id"
    done = provide("debian", fake_bin, f"{present}=coreutils", f"{tmp_path}/nonexistent/clang++=clang")
    assert done.returncode == status
    assert [call for call in calls(log) if not call.startswith("id ")] == expected
    if status:
        assert "sudo apt-get install clang" in done.stderr and "coreutils" not in done.stderr
