"""``compare``: two configured live runs played on the same spins at the same table."""

import json
import sys

import corvane_exact
from corvane_tools.figures import run_comparison
from corvane_tools.options import arguments, compare_sides


def register(subparsers):
    parser = subparsers.add_parser(
        "compare",
        help="two configured runs on the same spins: who ends ahead, how their outcomes meet",
        description="Plays the runs of two saved page forms (what search --save-form and the host "
        "page write) on the same sequence of results at the same table; each run stops by "
        "its own rules while the other goes on. Exact (the joint chain of both runs' states) "
        "for fixed sections without waits; --sample plays both on the same sampled spins, "
        "for any section and wait. The amounts are shared by both runs; --a-... and --b-... "
        "give one side its own.",
    )
    parser.add_argument("form_a", metavar="FORM_A", help="run A's saved page form")
    parser.add_argument("form_b", metavar="FORM_B", help="run B's saved page form")
    compare_sides.add_arguments(parser)
    arguments.add_max_states(
        parser,
        corvane_exact.DEFAULT_MAX_JOINT_STATES,
        help_text="refuse runs whose joint chain reaches more states than this (about 200 bytes each)",
    )
    parser.add_argument(
        "--sample",
        type=arguments.whole_number(1),
        metavar="N",
        help="also play N pairs on the same sampled spins (moving sections and waits too)",
    )
    parser.add_argument(
        "--seed", type=arguments.whole_number(0), default=run_comparison.DEFAULT_SEED, help="seed of --sample"
    )
    arguments.add_jobs(parser, "pairs of --sample played")
    arguments.add_json(parser, 'the figures as JSON ("-": standard output)', to_file=True)
    parser.set_defaults(run=run)


def run(args):
    try:
        a = compare_sides.side_of(args, "a", args.form_a)
        b = compare_sides.side_of(args, "b", args.form_b)
    except ValueError as error:
        raise arguments.Refused(str(error)) from None
    to_json = args.json == "-"
    exact = sampled = None
    why_not = ""
    if any(side.moving or side.scan for side in (a, b)):
        why_not = "a run that waits for misses or follows the results has no exact joint chain"
        if args.sample is None:
            raise arguments.Refused(f"{why_not}; give --sample N to play both on the same sampled spins")
    else:
        try:
            exact = run_comparison.exact_pair(a, b, max_states=args.max_states, progress_bar=not to_json)
        except ValueError as error:  # amounts, options, too many joint states
            if args.sample is None:
                raise arguments.Refused(str(error)) from None
            why_not = str(error)
    if args.sample is not None:
        try:
            sampled = run_comparison.sampled_pair(a, b, pairs=args.sample, seed=args.seed, jobs=args.jobs)
        except ValueError as error:
            raise arguments.Refused(str(error)) from None
    say = (lambda line: sys.stderr.write(line + "\n")) if to_json else print
    if exact is not None:
        for line in run_comparison.lines(a, b, exact):
            say(line)
    elif why_not:
        say(f"no exact figures: {why_not}")
    if sampled is not None:
        for line in run_comparison.lines(a, b, sampled, exact=False)[0 if exact is None else 4 :]:
            say(line)
    if args.json is not None:
        figures = exact if exact is not None else sampled
        assert figures is not None  # without either the command refused above
        found = run_comparison.record(a, b, figures)
        if exact is None:
            found["bound"] = None
        if sampled is not None and exact is not None:
            found["sampled"] = run_comparison.record(a, b, sampled)
        text = json.dumps(found, indent=2)
        if to_json:
            print(text)
        else:
            try:
                with open(args.json, "w", encoding="utf-8") as out:
                    out.write(text + "\n")
            except OSError as error:
                raise arguments.Refused(f"cannot write {args.json}: {error.strerror}") from None
            say(f"figures written to {args.json}")
    return 0
