"""``uninstall``: the strategy out of a host page folder again.

Takes out what ``install`` (or the host's import of ``Add_strategy_Corvane``) added, through
the installer's removal functions, keeping a copy of each page file it changes."""

import shutil
import sys

from corvane_tools.host import page_install
from corvane_tools.options import page_folder


def register(subparsers):
    uninstall = subparsers.add_parser(
        "uninstall", help="take the strategy out of a host page folder again",
        description="Takes out of the host page in DIR exactly what install added, through the "
                    "installer's removal functions, the empty lines its fragments brought "
                    "included. A page without the strategy is left as it is. "
                    f"{page_folder.BACKUP_NOTE}")
    page_folder.add_page_argument(uninstall)
    uninstall.set_defaults(run=run_uninstall)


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
        shutil.copy2(page, page_folder.backup_of(page))
        try:
            page_install.drop_fragment_line_breaks(page, markers)
            remove(str(page), list(markers))
        except (OSError, UnicodeError) as error:
            print(f"uninstall: error: {page}: {error} (the page before is in "
                  f"{page_folder.backup_of(page).name})", file=sys.stderr)
            return 1
        outcomes.append(page_folder.outcome(page, before, "strategy taken out",
                                            "strategy taken out"))
    print("\n".join(outcomes))
    return 0
