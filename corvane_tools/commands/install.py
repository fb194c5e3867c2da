"""``install``: the strategy into a host page folder by hand.

With the installer's own steps (an import of ``Add_strategy_Corvane`` against the folder, as
the host's frozen bundle does), keeping a copy of each page file it changes."""

import os
import shutil
import sys

from corvane_tools.host import page_install
from corvane_tools.options import page_folder


def register(subparsers):
    install = subparsers.add_parser(
        "install", help="install the strategy into a host page folder",
        description="Installs the strategy into the host page in DIR (its index.html and "
                    "scripts.js) with the installer's own steps, as importing "
                    "Add_strategy_Corvane in the host does. A page that already holds the "
                    f"strategy is left as it is. {page_folder.BACKUP_NOTE}")
    page_folder.add_page_argument(install)
    install.set_defaults(run=run_install)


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
        print(page_folder.outcome(page, before[page], "strategy installed",
                                  "already holds the strategy"))
    return 0


def _copy_aside(page):
    copy = page.with_name(f".{page.name}{page_folder.BACKUP_SUFFIX}.tmp")
    shutil.copy2(page, copy)
    return copy


def _keep_copy_if_changed(page, copy, before):
    if page.read_bytes() != before:
        os.replace(copy, page_folder.backup_of(page))
    else:
        copy.unlink()
