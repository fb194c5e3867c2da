"""``install`` and ``uninstall``: the strategy into a host page folder by hand, and out again.

``install`` runs the installer's own steps (an import of ``Add_strategy_Corvane`` against the
folder, as the host's frozen bundle does); ``uninstall`` takes out what they added through
the installer's removal functions. Both keep a copy of each page file they change.
"""

import argparse
import os
import shutil
import sys
from pathlib import Path

from corvane_tools import page_install

BACKUP_SUFFIX = ".bak"
BACKUP_NOTE = (f"Each page file it changes is first copied beside it as <name>{BACKUP_SUFFIX} "
               f"(index.html{BACKUP_SUFFIX}, scripts.js{BACKUP_SUFFIX}), replacing an older copy.")


def register(subparsers):
    install = subparsers.add_parser(
        "install", help="install the strategy into a host page folder",
        description="Installs the strategy into the host page in DIR (its index.html and "
                    "scripts.js) with the installer's own steps, as importing "
                    "Add_strategy_Corvane in the host does. A page that already holds the "
                    f"strategy is left as it is. {BACKUP_NOTE}")
    _add_page_argument(install)
    install.set_defaults(run=run_install)
    uninstall = subparsers.add_parser(
        "uninstall", help="take the strategy out of a host page folder again",
        description="Takes out of the host page in DIR exactly what install added, through the "
                    "installer's removal functions, the empty lines its fragments brought "
                    f"included. A page without the strategy is left as it is. {BACKUP_NOTE}")
    _add_page_argument(uninstall)
    uninstall.set_defaults(run=run_uninstall)


def _add_page_argument(parser):
    parser.add_argument("--page", metavar="DIR", type=page_folder, required=True,
                        help="the host's folder holding index.html and scripts.js")


def page_folder(text):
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


def run_install(args):
    pages = [args.page / name for name in page_install.PAGE_FILES]
    before = {page: page.read_bytes() for page in pages}
    copies = {page: _copy_aside(page) for page in pages}
    try:
        printed = page_install.install_strategy(args.page)
    except RuntimeError as error:
        for copy in copies.values():
            copy.unlink()
        print(f"install: error: {error}", file=sys.stderr)
        return 1
    for page in pages:
        _keep_copy_if_changed(page, copies[page], before[page])
    if printed:
        print(printed, end="")
        print(f"install: the installer could not patch everything in {args.page} (see above)",
              file=sys.stderr)
        return 1
    for page in pages:
        print(_outcome(page, before[page], "strategy installed", "already holds the strategy"))
    return 0


def run_uninstall(args):
    installer = page_install.load_installer()
    removals = {"index.html": (page_install.HTML_MARKERS, installer.delete_blocks_from_html_file),
                "scripts.js": (page_install.SCRIPT_MARKERS, installer.delete_blocks_from_js_file)}
    outcomes = []
    for name, (markers, remove) in removals.items():
        page = args.page / name
        before = page.read_bytes()
        if not any(marker.encode() in before for marker in markers):
            outcomes.append(f"{page}: holds no strategy, left unchanged")
            continue
        shutil.copy2(page, _backup_of(page))
        try:
            page_install.drop_fragment_line_breaks(page, markers)
            remove(str(page), list(markers))
        except (OSError, UnicodeError) as error:
            print(f"uninstall: error: {page}: {error} (the page before is in "
                  f"{_backup_of(page).name})", file=sys.stderr)
            return 1
        outcomes.append(_outcome(page, before, "strategy taken out", "strategy taken out"))
    print("\n".join(outcomes))
    return 0


def _backup_of(page):
    return page.with_name(page.name + BACKUP_SUFFIX)


def _copy_aside(page):
    copy = page.with_name(f".{page.name}{BACKUP_SUFFIX}.tmp")
    shutil.copy2(page, copy)
    return copy


def _keep_copy_if_changed(page, copy, before):
    if page.read_bytes() != before:
        os.replace(copy, _backup_of(page))
    else:
        copy.unlink()


def _outcome(page, before, changed, unchanged):
    if page.read_bytes() == before:
        return f"{page}: {unchanged}, left unchanged"
    return f"{page}: {changed} (the page before is in {_backup_of(page).name})"
