"""Loading the strategy module: its namespace, the wheel table and the refusals."""

import os
import subprocess
import sys
import textwrap

import pytest

from corvane_tools.host.hostenv import HOSTPATH

# The numbers in their order round the single-zero wheel, from 0.
# fmt: off
WHEEL = [0, 32, 15, 19, 4, 21, 2, 25, 17, 34, 6, 27, 13, 36, 11, 30, 8, 23, 10,
         5, 24, 16, 33, 1, 20, 14, 31, 9, 22, 18, 29, 7, 28, 12, 35, 3, 26]
# fmt: on

NAMES_IN_ORDER = [
    "Mossgate",
    "time",
    "random",
    "Live_Graph",
    "os",
    "tk",
    "json",
    "messagebox",
    "datetime",
    "categories",
    "scan_n_numbers",
    "scan_n_numbers_ftw",
    "read_data_from_file",
    "process_data",
    "Corvane_Strategy",
    "Corvane_Simulator",
    "Corvane_Percentage",
    "Corvane_Optimal_Base_Unit",
]


def run_python(code, *, hostpath=True, env_extra=None):
    """Runs ``code`` in a fresh interpreter; the stand-in host is importable when asked."""
    env = dict(os.environ, **(env_extra or {}))
    if hostpath:
        env["PYTHONPATH"] = os.pathsep.join([str(HOSTPATH), env.get("PYTHONPATH", "")])
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, env=env, timeout=120
    )


def test_namespace_holds_the_imports_table_and_functions_in_load_order(corvane):
    public = [name for name in vars(corvane) if not name.startswith("__")]
    assert public == NAMES_IN_ORDER


def test_imported_names_are_the_standard_objects(corvane):
    import datetime
    import json
    import tkinter
    import tkinter.messagebox

    assert corvane.tk is tkinter
    assert corvane.messagebox is tkinter.messagebox
    assert corvane.datetime is datetime.datetime
    assert corvane.json is json


@pytest.mark.parametrize(
    "centre, row",
    [
        (0, [7, 28, 12, 35, 3, 26, 0, 32, 15, 19, 4, 21, 2]),
        (1, [23, 10, 5, 24, 16, 33, 1, 20, 14, 31, 9, 22, 18]),
        (26, [29, 7, 28, 12, 35, 3, 26, 0, 32, 15, 19, 4, 21]),
        (32, [28, 12, 35, 3, 26, 0, 32, 15, 19, 4, 21, 2, 25]),
        (36, [25, 17, 34, 6, 27, 13, 36, 11, 30, 8, 23, 10, 5]),
    ],
)
def test_categories_rows(corvane, centre, row):
    assert corvane.categories[centre] == row


def test_categories_is_the_ring_rule_for_every_key(corvane):
    categories = corvane.categories
    assert list(categories) == list(range(37))
    for key, section in categories.items():
        at = WHEEL.index(key)
        assert section == [WHEEL[(at + offset) % 37] for offset in range(-6, 7)]
        assert section[6] == key and len(set(section)) == 13
    for number in range(37):
        assert sum(number in section for section in categories.values()) == 13


@pytest.mark.parametrize("name", ["read_data_from_file", "process_data"])
def test_single_argument_is_positional_only(corvane, name):
    function = getattr(corvane, name)
    keyword = {"read_data_from_file": "file_path", "process_data": "data"}[name]
    with pytest.raises(TypeError):
        function(**{keyword: {}})
    with pytest.raises(TypeError):
        function()
    with pytest.raises(TypeError):
        function({}, {})


def hiding(missing):
    """The start of a script in which the module ``missing`` cannot be imported."""
    return f"""
        import sys
        class Hide:
            def find_spec(self, name, path=None, target=None):
                if name == {missing!r}:
                    raise ModuleNotFoundError("No module named {missing!r}", name={missing!r})
        sys.meta_path.insert(0, Hide())
        """


@pytest.mark.parametrize("missing", ["Mossgate", "Live_Graph"])
def test_missing_host_module_fails_the_import_naming_it(missing):
    result = run_python(
        hiding(missing)
        + """
        try:
            import Corvane
        except ModuleNotFoundError as error:
            print("missing:", error.name)
        """
    )
    assert result.stdout.strip() == f"missing: {missing}", result.stderr


@pytest.mark.parametrize("missing", ["Mossgate", "Live_Graph"])
def test_loading_it_for_the_commands_adds_a_note_naming_the_host_modules(missing):
    result = run_python(
        hiding(missing)
        + """
        from corvane_tools.host.hostenv import load_strategy
        try:
            load_strategy()
        except ModuleNotFoundError as error:
            print("missing:", error.name, *error.__notes__)
        """
    )
    assert result.stdout.startswith(f"missing: {missing} Corvane imports the host's modules Mossgate and Live_Graph")


def test_second_initialisation_is_refused():
    result = run_python("""
        import sys
        import Corvane
        first = Corvane
        del sys.modules["Corvane"]
        try:
            import Corvane
        except ImportError as error:
            print("refused:", error)
        print(first.categories[0][6])
        """)
    lines = result.stdout.splitlines()
    assert lines[0].startswith("refused: Corvane is already initialised"), result.stderr
    assert lines[1:] == ["0"]


def test_loading_into_a_second_interpreter_is_refused():
    result = run_python("""
        import _xxsubinterpreters as interpreters
        import Corvane
        interp = interpreters.create()
        try:
            interpreters.run_string(interp, "import Corvane")
        except Exception as error:
            print(type(error).__name__, error)
        """)
    assert "ImportError" in result.stdout and "subinterpreters" in result.stdout, result.stderr


def test_a_load_that_failed_leaves_nothing_behind_for_the_next():
    estimate = """
        import random
        import Corvane
        random.seed(7)
        print(Corvane.Corvane_Percentage(1, 100, 20, 50, "user", True), random.random())
        """
    failed_first = run_python(
        """
        import gc
        import sys
        class Hide:
            def find_spec(self, name, path=None, target=None):
                if name == "Live_Graph":
                    raise ModuleNotFoundError("No module named 'Live_Graph'", name="Live_Graph")
        hide = Hide()
        sys.meta_path.insert(0, hide)
        try:
            import Corvane
        except ModuleNotFoundError as error:
            print("missing:", error.name)
        sys.meta_path.remove(hide)
        gc.collect()
        """
        + estimate
    )
    assert failed_first.stdout.splitlines()[0] == "missing: Live_Graph", failed_first.stderr
    assert failed_first.stdout.splitlines()[1:] == run_python(estimate).stdout.splitlines()


def test_the_module_state_is_seen_by_the_garbage_collector(corvane):
    import gc
    import random

    referents = gc.get_referents(corvane)
    assert any(referent is random._inst for referent in referents)
