"""``uninstall``: the strategy out of a host page folder again.

Takes out what ``install`` (or the host's import of ``Add_strategy_Corvane``) added, through
the installer's removal functions, each page file rewritten in one step under its lock."""

import sys

from corvane_tools.host import file_replace, page_install
from corvane_tools.host.page_lock import page_lock
from corvane_tools.options import page_folder


def register(subparsers):
    uninstall = subparsers.add_parser(
        "uninstall",
        help="take the strategy out of a host page folder again",
        description="Takes out of the host page in DIR exactly what install added, through the "
        "installer's removal functions, the empty lines its fragments brought "
        "included. A page without the strategy is left as it is. The copies "
        f"that install kept (<name>{page_folder.BACKUP_SUFFIX}) stay as they are.",
    )
    page_folder.add_page_argument(uninstall)
    uninstall.set_defaults(run=run_uninstall)


def run_uninstall(args):
    removals = page_folder.removals(page_install.load_installer())
    outcomes = []
    for name, remove in removals.items():
        page = args.page / name
        try:
            changed = _take_out(page, remove)
        except (OSError, UnicodeError) as error:
            print(f"uninstall: error: {page}: {error} (the page is left as it was)", file=sys.stderr)
            return 1
        outcomes.append(page_folder.outcome(page, changed, None, "strategy taken out", "holds no strategy"))
    print("\n".join(outcomes))
    return 0


def _take_out(page, remove):
    """Takes the strategy out of one page file under its lock, in one step, with the page's
    own line ends (``page_folder.taken_out``)."""
    with page_lock(page):
        before = page_folder.read_page(page)
        if not page_install.holds_strategy(before, page_install.MARKERS[page.name]):
            return False
        after = page_folder.taken_out(page, before, remove)
        file_replace.write_replacing(page, after, what="page file", within=page.parent)
        return True
