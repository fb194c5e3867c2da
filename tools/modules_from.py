"""Fails unless the extension modules that imports would load come from FOLDER.

A second build of the modules (Clang, sanitizers) is put first on PYTHONPATH for a test
run; this makes sure the run really uses it and not the venv's own build. The modules
are found, not imported: importing the installer would patch a page.
"""

import importlib.util
import os
import sys

MODULES = ("Corvane", "Add_strategy_Corvane", "corvane_exact")


def main(folder: str) -> int:
    folder = os.path.realpath(folder)
    for name in MODULES:
        found = importlib.util.find_spec(name)
        origin = os.path.realpath(found.origin) if found and found.origin else None
        if origin is None or os.path.dirname(origin) != folder:
            print(f"{name} would be loaded from {origin}, not from {folder}", file=sys.stderr)
            return 1
    print(f"modules from {folder}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
