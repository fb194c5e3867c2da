"""What ``install`` and ``uninstall`` share: the page folder and the backup copies.

The folder they take as ``--page``, and the copy of each page file they keep before
changing it."""

import argparse
from pathlib import Path

from corvane_tools.host import page_install

BACKUP_SUFFIX = ".bak"
BACKUP_NOTE = (f"Each page file it changes is first copied beside it as <name>{BACKUP_SUFFIX} "
               f"(index.html{BACKUP_SUFFIX}, scripts.js{BACKUP_SUFFIX}), replacing an older copy.")


def add_page_argument(parser):
    parser.add_argument("--page", metavar="DIR", type=existing_page_folder, required=True,
                        help="the host's folder holding index.html and scripts.js")


def existing_page_folder(text):
    """A folder that holds the host's page files; refused with the reason otherwise."""
    folder = Path(text)
    if not folder.is_dir():
        raise argparse.ArgumentTypeError(f"{text!r} is not a folder")
    missing = [name for name in page_install.PAGE_FILES if not (folder / name).is_file()]
    if missing:
        verb = "is" if len(missing) == 1 else "are"
        raise argparse.ArgumentTypeError(
            f"{text!r} holds no host page: {' and '.join(missing)} {verb} missing")
    return folder


def backup_of(page):
    return page.with_name(page.name + BACKUP_SUFFIX)


def outcome(page, before, changed, unchanged):
    if page.read_bytes() == before:
        return f"{page}: {unchanged}, left unchanged"
    return f"{page}: {changed} (the page before is in {backup_of(page).name})"
