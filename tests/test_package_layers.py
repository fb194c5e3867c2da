"""The package's layers: commands parse and print, figures compute and render from a run
and plain values, the stand-in host stands below both; and a live run's options reach the
runner through the fewest hands."""

import argparse
import ast
import os
import sys
from pathlib import Path

import pytest

import corvane_tools
from corvane_tools import cli
from corvane_tools import run as runs

PACKAGE = Path(corvane_tools.__file__).parent


def imported_modules(path):
    """Every module ``path`` imports, at its top or inside a function."""
    found = set()
    for node in ast.walk(ast.parse(path.read_text(encoding="utf-8"))):
        if isinstance(node, ast.Import):
            found.update(alias.name for alias in node.names)
        elif isinstance(node, ast.ImportFrom) and node.module:
            found.add(node.module)
            found.update(f"{node.module}.{alias.name}" for alias in node.names)
    return found


def modules_under(folder):
    return sorted((PACKAGE / folder).rglob("*.py"))


@pytest.mark.parametrize(
    "folder, forbidden",
    [
        ("commands", "corvane_tools.commands."),  # a command shares nothing with another
        ("host", "corvane_tools.options"),  # the host knows no command-line option
        ("host", "corvane_tools.commands"),
        ("figures", "corvane_tools.commands"),
        ("figures", "argparse"),  # figures take a run and plain values, never a namespace
    ],
)
def test_no_module_imports_across_its_layer(folder, forbidden):
    crossing = {
        str(path.relative_to(PACKAGE)): sorted(name for name in imported_modules(path) if name.startswith(forbidden))
        for path in modules_under(folder)
    }
    assert {path: names for path, names in crossing.items() if names} == {}


SHARED_OPTIONS = {"--jobs", "--max-states", "--plot", "--json", "--spin-seconds"}


def test_the_shared_options_are_declared_in_one_place():
    declaring = {}
    for path in sorted(PACKAGE.rglob("*.py")):
        for node in ast.walk(ast.parse(path.read_text(encoding="utf-8"))):
            if (
                isinstance(node, ast.Call)
                and isinstance(node.func, ast.Attribute)
                and node.func.attr == "add_argument"
                and node.args
                and isinstance(node.args[0], ast.Constant)
                and node.args[0].value in SHARED_OPTIONS
            ):
                declaring.setdefault(node.args[0].value, set()).add(str(path.relative_to(PACKAGE)).replace(os.sep, "/"))
    assert declaring == {flag: {"options/arguments.py"} for flag in SHARED_OPTIONS}


def files_handed_the_options(argv):
    """The package's files whose functions are called with the command's parsed options
    or the run built from them, from the command's own function on."""
    handed = set()

    def watch(frame, event, arg):
        if event != "call":
            return
        code = frame.f_code
        if not code.co_filename.startswith(str(PACKAGE)):
            return
        given = [frame.f_locals.get(name) for name in code.co_varnames[: code.co_argcount + code.co_kwonlyargcount]]
        if any(isinstance(value, (argparse.Namespace, runs.Run)) for value in given):
            handed.add(os.path.relpath(code.co_filename, PACKAGE).replace(os.sep, "/"))

    sys.setprofile(watch)
    try:
        status = cli.main(argv)
    finally:
        sys.setprofile(None)
    return status, handed


LIVE_PATH = {
    "commands/live.py",  # parses and prints
    "options/run_options.py",  # the options of a run, read once (flags over a saved form)
    "run.py",  # the run value: checks, describes, hands the strategy its arguments
    "figures/live_report.py",  # plays it and says how it went
    "host/casino/runner.py",  # plays it on the stand-in table
}


@pytest.mark.parametrize("form", [False, True], ids=["by flags", "by a saved form with a flag over it"])
def test_a_live_runs_options_pass_through_five_files(tmp_path, capsys, form):
    argv = ["live", "--out", str(tmp_path / "out"), "--max-spins", "5"]
    if form:
        path = tmp_path / "form.txt"
        runs.write_form(runs.form_of(runs.DEFAULTS), path)
        argv += ["--options-file", str(path), "--reset", "3"]
    status, handed = files_handed_the_options(argv)
    assert status == 0 and handed == LIVE_PATH
