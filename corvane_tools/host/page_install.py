"""Copies of the stand-in host page, and the strategy installed into them.

The installation is the real one: a new interpreter imports ``Add_strategy_Corvane`` with
``sys._MEIPASS`` naming the copy, as the host's frozen bundle would.
"""

import contextlib
import io
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

STAND_IN_PAGE = Path(__file__).resolve().with_name("page")
PAGE_FILES = ("index.html", "scripts.js")

# The lines where the installer's fragments begin, as the removal functions find them: the
# dropdown entry and the four option containers in the page, the toggle function and its
# call in the script.
HTML_MARKERS = (
    '<option value="Corvane">',
    "corvane_prog_container",
    "corvane_options_container",
    "corvane_center_container",
    "corvane_reset_container",
)
SCRIPT_MARKERS = ("function toggleCorvaneOptions", "toggleCorvaneOptions();")
MARKERS = {"index.html": HTML_MARKERS, "scripts.js": SCRIPT_MARKERS}

_IMPORT_INSTALLER = "import sys; sys._MEIPASS = sys.argv[1]; import Add_strategy_Corvane"


def copy_stand_in_page(destination) -> Path:
    """A fresh copy of the host page in ``destination`` (created when missing)."""
    destination = Path(destination)
    shutil.copytree(STAND_IN_PAGE, destination, dirs_exist_ok=True)
    return destination


def install_strategy(page_dir, python=sys.executable) -> str:
    """Imports the installer in a new process against ``page_dir``; returns what it printed."""
    result = subprocess.run(
        [python, "-c", _IMPORT_INSTALLER, str(page_dir)], capture_output=True, text=True, timeout=60
    )
    if result.returncode != 0:
        raise RuntimeError(f"installer import failed:\n{result.stderr}")
    return result.stdout


def load_installer():
    """The installer module, for its removal functions. Its first import in a process
    installs into the page folder it finds, so it is given an empty one: nothing is patched."""
    if "Add_strategy_Corvane" in sys.modules:
        return sys.modules["Add_strategy_Corvane"]
    missing = object()
    bundle = getattr(sys, "_MEIPASS", missing)
    with tempfile.TemporaryDirectory() as empty, contextlib.redirect_stdout(io.StringIO()):
        sys._MEIPASS = empty  # type: ignore[attr-defined]  # as a frozen bundle sets it
        try:
            import Add_strategy_Corvane
        finally:
            if bundle is missing:
                del sys._MEIPASS  # type: ignore[attr-defined]
            else:
                sys._MEIPASS = bundle  # type: ignore[attr-defined]
    return Add_strategy_Corvane


def holds_strategy(data: bytes, markers) -> bool:
    """Whether a page file's content holds any of the fragments that ``markers`` begin."""
    return any(marker.encode() in data for marker in markers)


def without_fragment_line_breaks(data: bytes, markers) -> bytes:
    """The page's content without the empty line right in front of each marker line: the
    line break that a fragment starts with, which the removal functions leave behind.
    Bytes in, bytes out, so nothing else of the page changes."""
    lines = data.splitlines(keepends=True)
    wanted = [marker.encode() for marker in markers]
    kept = [
        line
        for number, line in enumerate(lines)
        if not (
            line in (b"\n", b"\r\n", b"\r")
            and number + 1 < len(lines)
            and any(marker in lines[number + 1] for marker in wanted)
        )
    ]
    return b"".join(kept)
