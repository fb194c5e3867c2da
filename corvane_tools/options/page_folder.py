"""What ``install`` and ``uninstall`` share: the page folder and the backup copies.

The folder they take as ``--page``, and the copy of each page file as it was before the
strategy went in. Both rewrite a page file in one step under the page's lock, as the
installer's import does (``host.page_lock``, ``host.file_replace``), so that they may run
beside each other and beside the host's import, and a process killed at any moment leaves
each page file as it was or as it became, never a part of it."""

import argparse
from pathlib import Path

from corvane_tools.host import file_replace, page_install, regular_files
from corvane_tools.host.page_lock import page_lock

BACKUP_SUFFIX = ".bak"
BACKUP_NOTE = (
    f"A page file that it patches is first copied beside it as <name>{BACKUP_SUFFIX} "
    f"(index.html{BACKUP_SUFFIX}, scripts.js{BACKUP_SUFFIX}); only a page that "
    "holds no part of the strategy yet is copied, so the copy is always a page "
    "without it."
)


def add_page_argument(parser):
    parser.add_argument(
        "--page",
        metavar="DIR",
        type=existing_page_folder,
        required=True,
        help="the host's folder holding index.html and scripts.js",
    )


def existing_page_folder(text):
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


def backup_of(page):
    return page.with_name(page.name + BACKUP_SUFFIX)


def read_page(page):
    """The page file's content: a regular file in its folder, of a page's size at most."""
    return regular_files.read_regular(page, "page file", limit=regular_files.PAGE_FILE_LIMIT, within=page.parent)


def read_locked(page):
    """The page file's content, read under its lock (which also clears what a killed run
    left beside it)."""
    with page_lock(page):
        return read_page(page)


def keep_backup(page, before):
    """Keeps ``before``, the page's content before this run, as its backup when the page
    has changed since and ``before`` held no part of the strategy; returns whether it did.
    A backup of the page without the strategy is never replaced by a patched page."""
    with page_lock(page):
        if read_page(page) == before or page_install.holds_strategy(before, page_install.MARKERS[page.name]):
            return False
        file_replace.write_replacing(backup_of(page), before, like=page, what="page file", within=page.parent)
        return True


def outcome(page, changed, backed_up, done, left):
    if not changed:
        return f"{page}: {left}, left unchanged"
    if backed_up:
        return f"{page}: {done} (the page before is in {backup_of(page).name})"
    return f"{page}: {done}"
