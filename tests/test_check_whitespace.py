"""The whitespace check of the text files: what it reports, how it mends it, what it leaves."""

import subprocess
import sys
from pathlib import Path

import pytest

CHECK = Path(__file__).resolve().parents[1] / "tools" / "check_whitespace.py"


def check(*argv):
    return subprocess.run([sys.executable, str(CHECK), *map(str, argv)], capture_output=True, text=True, timeout=60)


@pytest.mark.parametrize(
    ("given", "mended", "reported"),
    [
        (b"a \nb\t\n", b"a\nb\n", ["line 1: trailing whitespace", "line 2: trailing whitespace"]),
        (b"a\n\n\n", b"a\n", ["does not end in exactly one line break"]),
        (b"a", b"a\n", ["does not end in exactly one line break"]),
        (b"a \r\nb\r\n\r\n", b"a\r\nb\r\n", ["line 1: trailing whitespace", "does not end in exactly one line break"]),
        (b"\n\n", b"", ["does not end in exactly one line break"]),
    ],
    ids=["trailing", "blank-lines-at-end", "no-line-break", "windows-line-breaks", "only-line-breaks"],
)
def test_faults_are_reported_then_mended(tmp_path, given, mended, reported):
    path = tmp_path / "text.txt"
    path.write_bytes(given)
    result = check(path)
    assert result.returncode == 1 and result.stdout.splitlines() == [f"{path}: {fault}" for fault in reported]
    assert path.read_bytes() == given
    assert check("--fix", path).stdout.startswith(f"{path}: fixed (") and path.read_bytes() == mended
    assert check(path).returncode == 0


@pytest.mark.parametrize(
    "name", ["page/index.html", "host/page/scripts.js", "core/corvane/fragments.h", "tests/fuzz/corpus/round2/seed"]
)
def test_the_host_text_and_files_that_are_not_text_are_left_as_they_are(tmp_path, name):
    host_text = tmp_path / name
    host_text.parent.mkdir(parents=True)
    host_text.write_bytes(b"<option>Quennet</option> \n")
    binary = tmp_path / "plot.png"
    binary.write_bytes(b"\x89PNG\0 \n\n")
    assert check("--fix", host_text, binary).returncode == 0
    assert host_text.read_bytes() == b"<option>Quennet</option> \n" and binary.read_bytes() == b"\x89PNG\0 \n\n"
