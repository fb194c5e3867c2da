"""Recorded winning numbers as players keep them: a plain list, or a table saved by a
spreadsheet.

A plain list has one number per line (blank lines and lines starting with "#" skipped). A
table has a header line; its separator is the one of ";", tab and "," that the header
line holds most often (a lone column has none), so that the decimal commas of a
semicolon-separated table are no separators. Spreadsheets may open the file with a
byte-order mark: UTF-8's is dropped, and UTF-16 (a spreadsheet's "Unicode text") is read
as such. Without ``column``, a table's winning numbers are its one column that holds
wheel numbers only; otherwise the refusal names the columns to choose from.
"""

import codecs
import csv
import os
from collections.abc import Sequence
from pathlib import Path

from corvane_tools.excerpt import excerpt
from corvane_tools.host import regular_files

SEPARATORS = (";", "\t", ",")
SEPARATOR_NAMES = {";": "semicolon", "\t": "tab", ",": "comma"}


class SpinFileError(ValueError):
    """A recording that cannot be read as winning numbers."""


def winning_number(text: str, where: str) -> int:
    try:
        value = int(text)
    except ValueError:
        raise SpinFileError(f"{where}: {excerpt(repr(text.strip()))} is not a winning number") from None
    if not 0 <= value <= 36:
        raise SpinFileError(f"{where}: {value} is not a wheel number 0 to 36")
    return value


def read_text(path: Path) -> str:
    """The file's text, without its byte-order mark."""
    try:
        data = regular_files.read_regular(path, "spins file", limit=regular_files.SPIN_FILE_LIMIT)
    except regular_files.NotARegularFile as error:
        raise SpinFileError(str(error)) from None
    except FileNotFoundError:
        raise SpinFileError(f"no spins file {path}") from None
    except OSError as error:
        raise SpinFileError(f"cannot read {path}: {error.strerror}") from None
    utf16 = data.startswith((codecs.BOM_UTF16_LE, codecs.BOM_UTF16_BE))
    try:
        return data.decode("utf-16" if utf16 else "utf-8-sig")
    except UnicodeDecodeError:
        raise SpinFileError(f"{path} is not a text file (UTF-8 or UTF-16)") from None


def is_number_line(line: str) -> bool:
    try:
        int(line)
    except ValueError:
        return False
    return True


def separator(header: str) -> str:
    """The header line's separator; "," for a lone column (any will do)."""
    counts = {mark: header.count(mark) for mark in SEPARATORS}
    best = max(SEPARATORS, key=lambda mark: counts[mark])
    return best if counts[best] else ","


def read_spins(path: str | os.PathLike[str], column: str | None = None) -> list[int]:
    """The winning numbers of the recording at ``path``: a plain list, or ``column`` of a
    table (found by itself when ``column`` is None and one column holds wheel numbers)."""
    path = Path(path)
    lines = read_text(path).splitlines()
    content = [(n, line) for n, line in enumerate(lines, 1) if line.strip() and not line.lstrip().startswith("#")]
    if column is None and (not content or is_number_line(content[0][1])):
        return [winning_number(line, f"{path}, line {n}") for n, line in content]
    # The header is the first line that is neither blank nor a "#" note.
    first = content[0][0] - 1 if content else len(lines)
    mark = separator(lines[first]) if content else ","
    rows = csv.reader(lines[first:], delimiter=mark)
    header = [name.strip() for name in next(rows, [])]
    # A line of separators only (a spreadsheet's empty row) holds no spin.
    try:
        table = [(first + k, row) for k, row in enumerate(rows, 2) if any(value.strip() for value in row)]
    except csv.Error as error:  # a field beyond the reader's limit, among others
        raise SpinFileError(f"{path}, from line {first + rows.line_num}: {error}") from None
    if column is None:
        column = found_column(path, header, table, mark)
    elif column not in header:
        raise SpinFileError(
            f"{path} has no column {column!r}; its columns are {listed(header)} ({SEPARATOR_NAMES[mark]}-separated)"
        )
    at = header.index(column)
    return [winning_number(row[at] if at < len(row) else "", f"{path}, line {n}") for n, row in table]


def found_column(path: Path, header: Sequence[str], table: Sequence[tuple[int, list[str]]], mark: str) -> str:
    """The one column that holds wheel numbers only; a refusal with a hint otherwise."""

    def wheel_numbers(at: int) -> bool:
        return bool(table) and all(
            at < len(row) and row[at].strip().isdigit() and int(row[at]) <= 36 for _, row in table
        )

    numeric = [name for at, name in enumerate(header) if wheel_numbers(at)]
    if len(numeric) == 1:
        return numeric[0]
    separated = f"{SEPARATOR_NAMES[mark]}-separated" if len(header) > 1 else "one column"
    which = "none of them holds wheel numbers only" if not numeric else f"{listed(numeric)} all hold wheel numbers"
    example = (numeric or header)[0]
    raise SpinFileError(
        f"{path} starts with a header line ({separated}; its columns are {listed(header)}) "
        f"and {which}: name the column of winning numbers with --column, "
        f"e.g. --column {quoted(example)}"
    )


def listed(names: Sequence[str]) -> str:
    return excerpt(", ".join(names)) or "none"


def quoted(name: str) -> str:
    return f'"{name}"' if not name or any(mark in name for mark in " \t;,\"'") else name
