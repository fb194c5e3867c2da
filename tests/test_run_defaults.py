"""One set of defaults for the live run, whichever command plays or describes it."""

import pytest

from corvane_tools.cli import build_parser
from corvane_tools.commands.live import options_from
from corvane_tools.options import run_config
from corvane_tools.options.live_defaults import DEFAULT_CENTER, DEFAULT_SCAN, DEFAULT_TABLE_LIMIT, NO_RESET

AMOUNTS = ["--balance", "100", "--goal", "20", "--max-loss", "50"]
# Each command with the least it needs and one option of the live run (a fixed section,
# the default one), so that each describes the configured run.
COMMANDS = {
    "live": ["--section", "fixed"],
    "exact": ["--base-unit", "0.1", *AMOUNTS, "--section", "fixed"],
    "estimate": ["--base-unit", "0.1", *AMOUNTS, "--section", "fixed"],
    "optimal": ["--currency", "EUR", *AMOUNTS, "--section", "fixed"],
    "backtest": ["--spins", "x.txt", "--base-unit", "0.1", *AMOUNTS],
    "sweep": ["--base-unit", "0.1", "--balance", "100", "--goal", "20", "--max-loss", "50"],
}
DEFAULTS = dict(
    progression=None,
    reset=None,
    table_limit=DEFAULT_TABLE_LIMIT,
    moving=False,
    center=DEFAULT_CENTER,
    scan=DEFAULT_SCAN,
)


@pytest.mark.parametrize("command", COMMANDS)
def test_every_command_plays_the_live_run_on_the_same_defaults(command):
    args = build_parser().parse_args([command, *COMMANDS[command]])
    if command == "live":
        options = options_from(args)
        played = dict(
            progression=None if options.progression == run_config.fibonacci() else options.progression,
            reset=None if options.reset == NO_RESET else options.reset,
            table_limit=options.table_limit,
            moving=options.moving_section,
            center=options.center,
            scan=options.scan_times,
        )
    else:
        run = run_config.resolve(args, live=command in ("backtest", "sweep"))
        assert run.configured
        played = {name: getattr(run, name) for name in DEFAULTS}
    assert played == DEFAULTS


@pytest.mark.parametrize("command", COMMANDS)
def test_help_names_the_defaults_and_never_for_the_reset(command, capsys):
    with pytest.raises(SystemExit):
        build_parser().parse_args([command, "--help"])
    text = " ".join(capsys.readouterr().out.split())
    assert "(default: never)" in text and str(NO_RESET) not in text
    assert f"(default: {DEFAULT_SCAN}" in text
