"""Files that the commands read or write whole must be what they seem: regular files.

A saved form, a spin file, a page file or a record that is in fact a device, a named pipe
or a folder would be replaced by a regular file on writing (a device node gone), block the
command for ever on opening (a pipe without a writer) or be read until memory runs out (a
device that never ends). Such a path is refused with its kind; so is a symbolic link that
leads nowhere, or out of the folder it must stay in (a page file's link out of the page
folder). Opening never blocks: O_NONBLOCK where the system has it, and the opened file is
checked again (fstat) before a byte is read, so that a path swapped after the check is
still refused.
"""

import os
import stat

# A spin file holds a few numbers a line; this many bytes is far more than any recording.
SPIN_FILE_LIMIT = 64 * 1024 * 1024
# Pages and saved forms are small; a page file larger than this is not the host's page.
PAGE_FILE_LIMIT = 64 * 1024 * 1024
READ_PIECE = 1024 * 1024


class NotARegularFile(ValueError):
    """A path refused for what it is; the message names the path and its kind."""


def kind_of(mode):
    if stat.S_ISDIR(mode):
        return "a folder"
    if stat.S_ISFIFO(mode):
        return "a named pipe"
    if stat.S_ISCHR(mode) or stat.S_ISBLK(mode):
        return "a device"
    if stat.S_ISSOCK(mode):
        return "a socket"
    return "not a regular file"


def inside(path, folder):
    """Whether ``path`` (already real) lies in ``folder``, as the system compares names."""
    folder = os.path.normcase(os.path.realpath(folder))
    path = os.path.normcase(path)
    try:
        return os.path.commonpath([path, folder]) == folder
    except ValueError:  # other drives on Windows
        return False


def check(path: str | os.PathLike[str], what: str = "file", *, within: str | os.PathLike[str] | None = None) -> None:
    """Refuses ``path`` (NotARegularFile) unless it is absent or a regular file. A symbolic
    link must lead to a regular file, and with ``within`` to one inside that folder. A path
    that cannot be looked at is left to the open that follows, which reports why."""
    try:
        mode = os.lstat(path).st_mode
    except OSError:
        return
    if stat.S_ISLNK(mode):
        target = os.path.realpath(path)
        if within is not None and not inside(target, within):
            raise NotARegularFile(f"the {what} {path} is a symbolic link to {target}, outside {within}")
        try:
            mode = os.stat(path).st_mode
        except FileNotFoundError:
            raise NotARegularFile(f"the {what} {path} is a symbolic link to {target}, which does not exist") from None
        except OSError:
            return
    if not stat.S_ISREG(mode):
        raise NotARegularFile(f"the {what} {path} is {kind_of(mode)}, not a regular file")


def open_regular(path, what="file", *, within=None):
    """A descriptor of ``path`` open for reading, refused (NotARegularFile) unless it is a
    regular file (see ``check``); opening does not wait for a pipe's writer or a device.
    OSError as the system gives it (FileNotFoundError for a missing file)."""
    check(path, what, within=within)
    flags = os.O_RDONLY | getattr(os, "O_NONBLOCK", 0) | getattr(os, "O_NOCTTY", 0) | getattr(os, "O_BINARY", 0)
    descriptor = os.open(path, flags)
    try:
        mode = os.fstat(descriptor).st_mode
        if not stat.S_ISREG(mode):
            raise NotARegularFile(f"the {what} {path} is {kind_of(mode)}, not a regular file")
    except BaseException:
        os.close(descriptor)
        raise
    return descriptor


def read_regular(path, what="file", *, limit, within=None) -> bytes:
    """The whole content of the regular file ``path``, read in pieces up to ``limit`` bytes;
    a longer file is refused (NotARegularFile) without reading past the limit."""
    descriptor = open_regular(path, what, within=within)
    pieces, size = [], 0
    try:
        while piece := os.read(descriptor, min(READ_PIECE, limit + 1 - size)):
            pieces.append(piece)
            size += len(piece)
            if size > limit:
                raise NotARegularFile(f"the {what} {path} is larger than {limit:,} bytes")
    finally:
        os.close(descriptor)
    return b"".join(pieces)
