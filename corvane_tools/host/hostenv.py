"""Loading the strategy module against the stand-in host.

The real host ships its own ``Mossgate`` and ``Live_Graph`` modules; ours are importable
under those names only once ``use_stand_in_host`` has put the ``hostpath`` folder first
on ``sys.path``. Nothing installs them as top-level modules.
"""

import importlib
import sys
from pathlib import Path

HOSTPATH = Path(__file__).resolve().with_name("hostpath")


def use_stand_in_host() -> None:
    """Make ``import Mossgate`` and ``import Live_Graph`` find the stand-in host."""
    entry = str(HOSTPATH)
    if not sys.path or sys.path[0] != entry:
        if entry in sys.path:
            sys.path.remove(entry)
        sys.path.insert(0, entry)


def load_strategy():
    """The ``Corvane`` module, imported against the stand-in host."""
    use_stand_in_host()
    return importlib.import_module("Corvane")
