"""``install``: the strategy into a host page folder by hand.

With the installer's own steps (an import of ``Add_strategy_Corvane`` against the folder, as
the host's frozen bundle does), keeping a copy of each page file it patches as it was."""

import sys

from corvane_tools.host import page_install
from corvane_tools.options import page_folder


def register(subparsers):
    install = subparsers.add_parser(
        "install",
        help="install the strategy into a host page folder",
        description="Installs the strategy into the host page in DIR (its index.html and "
        "scripts.js) with the installer's own steps, as importing "
        "Add_strategy_Corvane in the host does. A page that already holds the "
        f"strategy is left as it is. {page_folder.BACKUP_NOTE}",
    )
    page_folder.add_page_argument(install)
    install.set_defaults(run=run_install)


def run_install(args):
    pages = [args.page / name for name in page_install.PAGE_FILES]
    try:
        removals = page_folder.removals(page_install.load_installer())
        # Each backup first: a run killed after the patch still leaves it beside the page.
        before, backed_up = {}, {}
        for page in pages:
            before[page], backed_up[page] = page_folder.backup_before_patch(page, removals[page.name])
        try:
            printed = page_install.install_strategy(args.page)
        finally:
            for page in pages:
                page_folder.keep_line_ends(page, before[page])
            changed = {page: page_folder.read_locked(page) != before[page] for page in pages}
            for page in pages:
                if backed_up[page] == page_folder.COPIED and not changed[page]:
                    page_folder.drop_unused_backup(page, before[page])
    except (OSError, RuntimeError, UnicodeError) as error:
        print(f"install: error: {error}", file=sys.stderr)
        return 1
    if printed:
        print(printed, end="")
        print(f"install: the installer could not patch everything in {args.page} (see above)", file=sys.stderr)
        return 1
    for page in pages:
        print(
            page_folder.outcome(
                page,
                changed[page],
                backed_up[page],
                "strategy installed",
                "already holds the strategy",
            )
        )
    return 0
