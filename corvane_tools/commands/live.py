"""``live``: a live run of the strategy on the simulated casino table."""

import argparse
import sys
from pathlib import Path

from corvane_tools.host import regular_files
from corvane_tools.host.casino.records import outcome_meaning, signed_profit
from corvane_tools.host.casino.runner import LiveOptions, play_live
from corvane_tools.host.casino.table import format_seconds
from corvane_tools.host.hostenv import load_strategy
from corvane_tools.host.live_graph import display_available
from corvane_tools.host.page_server import options_file_path
from corvane_tools.options import arguments, run_config
from corvane_tools.options.live_defaults import NO_RESET, fibonacci
from corvane_tools.options.never_bets import why_never_bets, why_never_places_a_chip

DEFAULT_OUT = Path("out") / "live"
# The options that the saved form replaces, and the one a moving section does not use.
FORM_OPTIONS = ("--progression", "--section", "--center", "--scan", "--reset")


def register(subparsers):
    parser = subparsers.add_parser(
        "live",
        help="play a live run on the simulated casino table",
        description="Plays a live run of the strategy on the simulated casino table, one "
        "progress line per spin, until the strategy ends it or the table's bounds "
        "(--max-spins, --max-time) or Ctrl-C stop it.",
    )
    defaults = LiveOptions()
    parser.add_argument("--seed", type=int, default=defaults.seed, help="seed of the table's results")
    parser.add_argument(
        "--currency", type=arguments.currency, default=defaults.currency, help="currency of the chips (any case)"
    )
    parser.add_argument(
        "--base-unit",
        type=arguments.base_unit,
        default=defaults.base_unit,
        help="stake per number at multiplier 1, at least 0.01",
    )
    arguments.add_run_amounts(
        parser, {"--balance": defaults.initial_balance, "--goal": defaults.goal, "--max-loss": defaults.max_loss}
    )
    parser.add_argument(
        "--progression",
        type=arguments.progression,
        action=arguments.Given,
        default="fibonacci",
        help='comma-separated multipliers, e.g. "1,2,3"',
    )
    parser.add_argument(
        "--section",
        choices=("fixed", "moving"),
        action=arguments.Given,
        default="fixed",
        help="fixed section around --center, or moving with the results",
    )
    parser.add_argument(
        "--center",
        type=int,
        action=arguments.Given,
        default=defaults.center,
        help="centre of the fixed section, 0 to 36",
    )
    parser.add_argument(
        "--scan",
        type=arguments.whole_number(0, arguments.MOST_SCAN),
        action=arguments.Given,
        default=defaults.scan_times,
        help="consecutive misses to wait for before betting (0: none, as the host page starts)",
    )
    parser.add_argument(
        "--reset",
        type=arguments.whole_number(1, arguments.MOST_MULTIPLIERS),
        action=arguments.Given,
        help=f"consecutive losses that restart the progression {run_config.DEFAULTS_HELP['reset']}",
    )
    run_config.add_options_file(
        parser,
        "play the options of a page form saved by the host in "
        "place of the five options above, checked first: a form "
        "the run would refuse is refused and left as it is.",
    )
    parser.add_argument(
        "--table-limit",
        type=arguments.positive_amount,
        default=defaults.table_limit,
        help="largest stake per number the table accepts (the stand-in table's limit)",
    )
    parser.add_argument(
        "--timeout-rate",
        type=timeout_rate,
        default=defaults.timeout_rate,
        help="chance that a wait of the table times out (0 to below 1)",
    )
    parser.add_argument(
        "--max-spins",
        type=arguments.whole_number(1),
        default=defaults.max_spins,
        help="the table stops the run after this many spins",
    )
    parser.add_argument(
        "--max-time",
        type=duration,
        default=format_seconds(defaults.max_seconds),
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


def options_from(args, form=None):
    """The run's options; ``form``, when given, the checked values of a saved form that the
    run plays in place of the five options it replaces."""
    if form is not None:
        form = run_config.RunConfig(configured=True, **form)
        args = argparse.Namespace(
            **{
                **vars(args),
                "progression": form.live_progression(),
                "section": "moving" if form.moving else "fixed",
                "center": form.center,
                "scan": form.scan,
                "reset": form.live_reset(),
            }
        )
    progression = fibonacci() if args.progression in (None, "fibonacci") else args.progression
    return LiveOptions(
        seed=args.seed,
        currency=args.currency,
        base_unit=args.base_unit,
        initial_balance=args.balance,
        goal=args.goal,
        max_loss=args.max_loss,
        progression=progression,
        moving_section=args.section == "moving",
        center=args.center,
        scan_times=args.scan,
        reset=NO_RESET if args.reset is None else args.reset,
        table_limit=args.table_limit,
        timeout_rate=args.timeout_rate,
        real_time=args.real_time,
        window=args.window,
        options_from_file=False,
        max_spins=args.max_spins,
        max_seconds=args.max_time,
    )


def run(args):
    given = arguments.given(args)
    if args.options_file is not None:
        arguments.warn_ignored(
            [flag for flag in FORM_OPTIONS if flag in given], "--options-file plays the saved form's options"
        )
        options = options_from_form(args)
    else:
        options = options_from(args)
    if args.options_file is None and args.section == "moving" and "--center" in given:
        arguments.warn_ignored(["--center"], run_config.MOVING_IGNORES_CENTER)
    if reason := why_never_bets(
        options.base_unit, options.initial_balance, options.max_loss, options.progression[0], options.table_limit
    ):
        raise arguments.Refused(reason)
    if reason := why_never_places_a_chip(
        options.base_unit,
        options.progression,
        options.currency,
        reset=options.reset,
        reach=options.goal + options.max_loss,
        table_limit=options.table_limit,
    ):
        raise arguments.Refused(reason)
    if args.window and not display_available():
        arguments.warn("--window: no display here, the live graph is saved as a PNG instead")
    out = arguments.prepared_folder(args.out)
    try:
        report = play_and_describe(options, out)
    except ValueError as error:  # options the strategy or the table refuses
        raise arguments.Refused(str(error)) from None
    # A run the player stopped ends as an interrupted command does; a bound is a normal end.
    return SIGNAL_STATUS.get(report.stopped_by, 0)


SIGNAL_STATUS = {"Ctrl-C": 130, "SIGTERM": 143}


def options_from_form(args):
    """The run of a saved form, read as ``exact --options-file`` reads it before the strategy
    is called: a form the run would refuse is refused, naming the field, and left as it is.
    An empty file is refused too: the strategy would wait for the page to write it, which
    nobody does at a terminal. The host's own form is then played as the host plays it (the
    strategy reads it, and empties it); another file is passed in as the options."""
    try:
        path = run_config.form_path(args.options_file)
        regular_files.check(path, "options file")
        if not path.is_file() or path.stat().st_size == 0:
            raise ValueError(f"no saved options in {path}: save the form on the page first")
        form = run_config.read_form(path)
        options = options_from(args, form)
        options.options_from_file = _is_the_hosts_form(path)
    except ValueError as error:
        raise arguments.Refused(str(error)) from None
    return options


def _is_the_hosts_form(path):
    try:
        hosts = options_file_path()
    except RuntimeError:  # no APPDATA: the host keeps no form here
        return False
    return path.resolve() == hosts.resolve()


def summary(report, options):
    """The outcome line: the word, the profit or loss beside it, and what the word means."""
    if report.stopped_by:
        meaning = f"stopped by {report.stopped_by} before the strategy ended the run"
    else:
        initial = report.initial_balance
        meaning = outcome_meaning(
            report.outcome,
            round(initial + round(options.goal, 2), 2),
            round(initial - round(options.max_loss, 2), 2),
            options.table_limit,
        )
    return f"Outcome: {report.outcome} ({signed_profit(report.profit)}: {meaning})"


def say(line):
    """Prints one line in one write: a Ctrl-C between a line and its newline would glue the
    summary onto the last progress line."""
    sys.stdout.write(line + "\n")


def play_and_describe(options, out_dir, echo=say):
    """Plays the run, printing progress, then the outcome and where everything went."""
    if options.real_time:
        echo(
            "Waiting for the table: at a real table's pace the first result takes about half "
            "a minute, then each spin about as long."
        )
    report = play_live(load_strategy(), options, out_dir, echo=echo)
    for old, new in report.set_aside:
        echo(f"Note: {old} had other columns; moved aside to {new}")
    echo(summary(report, options))
    echo(
        f"Balances: tracked {report.tracked_balance:.2f}, casino {report.casino_balance:.2f}; "
        f"{report.table.settled_spins} spins, {report.duration} on the table's clock"
    )
    if report.casino_profit == report.profit:
        echo(f"Casino:  {signed_profit(report.casino_profit)}, as in the strategy's books")
    else:
        echo(f"Casino:  {signed_profit(report.casino_profit)} beside the strategy's {signed_profit(report.profit)}")
    if report.why_casino_differs:
        echo(f"Why:     {report.why_casino_differs}")
    echo(f"Records: {report.results_file}, {report.balances_file} and {report.spins_file}")
    echo(f"E-mail:  {report.email_file or 'none (the run was stopped)'}")
    if report.plot_file:
        plot = str(report.plot_file)
    elif report.window_shown:
        plot = "shown in a window"
    else:
        plot = "not drawn"
    echo(f"Plot:    {plot}")
    return report


def play_demo(out_dir=DEFAULT_OUT, echo=say):
    """The demo's live run: the default options on a seeded table, in simulated time."""
    return play_and_describe(LiveOptions(), out_dir, echo)
