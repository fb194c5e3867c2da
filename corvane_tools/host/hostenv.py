"""Where the stand-in host's things are found: its modules, for loading the strategy
module against them, and its saved form.

The real host ships its own ``Mossgate`` and ``Live_Graph`` modules; ours are importable
under those names only once ``use_stand_in_host`` has put the ``hostpath`` folder first
on ``sys.path``. Nothing installs them as top-level modules.
"""

import importlib
import os
import sys
import types
from collections.abc import Mapping
from pathlib import Path

import corvane_exact

HOSTPATH = Path(__file__).resolve().with_name("hostpath")

# Where the host keeps the saved form, as the strategy module reads it: one definition in
# C++, handed on by corvane_exact.
OPTIONS_VARIABLE: str = corvane_exact.HOST_NAMES["user_data_variable"]
OPTIONS_FOLDER: str = corvane_exact.HOST_NAMES["host_folder"]
OPTIONS_FILE: str = corvane_exact.HOST_NAMES["options_file"]


def options_file_path(environ: Mapping[str, str] | None = None) -> Path:
    """Where the host keeps the saved form: under the folder named by APPDATA."""
    environ = os.environ if environ is None else environ
    appdata = environ.get(OPTIONS_VARIABLE)
    if not appdata:
        raise RuntimeError(
            f"{OPTIONS_VARIABLE} is not set: it names the folder that holds "
            f"{OPTIONS_FOLDER}/{OPTIONS_FILE}, the saved options"
        )
    return Path(appdata) / OPTIONS_FOLDER / OPTIONS_FILE


def use_stand_in_host() -> None:
    """Make ``import Mossgate`` and ``import Live_Graph`` find the stand-in host."""
    entry = str(HOSTPATH)
    if not sys.path or sys.path[0] != entry:
        if entry in sys.path:
            sys.path.remove(entry)
        sys.path.insert(0, entry)


# The host's modules that importing the strategy imports.
HOST_MODULES = ("Mossgate", "Live_Graph")


def load_strategy() -> types.ModuleType:
    """The ``Corvane`` module, imported against the stand-in host. Without a host module
    the import's own ModuleNotFoundError goes on, with a note that names what it needs."""
    use_stand_in_host()
    try:
        return importlib.import_module("Corvane")
    except ModuleNotFoundError as error:
        if error.name in HOST_MODULES:
            error.add_note(
                f"Corvane imports the host's modules {' and '.join(HOST_MODULES)}; the stand-ins for "
                f"them belong in {HOSTPATH}"
            )
        raise
