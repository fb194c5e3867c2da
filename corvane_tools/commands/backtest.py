"""``backtest``: the strategy's live run, run after run, on recorded winning numbers."""

from pathlib import Path

from corvane_tools.figures import backtest_runs
from corvane_tools.host.hostenv import load_strategy
from corvane_tools.options import arguments, run_config
from corvane_tools.options.never_bets import why_never_bets

SAMPLE = Path(__file__).resolve().parent.parent / "samples" / "spins_sample.txt"


def register(subparsers):
    parser = subparsers.add_parser(
        "backtest", help="play the live run on recorded winning numbers",
        description="Plays Corvane_Strategy on the simulated table, run after run, with the "
                    "winning numbers of a recording in their order. The first "
                    f"{backtest_runs.HISTORY} numbers are the results the table shows before the "
                    "first run. When the numbers run out, the run in progress is reported as "
                    "unfinished.")
    parser.add_argument("--spins", required=True, metavar="FILE",
                        help=f"the recording: one number per line, or a CSV file with --column "
                             f"(a sample: {SAMPLE})")
    parser.add_argument("--column", metavar="NAME", help="the CSV column holding the winning numbers")
    parser.add_argument("--base-unit", type=arguments.base_unit, required=True, help="chip unit (at least 0.01)")
    arguments.add_run_amounts(parser)
    parser.add_argument("--currency", type=arguments.currency, default="EUR", help="currency (default %(default)s)")
    parser.add_argument("--out", type=Path, default=Path("out/backtest"),
                        help="folder for the host's records (default %(default)s)")
    run_config.add_arguments(parser)
    parser.set_defaults(run=run)


def run(args):
    try:
        numbers = backtest_runs.read_spins(args.spins, args.column)
        configured = run_config.resolve(args, live=True)
        run_config.warn_ignored(args, configured)
        options = backtest_runs.live_options(args.base_unit, args.balance, args.goal, args.max_loss,
                                        configured, args.currency)
        if reason := why_never_bets(options.base_unit, options.initial_balance, options.max_loss,
                                    options.progression[0], options.table_limit):
            raise ValueError(reason)
        out = arguments.prepared_folder(args.out)
    except ValueError as error:
        raise arguments.Refused(str(error)) from None
    print(run_config.describe(configured))
    print(f"{len(numbers)} recorded numbers from {args.spins}")
    try:
        runs = backtest_runs.backtest(load_strategy(), numbers, options, out, on_run=lambda r: print(line(r)))
    except ValueError as error:
        raise arguments.Refused(str(error)) from None
    done = backtest_runs.totals(runs)
    counts = ", ".join(f"{word} {count}" for word, count in done["outcomes"].items())
    print(f"totals: {done['runs']} runs ({counts}), profit {done['profit']:+.2f}, "
          f"{done['bets']} bets, {done['spins']} spins")
    if runs and runs[-1].finished and runs[-1].spins == 0:
        print("the last run could not place a bet; every further run would be the same")
    return 0


def line(run):
    if run.finished:
        word = f'"{run.outcome}"'
    else:
        word = "unfinished (the recording ran out)"
    return (f"run {run.number:3d}: {word:<14} profit {run.profit:+9.2f}  bets {run.bets:4d}  "
            f"spins {run.spins:4d}")
