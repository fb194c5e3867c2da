"""Runs one layout or lint tool for a pre-commit hook, from whichever checkout the hook runs
in: the tool of the active virtual environment, else of this checkout's `.venv` (where
`make lint` installs the pinned releases), else the one on PATH.

Usage: python tools/hook.py TOOL [ARGUMENT ...]

Any Python runs it, so the hooks need neither this checkout's venv to be active nor a
POSIX shell.
"""

import os
import shutil
import subprocess
import sys
from collections.abc import Iterator
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]


def environments() -> Iterator[Path]:
    active = os.environ.get("VIRTUAL_ENV")
    if active:
        yield Path(active)
    yield ROOT / ".venv"


def find(tool: str) -> str | None:
    for environment in environments():
        for folder in ("bin", "Scripts"):  # POSIX, Windows
            found = shutil.which(tool, path=str(environment / folder))
            if found:
                return found
    return shutil.which(tool)


def main(arguments: list[str]) -> int:
    if not arguments:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    tool, *rest = arguments
    # The checkout's own scripts (tools/*.py) need the venv's Python 3.12, not whichever
    # Python runs this.
    found = find(tool)
    if found is None:
        print(
            f"{tool} not found: run make install first (it installs the pinned layout tools into .venv)",
            file=sys.stderr,
        )
        return 1
    return subprocess.call([found, *rest])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
