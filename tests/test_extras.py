"""The optional packages: pyproject's extras bring what the tools import, and the command
line names the extra to install when a package is missing, without a traceback."""

import re
import subprocess
import sys
import tomllib
from pathlib import Path

import pytest

from corvane_tools.extras import EXTRA_OF
from corvane_tools.host.browser import unavailable_reason
from corvane_tools.host.page_install import copy_stand_in_page

PYPROJECT = tomllib.loads((Path(__file__).resolve().parents[1] / "pyproject.toml").read_text(encoding="utf-8"))
EXACT = ["exact", "--base-unit", "1", "--balance", "100", "--goal", "20", "--max-loss", "50"]


def package_names(requirements):
    return {re.match(r"[A-Za-z0-9_.\-]+(\[[^\]]*\])?", requirement).group(0) for requirement in requirements}


def test_the_extras_bring_the_packages_the_tools_name_and_the_modules_need_none():
    project = PYPROJECT["project"]
    extras = project["optional-dependencies"]
    assert project["dependencies"] == []
    for extra in ("tools", "test"):
        named = {package for package, its_extra in EXTRA_OF.items() if its_extra == extra}
        assert named <= package_names(extras[extra]), extra
    assert package_names(extras["tools"]) == {"matplotlib", "tqdm", "waitress"}
    assert "corvane[tools]" in package_names(extras["test"])


def without(packages, code):
    """Runs ``code`` in a fresh interpreter in which importing any of ``packages`` fails."""
    blocked = f"import sys\nfor name in {list(packages)!r}:\n    sys.modules[name] = None\n"
    return subprocess.run([sys.executable, "-c", blocked + code], capture_output=True, text=True, timeout=120)


@pytest.mark.parametrize(
    ("missing", "argv"),
    [
        ("tqdm", EXACT),
        ("matplotlib", EXACT),
        ("matplotlib", ["live", "--out", "{out}"]),
        ("tqdm", ["plan", "--help"]),
    ],
)
def test_a_missing_package_of_the_tools_extra_is_named_with_its_extra(tmp_path, missing, argv):
    argv = [arg.format(out=tmp_path / "live") for arg in argv]
    result = without([missing], f"from corvane_tools.cli import main\nraise SystemExit(main({argv!r}))")
    assert (result.returncode, result.stdout) == (1, "")
    hint = f'{missing} is not installed; the tools extra brings it: pip install "corvane[tools]"'
    assert result.stderr == f"error: {hint}\n"
    # Refused before anything ran: a live run leaves no records behind.
    assert not (tmp_path / "live").exists()


def test_the_demo_without_selenium_skips_the_screenshot_saying_which_extra_brings_it(tmp_path):
    if reason := unavailable_reason():
        pytest.skip(reason)
    result = without(
        ["selenium"],
        f"from corvane_tools.commands.demo import page_screenshot\nprint(page_screenshot({str(tmp_path)!r}))",
    )
    assert result.returncode == 0, result.stderr
    assert (
        result.stdout == "Screenshot skipped: selenium is not installed; the test extra brings it: "
        'pip install "corvane[test]"\n'
    )


@pytest.mark.parametrize("argv", [["--help"], [], ["install", "--help"], ["page", "--help"]])
def test_the_command_list_and_the_commands_needing_no_extra_work_without_it(argv):
    result = without(["tqdm", "matplotlib"], f"from corvane_tools.cli import main\nraise SystemExit(main({argv!r}))")
    assert "not installed" not in result.stderr and "Traceback" not in result.stderr
    if argv == ["--help"]:
        assert result.returncode == 0
        listed = " ".join(result.stdout.split())
        assert "exact success probability and risk figures of a simulated run (needs the tools extra)" in listed
        assert "install the strategy into a host page folder uninstall" in listed  # no extra named
    elif not argv:
        assert result.returncode == 2 and "required: command" in result.stderr
    else:
        assert result.returncode == 0 and result.stdout.startswith(f"usage: corvane {argv[0]}")


def test_the_page_server_without_waitress_names_its_extra_and_the_options_file_needs_none(tmp_path):
    read_only = without(["waitress"], "from corvane_tools.host.page_server import options_file_path, save_options")
    assert read_only.returncode == 0, read_only.stderr
    page = copy_stand_in_page(tmp_path / "page")
    argv = ["page", "--page", str(page), "--port", "0", "--options-file", str(tmp_path / "form_data.txt")]
    result = without(["waitress"], f"from corvane_tools.cli import main\nraise SystemExit(main({argv!r}))")
    assert (result.returncode, result.stdout) == (1, "")
    assert (
        result.stderr == 'error: waitress is not installed; the tools extra brings it: pip install "corvane[tools]"\n'
    )
