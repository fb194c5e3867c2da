"""``plan``: the configured run played several times in a row, exactly: where the bankroll
ends up, its quantiles, the chance of being ahead and of ruin by each run, with a sampled
check beside it."""

import json
import sys

import corvane_exact
from corvane_tools import run as runs
from corvane_tools.figures import exact_figures, run_plan
from corvane_tools.options import arguments, counts, run_options


def register(subparsers):
    parser = subparsers.add_parser(
        "plan",
        help="exact bankroll after playing the configured run several times in a row",
        description="Plays the live run as configured --runs times in a row and computes, exactly "
        "and with a proven error bound, the distribution of the bankroll afterwards: "
        "with --mode same every run starts at --balance (the bankroll is the start "
        "plus the runs' profits); with --mode carry each run starts from the balance "
        "the last one ended at, with the same goal and loss limit relative to it, "
        "while that balance still covers the loss limit (otherwise the player is "
        "ruined and stops).",
    )
    run_options.add_run_options(parser)
    parser.add_argument(
        "--runs", type=arguments.whole_number(1), required=True, metavar="K", help="runs played one after another"
    )
    parser.add_argument(
        "--mode",
        choices=corvane_exact.PLAN_MODES,
        default="carry",
        help="same: the same amounts each run; carry: each run from the last one's balance",
    )
    arguments.add_jobs(parser, "threads solving the runs' chains")
    parser.add_argument(
        "--sample",
        type=arguments.whole_number(1),
        metavar="N",
        help="also sample N sequences of runs and print their figures beside the exact ones",
    )
    parser.add_argument("--seed", type=int, default=run_plan.DEFAULT_SEED, help="seed of the sampled sequences")
    arguments.add_plot(parser, "the chance of ruin by run and the bankroll's distribution")
    arguments.add_json(parser, "print everything as one JSON object instead of text")
    arguments.add_max_states(parser, exact_figures.DEFAULT_MAX_STATES, "a run whose chain")
    arguments.add_spin_seconds(parser)
    parser.set_defaults(run=run)


def sampled_unless_interrupted(sample, *args, **kwargs):
    """``sample(*args, **kwargs)`` and False, or None and True when Ctrl-C ends it: the exact
    plan, already finished, is still printed."""
    try:
        return sample(*args, **kwargs), False
    except KeyboardInterrupt:
        return None, True


def run(args):
    configured = run_options.build_run(args)
    amounts = (configured.base_unit, configured.balance, configured.goal, configured.max_loss)
    bar = not args.json
    try:
        counts.check_max_states(args.max_states)
        found = run_plan.plan(
            *amounts,
            configured,
            runs=args.runs,
            mode=args.mode,
            jobs=counts.capped_jobs(args.jobs),
            max_states=args.max_states,
            progress_bar=bar,
        )
        sample, interrupted = None, False
        if args.sample:
            sample, interrupted = sampled_unless_interrupted(
                run_plan.sampled,
                *amounts,
                configured,
                runs=args.runs,
                mode=args.mode,
                sequences=args.sample,
                seed=args.seed,
                jobs=args.jobs,
                progress_bar=bar,
            )
    except ValueError as error:  # amounts, options, options file, a plan or a sampling too large
        raise arguments.Refused(str(error)) from None
    except MemoryError:
        raise arguments.Refused(counts.out_of_memory("a lower --max-states", "fewer --jobs", "fewer --runs")) from None
    # The plan always plays the live run: its own outcome words and rules.
    description = configured.describe()
    unplayable = runs.why_never_places_a_chip(configured)
    if unplayable:
        arguments.warn(f"unplayable at the table: {unplayable}")
    if args.json:
        data = run_plan.as_json(amounts, description, found, sample, args.spin_seconds)
        data["unplayable"] = unplayable
        print(json.dumps(data, indent=2))
    else:
        print(run_plan.report(amounts, description, found, sample, args.spin_seconds))
    if interrupted:
        print(
            "sampling interrupted (Ctrl-C): the exact figures above are complete, the sampled check is left out",
            file=sys.stderr,
        )
        return 130
    if args.plot:
        try:
            run_plan.plot_ruin(args.plot, amounts, description, found)
        except OSError as error:
            raise arguments.Refused(f"cannot write the plot to {args.plot}: {error.strerror}") from None
        if not args.json:
            print(f"plot written to {args.plot}")
    return 0
