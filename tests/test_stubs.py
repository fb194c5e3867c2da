"""The installed package carries the extension modules' type stubs, and a type checker
reads them: a wrong argument to corvane_exact is reported, a right one is not."""

import importlib.metadata
import subprocess
import sys

import pytest

STUB_PACKAGES = ["corvane_exact-stubs", "Corvane-stubs", "Add_strategy_Corvane-stubs"]


def test_the_installed_package_ships_the_stubs_and_its_own_marker():
    files = {str(path).replace("\\", "/") for path in importlib.metadata.files("corvane") or []}
    assert {f"{package}/__init__.pyi" for package in STUB_PACKAGES} | {"corvane_tools/py.typed"} <= files


@pytest.mark.parametrize(
    "call, error",
    [
        ("corvane_exact.analyse_run(0.1, 100, 20, 50, reset=3)", None),
        ('corvane_exact.analyse_run("0.1", 100, 20, 50)', 'Argument 1 to "analyse_run" has incompatible type "str"'),
        (
            "corvane_exact.analyse_run(0.1, 100, 20, 50).no_such_figure",
            '"RunFigures" has no attribute "no_such_figure"',
        ),
        # The arguments the functions check themselves still carry their types.
        (
            "corvane_exact.analyse_run(0.1, 100, 20, 50, progression=(1, 2), table_limit=5, progress=print)",
            None,
        ),
        (
            "corvane_exact.analyse_run(0.1, 100, 20, 50, progression=[1.5])",
            'List item 0 has incompatible type "float"; expected "int"',
        ),
        ('corvane_exact.analyse_run(0.1, 100, 20, 50, reset="3")', 'Argument "reset" to "analyse_run"'),
        ("corvane_exact.analyse_run(0.1, 100, 20, 50, progress=1)", 'Argument "progress" to "analyse_run"'),
        ("corvane_exact.analyse_pair([1], {})", 'Argument 1 to "analyse_pair" has incompatible type "list[int]"'),
        # What the figures hold is typed too.
        (
            'corvane_exact.analyse_run(0.1, 100, 20, 50).distribution[0][0] + ""',
            'Unsupported operand types for + ("float" and "str")',
        ),
    ],
    ids=["right", "wrong-type", "wrong-attribute", "typed-run", "progression", "reset", "progress", "pair", "rows"],
)
def test_mypy_checks_calls_against_the_installed_stubs(tmp_path, call, error):
    pytest.importorskip("mypy", reason="mypy comes with the test extra")
    script = tmp_path / "uses_exact.py"
    script.write_text(f"import corvane_exact\n\nfigures = {call}\n", encoding="utf-8")
    # Run in a folder of its own, so that only the installed packages count, not this
    # checkout's settings or stubs.
    done = subprocess.run(
        [sys.executable, "-m", "mypy", "--no-incremental", "--python-executable", sys.executable, script.name],
        cwd=tmp_path,
        capture_output=True,
        text=True,
        timeout=300,
    )
    if error is None:
        assert done.returncode == 0, done.stdout
    else:
        assert done.returncode == 1 and error in done.stdout, done.stdout
