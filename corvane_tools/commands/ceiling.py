"""``ceiling``: the best chance of "Won" any staking of the bet reaches for the amounts,
beside the configured run's chance and the best configuration the search finds."""

import argparse
import math
import sys
from pathlib import Path

from corvane_tools.figures import ceiling as ceiling_figures
from corvane_tools.figures import exact_figures, run_search
from corvane_tools.host.chips import chip_values
from corvane_tools.options import arguments, run_options

# Balances in whole chips between the floor and the target: a few thousand for the usual
# amounts. Each balance weighs every stake that fits, so the work grows with the square
# of the count: this many take a few seconds.
DEFAULT_MAX_STATES = 20_000


def register(subparsers):
    parser = subparsers.add_parser(
        "ceiling",
        help='the best chance of "Won" any staking of the bet reaches, and the plan',
        description='Finds the highest chance of "Won" that any plan staking whole chips on '
        "the 13 numbers can reach, where each bet fits above the loss floor as the live "
        "run requires and the plan stops only at the target or where no stake fits, with "
        "a proven upper bound on every plan; beside it the chance of the run as configured "
        "(as exact figures it) and of the best configuration the search finds.",
    )
    chips = parser.add_mutually_exclusive_group(required=True)
    chips.add_argument("--base-unit", type=arguments.base_unit, help="one chip (at least 0.01), e.g. 0.1")
    chips.add_argument("--currency", type=arguments.currency, help="the stand-in host's chips in this currency")
    chips.add_argument("--chips", type=chip_list, metavar="C1,C2,...", help="the chips, e.g. 0.1,0.2,0.5")
    parser.add_argument(
        "--longest", type=arguments.whole_number(1), default=20, help="longest cut of each family searched"
    )
    arguments.add_jobs(parser, "chips solved")
    arguments.add_max_states(
        parser, DEFAULT_MAX_STATES, help_text="refuse amounts whose plan has more balances than this"
    )
    arguments.add_plot(parser, "the best plan's stake against the balance", checked=False)
    arguments.add_json(parser, 'the figures as JSON ("-": standard output)', to_file=True)
    # The run compared with the ceiling; its base unit is each chip in turn.
    run_options.add_run_options(parser, skip=("--base-unit",))
    parser.set_defaults(run=run)


def chip_list(text):
    values = [arguments.base_unit(piece.strip()) for piece in text.split(",")]
    if not all(math.isfinite(value) for value in values):
        raise argparse.ArgumentTypeError(f"every chip must be finite, got {text!r}")
    return values


def run(args):
    for path in (args.plot, None if args.json in (None, "-") else Path(args.json)):
        if path is not None and (path.is_dir() or not path.parent.is_dir()):
            raise arguments.Refused(f"cannot write {path}: it is a folder or its folder is missing")
    configured = run_options.build_run(args, simulator=True, first_bet=False)
    try:
        chips = [args.base_unit] if args.base_unit is not None else args.chips or chip_values(args.currency)
        # The limit the compared run plays under (a configured run's default included).
        table_limit = configured.table_limit
        ceilings = ceiling_figures.solve(
            chips,
            configured.balance,
            configured.goal,
            configured.max_loss,
            table_limit=table_limit,
            max_states=args.max_states,
            jobs=args.jobs,
        )
        run_won = [run_chance(chip, configured) for chip in chips]
        searched = run_search.search(
            configured.balance,
            configured.goal,
            configured.max_loss,
            chips,
            longest=args.longest,
            table_limit=table_limit,
            jobs=args.jobs,
        )
    except exact_figures.StateSpaceTooLarge as error:
        raise arguments.Refused(f"{error} (--max-states)") from None
    except ValueError as error:  # amounts, options, options file
        raise arguments.Refused(str(error)) from None
    amounts = run_search.amounts_text(configured.balance, configured.goal, configured.max_loss, table_limit)
    to_json = args.json == "-"
    say = (lambda line: sys.stderr.write(line + "\n")) if to_json else print
    for line in ceiling_figures.report_lines(amounts, chips, ceilings, run_won, searched, configured.describe()):
        say(line)
    best = ceiling_figures.best_index(ceilings)
    if args.plot is not None:
        ceiling_figures.write_plot(
            args.plot,
            ceilings[best],
            chips[best],
            configured.balance,
            configured.goal,
            configured.max_loss,
            f"{amounts}; chip {chips[best]:g}",
        )
        say(f"plot written to {args.plot}")
    if args.json is not None:
        given: dict[str, float | None] = {
            "initial_balance": configured.balance,
            "goal": configured.goal,
            "max_loss": configured.max_loss,
        }
        given["table_limit"] = table_limit
        run_search.write_json(args.json, ceiling_figures.record(given, chips, ceilings, run_won, searched))
        if not to_json:
            say(f"figures written to {args.json}")
    return 0


def run_chance(chip, configured):
    """The configured run's chance of "Won" at ``chip``, as ``exact`` figures it."""
    if not configured.simulator:
        found = exact_figures.run_figures(
            chip,
            configured.balance,
            configured.goal,
            configured.max_loss,
            configured,
            max_states=exact_figures.DEFAULT_MAX_STATES,
        )
        return found.outcomes["Won"]
    return exact_figures.figures(
        chip, configured.balance, configured.goal, configured.max_loss, max_states=exact_figures.DEFAULT_MAX_STATES
    ).probability
