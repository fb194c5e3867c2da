"""``live``: a live run of the strategy on the simulated casino table."""

import argparse
import json
import sys
from pathlib import Path

from corvane_tools.casino.runner import LiveOptions, fibonacci, play_live
from corvane_tools.commands import arguments
from corvane_tools.hostenv import load_strategy
from corvane_tools.page_server import options_file_path

DEFAULT_OUT = Path("out") / "live"


def register(subparsers):
    parser = subparsers.add_parser("live", help="play a live run on the simulated casino table")
    defaults = LiveOptions()
    parser.add_argument("--seed", type=int, default=defaults.seed,
                        help="seed of the table's results (default %(default)s)")
    parser.add_argument("--currency", type=arguments.currency, default=defaults.currency,
                        help="currency of the chips (default %(default)s)")
    parser.add_argument("--base-unit", type=arguments.base_unit, default=defaults.base_unit,
                        help="stake per number at multiplier 1, at least 0.01 (default %(default)s)")
    arguments.add_run_amounts(parser, {"--balance": defaults.initial_balance, "--goal": defaults.goal,
                                       "--max-loss": defaults.max_loss})
    parser.add_argument("--progression", type=_progression, default=None,
                        help='comma-separated multipliers, e.g. "1,2,3" (default Fibonacci)')
    parser.add_argument("--section", choices=("fixed", "moving"), default="fixed",
                        help="fixed section around --center, or moving with the results")
    parser.add_argument("--center", type=int, default=defaults.center,
                        help="centre of the fixed section, 0 to 36")
    parser.add_argument("--scan", type=arguments.whole_number(0), default=defaults.scan_times,
                        help="consecutive misses to wait for before betting (0: none)")
    parser.add_argument("--reset", type=arguments.whole_number(1), default=defaults.reset,
                        help="consecutive losses that restart the progression")
    parser.add_argument("--options-file", action="store_true",
                        help="play the options saved from the host page under APPDATA, as the "
                             "host does; the five flags above are then unused")
    parser.add_argument("--table-limit", type=arguments.positive_amount, default=defaults.table_limit,
                        help="largest stake per number the table accepts (default %(default)s)")
    parser.add_argument("--timeout-rate", type=arguments.amount, default=defaults.timeout_rate,
                        help="chance that a wait of the table times out (0 to below 1)")
    parser.add_argument("--real-time", action="store_true",
                        help="play at the pace of a real table instead of simulated time")
    parser.add_argument("--window", action="store_true",
                        help="show the live graph in a window (needs a display)")
    parser.add_argument("--out", type=Path, default=DEFAULT_OUT,
                        help="folder for records, outbox and plot (default %(default)s)")
    parser.set_defaults(run=run)


def _progression(text):
    try:
        return [int(piece) for piece in text.split(",")]
    except ValueError:
        raise argparse.ArgumentTypeError(
            f"{text!r} is not a comma-separated list of whole numbers") from None


def run(args):
    options = LiveOptions(
        seed=args.seed, currency=args.currency, base_unit=args.base_unit,
        initial_balance=args.balance, goal=args.goal, max_loss=args.max_loss,
        progression=args.progression or fibonacci(), moving_section=args.section == "moving",
        center=args.center, scan_times=args.scan, reset=args.reset,
        table_limit=args.table_limit, timeout_rate=args.timeout_rate, real_time=args.real_time,
        window=args.window, options_from_file=args.options_file)
    if args.options_file and (problem := _no_saved_options()):
        print(f"error: {problem}", file=sys.stderr)
        return 2
    try:
        play_and_describe(options, arguments.prepared_folder(args.out))
    except ValueError as error:  # options the strategy or the table refuses
        if args.options_file and isinstance(error, json.JSONDecodeError):  # only the saved form is JSON
            error = f"the saved options in {options_file_path()} are not JSON: {error}"
        print(f"error: {error}", file=sys.stderr)
        return 2
    return 0


def _no_saved_options():
    """Why the saved form cannot be played, or None. An empty file is refused here because
    the strategy would wait for the page to write it, which nobody does at a terminal."""
    try:
        saved = options_file_path()
    except RuntimeError as error:
        return str(error)
    if not saved.is_file() or saved.stat().st_size == 0:
        return f"no saved options in {saved}: save the form on the page first"
    return None


def play_and_describe(options, out_dir, echo=print):
    """Plays the run, printing progress, then the outcome and where everything went."""
    report = play_live(load_strategy(), options, out_dir, echo=echo)
    echo(f"Outcome: {report.outcome}  (tracked balance {report.tracked_balance:.2f}, "
         f"casino balance {report.casino_balance:.2f}, {len(report.table.reports)} spins, "
         f"duration {report.duration} on the table's clock)")
    echo(f"Records: {report.results_file} and {report.balances_file}")
    echo(f"E-mail:  {report.email_file}")
    plot = report.plot_file or ("shown in a window" if options.window else "not drawn")
    echo(f"Plot:    {plot}")
    return report


def play_demo(out_dir=DEFAULT_OUT, echo=print):
    """The demo's live run: the default options on a seeded table, in simulated time."""
    return play_and_describe(LiveOptions(), out_dir, echo)
