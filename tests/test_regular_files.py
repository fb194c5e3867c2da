"""Files the commands read or write whole that are not what they seem (a device, a named
pipe, a symbolic link to a device, one leading nowhere or out of the page folder) are
refused at once with their kind, and left as they were."""

import contextlib
import os
import signal
import stat

import pytest
from support.command_line import refusal

from corvane_tools.host import regular_files
from corvane_tools.host.page_install import copy_stand_in_page

pytestmark = pytest.mark.skipif(os.name == "nt", reason="named pipes and device nodes are POSIX files")


def device(path):
    """A copy of the null device where this process may make one, else a link to it (the
    same file as far as an open can tell)."""
    null = os.stat(os.devnull)
    try:
        os.mknod(path, stat.S_IFCHR | 0o666, null.st_rdev)
    except PermissionError:
        os.symlink(os.devnull, path)


def pipe(path):
    os.mkfifo(path)


def link_to_device(path):
    os.symlink(os.devnull, path)


def dangling_link(path):
    os.symlink(path.parent / "nowhere", path)


KINDS = {
    "device": (device, "is a device, not a regular file"),
    "named-pipe": (pipe, "is a named pipe, not a regular file"),
    "link-to-device": (link_to_device, "is a device, not a regular file"),
    "dangling-link": (dangling_link, "which does not exist"),
}


def what_it_is(path):
    mode = os.lstat(path).st_mode
    return stat.S_IFMT(mode), os.readlink(path) if stat.S_ISLNK(mode) else None


@pytest.fixture
def deadline():
    """A command that blocks on a pipe fails the test instead of hanging it."""

    def expired(signum, frame):
        raise TimeoutError("the command blocked")

    previous = signal.signal(signal.SIGALRM, expired)
    signal.alarm(20)
    yield
    signal.alarm(0)
    signal.signal(signal.SIGALRM, previous)


SEARCH = ["search", "--chips", "0.1", "--balance", "100", "--goal", "20", "--max-loss", "50"]
SEARCH += ["--progression", "1,2,3"]


def search_form(tmp_path, odd):
    return [*SEARCH, "--save-form", str(odd)]


def live_form(tmp_path, odd):
    return ["live", "--options-file", str(odd), "--out", str(tmp_path / "out")]


def exact_form(tmp_path, odd):
    return [
        "exact",
        "--base-unit",
        "0.1",
        "--balance",
        "100",
        "--goal",
        "20",
        "--max-loss",
        "50",
        "--options-file",
        str(odd),
    ]


def page_form(tmp_path, odd):
    return ["page", "--page", str(copy_stand_in_page(tmp_path / "host")), "--options-file", str(odd), "--port", "0"]


def backtest_spins(tmp_path, odd):
    amounts = ["--base-unit", "0.1", "--balance", "100", "--goal", "20", "--max-loss", "50"]
    return ["backtest", "--spins", str(odd), *amounts, "--out", str(tmp_path / "out")]


SITES = {
    "search --save-form": (search_form, "odd-form.txt"),
    "live --options-file": (live_form, "odd-form.txt"),
    "exact --options-file": (exact_form, "odd-form.txt"),
    "page --options-file": (page_form, "odd-form.txt"),
    "backtest --spins": (backtest_spins, "odd-spins.txt"),
}


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("site", SITES)
def test_an_odd_file_given_to_a_command_is_refused_and_left_as_it_was(tmp_path, capsys, deadline, site, kind):
    argv_of, name = SITES[site]
    make, says = KINDS[kind]
    odd = tmp_path / name
    make(odd)
    before = what_it_is(odd)
    out, error = refusal(capsys, argv_of(tmp_path, odd))
    assert says in error and str(odd) in error
    assert what_it_is(odd) == before


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("command", ["install", "uninstall"])
def test_an_odd_page_file_is_refused_and_left_as_it_was(tmp_path, capsys, deadline, command, kind):
    make, says = KINDS[kind]
    if kind == "link-to-device":  # a link that leaves the page folder, whatever it leads to
        says = f"is a symbolic link to {os.devnull}, outside"
    page = copy_stand_in_page(tmp_path / "page")
    (page / "index.html").unlink()
    make(page / "index.html")
    before = sorted(os.listdir(page)), what_it_is(page / "index.html")
    _, error = refusal(capsys, [command, "--page", str(page)])
    assert says in error
    assert (sorted(os.listdir(page)), what_it_is(page / "index.html")) == before


def test_a_page_file_linked_out_of_its_folder_is_refused(tmp_path, capsys):
    page = copy_stand_in_page(tmp_path / "page")
    outside = tmp_path / "elsewhere.html"
    os.replace(page / "index.html", outside)
    os.symlink(outside, page / "index.html")
    _, error = refusal(capsys, ["install", "--page", str(page)])
    assert f"is a symbolic link to {outside}, outside {page}" in error
    assert sorted(os.listdir(tmp_path)) == ["elsewhere.html", "page"]  # no lock file beside it


def test_a_page_file_linked_within_its_folder_is_read(tmp_path):
    page = copy_stand_in_page(tmp_path / "page")
    os.replace(page / "index.html", page / "real.html")
    os.symlink("real.html", page / "index.html")
    assert regular_files.read_regular(page / "index.html", limit=10**6, within=page).startswith(b"<")


def test_a_live_records_file_that_is_a_pipe_is_refused_before_the_first_spin(tmp_path, capsys, deadline):
    data = tmp_path / "out" / "data"
    data.mkdir(parents=True)
    pipe(data / "spins.csv")
    _, error = refusal(capsys, ["live", "--out", str(tmp_path / "out")])
    assert "the record" in error and "is a named pipe" in error
    assert sorted(os.listdir(data)) == ["spins.csv"]


@pytest.mark.parametrize("size, refused", [(99, False), (100, False), (101, True)])
def test_files_are_read_up_to_their_bound(tmp_path, size, refused):
    path = tmp_path / "spins.txt"
    path.write_bytes(b"1" * size)
    read = contextlib.nullcontext() if not refused else pytest.raises(regular_files.NotARegularFile)
    with read:
        assert regular_files.read_regular(path, "spins file", limit=100) == b"1" * size


def test_an_endless_device_is_refused_before_a_byte_is_read(tmp_path):
    with pytest.raises(regular_files.NotARegularFile, match="is a device"):
        regular_files.read_regular("/dev/zero", "spins file", limit=100)


def test_a_path_swapped_after_the_check_is_still_refused_by_the_open(tmp_path, monkeypatch):
    odd = tmp_path / "spins.txt"
    pipe(odd)
    monkeypatch.setattr(regular_files, "check", lambda *args, **kwargs: None)  # the check came too early
    with pytest.raises(regular_files.NotARegularFile, match="is a named pipe"):
        regular_files.open_regular(odd, "spins file")


def test_a_save_onto_a_pipe_put_there_while_the_server_runs_is_refused(tmp_path, deadline):
    import http.client
    import json

    from corvane_tools.host.page_server import PageServer

    options_file = tmp_path / "form_data.txt"
    with PageServer(copy_stand_in_page(tmp_path / "host"), options_file=options_file) as server:
        pipe(options_file)
        host, port = server.url.removeprefix("http://").rstrip("/").split(":")
        connection = http.client.HTTPConnection(host, int(port), timeout=10)
        try:
            connection.request("POST", "/save", json.dumps({"wait": "1"}), {"Content-Type": "application/json"})
            reply = connection.getresponse()
            assert (reply.status, b"is a named pipe" in reply.read()) == (500, True)
        finally:
            connection.close()  # kept alive by the server otherwise
    assert stat.S_ISFIFO(os.lstat(options_file).st_mode)
