"""Fails unless cibuildwheel, as configured in pyproject.toml, builds exactly the wheels we
release: CPython 3.12 for 64-bit Windows, manylinux x86_64 and aarch64, macOS x86_64 and
arm64. The wheels themselves are built on the platforms' own runners; this runs anywhere.
"""

import os
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]

INTENDED = {
    "linux": {"cp312-manylinux_x86_64", "cp312-manylinux_aarch64"},
    "windows": {"cp312-win_amd64"},
    "macos": {"cp312-macosx_x86_64", "cp312-macosx_arm64"},
}


def identifiers(platform: str) -> set[str]:
    # Only the configuration counts: no CIBW_* setting of the caller's.
    environment = {name: value for name, value in os.environ.items() if not name.startswith("CIBW_")}
    listed = subprocess.run(
        [sys.executable, "-m", "cibuildwheel", "--print-build-identifiers", "--platform", platform, str(ROOT)],
        capture_output=True,
        text=True,
        env=environment,
        cwd=ROOT,
        check=True,
    ).stdout
    return set(listed.split())


def main() -> int:
    failed = False
    for platform, intended in INTENDED.items():
        listed = identifiers(platform)
        if listed == intended:
            print(f"{platform}: {' '.join(sorted(listed))}")
        else:
            failed = True
            print(f"{platform}: cibuildwheel lists {sorted(listed)}, intended {sorted(intended)}", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
