"""``python -m corvane_tools``: the same command line as ``corvane``."""

from corvane_tools.cli import console

raise SystemExit(console())
