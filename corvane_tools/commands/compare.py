"""``compare``: two configured live runs played on the same spins at the same table."""

import json
import sys

from corvane_tools.figures import exact_figures, run_comparison
from corvane_tools.options import arguments, run_config
from corvane_tools.options.live_defaults import DEFAULT_TABLE_LIMIT

# The amounts and the table limit, shared by both runs unless a side's own flag is given.
SHARED = {
    "base_unit": ("--base-unit", arguments.base_unit, "chip unit (at least 0.01)"),
    "balance": ("--balance", arguments.positive_amount, "starting balance"),
    "goal": ("--goal", arguments.positive_amount, "profit at which a run stops as won"),
    "max_loss": ("--max-loss", arguments.positive_amount, "largest loss a run may take"),
    "table_limit": ("--table-limit", run_config.table_limit, "largest stake per number the table takes"),
}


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
    for name, (flag, kind, text) in SHARED.items():
        if name == "table_limit":
            parser.add_argument(flag, type=kind, metavar="AMOUNT", default=DEFAULT_TABLE_LIMIT, help=text)
        else:
            parser.add_argument(flag, type=kind, required=True, help=f"{text}, of both runs")
    sides = parser.add_argument_group("one side's own amounts", "Each replaces the shared value for that run alone.")
    for side in ("a", "b"):
        for name, (flag, kind, text) in SHARED.items():
            sides.add_argument(
                f"--{side}-{flag[2:]}",
                dest=f"{side}_{name}",
                type=kind,
                metavar="AMOUNT",
                help=f"run {side.upper()}'s {text}",
            )
    parser.add_argument(
        "--max-states",
        type=arguments.whole_number(1),
        default=exact_figures.DEFAULT_MAX_STATES,
        help="refuse runs whose joint chain reaches more states than this",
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
    parser.add_argument(
        "--jobs", type=arguments.whole_number(1), metavar="N", help="threads of --sample (default: one per core)"
    )
    parser.add_argument("--json", metavar="FILE|-", help='the figures as JSON ("-": standard output)')
    parser.set_defaults(run=run)


def read_saved_form(path, table_limit):
    """The run a saved page form sets up, at ``table_limit``: the one place that reads a
    side's form."""
    values = run_config.read_form(path)
    return run_config.RunConfig(configured=True, source=f"options file {path}", table_limit=table_limit, **values)


def side_of(args, side, path):
    """Run ``side``'s amounts (its own flag, else the shared one) and its form's run."""
    own = {name: getattr(args, f"{side}_{name}") for name in SHARED}
    value = {name: args_value if (args_value := own[name]) is not None else getattr(args, name) for name in SHARED}
    if value["max_loss"] > value["balance"]:
        raise ValueError(
            f"run {side.upper()}'s loss limit {value['max_loss']:g} is larger than its starting balance "
            f"{value['balance']:g}: a run cannot lose more than it starts with"
        )
    run = read_saved_form(path, value["table_limit"])
    return run_comparison.Side(value["base_unit"], value["balance"], value["goal"], value["max_loss"], run)


def run(args):
    try:
        a = side_of(args, "a", args.form_a)
        b = side_of(args, "b", args.form_b)
    except ValueError as error:
        raise arguments.Refused(str(error)) from None
    to_json = args.json == "-"
    exact = sampled = None
    why_not = ""
    if any(side.run.moving or side.run.scan for side in (a, b)):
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
        found = run_comparison.record(a, b, exact if exact is not None else sampled)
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
