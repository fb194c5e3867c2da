"""The exact figures of a simulated run, and a plot of its final-balance distribution."""

import math
import textwrap

from corvane_tools.figures import configured_run, exact_figures, run_course, run_sensitivity
from corvane_tools.options import arguments, counts, never_bets, run_config, sensitivity_report


def register(subparsers):
    parser = subparsers.add_parser(
        "exact",
        help="exact success probability and risk figures of a simulated run",
        description="Solves the simulated run exactly (no sampling): the chance of reaching the "
        "target, the expected final balance and number of spins, and the "
        "distribution of the final balance.",
    )
    parser.add_argument(
        "--base-unit", type=arguments.base_unit, required=True, help="chip unit (at least 0.01), e.g. 0.1"
    )
    arguments.add_run_amounts(parser)
    parser.add_argument("--plot", metavar="PNG", type=png_path, help="write the final-balance distribution to this PNG")
    parser.add_argument(
        "--max-states",
        type=arguments.whole_number(1),
        default=exact_figures.DEFAULT_MAX_STATES,
        help="refuse amounts that reach more states than this",
    )
    run_course.add_arguments(parser)
    run_config.add_arguments(parser)
    sensitivity_report.add_arguments(parser)
    parser.set_defaults(run=run)


def run(args):
    try:
        counts.check_max_states(args.max_states)
        configured = run_config.resolve(args)
        run_config.warn_ignored(args, configured)
        if args.sensitivity:
            return sensitivity(args, configured)
        if configured.configured:
            found = exact_figures.run_figures(
                args.base_unit,
                args.balance,
                args.goal,
                args.max_loss,
                configured,
                max_states=args.max_states,
                progress_bar=True,
            )
        else:
            found = exact_figures.figures(
                args.base_unit, args.balance, args.goal, args.max_loss, max_states=args.max_states, progress_bar=True
            )
        spreads = run_course.of_args(args, configured)
    except ValueError as error:  # amounts, options, options file, state space
        raise arguments.Refused(str(error)) from None
    except MemoryError:
        raise arguments.Refused(counts.out_of_memory("a lower --max-states", "a larger --base-unit")) from None
    if configured.configured:
        if reason := never_bets.why_unplayable(args.base_unit, args.goal, args.max_loss, configured):
            arguments.warn(f"unplayable at the table: {reason}")
    if run_course.json_to_stdout(args):
        pass
    elif configured.configured:
        print(configured_run.exact_report(args, configured, found))
        print("\n".join(run_course.lines(found, spreads, args.spin_seconds)))
    else:
        print(report(args, found))
        print("\n".join(run_course.lines(found, spreads, args.spin_seconds)))
        print(run_config.describe(configured))
    if args.json is not None:
        run_course.write_json(args, configured, found, spreads)
    if args.plot:
        try:
            plot_distribution(found, args, args.plot, configured)
        except OSError as error:
            raise arguments.Refused(f"cannot write the plot to {args.plot}: {error.strerror}") from None
        if not run_course.json_to_stdout(args):
            print(f"final-balance distribution written to {args.plot}")
        run_course.write_plot(args, configured, spreads)
    return 0


def sensitivity(args, configured):
    """``--sensitivity``: the rows of the run's moved options, printed, as JSON, drawn."""
    amounts = run_sensitivity.Amounts(args.base_unit, args.balance, args.goal, args.max_loss)
    title = f"What each option moves: {run_config.describe(configured).removeprefix('run: ')}"
    sensitivity_report.report(
        amounts, configured, to_json=args.json, plot=args.plot, title=title, max_states=args.max_states
    )
    return 0


def png_path(text):
    """Where the plot goes, checked before the (possibly long) computation: a file in an
    existing folder. It is always written as PNG, whatever the name ends with."""
    return arguments.output_file(text)


def report(args, found):
    """The figures as the command prints them."""
    target = args.balance + args.goal
    floor = args.balance - args.max_loss
    profit = found.expected_final_balance - args.balance
    lines = [
        f"base unit {args.base_unit:.2f}, balance {args.balance:.2f}, goal {args.goal:.2f}, "
        f"loss limit {args.max_loss:.2f} (target {target:.2f}, loss floor {floor:.2f})",
        f"  chance of reaching the target  {100 * found.probability:.9f} %",
        f"  expected final balance         {found.expected_final_balance:.4f} (expected profit {profit:+.4f})",
        f"  expected number of spins       {found.expected_spins:.4f}",
        f"  reachable states               {found.states:,} ({found.streak_starts:,} at the first multiplier)",
        f"  rounding error bound           {found.error_bound:.1e}",
    ]
    return "\n".join(lines)


OUTCOME_COLOURS = {"Won": "tab:green", "Lost": "tab:red", "Table Limit": "tab:purple", "Tied": "tab:orange"}


def outcome_bands(found, run):
    """(label, chance, colour) of each band of the outcome bar: the live run's four outcome
    words, or for the simulator's run (which names none) whether the target was reached."""
    if run.configured:
        return [(f'"{word}"', chance, OUTCOME_COLOURS[word]) for word, chance in found.outcomes.items()]
    return [
        ("target reached", found.probability, "tab:green"),
        ("target not reached", 1 - found.probability, "tab:red"),
    ]


def plot_distribution(found, args, path, run):
    """A PNG of the final-balance distribution: the chance per balance band (log scale, so
    the thin spread of losing runs stays visible beside the peak at the target), the
    cumulative chance and a bar of the outcomes, under a title naming the run."""
    from itertools import accumulate

    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    target = args.balance + args.goal
    balances = [balance for balance, _ in found.distribution]
    chances = [chance for _, chance in found.distribution]
    reached = [balance >= target for balance in balances]

    width = band_width(min(balances), max(balances))
    first = math.floor(min(balances) / width) * width
    edges = [first + width * k for k in range(math.floor((max(balances) - first) / width) + 2)]

    figure = Figure(figsize=(10, 8), layout="constrained")
    FigureCanvasAgg(figure)
    bands, cumulative, outcomes = figure.subplots(3, 1, height_ratios=(3, 2, 0.7))
    cumulative.sharex(bands)
    bands.hist(
        [
            [b for b, r in zip(balances, reached, strict=True) if not r],
            [b for b, r in zip(balances, reached, strict=True) if r],
        ],
        bins=edges,
        weights=[
            [c for c, r in zip(chances, reached, strict=True) if not r],
            [c for c, r in zip(chances, reached, strict=True) if r],
        ],
        stacked=True,
        log=True,
        color=("tab:red", "tab:green"),
        label=("target not reached", "target reached"),
    )
    bands.set_ylabel(f"probability per {width:g}-wide band\n(log scale)")
    cumulative.step(balances, list(accumulate(chances)), where="post", color="tab:blue", label="P(final balance <= x)")
    cumulative.set_ylim(0, 1.02)
    cumulative.set_ylabel("P(final balance <= x)")
    cumulative.set_xlabel("final balance")
    for axes in (bands, cumulative):
        axes.axvline(args.balance, color="grey", linestyle=":", label=f"starting balance {args.balance:g}")
        axes.axvline(target, color="tab:green", linestyle="--", linewidth=1, label=f"target {target:g}")
        axes.grid(alpha=0.3)
        axes.legend(loc="upper left", bbox_to_anchor=(1.01, 1), fontsize=8)
    left = 0.0
    for label, chance, colour in outcome_bands(found, run):
        outcomes.barh(0, chance, left=left, color=colour, label=f"{label} {100 * chance:.3f} %")
        left += chance
    outcomes.set_xlim(0, 1)
    outcomes.set_yticks([])
    outcomes.set_xlabel("share of runs by outcome" if run.configured else "share of runs")
    outcomes.legend(loc="upper left", bbox_to_anchor=(1.01, 1.2), fontsize=8)
    named = textwrap.fill(f"Final balance of {run_config.describe(run).removeprefix('run: ')}", 110)
    figure.suptitle(
        f"{named}\n"
        f"base unit {args.base_unit:g}, balance {args.balance:g}, goal {args.goal:g}, "
        f"loss limit {args.max_loss:g}: P(target) = {100 * found.probability:.3f} %, "
        f"mean final balance {found.expected_final_balance:.2f}",
        fontsize=10,
    )
    figure.savefig(path, dpi=100, format="png")


BANDS = 80  # about this many bands across the final balances


def band_width(lowest, highest):
    """A round band width (1, 2 or 5 times a power of ten, at least a cent) that cuts the
    final balances into at most about ``BANDS`` bands, so the plot can name it."""
    wanted = max((highest - lowest) / BANDS, 0.01)
    power = 10 ** math.floor(math.log10(wanted))
    return next(step * power for step in (1, 2, 5, 10) if step * power >= wanted * (1 - 1e-9))
