"""``demo``: the main job on its embedded defaults.

A live run on the simulated casino table, the offline estimates for the same amounts
beside their exact value, and the strategy installed into a copy of the stand-in page.
"""

from pathlib import Path

from corvane_tools import extras
from corvane_tools.figures import live_report, offline_estimates
from corvane_tools.host.browser import unavailable_reason
from corvane_tools.options import arguments
from corvane_tools.options.offline_shared import seeded_strategy
from corvane_tools.run import DEFAULTS

DEFAULT_OUT = Path("out")


def register(subparsers):
    parser = subparsers.add_parser("demo", help="run the main job on its defaults")
    parser.add_argument("--out", type=Path, default=DEFAULT_OUT, help="folder for everything the demo writes")
    parser.add_argument(
        "--no-page", action="store_true", help="skip the screenshot of the installed page (needs chromium)"
    )
    parser.set_defaults(run=run)


# The estimates' generator seeded as the demo's table is: the same figures every time.
DEMO_SEED = 1


def run(args):
    out = arguments.prepared_folder(args.out)
    heading("Live run on the simulated table")
    live_report.play_demo(out / "live")

    heading("Offline estimates for the same amounts")
    offline_estimates.print_estimates(
        seeded_strategy(DEMO_SEED),
        DEFAULTS.base_unit,
        DEFAULTS.balance,
        DEFAULTS.goal,
        DEFAULTS.max_loss,
        DEFAULTS.currency,
    )

    if not args.no_page:
        heading("Strategy installed into the stand-in host page")
        print(page_screenshot(args.out))
    return 0


def page_screenshot(out):
    """The screenshot line, or one line saying why there is none: the rest of the demo
    stands without the browser."""
    if reason := unavailable_reason():
        return f"Screenshot skipped: {reason}"
    try:
        from selenium.common.exceptions import WebDriverException

        from corvane_tools.host.page_demo import screenshot_installed_page
    except ModuleNotFoundError as error:
        if (hint := extras.missing_hint(error)) is None:
            raise
        return f"Screenshot skipped: {hint}"
    try:
        return f"Screenshot: {screenshot_installed_page(out)}"
    except (WebDriverException, OSError) as error:
        first_line = (str(error).strip().splitlines() or [type(error).__name__])[0]
        return f"Screenshot skipped: the browser failed: {first_line}"


def heading(text):
    print(f"\n== {text} ==")
