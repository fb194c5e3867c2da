"""The exact figures of a run, and a plot of its final-balance distribution."""

from corvane_tools.figures import configured_run, exact_figures, exact_plot
from corvane_tools.options import arguments, run_options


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
    parser.set_defaults(run=run)


def run(args):
    run = run_options.build_run(args, simulator=True)
    amounts = (run.base_unit, run.balance, run.goal, run.max_loss)
    try:
        if run.simulator:
            found = exact_figures.figures(*amounts, max_states=args.max_states, progress_bar=True)
        else:
            found = exact_figures.run_figures(*amounts, run, max_states=args.max_states, progress_bar=True)
    except ValueError as error:  # amounts the engine refuses, a state space too large
        raise arguments.Refused(str(error)) from None
    if run.simulator:
        print(report(run, found))
        print(run.describe())
    else:
        print(configured_run.exact_report(run, found))
    if args.plot:
        try:
            exact_plot.plot_distribution(found, run, args.plot)
        except OSError as error:
            raise arguments.Refused(f"cannot write the plot to {args.plot}: {error.strerror}") from None
        print(f"final-balance distribution written to {args.plot}")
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
