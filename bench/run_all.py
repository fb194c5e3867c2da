"""Runs every benchmark in this folder, one after the other, in this interpreter."""

import runpy
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent


def main():
    for script in sorted(HERE.glob("*.py")):
        if script.name == Path(__file__).name:
            continue
        print(f"== {script.name}", flush=True)
        runpy.run_path(str(script), run_name="__main__")
        print(flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
