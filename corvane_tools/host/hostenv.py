"""Loading the strategy module against the stand-in host.

The real host ships its own ``Mossgate`` and ``Live_Graph`` modules; ours are importable
under those names only once ``use_stand_in_host`` has put the ``hostpath`` folder first
on ``sys.path``. Nothing installs them as top-level modules.
"""

import importlib
import sys
import types
from pathlib import Path

HOSTPATH = Path(__file__).resolve().with_name("hostpath")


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
