"""Whitespace of the text files: no line ends in blanks or tabs, and every file that is not
empty ends in exactly one line break. Reports each fault and fails; `--fix` mends them in
place instead and says which files it changed.

Usage: python tools/check_whitespace.py [--fix] [FILE ...]   (default: every file git tracks)

The stand-in host's page files hold the host's own text byte for byte (the installer finds
its lines by their exact text, blanks included), and the installer's page fragments are
that text too: both are left as they are. So are the fuzz targets' seed inputs, which
are bytes for a target, not text, and the modules' stubs, which carry the installer's
docstrings as the module holds them.
"""

import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
LEFT_AS_THEY_ARE = re.compile(
    r"(^|/)page/(index\.html|scripts\.js)$|(^|/)corvane/fragments\.h$|(^|/)tests/fuzz/corpus/|^stubs/"
)
TRAILING = re.compile(rb"[ \t]+(?=\r?\n|\Z)")


def tracked_files() -> list[str]:
    listed = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, capture_output=True, check=True).stdout
    return [name for name in listed.decode("utf-8").split("\0") if name]


def mended(data: bytes) -> bytes:
    """The text with its trailing blanks gone and one line break at the end."""
    text = TRAILING.sub(b"", data)
    if not text.strip(b"\r\n"):
        return b""
    ending = b"\r\n" if b"\r\n" in text else b"\n"
    return text.rstrip(b"\r\n") + ending


def faults(data: bytes) -> list[str]:
    found = [
        f"line {data.count(b'\n', 0, match.start()) + 1}: trailing whitespace" for match in TRAILING.finditer(data)
    ]
    if data and mended(data) != TRAILING.sub(b"", data):
        found.append("does not end in exactly one line break")
    return found


def main(argv: list[str]) -> int:
    fix = "--fix" in argv
    names = [arg for arg in argv if arg != "--fix"] or tracked_files()
    failed = False
    for name in names:
        if LEFT_AS_THEY_ARE.search(Path(name).as_posix()):
            continue
        path = ROOT / name
        data = path.read_bytes()
        if b"\0" in data:  # not text
            continue
        found = faults(data)
        if not found:
            continue
        failed = True
        if fix:
            path.write_bytes(mended(data))
            print(f"{name}: fixed ({'; '.join(found)})")
        else:
            for fault in found:
                print(f"{name}: {fault}")
    return 1 if failed and not fix else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
