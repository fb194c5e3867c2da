"""The command line as a player meets it.

Refusals in one style, defaults in every help, warnings for options it ignores, and honest
words about what it did."""

import shutil
import sys
from pathlib import Path

import pytest
from support.command_line import refusal

from corvane_tools.cli import build_parser, main
from corvane_tools.figures import exact_figures
from corvane_tools.options import arguments
from corvane_tools.run import Run

AMOUNTS = ["--balance", "100", "--goal", "20", "--max-loss", "150"]


@pytest.mark.parametrize(
    "argv",
    [
        ["live", *AMOUNTS],
        ["estimate", "--base-unit", "0.1", *AMOUNTS],
        ["optimal", "--currency", "EUR", *AMOUNTS],
        ["exact", "--base-unit", "0.1", *AMOUNTS],
    ],
    ids=lambda argv: argv[0],
)
def test_a_loss_limit_above_the_balance_is_refused_before_any_work(capsys, argv):
    out, error = refusal(capsys, argv)
    assert out == ""
    assert error == (
        "--max-loss 150 is larger than the starting balance --balance 100: a run cannot lose more than it starts with"
    )


def test_a_loss_limit_equal_to_the_balance_is_played(capsys):
    assert main(["exact", "--base-unit", "1", "--balance", "50", "--goal", "10", "--max-loss", "50"]) == 0
    assert "loss floor 0.00" in capsys.readouterr().out


@pytest.mark.parametrize(
    "argv, says",
    [
        (["live", "--max-spins", "0"], "--max-spins: must be at least 1"),
        (["live", "--max-time", "soon"], "--max-time: expected a length of time above zero"),
        (["live", "--max-time=-5min"], "--max-time: expected a length of time above zero"),
        (["live", "--progression", "1,0"], "--progression: multiplier 2 (0) must be at least 1"),
        (["live", "--timeout-rate", "1"], "argument --timeout-rate: must be at least 0 and below 1, got '1'"),
        (["live", "--timeout-rate=-0.1"], "argument --timeout-rate: must be at least 0 and below 1"),
        (["live", "--center", "40", "--max-spins", "1"], "--center: a wheel number is 0 to 36, got '40'"),
        (["optimal", "--currency", "XYZ", *AMOUNTS[:5], "50"], "unknown currency 'XYZ'"),
    ],
)
def test_bad_values_are_refused_in_the_parsers_style(capsys, tmp_path, argv, says):
    _, error = refusal(capsys, [*argv, "--out", str(tmp_path)] if argv[0] == "live" else argv)
    assert says in error


@pytest.mark.parametrize(
    "progression, says",
    [
        # Beyond int()'s digits: the piece is quoted as an excerpt.
        ("1" * 4301, f"multiplier 1 ('{'1' * 80}...') is not a whole number"),
        # The one bad multiplier is named, not the whole list.
        ("1," * 3000 + "0", "multiplier 3001 (0) must be at least 1"),
    ],
)
def test_a_long_bad_progression_is_refused_in_a_short_line(capsys, tmp_path, progression, says):
    _, error = refusal(capsys, ["live", "--progression", progression, "--out", str(tmp_path)])
    assert says in error and len(error) < 300


@pytest.mark.parametrize("given, used", [("eur", "EUR"), (" Usd", "USD"), ("CAD", "CAD")])
def test_currency_names_are_taken_in_any_case(given, used):
    args = build_parser().parse_args(
        ["optimal", "--currency", given, "--balance", "100", "--goal", "20", "--max-loss", "50"]
    )
    assert args.currency == used


@pytest.mark.parametrize("duration, seconds", [("90", 90), ("90s", 90), ("15 min", 900), ("2h", 7200)])
def test_max_time_takes_seconds_minutes_or_hours(duration, seconds):
    assert build_parser().parse_args(["live", "--max-time", duration]).max_time == seconds


def test_every_help_shows_the_defaults(capsys):
    for command in build_parser().commands:
        with pytest.raises(SystemExit):
            main([command, "--help"])
        text = " ".join(capsys.readouterr().out.split())
        if command == "live":
            for shown in [
                "(default: 1)",
                "(default: EUR)",
                "(default: Fibonacci)",
                "(default: 0)",
                "(default: 2000)",
                "(default: 24 h)",
                f"(default: {Path('out', 'live')})",
            ]:
                assert shown in text
        assert "(default: None)" not in text and "(default: False)" not in text
        if command == "exact":
            assert f"(default: {exact_figures.DEFAULT_MAX_STATES})" in text


@pytest.mark.parametrize(
    "argv, warning",
    [
        (["--section", "moving", "--center", "17"], "warning: --center ignored: a moving section follows the results"),
        (["--section", "moving", "--cent", "17"], "warning: --center ignored: a moving section follows the results"),
        (["--section", "moving"], None),
        (["--center", "17"], None),
    ],
)
def test_options_that_are_ignored_are_named(capsys, tmp_path, argv, warning):
    assert main(["live", *argv, "--max-spins", "3", "--out", str(tmp_path)]) == 0
    err = capsys.readouterr().err
    assert err == ("" if warning is None else warning + "\n")


def test_options_beside_the_saved_form_take_the_place_of_its_fields(capsys, tmp_path, monkeypatch):
    monkeypatch.setenv("APPDATA", str(tmp_path))
    saved = tmp_path / "Ostrel_Roulette" / "form_data.txt"
    saved.parent.mkdir()
    saved.write_text('{"corvane_prog": "1,2", "corvane_options": "FTW Section"}')
    assert (
        main(
            [
                "live",
                "--options-file",
                "--center",
                "3",
                "--reset",
                "2",
                "--seed",
                "5",
                "--max-spins",
                "3",
                "--out",
                str(tmp_path / "out"),
            ]
        )
        == 0
    )
    captured = capsys.readouterr()
    # The centre is no field of a moving section's form: nothing of the form is replaced.
    assert captured.err == (
        "note: --reset 2 in place of the form's never\n"
        "warning: --center ignored: a moving section follows the results\n"
    )
    assert "progression 1,2, reset after 2 losses" in captured.out


def test_window_without_a_display_says_it_saved_a_png(capsys, tmp_path, monkeypatch):
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setattr("sys.platform", "linux")
    assert main(["live", "--window", "--out", str(tmp_path)]) == 0
    captured = capsys.readouterr()
    assert captured.err == "warning: --window: no display here, the live graph is saved as a PNG instead\n"
    plot = captured.out.splitlines()[-1].removeprefix("Plot:    ")
    assert [plot] == [str(path) for path in tmp_path.glob("live_stats-*.png")]


def test_real_time_says_it_is_waiting_for_the_table(capsys, tmp_path, monkeypatch):
    import time

    waited = []
    monkeypatch.setattr(time, "sleep", waited.append)
    assert main(["live", "--real-time", "--max-spins", "1", "--out", str(tmp_path)]) == 0
    first = capsys.readouterr().out.splitlines()[0]
    assert first.startswith("Waiting for the table: ") and sum(waited) > 20


@pytest.mark.parametrize("run_options", [[], ["--progression", "2,4,8", "--reset", "3"]])
def test_a_state_space_sure_to_be_refused_is_refused_before_any_work(monkeypatch, capsys, run_options):
    def never(*args, **kwargs):
        raise AssertionError("the chain must not be started")

    monkeypatch.setattr(exact_figures, "analyse", never)
    monkeypatch.setattr(exact_figures, "analyse_run", never)
    _, error = refusal(
        capsys, ["exact", "--base-unit", "0.1", "--balance", "100", "--goal", "1e9", "--max-loss", "50", *run_options]
    )
    assert error.startswith(f"the run reaches more than {exact_figures.DEFAULT_MAX_STATES} states")
    assert error.endswith("or a higher --max-states")
    estimate = [
        "estimate",
        "--base-unit",
        "0.1",
        "--balance",
        "100",
        "--goal",
        "1e9",
        "--max-loss",
        "50",
        "--seed",
        "1",
    ]
    assert main([*estimate, *run_options]) == 0
    captured = capsys.readouterr()
    said = "no exact figures" if run_options else "no exact value"
    assert f"{said}: the run reaches more than" in captured.out
    # estimate solves at the fixed limit: it offers no option it lacks
    assert "--max-states" not in captured.out and "choose a larger base unit or smaller amounts" in captured.out
    assert captured.err == ""  # no progress bar


# Configured runs whose chains are smallest beside the bound: a flat progression (no state
# where a losing streak stops), a first multiplier above 1, a restart after every loss, and
# a table limit that refuses the first bet.
RUNS_FOR_THE_BOUND = [
    Run(progression=(1,)),
    Run(progression=(3, 6)),
    Run(reset=1),
    Run(table_limit=0.05),
]


@pytest.mark.parametrize(
    "amounts",
    [(0.1, 100, 20, 50), (0.01, 1000, 500, 900), (1, 300, 100, 150), (0.2, 50, 12.4, 33.3), (0.1, 100, 10, 1.3)],
)
def test_least_states_never_exceeds_the_states_the_chain_reaches(amounts):
    import corvane_exact

    assert exact_figures.least_states(*amounts) <= corvane_exact.analyse(*amounts).states
    for run in RUNS_FOR_THE_BOUND:
        assert (
            exact_figures.least_states(*amounts, run)
            <= corvane_exact.analyse_run(*amounts, **run.engine_kwargs()).states
        ), run


@pytest.mark.parametrize(
    "command, rest",
    [
        ("live", []),
        ("exact", ["--balance", "100", "--goal", "20", "--max-loss", "50"]),
        ("estimate", ["--balance", "100", "--goal", "20", "--max-loss", "50"]),
        ("backtest", ["--spins", "x.txt", "--balance", "100", "--goal", "20", "--max-loss", "50"]),
        ("sweep", ["--balance", "100", "--goal", "20", "--max-loss", "50"]),
    ],
)
def test_a_base_unit_below_one_cent_is_refused_in_the_same_words_everywhere(capsys, command, rest):
    _, error = refusal(capsys, [command, "--base-unit", "0.005", *rest])
    assert error == "argument --base-unit: must be at least 0.01 (one cent), got '0.005'"


@pytest.mark.parametrize("console", [True, False])
@pytest.mark.parametrize("columns", [None, "50", "200", "0", "-3", "wide"])
def test_help_is_as_wide_as_argparse_would_make_it(monkeypatch, columns, console):
    if columns is None:
        monkeypatch.delenv("COLUMNS", raising=False)
    else:
        monkeypatch.setenv("COLUMNS", columns)
    if not console:
        monkeypatch.setattr(sys, "__stdout__", None)
    assert arguments.terminal_columns() == shutil.get_terminal_size().columns


def test_the_command_list_shows_each_commands_own_summary():
    from corvane_tools.cli import COMMANDS

    listed = build_parser()._subparsers._group_actions[0]._choices_actions
    assert {action.dest: action.help for action in listed} == {name: summary for name, (summary, _) in COMMANDS.items()}
