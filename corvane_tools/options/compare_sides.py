"""The two sides of ``compare`` and ``backtest --compare``: each a saved page form's run,
with the amounts shared by both unless a side's own flag is given."""

import argparse
from pathlib import Path

from corvane_tools import run as runs
from corvane_tools.options import arguments, run_options

# The amounts and the table limit, shared by both runs unless a side's own flag is given.
SHARED = {
    "base_unit": ("--base-unit", arguments.base_unit, "chip unit (at least 0.01)"),
    "balance": ("--balance", arguments.positive_amount, "starting balance"),
    "goal": ("--goal", arguments.positive_amount, "profit at which a run stops as won"),
    "max_loss": ("--max-loss", arguments.positive_amount, "largest loss a run may take"),
    "table_limit": ("--table-limit", run_options.table_limit, "largest stake per number the table takes"),
}


def add_arguments(parser: argparse.ArgumentParser) -> None:
    """The shared amounts (``--base-unit`` ... ``--table-limit``) and each side's own
    (``--a-goal``, ``--b-base-unit``, ...)."""
    for name, (flag, kind, text) in SHARED.items():
        if name == "table_limit":
            parser.add_argument(flag, type=kind, metavar="AMOUNT", default=runs.DEFAULT_TABLE_LIMIT, help=text)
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


def read_saved_form(
    path: str | Path,
    table_limit: float | None,
    *,
    base_unit: float,
    balance: float,
    goal: float,
    max_loss: float,
    currency: str = runs.DEFAULTS.currency,
) -> runs.Run:
    """The run a saved page form sets up (``run.read_form``), at ``table_limit`` and the
    amounts given (ValueError naming the file and the field for one the run would
    refuse)."""
    return runs.Run(
        source=f"options file {path}",
        table_limit=table_limit,
        base_unit=base_unit,
        balance=balance,
        goal=goal,
        max_loss=max_loss,
        currency=currency,
        **runs.read_form(path),
    )


def side_of(args: argparse.Namespace, side: str, path: str | Path) -> runs.Run:
    """Run ``side``'s amounts (its own flag, else the shared one) and its form's run."""
    own = {name: getattr(args, f"{side}_{name}") for name in SHARED}
    value = {name: args_value if (args_value := own[name]) is not None else getattr(args, name) for name in SHARED}
    if value["max_loss"] > value["balance"]:
        raise ValueError(
            f"run {side.upper()}'s loss limit {value['max_loss']:g} is larger than its starting balance "
            f"{value['balance']:g}: a run cannot lose more than it starts with"
        )
    return read_saved_form(path, **value)
