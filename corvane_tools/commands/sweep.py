"""``sweep``: exact figures of the configured run over a grid of goal by loss limit (or base
unit by goal), as a heatmap PNG and a CSV table."""

import argparse
from pathlib import Path

from corvane_tools.figures import exact_figures, sweep_grid
from corvane_tools.options import arguments, counts, run_options


def register(subparsers):
    parser = subparsers.add_parser(
        "sweep",
        help="exact chance of success and expected profit over a grid of amounts",
        description="Solves the run exactly for every combination of two of --base-unit, --goal "
        "and --max-loss, each given as START:STOP:STEP (both ends included) or as "
        'one amount, and writes a CSV table and a heatmap of the chance of "Won" '
        "and of the expected profit.",
    )
    defaults = run_options.DEFAULTS
    parser.add_argument(
        "--base-unit",
        type=base_units,
        metavar="AMOUNT|RANGE",
        help=f"chip unit (at least 0.01), or a range of them (default: {defaults.base_unit:g})",
    )
    parser.add_argument("--goal", type=amounts, metavar="AMOUNT|RANGE", help=f"(default: {defaults.goal:g})")
    parser.add_argument("--max-loss", type=amounts, metavar="AMOUNT|RANGE", help=f"(default: {defaults.max_loss:g})")
    parser.add_argument(
        "--out", type=Path, default=Path("out/sweep"), help="folder for sweep.csv and sweep.png (default %(default)s)"
    )
    arguments.add_jobs(parser, "runs solved")
    arguments.add_max_states(
        parser,
        exact_figures.DEFAULT_MAX_STATES,
        help_text="a cell whose chain reaches more states than this is left unsolved, with the reason",
    )
    run_options.add_run_options(parser, skip=RANGES)
    parser.set_defaults(run=run)


# The amounts a sweep takes as ranges.
RANGES = ("--base-unit", "--goal", "--max-loss")


def amounts(text):
    try:
        return sweep_grid.amount_range(text)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None


def base_units(text):
    """Base units as ``amounts`` takes them, each at least one cent, refused in the words
    of every other command."""
    values = amounts(text)
    for value in values:
        arguments.base_unit(repr(value) if len(values) > 1 else text)
    return values


def amounts_text(cell):
    return ", ".join(f"{sweep_grid.LABELS[axis]} {value:g}" for axis, value in cell.amounts.items())


def run(args):
    defaults = run_options.DEFAULTS
    ranges = {
        axis: [getattr(defaults, axis)] if getattr(args, axis) is None else getattr(args, axis)
        for axis in ("base_unit", "goal", "max_loss")
    }
    # Checked on the smallest amounts of each range: a cell beyond them is noted, not refused.
    configured = run_options.build_run(args, first_bet=False, **{axis: min(values) for axis, values in ranges.items()})
    try:
        counts.check_max_states(args.max_states)
        out = arguments.prepared_folder(args.out)
        rows_axis, columns_axis, grid = sweep_grid.sweep(
            configured.balance, ranges, configured, jobs=counts.capped_jobs(args.jobs), max_states=args.max_states
        )
    except ValueError as error:
        raise arguments.Refused(str(error)) from None
    except MemoryError:
        raise arguments.Refused(counts.out_of_memory("a lower --max-states", "fewer --jobs", "fewer cells")) from None
    # The sweep always describes a configured run: the live run's own outcome words.
    description = configured.describe()
    csv_path, png_path = out / "sweep.csv", out / "sweep.png"
    sweep_grid.write_csv(csv_path, configured.balance, grid)
    sweep_grid.write_heatmap(
        png_path, configured.balance, rows_axis, columns_axis, grid, description.removeprefix("run: ")
    )
    print(description)
    cells = [cell for row in grid for cell in row]
    solved = [(cell, cell.figures) for cell in cells if cell.figures]
    # A run that can never place a chip has figures of its books only: it is not a choice.
    choices = [(cell, found) for cell, found in solved if not cell.unplayable]
    print(
        f"{len(cells)} runs ({sweep_grid.LABELS[rows_axis]} by {sweep_grid.LABELS[columns_axis]}), "
        f"{len(solved)} solved exactly"
    )
    if choices:
        best, found = max(choices, key=lambda pair: pair[1].probability)
        print(
            'highest chance of "Won": '
            + ", ".join(f"{sweep_grid.LABELS[axis]} {best.amounts[axis]:g}" for axis in sweep_grid.AXES)
            + f": {100 * found.probability:.4f} %"
        )
    if unplayable := [cell for cell in cells if cell.unplayable]:
        arguments.warn(
            f"{len(unplayable):,} of the {len(cells):,} runs can never place a chip (the column unplayable "
            f"says why), e.g. {amounts_text(unplayable[0])}: "
            f"{unplayable[0].unplayable}"
        )
    for cell in cells:
        if cell.note:
            print(f"not solved ({amounts_text(cell)}): {cell.note}")
    print(f"table written to {csv_path}")
    print(f"heatmap written to {png_path}")
    return 0
