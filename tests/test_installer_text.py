"""Anchored insertion and block removal on page files, called directly."""

import os
import stat

import pytest
from support.platform_text import undecodable_byte

from corvane_tools.host import file_replace

INSERTIONS = ["add_code_after_line", "add_code_after_two_lines", "add_code_after_three_lines"]
REMOVALS = ["delete_blocks_from_html_file", "delete_blocks_from_js_file"]
BLOCK = "\nNEW\n"


def lines_of(*texts):
    return "".join(f"{text}\n" for text in texts)


def written(text):
    """What the interpreter writes for ``text`` in text mode on this platform."""
    return text.replace("\n", os.linesep).encode()


@pytest.fixture
def page_file(tmp_path):
    def make(content):
        path = tmp_path / "page.txt"
        path.write_bytes(content if isinstance(content, bytes) else written(content))
        return path

    return make


@pytest.mark.parametrize(
    "function, expected",
    [
        ("add_code_after_line", ["a", "X", "NEW", "b", "c", "d"]),
        ("add_code_after_two_lines", ["a", "X", "b", "", "NEW", "b", "c", "d"]),
        ("add_code_after_three_lines", ["a", "X", "b", "c", "d", "", "NEW", "b", "c", "d"]),
    ],
)
def test_worked_example(installer, page_file, capsys, function, expected):
    path = page_file(lines_of("a", "X", "b", "c", "d"))
    assert getattr(installer, function)(path, BLOCK, "X") is None
    assert path.read_bytes() == written(lines_of(*expected))
    assert capsys.readouterr().out == ""


@pytest.mark.parametrize(
    "function, content, anchor, expected",
    [
        # Only the first line holding the anchor gets the block.
        ("add_code_after_line", lines_of("X1", "X2"), "X", lines_of("X1", "NEW", "X2")),
        # An empty anchor is in every line.
        ("add_code_after_two_lines", lines_of("a", "b"), "", lines_of("a", "b", "", "NEW", "b")),
        # Last line without a line break: the block continues it or follows it.
        ("add_code_after_line", "a\nX", "X", "a\nX\nNEW\n"),
        ("add_code_after_two_lines", "a\nX", "X", "a\nX\nNEW\n"),
        ("add_code_after_three_lines", "a\nX", "X", "a\nX\nNEW\n"),
        # Fewer than three lines after the anchor: only those are copied.
        ("add_code_after_three_lines", lines_of("X", "b"), "X", lines_of("X", "b", "", "NEW", "b")),
        ("add_code_after_three_lines", lines_of("X", "b", "c"), "X", lines_of("X", "b", "c", "", "NEW", "b", "c")),
        ("add_code_after_three_lines", lines_of("a", "X"), "X", lines_of("a", "X", "", "NEW")),
        # Only line feeds are taken off the joined anchor line, other trailing blanks stay.
        ("add_code_after_line", lines_of("X  "), "X", "X  \nNEW\n"),
        # The anchor is a whole substring, indentation and trailing space included.
        (
            "add_code_after_line",
            lines_of(" " * 39 + "<in>", " " * 41 + "<in>"),
            " " * 40 + "<in>",
            lines_of(" " * 39 + "<in>", " " * 41 + "<in>", "NEW"),
        ),
        ("add_code_after_line", lines_of("<opt>", "<opt> "), "<opt> ", lines_of("<opt>", "<opt> ", "NEW")),
    ],
)
def test_insertion_cases(installer, page_file, function, content, anchor, expected):
    path = page_file(content)
    getattr(installer, function)(path, BLOCK, anchor)
    assert path.read_bytes() == written(expected)


def test_crlf_input_is_read_as_lines_and_written_with_the_platform_separator(installer, page_file):
    path = page_file(b"a\r\nX\r\nb\rc\n")
    installer.add_code_after_line(file_path=path, code_to_add=BLOCK, target_line="X")
    assert path.read_bytes() == written(lines_of("a", "X", "NEW", "b", "c"))


def test_second_call_inserts_again_in_front_of_the_first_block(installer, page_file):
    path = page_file(lines_of("X", "b", "c"))
    for _ in range(2):
        installer.add_code_after_two_lines(str(path), BLOCK, "X")
    assert path.read_bytes() == written(lines_of("X", "b", "", "NEW", "b", "", "NEW", "b", "c"))


@pytest.mark.parametrize("function", INSERTIONS)
@pytest.mark.parametrize("content", [b"", b"a\r\nb\r\n", b"a\nb"])
def test_anchor_not_found_prints_and_leaves_the_bytes(installer, page_file, capsys, function, content):
    path = page_file(content)
    before = path.stat().st_mtime_ns
    getattr(installer, function)(path, BLOCK, "absent anchor ")
    assert capsys.readouterr().out == "Target line 'absent anchor ' not found in file. Code not added.\n"
    assert path.read_bytes() == content
    assert path.stat().st_mtime_ns == before


@pytest.mark.parametrize("function", INSERTIONS)
@pytest.mark.parametrize("block", ["\udcff", None, 7])
def test_a_block_that_cannot_be_written_still_reports_a_missing_anchor(installer, page_file, capsys, function, block):
    path = page_file(lines_of("a", "b"))
    getattr(installer, function)(path, block, "X")
    assert capsys.readouterr().out == "Target line 'X' not found in file. Code not added.\n"
    assert path.read_bytes() == written(lines_of("a", "b"))


@pytest.mark.parametrize("function", INSERTIONS)
def test_errors_are_printed_not_raised(installer, tmp_path, page_file, capsys, function):
    insert = getattr(installer, function)
    missing = tmp_path / "missing.html"
    assert insert(missing, BLOCK, "X") is None
    assert insert(page_file(b"X\n" + undecodable_byte() + b"\n"), BLOCK, "X") is None
    assert insert(page_file(lines_of("X")), BLOCK, 7) is None
    assert insert(page_file(lines_of("X")), 7, "X") is None
    assert insert(page_file(lines_of("X")), "\udcff", "X") is None
    assert insert(page_file(lines_of("X")), None, "X") is None
    missing_line, undecodable, bad_anchor, bad_block, unencodable, no_block = capsys.readouterr().out.splitlines()
    assert missing_line == f"An error occurred: [Errno 2] No such file or directory: '{missing}'"
    assert undecodable.startswith("An error occurred: ")
    assert f"can't decode byte 0x{undecodable_byte()[0]:02x}" in undecodable
    assert bad_anchor == "An error occurred: 'in <string>' requires string as left operand, not int"
    assert bad_block == "An error occurred: write() argument must be str, not int"
    assert unencodable.startswith("An error occurred: ") and "surrogates not allowed" in unencodable
    assert no_block == "An error occurred: write() argument must be str, not None"
    assert not missing.exists()
    assert (tmp_path / "page.txt").read_bytes() == written(lines_of("X"))


def test_interrupts_are_not_swallowed(installer, page_file, monkeypatch):
    def interrupted(*args, **kwargs):
        raise KeyboardInterrupt

    monkeypatch.setattr(installer, "open", interrupted, raising=False)
    with pytest.raises(KeyboardInterrupt):
        installer.add_code_after_line(page_file(lines_of("X")), BLOCK, "X")


@pytest.mark.parametrize("function", INSERTIONS + REMOVALS)
def test_parameters_are_required_and_may_be_named(installer, function):
    with pytest.raises(TypeError):
        getattr(installer, function)()


class FailingWriter:
    """A text file opened for writing whose second write fails, like a full disk."""

    def __init__(self, file):
        self.file, self.writes = file, 0

    def write(self, text):
        self.writes += 1
        if self.writes == 2:
            raise OSError(28, "No space left on device")
        return self.file.write(text)

    def close(self):
        self.file.close()


@pytest.fixture
def full_disk(installer, monkeypatch):
    def open_failing(path, mode="r", *args, **kwargs):
        # Handed to the installer, which closes it: a with-block here would close it early.
        file = open(path, mode, *args, **kwargs)  # noqa: SIM115
        return FailingWriter(file) if "w" in mode else file

    monkeypatch.setattr(installer, "open", open_failing, raising=False)


@pytest.mark.parametrize(
    "function, arguments",
    [
        ("add_code_after_line", (BLOCK, "X")),
        ("add_code_after_three_lines", (BLOCK, "X")),
        ("delete_blocks_from_html_file", (["X"],)),
    ],
)
def test_failed_write_keeps_the_whole_old_page(installer, page_file, full_disk, capsys, function, arguments):
    content = written(lines_of("a", "X", "b", "c", "d"))
    path = page_file(content)
    try:
        getattr(installer, function)(path, *arguments)
    except OSError as error:
        assert function in REMOVALS and error.errno == 28
    else:
        assert capsys.readouterr().out == "An error occurred: [Errno 28] No space left on device\n"
    assert path.read_bytes() == content
    assert os.listdir(path.parent) == [path.name]


@pytest.mark.skipif(
    os.name == "nt",
    reason="Windows keeps no POSIX permission bits, and creating a symbolic link there needs a privilege",
)
@pytest.mark.parametrize(
    "function, arguments",
    [
        ("add_code_after_two_lines", (BLOCK, "X")),
        ("delete_blocks_from_js_file", (["X"],)),
    ],
)
def test_rewrite_keeps_permission_bits_and_links(installer, tmp_path, function, arguments):
    page = tmp_path / "real.js"
    page.write_text(lines_of("X", "b"))
    page.chmod(0o640)
    link = tmp_path / "linked.js"
    link.symlink_to(page)
    getattr(installer, function)(str(link), *arguments)
    assert link.is_symlink() and page.read_text() != lines_of("X", "b")
    assert stat.S_IMODE(page.stat().st_mode) == 0o640
    assert sorted(os.listdir(tmp_path)) == ["linked.js", "real.js"]


class WriteProtectingOs:
    """The os module, but every file refuses to be opened for writing."""

    def __getattr__(self, name):
        return getattr(os, name)

    def open(self, path, flags, *args):
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise PermissionError(13, "Permission denied", path)
        return os.open(path, flags, *args)


def test_write_protected_page_is_reported_and_kept(installer, page_file, capsys, monkeypatch):
    # Replacing the file would succeed in a writable folder; the page must still refuse.
    path = page_file(lines_of("X"))
    monkeypatch.setattr(installer, "os", WriteProtectingOs())
    installer.add_code_after_line(path, BLOCK, "X")
    assert capsys.readouterr().out == f"An error occurred: [Errno 13] Permission denied: '{path}'\n"
    assert path.read_bytes() == written(lines_of("X"))


@pytest.mark.parametrize(
    "function, content, markers, expected",
    [
        # A marker line that balances, or holds nothing counted, is a block of its own.
        ("delete_blocks_from_html_file", lines_of("a", '<option value="M">', "b"), ["M"], lines_of("a", "b")),
        ("delete_blocks_from_js_file", lines_of("a", "M();", "b"), ["M"], lines_of("a", "b")),
        ("delete_blocks_from_html_file", lines_of("a", "<div M></div>", "b"), ["M"], lines_of("a", "b")),
        # More closings than openings end the block on the marker line.
        ("delete_blocks_from_html_file", lines_of("a", "</div></div> M", "b"), ["M"], lines_of("a", "b")),
        # A block that never balances runs to the end of the file.
        ("delete_blocks_from_js_file", lines_of("a", "M {", "b", "c"), ["M"], lines_of("a")),
        # A marker inside an open block restarts the count there.
        (
            "delete_blocks_from_html_file",
            lines_of("<div M1>", "<div>", "<div M2>", "</div>", "after"),
            ["M1", "M2"],
            lines_of("after"),
        ),
        # Several blocks, each found by its own marker.
        (
            "delete_blocks_from_js_file",
            lines_of("f A {", "}", "keep", "g B {", "x {", "}", "}", "end"),
            ["A", "B"],
            lines_of("keep", "end"),
        ),
        # Quoted and commented texts count; capitals are not the opening text.
        (
            "delete_blocks_from_html_file",
            lines_of("<div M>", "'<div'", "<DIV>", "</div>", "</div>", "z"),
            ["M"],
            lines_of("z"),
        ),
        # An empty marker is in every line; a str of markers is its characters.
        ("delete_blocks_from_html_file", lines_of("a", "b"), [""], ""),
        ("delete_blocks_from_js_file", lines_of("a", "b {", "}", "c"), "xb", lines_of("a", "c")),
        ("delete_blocks_from_html_file", lines_of("a", "b"), (), lines_of("a", "b")),
    ],
)
def test_removal_cases(installer, page_file, function, content, markers, expected):
    path = page_file(content)
    assert getattr(installer, function)(file_path=path, start_markers=markers) is None
    assert path.read_bytes() == written(expected)


@pytest.mark.parametrize("function", REMOVALS)
def test_removal_rewrites_even_when_nothing_matches(installer, page_file, function):
    path = page_file(b"a\r\nb")
    getattr(installer, function)(path, [])
    assert path.read_bytes() == written("a\nb")


@pytest.mark.parametrize("function", REMOVALS)
def test_removal_errors_reach_the_caller_and_keep_the_file(installer, tmp_path, page_file, capsys, function):
    remove = getattr(installer, function)
    with pytest.raises(FileNotFoundError):
        remove(tmp_path / "missing.js", ["M"])
    path = page_file(lines_of("a"))
    with pytest.raises(TypeError, match="requires string as left operand, not int"):
        remove(path, ["M", 3])
    with pytest.raises(TypeError):
        remove(path, None)
    assert path.read_bytes() == written(lines_of("a"))
    assert capsys.readouterr().out == ""
    assert not (tmp_path / "missing.js").exists()


@pytest.mark.parametrize(
    "content, markers, expected",
    [
        # An iterator of markers is used up on the first line, as a loop over it per line is.
        (lines_of("M", "x", "M"), lambda: iter(["M"]), lines_of("x", "M")),
        # The markers are tried up to the first hit: a later one is never tested.
        (lines_of("M", "<div M>", "M </div>"), lambda: ["M", 3], ""),
        # A file without lines never tests a marker at all.
        ("", lambda: [3], ""),
    ],
)
def test_markers_are_tried_line_by_line_as_the_caller_yields_them(installer, page_file, content, markers, expected):
    path = page_file(content)
    installer.delete_blocks_from_html_file(path, markers())
    assert path.read_bytes() == written(expected)


@pytest.mark.parametrize("function", INSERTIONS)
def test_a_file_without_lines_never_tests_the_anchor(installer, page_file, capsys, function):
    path = page_file("")
    getattr(installer, function)(path, BLOCK, 7)
    assert capsys.readouterr().out == "Target line '7' not found in file. Code not added.\n"
    assert path.read_bytes() == b""


class HeldOpenOs:
    """The os module, but the page cannot be replaced for the first ``refusals`` attempts,
    as on Windows while another process holds it open."""

    def __init__(self, refusals):
        self.refusals, self.attempts = refusals, 0

    def __getattr__(self, name):
        return getattr(os, name)

    def replace(self, source, target):
        self.attempts += 1
        if self.attempts <= self.refusals:
            raise PermissionError(13, "Access is denied", source, 5, target)
        return os.replace(source, target)


@pytest.fixture
def simulated_clock(monkeypatch):
    """The interpreter's clock and pauses in simulated time; returns the seconds passed."""
    import time

    passed = [0.0]
    monkeypatch.setattr(time, "monotonic", lambda: passed[0])
    monkeypatch.setattr(time, "sleep", lambda seconds: passed.__setitem__(0, passed[0] + seconds))
    return passed


@pytest.mark.parametrize(
    "function, arguments",
    [
        ("add_code_after_line", (BLOCK, "X")),
        ("delete_blocks_from_js_file", (["X"],)),
    ],
)
def test_a_page_held_open_elsewhere_is_replaced_once_it_is_free(
    installer, page_file, monkeypatch, simulated_clock, function, arguments
):
    path = page_file(lines_of("X", "b"))
    held = HeldOpenOs(refusals=3)
    monkeypatch.setattr(installer, "os", held)
    getattr(installer, function)(path, *arguments)
    assert path.read_bytes() != written(lines_of("X", "b"))
    assert held.attempts == 4 and 0 < simulated_clock[0] < 1


@pytest.mark.parametrize(
    "function, arguments",
    [
        ("add_code_after_three_lines", (BLOCK, "X")),
        ("delete_blocks_from_html_file", (["X"],)),
    ],
)
def test_a_page_held_open_too_long_is_reported_and_kept(
    installer, page_file, monkeypatch, capsys, simulated_clock, function, arguments
):
    content = written(lines_of("a", "X", "b"))
    path = page_file(content)
    monkeypatch.setattr(installer, "os", HeldOpenOs(refusals=float("inf")))
    try:
        getattr(installer, function)(path, *arguments)
    except PermissionError as error:
        assert function in REMOVALS and error.errno == 13
    else:
        printed = capsys.readouterr().out
        assert printed.startswith("An error occurred: [Errno 13] Access is denied: ")
        assert printed.endswith(f" -> '{path}'\n")
    assert 2 <= simulated_clock[0] < 3
    assert path.read_bytes() == content
    assert os.listdir(path.parent) == [path.name]


class UnprivilegedOs:
    """The os module of a process that may change a file's group but not give it away."""

    def __getattr__(self, name):
        return getattr(os, name)

    def chown(self, path, uid, gid):
        if uid != -1:
            raise PermissionError(1, "Operation not permitted", path)
        os.chown(path, uid, gid)


@pytest.mark.skipif(
    not hasattr(os, "geteuid") or os.geteuid() != 0,
    reason="only a privileged process can make a page another user owns",
)
@pytest.mark.parametrize("privileged", [True, False])
def test_rewrite_keeps_owner_and_group_as_far_as_the_process_may(installer, page_file, monkeypatch, privileged):
    path = page_file(lines_of("X", "b"))
    os.chown(path, 4321, 5432)
    path.chmod(0o604)
    if not privileged:
        monkeypatch.setattr(installer, "os", UnprivilegedOs())
    installer.add_code_after_two_lines(path, BLOCK, "X")
    status = path.stat()
    owner = 4321 if privileged else os.geteuid()
    assert (status.st_uid, status.st_gid, stat.S_IMODE(status.st_mode)) == (owner, 5432, 0o604)
    assert path.read_bytes() != written(lines_of("X", "b"))


def test_the_page_commands_retry_a_held_page_as_long_as_the_installer(
    installer, page_file, monkeypatch, simulated_clock
):
    content = written(lines_of("X", "b"))
    path = page_file(content)
    by_installer = HeldOpenOs(refusals=float("inf"))
    monkeypatch.setattr(installer, "os", by_installer)
    with pytest.raises(PermissionError):
        installer.delete_blocks_from_js_file(path, ["X"])
    installer_waited, simulated_clock[0] = simulated_clock[0], 0.0
    by_command = HeldOpenOs(refusals=float("inf"))
    monkeypatch.setattr(os, "replace", by_command.replace)
    with pytest.raises(PermissionError):
        file_replace.write_replacing(path, b"new")
    assert (by_command.attempts, simulated_clock[0]) == (by_installer.attempts, installer_waited)
    assert path.read_bytes() == content
    assert os.listdir(path.parent) == [path.name]
