"""Writes the type stubs of the three extension modules from the built modules, with
pybind11-stubgen, into stub-only packages (``stubs/<module>-stubs/__init__.pyi``) that the
wheel ships, so that type checkers and editors know their functions.

Usage: python tools/make_stubs.py [--check]

``--check`` writes nothing and fails, naming the modules, when the stubs kept in the
repository differ from what the built modules give: a binding changed without its stub.

Three things stubgen cannot see are settled here, the same way on every run:
- ``Corvane`` and ``Add_strategy_Corvane`` switch pybind11's generated signatures off, so
  that each docstring is the function's own text; their parameters (names, kinds and
  types) are read back from pybind11's own description of the overload, which it gives in
  the TypeError for a call it cannot match.
- ``Corvane`` imports the host's ``Mossgate`` and ``Live_Graph``; the stubs name those
  modules, not the stand-in host this script imports it with.
- The installer's page paths are values of the machine it runs on: the stubs give their
  type only.
"""

import argparse
import contextlib
import difflib
import importlib
import io
import re
import sys
import tempfile
from collections.abc import Callable
from pathlib import Path
from typing import Any

import pybind11_stubgen

ROOT = Path(__file__).resolve().parents[1]
STUBS = ROOT / "stubs"
MODULES = ("corvane_exact", "Corvane", "Add_strategy_Corvane")
# Module attributes whose values depend on where the module was imported.
MACHINE_VALUES = {"base_path": "str", "file_path_html": "str", "file_path_js": "str"}
# A module-level function whose stub carries no types: none given, or names only.
UNTYPED = re.compile(r"^def (\w+)\([^)]*\):$", re.MULTILINE)
OVERLOAD = re.compile(r"^\s*1\. (\(.*\) -> .*)$", re.MULTILINE)


def described_signature(function: Callable[..., Any]) -> str:
    """pybind11's own description of the function's one overload, as ``(a: t, ...) -> r``."""
    try:
        function(**{"\0": None})
    except TypeError as error:
        found = OVERLOAD.search(str(error))
        if found:
            return found.group(1)
    raise RuntimeError(f"{function.__name__}: pybind11 gave no description of its arguments")


def settled(name: str, text: str) -> str:
    module = sys.modules[name]
    text = UNTYPED.sub(lambda found: f"def {found[1]}{described_signature(getattr(module, found[1]))}:", text)
    text = text.replace("from corvane_tools.host import live_graph as Live_Graph\n", "import Live_Graph\n")
    text = text.replace("from corvane_tools.host import mossgate as Mossgate\n", "import Mossgate\n")
    for attribute, kind in MACHINE_VALUES.items():
        text = re.sub(rf"^{attribute}: str = .*$", f"{attribute}: {kind}", text, flags=re.MULTILINE)
    return text


def generated() -> dict[str, str]:
    """Each module's stub text, from the modules this interpreter imports."""
    # The installer patches the page files of its base folder on import: an empty folder
    # of our own, named as a frozen bundle names it, keeps every real page untouched.
    sys._MEIPASS = tempfile.mkdtemp(prefix="corvane-stubs-")  # type: ignore[attr-defined]
    from corvane_tools.host import hostenv

    hostenv.use_stand_in_host()
    texts = {}
    with tempfile.TemporaryDirectory() as out:
        for name in MODULES:
            # The installer says on import that the empty folder holds no page files.
            with contextlib.redirect_stdout(io.StringIO()):
                importlib.import_module(name)
            arguments = ["pybind11-stubgen", name, "--output-dir", out, "--exit-code"]
            saved, sys.argv = sys.argv, arguments
            try:
                pybind11_stubgen.main()
            finally:
                sys.argv = saved
            texts[name] = settled(name, (Path(out) / f"{name}.pyi").read_text(encoding="utf-8"))
    return texts


def stub_path(name: str) -> Path:
    return STUBS / f"{name}-stubs" / "__init__.pyi"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    check = parser.parse_args().check
    differing = []
    for name, text in generated().items():
        path = stub_path(name)
        kept = path.read_text(encoding="utf-8") if path.exists() else ""
        if check:
            if kept != text:
                differing.append(name)
                sys.stdout.writelines(
                    difflib.unified_diff(kept.splitlines(True), text.splitlines(True), str(path), "built module")
                )
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8", newline="\n")
    if differing:
        print(f"stubs differ from the built modules: {', '.join(differing)}; run make stubs", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
