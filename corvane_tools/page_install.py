"""Copies of the stand-in host page, and the strategy installed into them.

The installation is the real one: a new interpreter imports ``Add_strategy_Corvane`` with
``sys._MEIPASS`` naming the copy, as the host's frozen bundle would.
"""

import shutil
import subprocess
import sys
from pathlib import Path

STAND_IN_PAGE = Path(__file__).resolve().with_name("page")

_IMPORT_INSTALLER = "import sys; sys._MEIPASS = sys.argv[1]; import Add_strategy_Corvane"


def copy_stand_in_page(destination) -> Path:
    """A fresh copy of the host page in ``destination`` (created when missing)."""
    destination = Path(destination)
    shutil.copytree(STAND_IN_PAGE, destination, dirs_exist_ok=True)
    return destination


def install_strategy(page_dir, python=sys.executable) -> str:
    """Imports the installer in a new process against ``page_dir``; returns what it printed."""
    result = subprocess.run([python, "-c", _IMPORT_INSTALLER, str(page_dir)],
                            capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise RuntimeError(f"installer import failed:\n{result.stderr}")
    return result.stdout
