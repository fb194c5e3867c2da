"""What ``install`` and ``uninstall`` share: the page folder and the backup copies.

The folder they take as ``--page``, and the copy of each page file as it was before the
strategy went in. Both rewrite a page file in one step under the page's lock, as the
installer's import does (``host.page_lock``, ``host.file_replace``), so that they may run
beside each other and beside the host's import, and a process killed at any moment leaves
each page file as it was or as it became, never a part of it."""

import argparse
import difflib
import os
import tempfile
from collections.abc import Callable
from contextlib import suppress
from pathlib import Path
from types import ModuleType

from corvane_tools.host import file_replace, page_install, regular_files
from corvane_tools.host.page_lock import page_lock

BACKUP_SUFFIX = ".bak"
# What a run wrote as a page's backup: the page as it was, or the patched page with the
# strategy taken out (its backup was missing).
COPIED, TAKEN_OUT = "copied", "taken out"
BACKUP_NOTE = (
    f"A page file that it patches is first copied beside it as <name>{BACKUP_SUFFIX} "
    f"(index.html{BACKUP_SUFFIX}, scripts.js{BACKUP_SUFFIX}); only a page that "
    "holds no part of the strategy yet is copied, so the copy is always a page "
    "without it."
)


def add_page_argument(parser: argparse.ArgumentParser) -> None:
    parser.add_argument(
        "--page",
        metavar="DIR",
        type=existing_page_folder,
        required=True,
        help="the host's folder holding index.html and scripts.js",
    )


def existing_page_folder(text: str) -> Path:
    """A folder that holds the host's page files; refused with the reason otherwise."""
    folder = Path(text)
    if not folder.is_dir():
        raise argparse.ArgumentTypeError(f"{text!r} is not a folder")
    for name in (*page_install.PAGE_FILES, *(name + BACKUP_SUFFIX for name in page_install.PAGE_FILES)):
        try:
            regular_files.check(folder / name, "page file", within=folder)
        except regular_files.NotARegularFile as error:
            raise argparse.ArgumentTypeError(str(error)) from None
    missing = [name for name in page_install.PAGE_FILES if not (folder / name).is_file()]
    if missing:
        verb = "is" if len(missing) == 1 else "are"
        raise argparse.ArgumentTypeError(f"{text!r} holds no host page: {' and '.join(missing)} {verb} missing")
    return folder


def backup_of(page: Path) -> Path:
    return page.with_name(page.name + BACKUP_SUFFIX)


def read_page(page: Path) -> bytes:
    """The page file's content: a regular file in its folder, of a page's size at most."""
    return regular_files.read_regular(page, "page file", limit=regular_files.PAGE_FILE_LIMIT, within=page.parent)


def read_locked(page: Path) -> bytes:
    """The page file's content, read under its lock (which also clears what a killed run
    left beside it)."""
    with page_lock(page):
        return read_page(page)


# The installer's removal function: the page file's path and the strategy's markers.
Removal = Callable[[str, list[str]], object]


def removals(installer: ModuleType) -> dict[str, Removal]:
    """The installer's removal function of each page file, by its name."""
    return {"index.html": installer.delete_blocks_from_html_file, "scripts.js": installer.delete_blocks_from_js_file}


def taken_out(page: Path, before: bytes, remove: Removal) -> bytes:
    """``before``, the content of ``page`` (read under its lock, which the caller holds), with
    the strategy taken out by the installer's removal function ``remove``. The removal
    rewrites a work copy beside the page (a temporary file of the page, which a killed run
    leaves to the next lock holder) in its own way, line ends included; the result has the
    page's own line ends back (``with_line_ends_of``), and is the backup's bytes exactly
    when it is the backup but for line ends."""
    markers = page_install.MARKERS[page.name]
    folder, name = os.path.split(os.path.realpath(page))
    handle, work = tempfile.mkstemp(
        prefix=file_replace.temporary_prefix(name), suffix=file_replace.TEMPORARY_SUFFIX, dir=folder
    )
    try:
        with os.fdopen(handle, "wb") as file:
            file.write(page_install.without_fragment_line_breaks(before, markers))
        remove(work, list(markers))
        with open(work, "rb") as file:
            removed = file.read()
    finally:
        with suppress(OSError):
            os.unlink(work)
    try:
        kept = read_page(backup_of(page))
    except FileNotFoundError:
        kept = None
    if kept is not None and kept.splitlines() == removed.splitlines():
        return kept
    return with_line_ends_of(before, removed)


def with_line_ends_of(original: bytes, changed: bytes) -> bytes:
    """``changed`` (``original`` with lines taken out or put in, written with whatever line
    ends) with the line ends of ``original``: all of its own kind where the original keeps
    one; where it mixes them, each line that matches one of the original's (as a diff
    matches them) takes that line's own, and any other line the most common one."""
    own = original.splitlines(keepends=True)
    own_texts = [line.rstrip(b"\r\n") for line in own]
    ends = [line[len(text) :] for line, text in zip(own, own_texts, strict=True)]
    common = max((b"\n", b"\r\n", b"\r"), key=ends.count)
    lines = changed.splitlines(keepends=True)
    texts = [line.rstrip(b"\r\n") for line in lines]
    new_ends = [common if line != text else b"" for line, text in zip(lines, texts, strict=True)]
    if len(set(ends) - {b""}) > 1:
        matcher = difflib.SequenceMatcher(None, own_texts, texts, autojunk=False)
        for first, at, size in matcher.get_matching_blocks():
            for offset in range(size):
                if new_ends[at + offset]:
                    new_ends[at + offset] = ends[first + offset] or common
    return b"".join(text + end for text, end in zip(texts, new_ends, strict=True))


def keep_line_ends(page: Path, before: bytes) -> None:
    """After the installer's insertion (which writes its own line ends), the patched page
    gets the line ends ``before`` had, under its lock."""
    with page_lock(page):
        now = read_page(page)
        if now == before:
            return
        kept = with_line_ends_of(before, now)
        if kept != now:
            file_replace.write_replacing(page, kept, what="page file", within=page.parent)


def backup_before_patch(page: Path, remove: Removal) -> tuple[bytes, str | None]:
    """Makes sure the page has its backup before the installer patches it, so that a run
    killed at any moment leaves no patched page without one. Under the page's lock: a page
    without the strategy is copied as it is; a page that holds it already and has no backup
    (a run killed before it made one, an older install) gets the page with the strategy
    taken out. A backup of the page without the strategy is never replaced by a patched
    page. Returns the page's content and what this run wrote as the backup: None, COPIED
    or TAKEN_OUT."""
    backup = backup_of(page)
    with page_lock(page):
        before = read_page(page)
        if page_install.holds_strategy(before, page_install.MARKERS[page.name]):
            if os.path.lexists(backup):
                return before, None
            content, made = taken_out(page, before, remove), TAKEN_OUT
        else:
            content, made = before, COPIED
            with suppress(FileNotFoundError):
                if read_page(backup) == before:
                    return before, None
        file_replace.write_replacing(backup, content, like=page, what="page file", within=page.parent)
        return before, made


def drop_unused_backup(page: Path, before: bytes) -> None:
    """Removes the backup this run made when the installer left the page as it was: the
    folder keeps a backup only of a page that was patched."""
    with page_lock(page), suppress(FileNotFoundError):
        if read_page(page) == before and read_page(backup_of(page)) == before:
            os.unlink(backup_of(page))


def outcome(page: Path, changed: bool, backed_up: str | None, done: str, left: str) -> str:
    """The line of one page; ``backed_up`` is what the run wrote as its backup, if anything."""
    if not changed and backed_up != TAKEN_OUT:
        return f"{page}: {left}, left unchanged"
    if backed_up == COPIED:
        return f"{page}: {done} (the page before is in {backup_of(page).name})"
    if backed_up == TAKEN_OUT:
        kept = f"the page without the strategy is in {backup_of(page).name}, made by taking it out"
        return f"{page}: {done} ({kept})" if changed else f"{page}: {left} ({kept})"
    return f"{page}: {done}"
