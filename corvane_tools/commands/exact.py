"""The exact figures of a run, and a plot of its final-balance distribution."""

from corvane_tools import run as runs
from corvane_tools.figures import exact_figures, run_course
from corvane_tools.options import arguments, counts, run_options, sensitivity_report


def register(subparsers):
    parser = subparsers.add_parser(
        "exact",
        help="exact success probability and risk figures of a simulated run",
        description="Solves the run exactly (no sampling): the chance of reaching the "
        "target, the expected final balance and number of spins, and the "
        "distribution of the final balance. Without live-run options: the simulator's run.",
    )
    run_options.add_run_options(parser)
    arguments.add_plot(parser, "the final-balance distribution")
    arguments.add_max_states(parser, exact_figures.DEFAULT_MAX_STATES, "a run")
    arguments.add_spin_seconds(parser)
    arguments.add_json(
        parser,
        "write every figure as one JSON object to FILE (-: standard output, instead of the text)",
        to_file=True,
        checked=True,
    )
    sensitivity_report.add_arguments(parser)
    parser.set_defaults(run=run)


def run(args):
    run = run_options.build_run(args, simulator=True)
    amounts = (run.base_unit, run.balance, run.goal, run.max_loss)
    try:
        counts.check_max_states(args.max_states)
        if args.sensitivity:
            return sensitivity(args, run)
        found: exact_figures.Figures | exact_figures.RunFigures
        if run.simulator:
            found = exact_figures.figures(*amounts, max_states=args.max_states, progress_bar=True)
        else:
            found = exact_figures.run_figures(*amounts, run, max_states=args.max_states, progress_bar=True)
        spreads = run_course.course(run, max_states=args.max_states, progress_bar=True)
    except ValueError as error:  # amounts the engine refuses, a state space too large
        raise arguments.Refused(str(error)) from None
    except MemoryError:
        raise arguments.Refused(counts.out_of_memory("a lower --max-states", "a larger --base-unit")) from None
    if reason := runs.why_never_places_a_chip(run):
        arguments.warn(f"unplayable at the table: {reason}")
    to_stdout = args.json == "-"
    if to_stdout:
        pass
    elif isinstance(found, exact_figures.Figures):  # the simulator's run
        print(report(run, found))
        print("\n".join(run_course.lines(found, spreads, args.spin_seconds)))
        print(run.describe())
    else:
        # Imported where used, as the plot's module below: the simulator's run starts without them.
        from corvane_tools.figures import configured_run

        print(configured_run.exact_report(run, found))
        print("\n".join(run_course.lines(found, spreads, args.spin_seconds)))
    if args.json is not None:
        run_course.write_json(run, found, spreads, args.json, args.spin_seconds)
    if args.plot:
        from corvane_tools.figures import exact_plot

        try:
            exact_plot.plot_distribution(found, run, args.plot)
        except OSError as error:
            raise arguments.Refused(f"cannot write the plot to {args.plot}: {error.strerror}") from None
        if not to_stdout:
            print(f"final-balance distribution written to {args.plot}")
        run_course.write_plot(run, spreads, args.plot, args.spin_seconds, quiet=to_stdout)
    return 0


def sensitivity(args, run):
    """``--sensitivity``: the rows of the run's moved options, printed, as JSON, drawn."""
    title = f"What each option moves: {run.describe().removeprefix('run: ')}"
    sensitivity_report.report(run, to_json=args.json, plot=args.plot, title=title, max_states=args.max_states)
    return 0


def report(run, found):
    """The simulator's figures as the command prints them."""
    profit = found.expected_final_balance - run.balance
    lines = [
        run.amounts_line(),
        f"  chance of reaching the target  {100 * found.probability:.9f} %",
        f"  expected final balance         {found.expected_final_balance:.4f} (expected profit {profit:+.4f})",
        f"  expected number of spins       {found.expected_spins:.4f}",
        f"  reachable states               {found.states:,} ({found.streak_starts:,} at the first multiplier)",
        f"  rounding error bound           {found.error_bound:.1e}",
    ]
    return "\n".join(lines)
