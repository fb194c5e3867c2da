"""Installers started together on one page: each fragment goes in once, and an installer
that cannot have the page's lock in time reports it and leaves the page whole."""

import os
import random
import re
import subprocess
import sys
import time
from pathlib import Path

import pytest
from test_installer_import import ORIGINAL_HTML, patched_html, patched_js

from corvane_tools.host import page_lock
from corvane_tools.host.page_install import copy_stand_in_page

PROCESSES = 4
ROUNDS = 12
PAGE_FILES = ["index.html", "scripts.js", "style.css"]
# A long page keeps each check and rewrite busy long enough for the installers to overlap
# in every round; without the lock about every round then ends with a fragment twice or
# a lost one.
PADDING_LINES = 20000

# Each process says when it is ready and imports the installer when the test says go, so
# that all of them patch the page at the same moment.
IMPORT_ON_GO = """
import sys
sys._MEIPASS = sys.argv[1]
print("ready", flush=True)
sys.stdin.readline()
import Add_strategy_Corvane
"""

# Windows as the installer meets it: os.name is "nt", the lock is msvcrt's (here made of
# flock), and a file that any process has open cannot be removed. Which process has which
# file open is kept in a folder shared by all of them (OPEN_FILES), and opening or removing
# a file holds that folder's own lock, as Windows makes both one step.
AS_ON_WINDOWS = """
import contextlib, errno, fcntl, os, stat, sys, tempfile, types

msvcrt = types.ModuleType("msvcrt")
msvcrt.LK_UNLCK, msvcrt.LK_NBLCK = 0, 2

def locking(descriptor, mode, length):
    assert length == 1 and os.lseek(descriptor, 0, os.SEEK_CUR) == 0
    if mode == msvcrt.LK_UNLCK:
        fcntl.flock(descriptor, fcntl.LOCK_UN)
        return
    assert mode == msvcrt.LK_NBLCK
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        raise PermissionError(errno.EACCES, "Permission denied") from None

msvcrt.locking = locking
sys.modules["msvcrt"] = msvcrt

OPEN_FILES = os.environ["OPEN_FILES"]

@contextlib.contextmanager
def one_step():
    mutex = os.open(os.path.join(OPEN_FILES, ".mutex"), os.O_RDWR | os.O_CREAT)
    try:
        fcntl.flock(mutex, fcntl.LOCK_EX)
        yield
    finally:
        os.close(mutex)

def entry(descriptor):
    return os.path.join(OPEN_FILES, f"{os.getpid()}-{descriptor}")

def open_anywhere(path):
    names = [name for name in os.listdir(OPEN_FILES) if not name.startswith(".")]
    for name in names:
        with open(os.path.join(OPEN_FILES, name)) as file:
            if file.read() == path:
                return True
    return False

class WindowsOs(types.ModuleType):
    name = "nt"

    def __init__(self):
        super().__init__("os")

    def __getattr__(self, name):
        return getattr(os, name)

    def open(self, path, flags, mode=0o777):
        with one_step():
            descriptor = os.open(path, flags, mode)
            with open(entry(descriptor), "w") as file:
                file.write(os.path.realpath(path))
        return descriptor

    def close(self, descriptor):
        with one_step():
            os.close(descriptor)
            with contextlib.suppress(FileNotFoundError):
                os.unlink(entry(descriptor))

    def unlink(self, path):
        with one_step():
            if open_anywhere(os.path.realpath(path)):
                raise PermissionError(errno.EACCES, "The file is being used", path)
            os.unlink(path)

sys.modules["os"] = WindowsOs()
"""


def install_together(page, stagger, preamble=""):
    """Imports the installer in several processes at once, each let go after a pause of
    up to a few milliseconds so that they meet at different steps."""
    started = [
        subprocess.Popen(
            [sys.executable, "-c", preamble + IMPORT_ON_GO, str(page)],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
        )
        for _ in range(PROCESSES)
    ]
    for process in started:
        assert process.stdout.readline() == "ready\n"
    for process in started:
        process.stdin.write("go\n")
        process.stdin.flush()
        stagger()
    return [(process.communicate(timeout=60), process.returncode) for process in started]


@pytest.mark.parametrize(
    "preamble",
    [
        "",
        pytest.param(
            AS_ON_WINDOWS, id="as-on-windows", marks=pytest.mark.skipif(os.name == "nt", reason="this is Windows")
        ),
    ],
)
def test_installers_started_together_patch_each_fragment_once(installer, tmp_path, monkeypatch, preamble):
    open_files = tmp_path / "open-files"
    open_files.mkdir()
    monkeypatch.setenv("OPEN_FILES", str(open_files))
    padding = {"index.html": "<!-- host page -->\n", "scripts.js": "// host script\n"}
    pauses = random.Random(8)

    def stagger():
        time.sleep(pauses.uniform(0, 0.005))

    for number in range(ROUNDS):
        page = copy_stand_in_page(tmp_path / f"page{number}")
        for name, line in padding.items():
            with open(page / name, "a") as file:
                file.write(line * PADDING_LINES)
        assert install_together(page, stagger, preamble) == [(("", ""), 0)] * PROCESSES
        tails = {name: line * PADDING_LINES for name, line in padding.items()}
        assert (page / "index.html").read_text() == patched_html(installer) + tails["index.html"]
        assert (page / "scripts.js").read_text() == patched_js(installer) + tails["scripts.js"]
        assert sorted(os.listdir(page)) == PAGE_FILES  # no lock file and no temporary file


def hold_lock(lock_file):
    """Takes the lock as another installer would; returns the open descriptor."""
    descriptor = os.open(lock_file, os.O_RDWR | os.O_CREAT)
    if os.name == "nt":
        import msvcrt

        msvcrt.locking(descriptor, msvcrt.LK_NBLCK, 1)
    else:
        import fcntl

        fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
    return descriptor


# The installer's clock and pauses, in simulated time: the whole wait passes at once.
IMPORT_WITH_SIMULATED_CLOCK = """
import sys, time
clock = [0.0]
time.monotonic = lambda: clock[0]
time.sleep = lambda seconds: clock.__setitem__(0, clock[0] + seconds)
sys._MEIPASS = sys.argv[1]
import Add_strategy_Corvane
print("waited", round(clock[0]))
"""


def test_a_lock_held_too_long_is_reported_and_the_page_left_whole(installer, tmp_path):
    page = copy_stand_in_page(tmp_path / "page")
    descriptor = hold_lock(page / ".index.html.lock")
    try:
        result = subprocess.run(
            [sys.executable, "-c", IMPORT_WITH_SIMULATED_CLOCK, str(page)], capture_output=True, text=True, timeout=60
        )
    finally:
        os.close(descriptor)
    refusal = (
        f"An error occurred: another installer is changing {page / 'index.html'}: its "
        f"lock file {page / '.index.html.lock'} was not free within 10 seconds"
    )
    # Both steps on the page wait for its lock once, and each reports it.
    assert result.stdout.splitlines() == [refusal, refusal, "waited 10"], result.stderr
    assert (page / "index.html").read_text() == ORIGINAL_HTML
    assert (page / "scripts.js").read_text() == patched_js(installer)


def test_the_page_commands_take_the_installers_lock_the_same_way(installer, tmp_path, monkeypatch):
    page = copy_stand_in_page(tmp_path / "page")
    lock_file = page / ".index.html.lock"
    assert page_lock.lock_file_of(page / "index.html") == str(lock_file)
    # Held by a command: the installer waits for it, and gives up as always.
    with page_lock.page_lock(page / "index.html"):
        result = subprocess.run(
            [sys.executable, "-c", IMPORT_WITH_SIMULATED_CLOCK, str(page)], capture_output=True, text=True, timeout=60
        )
    *refusals, waited = result.stdout.splitlines()
    assert waited == "waited 10" and len(refusals) == 2, result.stderr
    # Held by an installer: a command waits as long and says the same.
    clock = [0.0]
    monkeypatch.setattr(time, "monotonic", lambda: clock[0])
    monkeypatch.setattr(time, "sleep", lambda seconds: clock.__setitem__(0, clock[0] + seconds))
    descriptor = hold_lock(lock_file)
    try:
        with pytest.raises(TimeoutError) as refused, page_lock.page_lock(page / "index.html"):
            pass
    finally:
        os.close(descriptor)
    assert refusals[0] == f"An error occurred: {refused.value}"
    assert 10 <= clock[0] < 10.1
    assert (page / "index.html").read_text() == ORIGINAL_HTML


def test_the_installer_and_the_commands_wait_the_same_time():
    header = (Path(__file__).parents[1] / "installer" / "page_lock.h").read_text()
    found = re.findall(r"kPageLockWaitSeconds = ([0-9.]+);", header)
    assert [float(value) for value in found] == [page_lock.LOCK_WAIT_S]


def test_a_lock_file_left_by_a_killed_holder_is_taken_and_removed(tmp_path):
    page = copy_stand_in_page(tmp_path / "page")
    (page / ".index.html.lock").write_bytes(b"")  # a holder killed before it could leave
    with page_lock.page_lock(page / "index.html"):
        assert (page / ".index.html.lock").exists()
    assert sorted(os.listdir(page)) == PAGE_FILES


def test_a_holder_that_locked_a_removed_lock_file_opens_the_new_one(tmp_path, monkeypatch):
    """The race that removing the lock file opens: a waiter locks the file its holder has
    just removed. It must not count that as the lock while another process holds the new
    file at the path."""
    page = copy_stand_in_page(tmp_path / "page")
    lock_file = page / ".index.html.lock"
    real_open = os.open
    newer = []

    def open_then_replace(path, flags, mode=0o777):
        descriptor = real_open(path, flags, mode)
        if not newer:  # between this open and its lock the file is replaced and held
            newer.append(None)
            os.unlink(path)
            newer[0] = hold_lock(lock_file)
        return descriptor

    clock = [0.0]
    monkeypatch.setattr(time, "monotonic", lambda: clock[0])
    monkeypatch.setattr(time, "sleep", lambda seconds: clock.__setitem__(0, clock[0] + seconds))
    monkeypatch.setattr(os, "open", open_then_replace)
    try:
        with pytest.raises(TimeoutError), page_lock.page_lock(page / "index.html"):
            pass
    finally:
        os.close(newer[0])
