"""``page``: the host page of a folder served on 127.0.0.1, its Save kept as the options file.

The player opens the printed address in a browser, picks "Corvane", fills in the fields and
presses Save; ``live --options-file`` then plays that form. The server runs until Ctrl-C
or SIGTERM and then ends without a traceback.
"""

import argparse
import signal
import time
from contextlib import contextmanager
from pathlib import Path

from corvane_tools.host import page_install, regular_files
from corvane_tools.host.page_server import PageServer, options_file_path
from corvane_tools.options import arguments
from corvane_tools.options.page_folder import existing_page_folder

DEFAULT_PORT = 8765
HIGHEST_PORT = 65535


def register(subparsers):
    parser = subparsers.add_parser(
        "page",
        help="serve a host page folder on 127.0.0.1 and keep what its Save sends",
        description="Serves the host page in DIR (index.html, scripts.js, style.css) on "
        "127.0.0.1 only, as the host shows it, and writes the form that the page's "
        "Save button sends into the options file. Runs until Ctrl-C.",
    )
    parser.add_argument(
        "--page",
        metavar="DIR",
        type=existing_page_folder,
        required=True,
        help="the folder holding index.html and scripts.js (after install --page DIR)",
    )
    parser.add_argument("--port", type=port, default=DEFAULT_PORT, help="port on 127.0.0.1 (0: any free port)")
    # FILE optional, as in every command that takes --options-file.
    parser.add_argument(
        "--options-file",
        metavar="FILE",
        type=Path,
        nargs="?",
        help="where Save writes the form (without FILE, or left out: "
        "%%APPDATA%%/Ostrel_Roulette/form_data.txt, the file that live "
        "--options-file plays; every command reads any FILE)",
    )
    parser.set_defaults(run=run)


def port(text):
    number = arguments.whole_number(0)(text)
    if number > HIGHEST_PORT:
        raise argparse.ArgumentTypeError(f"must be at most {HIGHEST_PORT}, got {text!r}")
    return number


def run(args):
    options_file = args.options_file
    if options_file is None:
        try:
            options_file = options_file_path()
        except RuntimeError as error:
            raise arguments.Refused(f"{error}; or name the file with --options-file") from None
    try:
        regular_files.check(options_file, "--options-file")
    except regular_files.NotARegularFile as error:
        raise arguments.Refused(str(error)) from None
    try:
        server = PageServer(args.page, options_file=options_file, port=args.port)
    except OSError as error:
        raise arguments.Refused(
            f"cannot serve on 127.0.0.1 port {args.port}: {error.strerror or error}; choose another with --port"
        ) from None
    if not _holds_strategy(args.page):
        arguments.warn(
            f'{args.page} holds no strategy yet, so the page offers no "Corvane": run install --page {args.page} first'
        )
    with server, _sigterm_as_ctrl_c():
        print(f"Serving {args.page} at {server.url}", flush=True)
        print(f"Save writes the form to {options_file}; Ctrl-C stops the server.", flush=True)
        try:
            while True:
                # A sleep, not a wait on a lock: Ctrl-C interrupts it on Windows too.
                time.sleep(1)
        except KeyboardInterrupt:
            pass
    print("Page server stopped.", flush=True)
    return 0


def _holds_strategy(folder):
    html = (folder / "index.html").read_bytes()
    return page_install.HTML_MARKERS[0].encode() in html


@contextmanager
def _sigterm_as_ctrl_c():
    """SIGTERM stops the server as Ctrl-C does (Windows has no SIGTERM to send)."""

    def stop(signum, frame):
        raise KeyboardInterrupt

    previous = signal.signal(signal.SIGTERM, stop)
    try:
        yield
    finally:
        signal.signal(signal.SIGTERM, previous)
