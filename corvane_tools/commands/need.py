"""``need``: the amount a target chance needs, exactly: the smallest loss limit or the
largest goal for a chance of "Won" (or of "Lost"), the smallest bankroll for a chance of
ruin over runs in a row."""

import json
from typing import Any

from corvane_tools.figures import exact_figures, need_solve
from corvane_tools.options import arguments, run_options

AMOUNT_FLAGS = ("--balance", "--goal", "--max-loss")


def chance(text):
    value = arguments.amount(text)
    if not 0 <= value <= 1:
        import argparse

        raise argparse.ArgumentTypeError(f"a chance is from 0 to 1, got {text!r}")
    return value


def register(subparsers):
    parser = subparsers.add_parser(
        "need",
        help="the loss limit, goal or bankroll a target chance needs, solved exactly",
        description="Solves the live run as configured for the amount a target needs: "
        '--solve max-loss, the smallest loss limit whose chance of "Won" is at least --chance '
        '(or whose chance of "Lost" is at most --risk); --solve goal, the largest goal with '
        "that chance; --solve balance with --runs K, the smallest starting bankroll whose "
        "chance of ruin within K runs in a row (the balance carried over, as plan --mode carry "
        "plays them) is at most --risk. Every candidate from --from to --to is judged by its "
        "exact figures and their proven bound.",
    )
    parser.add_argument("--solve", choices=tuple(need_solve.SOLVES), required=True, help="the amount solved for")
    target = parser.add_mutually_exclusive_group(required=True)
    target.add_argument("--chance", type=chance, metavar="P", help='least chance of "Won", 0 to 1')
    target.add_argument("--risk", type=chance, metavar="Q", help='largest chance of "Lost" (or of ruin), 0 to 1')
    parser.add_argument("--base-unit", type=arguments.base_unit, required=True, help="chip unit (at least 0.01)")
    for flag in AMOUNT_FLAGS:
        parser.add_argument(
            flag, type=arguments.positive_amount, help=f"{run_options.HELP[flag]} (not with the amount solved for)"
        )
    parser.add_argument("--runs", type=arguments.whole_number(1), metavar="K", help="runs in a row (--solve balance)")
    parser.add_argument("--from", dest="low", type=arguments.positive_amount, metavar="AMOUNT", help="least candidate")
    parser.add_argument("--to", dest="high", type=arguments.positive_amount, metavar="AMOUNT", help="largest candidate")
    parser.add_argument(
        "--max-candidates",
        type=arguments.whole_number(1),
        metavar="N",
        help=f"refuse a range that needs more runs solved (default: {need_solve.DEFAULT_MAX_CANDIDATES:,}; "
        f"{need_solve.DEFAULT_MAX_PLANS:,} plans with --solve balance)",
    )
    arguments.add_jobs(parser, "threads solving the candidates")
    arguments.add_max_states(parser, exact_figures.DEFAULT_MAX_STATES, "a candidate whose chain")
    arguments.add_json(
        parser,
        "write the answer as one JSON object to FILE (-: standard output, instead of the text)",
        to_file=True,
        checked=True,
    )
    # The run's options; its amounts are need's own, the solved one left out.
    run_options.add_run_options(parser, skip=("--base-unit", *AMOUNT_FLAGS))
    parser.set_defaults(run=run)


SOLVED_FLAG = {"max-loss": "--max-loss", "goal": "--goal", "balance": "--balance"}


def question_of(args, run):
    """The question the arguments ask, in cents; Refused for a combination that asks none."""
    solved = SOLVED_FLAG[args.solve]
    values = {"--balance": args.balance, "--goal": args.goal, "--max-loss": args.max_loss}
    if values[solved] is not None:
        raise arguments.Refused(f"{solved} is what --solve {args.solve} finds: leave it out (or use --from/--to)")
    missing = [flag for flag, value in values.items() if value is None and flag != solved]
    if missing:
        raise arguments.Refused(f"--solve {args.solve} needs {' and '.join(missing)}")
    if args.solve == "balance":
        if args.runs is None:
            raise arguments.Refused("--solve balance needs --runs K, the runs in a row")
        if args.risk is None:
            raise arguments.Refused("--solve balance takes --risk Q (the chance of ruin), not --chance")
    elif args.runs is not None:
        raise arguments.Refused(f"--runs is for --solve balance, not --solve {args.solve}")
    # None only for the solved amount, which the checks above and below leave out.
    cents: dict[str, Any] = {
        flag: None if value is None else need_solve.cents_of(value) for flag, value in values.items()
    }
    unit = need_solve.cents_of(args.base_unit)
    low, high = need_solve.default_range(args.solve, unit, cents["--balance"], cents["--max-loss"], run)
    if args.low is not None:
        low = need_solve.cents_of(args.low)
    if args.high is not None:
        high = need_solve.cents_of(args.high)
    if args.solve == "max-loss" and args.high is None:
        high = cents["--balance"]
    if low > high:
        raise arguments.Refused(f"--from {low / 100:.2f} is above --to {high / 100:.2f}: an empty range")
    if args.solve == "max-loss" and high > cents["--balance"]:
        raise arguments.Refused(f"--to {high / 100:.2f} is above --balance: a run cannot lose more than it starts with")
    if args.solve == "balance" and low < cents["--max-loss"]:
        raise arguments.Refused(f"--from {low / 100:.2f} is below --max-loss: not even the first run could start")
    return need_solve.Question(
        solve=args.solve,
        base_unit=unit,
        balance=cents["--balance"],
        goal=cents["--goal"],
        max_loss=cents["--max-loss"],
        run=run,
        kind="chance" if args.chance is not None else "risk",
        target=args.chance if args.chance is not None else args.risk,
        low=low,
        high=high,
        runs=args.runs or 1,
        jobs=args.jobs,
        max_states=args.max_states,
    )


def run(args):
    configured = run_options.build_run(args, first_bet=False)
    try:
        question = question_of(args, configured)
        need_solve.refuse_if_too_many(question, args.max_candidates)
        answer = need_solve.solve(question, progress_bar=args.json != "-")
    except ValueError as error:  # amounts, options, options file, a range too wide
        raise arguments.Refused(str(error)) from None
    description = configured.describe()
    data = need_solve.as_json(answer, description)
    if args.json != "-":
        print(need_solve.report(answer, description))
    if args.json == "-":
        print(json.dumps(data, indent=2))
    elif args.json is not None:
        try:
            args.json.write_text(json.dumps(data, indent=2) + "\n", encoding="utf-8")
        except OSError as error:
            raise arguments.Refused(f"cannot write --json {args.json}: {error.strerror}") from None
    return 0
