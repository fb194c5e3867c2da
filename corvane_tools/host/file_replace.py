"""Files rewritten in one step, as the installer rewrites a page file.

The new content goes into a temporary file beside the file (".<name>.XXXXXXXX.tmp"), is put
on the disk (fsync), takes the file's permission bits and owner and then replaces it
(``os.replace``): a reader, or a process killed at any moment, sees the old file or the new
one, never a part. A file that another process holds open cannot be replaced on Windows
(PermissionError) until it lets go, so the replacement is tried again for a while.
"""

import os
import stat
import tempfile
import time
from contextlib import contextmanager, suppress
from pathlib import Path

from corvane_tools.host import regular_files

# The installer's own bounds for a file held open elsewhere (an editor, a virus scanner,
# the host itself on Windows): a short wait usually sees it free.
REPLACE_RETRY_S = 2.0
REPLACE_PAUSE_S = 0.05
TEMPORARY_SUFFIX = ".tmp"


def temporary_prefix(name):
    """How the temporary files of the file called ``name`` begin."""
    return f".{name}."


def replace_retrying(source, target):
    """``os.replace(source, target)``, tried again on PermissionError until
    REPLACE_RETRY_S has passed; then that error goes to the caller."""
    deadline = None
    while True:
        try:
            os.replace(source, target)
            return
        except PermissionError:
            now = time.monotonic()
            if deadline is None:
                deadline = now + REPLACE_RETRY_S
            if now >= deadline:
                raise
        time.sleep(REPLACE_PAUSE_S)


@contextmanager
def replacement(path, like=None, what="file", *, within=None):
    """A temporary file beside ``path`` for the caller to fill. When the block ends without
    error it goes on the disk, takes the permission bits and owner of ``like`` (by default
    ``path`` itself, when it exists) and replaces ``path``; on any error it is removed and
    ``path`` stays as it was. Through a symbolic link the file itself is replaced. A path
    that is not a regular file or absent (``regular_files.check``, the ``what`` named and
    ``within`` kept) is refused before anything is made."""
    regular_files.check(path, what, within=within)
    target = os.path.realpath(path)
    if os.path.exists(target):
        # Refuse a file that may not be written, as writing it in place would.
        os.close(os.open(target, os.O_WRONLY))
    folder, name = os.path.split(target)
    handle, temporary = tempfile.mkstemp(prefix=temporary_prefix(name), suffix=TEMPORARY_SUFFIX, dir=folder)
    os.close(handle)
    try:
        yield Path(temporary)
        _put_on_disk(temporary)
        model = target if like is None else os.path.realpath(like)
        if os.path.exists(model):
            _take_mode_and_owner(temporary, os.stat(model))
        replace_retrying(temporary, target)
    except BaseException:
        with suppress(OSError):
            os.unlink(temporary)
        raise


def write_replacing(path, data: bytes, like=None, what="file", *, within=None):
    """``data`` as the whole content of ``path``, in one step (see ``replacement``)."""
    with replacement(path, like, what, within=within) as temporary:
        temporary.write_bytes(data)


def _put_on_disk(path):
    descriptor = os.open(path, os.O_RDWR)
    try:
        os.fsync(descriptor)
    finally:
        os.close(descriptor)


def _take_mode_and_owner(path, model):
    """The owner and group of ``model`` as far as this process may give them (only a
    privileged one can give a file away, an ordinary one may still keep its group; Windows
    has no owners to copy here), then its permission bits."""
    if hasattr(os, "chown"):
        made = os.stat(path)
        if (made.st_uid, made.st_gid) != (model.st_uid, model.st_gid):
            try:
                os.chown(path, model.st_uid, model.st_gid)
            except PermissionError:
                with suppress(PermissionError):
                    os.chown(path, -1, model.st_gid)
    os.chmod(path, stat.S_IMODE(model.st_mode))
