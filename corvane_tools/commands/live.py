"""``live``: a live run of the strategy on the simulated casino table."""

import argparse
from pathlib import Path

from corvane_tools.figures import live_report
from corvane_tools.host import hostenv
from corvane_tools.host.casino import pace
from corvane_tools.host.casino.table import format_seconds
from corvane_tools.host.live_graph import display_available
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
        help=f"play at the pace of a real table (about {pace.SPIN_SECONDS:g} s a spin) instead of simulated time",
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
    played = run_options.build_run(args, currency=args.currency, chips=True)
    hosts_form = reads_the_hosts_form(args)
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


def reads_the_hosts_form(args):
    """Whether the strategy reads the saved form itself, as the host has it do: the host's
    own form (which ``build_run`` has read and checked, refusing one that holds nothing:
    the strategy would wait for the page to write it, which nobody does at a terminal)
    with none of its fields replaced by an option. The strategy then empties it; any other
    file is passed in as the run's options."""
    if args.options_file is None or any(getattr(args, name) is not None for name in run_options.LIVE_OPTIONS):
        return False
    if args.options_file is run_options.SAVED_FORM:
        return True
    try:
        hosts = hostenv.options_file_path()
    except RuntimeError:  # no APPDATA: the host keeps no form here
        return False
    return Path(args.options_file).resolve() == hosts.resolve()
