"""The page file's lock across processes, as the installer takes it at import.

One process at a time reads and rewrites a page file: the installer's import (for all its
steps on that file), ``install --page`` and ``uninstall --page``. The lock is the operating
system's own (``fcntl.flock``, or ``msvcrt.locking`` of the first byte on Windows) on the
lock file ".<name>.lock" beside the page, made by the holder and removed when it leaves, so
that the host's folder keeps only its own files. Removing it is safe under one rule that
the installer keeps too (``installer/page_lock.cpp``):

- a holder counts the lock as its own only while the lock file at the path is still the
  file it locked (a process that locked a file removed meanwhile opens the new one);
- on leaving, it removes the file while it still holds the lock (POSIX), or just after
  closing it (Windows, where a file that any other process has open cannot be removed, so
  the removal fails harmlessly while another holder waits on it).

A holder killed midway leaves its lock file; the next holder removes it on leaving.
Holding the lock, the holder first removes the temporary files of the page that a process
killed midway left behind; they are made only under this lock.
"""

import os
import time
from contextlib import contextmanager, suppress

from corvane_tools.host import file_replace

# Seconds a holder waits for another one to finish with the same page file; the installer's
# kPageLockWaitSeconds (installer/page_lock.h) is the same, which a test checks.
LOCK_WAIT_S = 10.0
LOCK_POLL_S = 0.01


def lock_file_of(page):
    """The lock file of ``page`` (the page itself, through any symbolic link)."""
    folder, name = os.path.split(os.path.realpath(page))
    return os.path.join(folder, f".{name}.lock")


@contextmanager
def page_lock(page):
    """Holds the lock of ``page`` for the block, after removing the page's left temporary
    files. TimeoutError when it is not free within LOCK_WAIT_S. In a folder where no lock
    file can be made the block runs unlocked: the page's own write then reports the error."""
    path = lock_file_of(page)
    descriptor = _take(page, path)
    if descriptor is None:
        yield
        return
    try:
        remove_left_temporaries(page)
        yield
    finally:
        _release(descriptor, path)


def left_temporaries(page):
    """The temporary files beside ``page`` of its rewrites and its backup's (".<name>.*.tmp"),
    and of the rewrite of a work copy that is itself one of them ("..<name>.*.tmp")."""
    folder, name = os.path.split(os.path.realpath(page))
    own = file_replace.temporary_prefix(name)
    prefixes = (own, "." + own)
    try:
        names = os.listdir(folder)
    except OSError:
        return []
    return [
        os.path.join(folder, entry)
        for entry in names
        if entry.startswith(prefixes) and entry.endswith(file_replace.TEMPORARY_SUFFIX)
    ]


def remove_left_temporaries(page):
    """Removes them; one held open (on Windows, by a process that writes without the lock)
    stays."""
    for path in left_temporaries(page):
        with suppress(OSError):
            os.unlink(path)


def _take(page, path):
    deadline = time.monotonic() + LOCK_WAIT_S
    first = True
    while True:
        try:
            descriptor = os.open(path, os.O_RDWR | os.O_CREAT, 0o666)
        except OSError:
            if first:
                return None
            raise
        first = False
        try:
            while not _try_lock(descriptor):
                if time.monotonic() >= deadline:
                    raise TimeoutError(
                        f"another installer is changing {page}: its lock file "
                        f"{path} was not free within {LOCK_WAIT_S:g} seconds"
                    )
                time.sleep(LOCK_POLL_S)
            if _still_the_lock_file(descriptor, path):
                return descriptor
        except BaseException:
            os.close(descriptor)
            raise
        os.close(descriptor)  # locked a file that was removed meanwhile: open the new one


def _try_lock(descriptor):
    if os.name == "nt":
        import msvcrt

        try:
            msvcrt.locking(descriptor, msvcrt.LK_NBLCK, 1)  # type: ignore[attr-defined]  # Windows only
        except OSError:
            return False
        return True
    import fcntl

    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        return False
    return True


def _still_the_lock_file(descriptor, path):
    """A lock on a lock file that was removed meanwhile (by hand, or by an older installer
    that removed it on leaving) keeps nobody out."""
    try:
        return os.path.samestat(os.fstat(descriptor), os.stat(path))
    except FileNotFoundError:
        return False


def _release(descriptor, path):
    if os.name == "nt":
        import msvcrt

        msvcrt.locking(descriptor, msvcrt.LK_UNLCK, 1)  # type: ignore[attr-defined]  # Windows only
        os.close(descriptor)
        with suppress(OSError):  # open in a waiting holder: that one removes it
            os.unlink(path)
        return
    with suppress(OSError):  # still ours: only a holder removes it, under the lock
        os.unlink(path)
    os.close(descriptor)  # flock goes with the descriptor
