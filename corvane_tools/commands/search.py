"""``search``: the best configured live run for the player's amounts, by exact figures over
chips, progressions and resets."""

import argparse
import math
import sys
import time
from pathlib import Path

import corvane_exact
from corvane_tools import run as runs
from corvane_tools.figures import run_search, run_sensitivity
from corvane_tools.host import regular_files
from corvane_tools.host.chips import chip_values
from corvane_tools.options import arguments, counts, run_options, sensitivity_report


def register(subparsers):
    parser = subparsers.add_parser(
        "search",
        help="the best chip, progression and reset for the amounts, by exact figures",
        description="Solves the live run exactly for every chip (of --currency, or --chips), every "
        "progression of a family (Fibonacci, doubling, flat and +1 steps, each cut at "
        "every length up to --longest; or the player's own --progression lists) and "
        "every reset (1 to the progression's length, and never; only the one --reset "
        "given), at the table limit given, and ranks them by --objective, optionally "
        'among those whose chance of ending below the start or of "Lost" stays within a '
        "bound. A configuration that plays the same run as one already searched is "
        "counted, not solved again. The section, centre and wait given change no figure: "
        "they go into --save-form and the chosen run's line.",
    )
    chips = parser.add_mutually_exclusive_group(required=True)
    chips.add_argument("--currency", type=arguments.currency, help="the stand-in host's chips in this currency")
    chips.add_argument("--chips", type=chip_list, metavar="C1,C2,...", help="the chips, e.g. 0.1,0.2,0.5")
    run_options.add_run_options(parser, skip=("--base-unit", "--progression"))
    parser.add_argument(
        "--progression",
        type=own_progression,
        action="append",
        metavar="M1,M2,...",
        help="a progression of the player's own, searched as given with every reset, or "
        "the one --reset given (repeat for several; replaces the families)",
    )
    parser.add_argument("--longest", type=longest, default=20, help="longest cut of each family searched")
    parser.add_argument(
        "--objective",
        choices=tuple(run_search.OBJECTIVES),
        default="won",
        help='rank by the chance of "Won" or by the expected profit',
    )
    parser.add_argument(
        "--max-below-start",
        type=percentage,
        metavar="PERCENT",
        help="rank only configurations whose chance of ending below the start is at most this (in percent, e.g. 30)",
    )
    parser.add_argument(
        "--max-lost",
        type=percentage,
        metavar="PERCENT",
        help='rank only configurations whose chance of "Lost" is at most this (in percent)',
    )
    parser.add_argument("--top", type=arguments.whole_number(1), default=10, help="configurations shown")
    arguments.add_jobs(parser, "configurations solved")
    arguments.add_max_states(parser, run_search.SEARCH_MAX_STATES, "a configuration whose chain")
    arguments.add_json(parser, 'every configuration searched, as JSON ("-": standard output)', to_file=True)
    arguments.add_plot(parser, 'the chance of "Won" against the expected profit', checked=False)
    parser.add_argument(
        "--save-form",
        type=Path,
        metavar="FILE",
        help="the chosen configuration as the host page's saved form (the options file "
        "that live --options-file and the host read)",
    )
    sensitivity_report.add_arguments(parser)
    parser.set_defaults(run=run)


def chip_list(text):
    values = []
    for piece in text.split(","):
        value = arguments.base_unit(piece.strip())
        if math.isinf(value):
            raise argparse.ArgumentTypeError(f"a chip must be finite, got {piece.strip()!r}")
        values.append(value)
    return values


def own_progression(text):
    return list(run_options.progression(text))


def longest(text):
    value = arguments.whole_number(1)(text)
    if value > corvane_exact.LONGEST_SEARCHED:
        raise argparse.ArgumentTypeError(f"at most {corvane_exact.LONGEST_SEARCHED}, got {text!r}")
    return value


def percentage(text):
    value = arguments.amount(text)
    if not 0 <= value <= 100:
        raise argparse.ArgumentTypeError(f"a percentage from 0 to 100, got {text!r}")
    return value


def bound(value):
    return None if value is None else value / 100


def pinned_reset(args):
    """The one reset searched: a --reset given on the command line. A saved form always
    holds a reset, so the form's own leaves every reset searched."""
    return args.reset


def run(args):
    chosen_run = run_options.build_run(args, first_bet=False)
    args.balance, args.goal, args.max_loss = chosen_run.balance, chosen_run.goal, chosen_run.max_loss
    args.table_limit = chosen_run.table_limit
    if args.progression is None and args.options_file is not None:
        args.progression = [list(chosen_run.progression)]  # the form's own progression
    chips = args.chips if args.chips is not None else chip_values(args.currency)
    if args.json is not None and args.json != "-":
        check_writable(Path(args.json))
    if args.plot is not None:
        check_writable(args.plot)
    if args.save_form is not None:  # its folder is made, as the host makes its own
        check_writable(args.save_form, folder_made=True)
    try:
        counts.check_max_states(args.max_states)
    except ValueError as error:
        raise arguments.Refused(str(error)) from None
    args.jobs = counts.jobs_within_memory(args.jobs, args.max_states)
    started = time.perf_counter()
    try:
        result = run_search.search(
            args.balance,
            args.goal,
            args.max_loss,
            chips,
            progressions=args.progression,
            longest=args.longest,
            table_limit=args.table_limit,
            objective=args.objective,
            max_below_start=bound(args.max_below_start),
            max_lost=bound(args.max_lost),
            max_states=args.max_states,
            jobs=args.jobs,
            reset=pinned_reset(args),
        )
    except ValueError as error:
        raise arguments.Refused(str(error)) from None
    except MemoryError:
        raise arguments.Refused(counts.out_of_memory("a lower --max-states", "fewer --jobs")) from None
    seconds = time.perf_counter() - started
    amounts = run_search.amounts_text(args.balance, args.goal, args.max_loss, args.table_limit)
    to_json = args.json == "-"
    say = (lambda line: sys.stderr.write(line + "\n")) if to_json else print
    for line in report_lines(args, chosen_run, result, chips, amounts, seconds):
        say(line)
    if result.ranking:
        chosen = result.entries[result.ranking[0]]
        if args.save_form is not None:
            # The section, its centre and the wait given travel with the chosen options.
            runs.write_form(runs.form_of(run_sensitivity.chosen_run(chosen, chosen_run)), args.save_form)
            say(
                f"form saved to {args.save_form}; saved as {host_options_file()} it is what the host and "
                f"live --options-file {live_options(args, chosen)} play"
            )
    elif args.save_form is not None:
        say("no form saved: no configuration to choose")
    moved = chosen_sensitivity(args, chosen_run, result, chips, say) if args.sensitivity and result.ranking else None
    if args.plot is not None:
        run_search.write_plot(args.plot, result, args.balance, f"{amounts}; chips {chip_text(chips)}")
        say(f"plot written to {args.plot}")
    if args.json is not None:
        run = {
            "initial_balance": args.balance,
            "goal": args.goal,
            "max_loss": args.max_loss,
            "table_limit": args.table_limit,
            "chips": chips,
            "progressions": args.progression,
            "longest": None if args.progression else args.longest,
            "reset": pinned_reset(args),
        }
        criteria = {
            "objective": args.objective,
            "max_below_start": bound(args.max_below_start),
            "max_lost": bound(args.max_lost),
        }
        record = run_search.record(result, run, criteria)
        if moved is not None:
            record["sensitivity"] = moved
        run_search.write_json(args.json, record)
        if not to_json:
            say(f"every configuration searched written to {args.json}")
    return 0


def chosen_sensitivity(args, searched, result, chips, say):
    """``--sensitivity``: the chosen run's options moved one step, among the chips searched,
    on the amounts and table of the ``searched`` run."""
    chosen = run_sensitivity.chosen_run(result.entries[result.ranking[0]], searched)
    return sensitivity_report.report(chosen, chips=chips, say=say, max_states=args.max_states, jobs=args.jobs)


def check_writable(path, *, folder_made=False):
    """Refuses an output file that cannot be written before the search, not after it."""
    try:
        regular_files.check(path, "form file")
    except regular_files.NotARegularFile as error:
        raise arguments.Refused(str(error)) from None
    if path.is_dir():
        raise arguments.Refused(f"cannot write {path}: it is a folder")
    if not folder_made and not path.parent.is_dir():
        raise arguments.Refused(f"cannot write {path}: no folder {path.parent}")


def host_options_file():
    """Where the host keeps its saved form, in the host's own words."""
    names = corvane_exact.HOST_NAMES
    return f"%{names['user_data_variable']}%\\{names['host_folder']}\\{names['options_file']}"


def chip_text(chips):
    return ", ".join(f"{chip:g}" for chip in chips)


def live_options(args, entry):
    options = f"--base-unit {entry.chip:g} --balance {args.balance:g} --goal {args.goal:g} --max-loss {args.max_loss:g}"
    if args.table_limit is not None:
        options += f" --table-limit {args.table_limit:g}"
    return options


def report_lines(args, searched, result, chips, amounts, seconds):
    refused = run_search.refusal_counts(result)
    solved = len(result.entries) - sum(refused.values())
    jobs = "every core" if args.jobs is None else f"{args.jobs} at a time"
    ranked_by = run_search.OBJECTIVES[args.objective]
    bounds = [f"ending below the start at most {args.max_below_start:g} %"] if args.max_below_start is not None else []
    if args.max_lost is not None:
        bounds.append(f'"Lost" at most {args.max_lost:g} %')
    only = "" if pinned_reset(args) is None else f"; reset after {pinned_reset(args)} losses only"
    lines = [
        f"search: {amounts}; chips {chip_text(chips)}{only}",
        f"{len(result.entries):,} configurations searched ({solved:,} solved exactly on {jobs} in "
        f"{seconds:.2f} s; {result.repeated:,} more play the same run as one of these)",
    ]
    if refused:
        lines.append(
            "refused: "
            + ", ".join(f"{count:,} {why}" for why, count in refused.items())
            + " (the reasons are in --json)"
        )
    lines.append(
        f"ranked by {ranked_by}"
        + (f" among the {len(result.ranking):,} with " + " and ".join(bounds) if bounds else "")
    )
    if not result.ranking:
        lines.append("no configuration keeps within the bounds" if bounds else "no configuration solved")
        return lines
    lines += run_search.table_lines(result, args.balance, args.top)
    chosen = result.entries[result.ranking[0]]
    lines.append(f"chosen run: {run_search.configuration_text(chosen)}; {amounts}")
    lines.append(run_sensitivity.chosen_run(chosen, searched).describe())
    return lines
