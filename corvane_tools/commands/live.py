"""``live``: a live run of the strategy on the simulated casino table."""

import argparse
from pathlib import Path

from corvane_tools.figures import live_report
from corvane_tools.host import regular_files
from corvane_tools.host.casino.table import format_seconds
from corvane_tools.host.live_graph import display_available
from corvane_tools.host.page_server import options_file_path
from corvane_tools.options import arguments, run_options

DEFAULT_OUT = Path(live_report.DEFAULT_OUT)
MAX_SPINS = 2000
MAX_SECONDS = 24 * 3600.0


def register(subparsers):
    parser = subparsers.add_parser(
        "live",
        help="play a live run on the simulated casino table",
        description="Plays a live run of the strategy on the simulated casino table, one "
        "progress line per spin, until the strategy ends it or the table's bounds "
        "(--max-spins, --max-time) or Ctrl-C stop it.",
    )
    parser.add_argument("--seed", type=int, default=1, help="seed of the table's results")
    parser.add_argument(
        "--currency",
        type=arguments.currency,
        default=run_options.DEFAULTS.currency,
        help="currency of the chips (any case)",
    )
    run_options.add_run_options(parser)
    parser.add_argument(
        "--timeout-rate",
        type=timeout_rate,
        default=0.0,
        help="chance that a wait of the table times out (0 to below 1)",
    )
    parser.add_argument(
        "--max-spins",
        type=arguments.whole_number(1),
        default=MAX_SPINS,
        help="the table stops the run after this many spins",
    )
    parser.add_argument(
        "--max-time",
        type=duration,
        default=format_seconds(MAX_SECONDS),
        help="the table stops the run after this much table time (seconds, or with s, min or h)",
    )
    parser.add_argument(
        "--real-time",
        action="store_true",
        help="play at the pace of a real table (about 27 s a spin) instead of simulated time",
    )
    parser.add_argument(
        "--window",
        action="store_true",
        help="show the live graph in a window (needs a display; else it is saved as a PNG)",
    )
    parser.add_argument("--out", type=Path, default=DEFAULT_OUT, help="folder for records, outbox and plot")
    parser.set_defaults(run=run)


UNITS = {"s": 1, "min": 60, "h": 3600}


def timeout_rate(text):
    """A chance from 0 to below 1, as the table takes it."""
    value = arguments.amount(text)
    if not 0.0 <= value < 1.0:
        raise argparse.ArgumentTypeError(f"must be at least 0 and below 1, got {text!r}")
    return value


def duration(text):
    """Seconds of table time: a number, or a number followed by s, min or h."""
    number, unit = text.strip(), "s"
    for suffix in sorted(UNITS, key=len, reverse=True):
        if number.endswith(suffix):
            number, unit = number[: -len(suffix)].strip(), suffix
            break
    try:
        return arguments.positive_amount(number) * UNITS[unit]
    except argparse.ArgumentTypeError:
        raise argparse.ArgumentTypeError(
            f"expected a length of time above zero: seconds, or a number with s, min or h; got {text!r}"
        ) from None


def run(args):
    hosts_form = False
    if args.options_file is not None:
        hosts_form = saved_form_check(args)
    played = run_options.build_run(args, currency=args.currency, chips=True)
    if args.window and not display_available():
        arguments.warn("--window: no display here, the live graph is saved as a PNG instead")
    out = arguments.prepared_folder(args.out)
    try:
        report = live_report.play_and_describe(
            played,
            out,
            seed=args.seed,
            timeout_rate=args.timeout_rate,
            real_time=args.real_time,
            window=args.window,
            hosts_form=hosts_form,
            max_spins=args.max_spins,
            max_seconds=args.max_time,
        )
    except ValueError as error:  # options the strategy or the table refuses
        raise arguments.Refused(str(error)) from None
    # A run the player stopped ends as an interrupted command does; a bound is a normal end.
    return SIGNAL_STATUS.get(report.stopped_by, 0)


SIGNAL_STATUS: dict[str | None, int] = {"Ctrl-C": 130, "SIGTERM": 143}


def saved_form_check(args):
    """Refuses a saved form that holds nothing (the strategy would wait for the page to
    write it, which nobody does at a terminal); whether the strategy reads the form itself,
    as the host has it do: the host's own form with none of its fields replaced by an
    option. It then empties the form; any other file is passed in as the run's options."""
    try:
        path = run_options.form_path(args.options_file)
        regular_files.check(path, "options file")
    except ValueError as error:
        raise arguments.Refused(str(error)) from None
    if not path.is_file() or path.stat().st_size == 0:
        raise arguments.Refused(f"no saved options in {path}: save the form on the page first")
    replaced = any(getattr(args, name) is not None for name in run_options.LIVE_OPTIONS)
    return not replaced and _is_the_hosts_form(path)


def _is_the_hosts_form(path):
    try:
        hosts = options_file_path()
    except RuntimeError:  # no APPDATA: the host keeps no form here
        return False
    return path.resolve() == hosts.resolve()
