"""``backtest``: the strategy's live run, run after run, on recorded winning numbers."""

import dataclasses
import json
from pathlib import Path

from corvane_tools.figures import backtest_runs, backtest_summary, exact_figures, run_comparison, spin_files
from corvane_tools.host.hostenv import load_strategy
from corvane_tools.options import arguments, compare_sides, run_options

SAMPLE = Path(__file__).resolve().parent.parent / "samples" / "spins_sample.txt"


def register(subparsers):
    parser = subparsers.add_parser(
        "backtest",
        help="play the live run on recorded winning numbers",
        description="Plays Corvane_Strategy on the simulated table, run after run, with the "
        "winning numbers of a recording in their order. The first "
        f"{backtest_runs.HISTORY} numbers are the results the table shows before the "
        "first run. When the numbers run out, the run in progress is reported as "
        "unfinished.",
    )
    parser.add_argument(
        "--spins",
        required=True,
        metavar="FILE",
        help=f"the recording: one number per line, or a table saved by a spreadsheet "
        f"(comma, semicolon or tab separated; a sample: {SAMPLE})",
    )
    parser.add_argument(
        "--column",
        metavar="NAME",
        help="the table's column of winning numbers (default: its one column of wheel numbers)",
    )
    parser.add_argument("--currency", type=arguments.currency, default="EUR", help="currency (default %(default)s)")
    parser.add_argument(
        "--out", type=Path, default=Path("out/backtest"), help="folder for the host's records (default %(default)s)"
    )
    arguments.add_json(parser, "print the runs and the summary as one JSON object instead of text")
    parser.add_argument(
        "--no-mail",
        dest="mail_off",
        action="store_true",
        help="write no result e-mails (default: all in one mailbox file in the outbox)",
    )
    parser.add_argument(
        "--compare",
        nargs=2,
        metavar=("FORM_A", "FORM_B"),
        help="play the runs of two saved page forms on the same recorded spins, pair after "
        "pair, and count how their outcomes meet (the run options and --json do not apply)",
    )
    run_options.add_run_options(parser)
    parser.set_defaults(run=run)


def run(args):
    if args.compare:
        return compared(args)
    try:
        numbers = spin_files.read_spins(args.spins, args.column)
        configured = run_options.build_run(args, currency=args.currency)
        out = arguments.prepared_folder(args.out)
    except ValueError as error:
        raise arguments.Refused(str(error)) from None
    description = configured.describe()
    recording = f"{len(numbers)} recorded numbers from {args.spins}"
    if not args.json:
        print(description)
        print(recording)
    try:
        runs = backtest_runs.backtest(
            load_strategy(),
            numbers,
            configured,
            out,
            mail=not args.mail_off,
            on_run=None if args.json else lambda r: print(line(r)),
        )
    except ValueError as error:
        raise arguments.Refused(str(error)) from None
    done = summed_up(configured, runs, quiet=args.json)
    cannot_bet = bool(runs and runs[-1].finished and runs[-1].spins == 0)
    if args.json:
        print(
            json.dumps(
                {
                    "run": description,
                    "recording": recording,
                    "summary": done,
                    "runs": [dataclasses.asdict(run) for run in runs],
                    "last_run_could_not_bet": cannot_bet,
                },
                indent=2,
            )
        )
        return 0
    for text in backtest_summary.summary_lines(done):
        print(text)
    if cannot_bet:
        print("the last run could not place a bet; every further run would be the same")
    return 0


def compared(args):
    """``--compare``: both forms' runs on the recorded spins, the table from counts, at the
    amounts and table limit of the run options."""
    try:
        numbers = spin_files.read_spins(args.spins, args.column)
        shared = run_options.build_run(args, currency=args.currency)
        amounts = {name: getattr(shared, name) for name in (*run_options.AMOUNTS, "currency")}
        a, b = (compare_sides.read_saved_form(path, shared.table_limit, **amounts) for path in args.compare)
        found = run_comparison.replayed_pair(a, b, numbers)
    except ValueError as error:
        raise arguments.Refused(str(error)) from None
    print(f"{len(numbers)} recorded numbers from {args.spins}")
    for text in run_comparison.lines(a, b, found, exact=False, counted=True):
        print(text)
    if found["unfinished"]:
        print("  the last pair, unfinished when the recording ran out, is not counted")
    return 0


def summed_up(configured, runs, *, quiet):
    """The summary, beside the exact and the sampled figures of the same run."""
    amounts = (configured.base_unit, configured.balance, configured.goal, configured.max_loss)
    try:
        exact = exact_figures.run_figures(*amounts, configured, progress_bar=not quiet)
    except ValueError as error:  # amounts the chain cannot solve, or too many states
        exact, reason = None, str(error)
    else:
        reason = None  # type: ignore[assignment]
    sampled = exact_figures.sampled_figures(
        *amounts,
        configured,
        runs=backtest_summary.SAMPLED_RUNS,
        seed=backtest_summary.SAMPLED_SEED,
        progress_bar=not quiet,
    )
    return backtest_summary.summary(runs, configured.balance, exact, sampled, reason)


def line(run):
    word = f'"{run.outcome}"' if run.finished else "unfinished (the recording ran out)"
    return (
        f"run {run.number:3d}: {word:<14} profit {run.profit:+9.2f}  bets {run.bets:4d}  "
        f"spins {run.spins:4d}  fall {run.largest_fall:7.2f}  losing streak {run.losing_streak:2d}"
    )
