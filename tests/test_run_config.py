"""The configured live run on the command line.

Options, a saved page form, which run the figures describe, and the refusals."""

import json

import pytest
from support.command_line import refusal

import corvane_exact
from corvane_tools import run as runs
from corvane_tools.cli import main
from corvane_tools.host.casino.runner import play_live
from corvane_tools.host.page_server import options_file_path, save_options

AMOUNTS = ["--base-unit", "0.1", "--balance", "100", "--goal", "20", "--max-loss", "50"]
DOUBLING_WITH_RESET = ["--progression", "1,2,4,8,16", "--reset", "5"]
FORM = dict(
    corvane_prog="1, 2,4,8,16",
    corvane_options="Fix Section",
    corvane_center="26",
    wait="2",
    corvane_reset="5",
    other_strategy_field="ignored",
)


def saved_form(folder, **fields):
    path = folder / "form_data.txt"
    path.write_text(json.dumps(fields))
    return path


def test_exact_names_the_run_it_describes(capsys):
    assert main(["exact", *AMOUNTS]) == 0
    assert "run: the simulator's run (Fibonacci multipliers, no reset, no table limit)" in capsys.readouterr().out

    assert main(["exact", *AMOUNTS, *DOUBLING_WITH_RESET, "--scan", "2"]) == 0
    out = capsys.readouterr().out
    assert (
        "run: the live run as configured (options): progression 1,2,4,8,16, reset after 5 losses, "
        "table limit 100 per number, fixed section around 0, waiting for 2 misses" in out
    )
    assert '"Won"           61.576138467 %' in out and '"Lost"           5.565799241 %' in out
    assert '"Tied"          32.858062293 %' in out
    assert "changes when the run bets, not its odds" in out and "(proven, on every probability)" in out


def test_a_saved_form_describes_the_same_run_as_the_options_and_stays_in_place(tmp_path, capsys):
    form = saved_form(tmp_path, **FORM)
    before = form.read_text()
    assert main(["exact", *AMOUNTS, "--options-file", str(form)]) == 0
    from_form = capsys.readouterr().out
    assert form.read_text() == before
    assert main(["exact", *AMOUNTS, *DOUBLING_WITH_RESET, "--center", "26", "--scan", "2"]) == 0
    from_flags = capsys.readouterr().out
    assert f"(options file {form})" in from_form
    assert from_form.replace(f"options file {form}", "options") == from_flags
    # an option given beside the file overrides its field
    assert main(["exact", *AMOUNTS, "--options-file", str(form), "--reset", "2"]) == 0
    assert "reset after 2 losses" in capsys.readouterr().out


@pytest.mark.parametrize(
    "fields",
    [
        FORM,
        dict(corvane_prog="Fibonacci", corvane_options="FTW Section", wait="", corvane_reset=" "),
        dict(corvane_prog="", corvane_options="Fix Section", corvane_center="3"),
        dict(corvane_prog=" ", corvane_options="FTW Section", corvane_center="unread", wait=" ", corvane_reset=""),
    ],
    ids=["fixed-reset-wait", "moving-defaults", "fields-left-empty", "blanks-centre-unread"],
)
def test_the_form_is_read_as_the_live_run_reads_it(corvane, tmp_path, monkeypatch, fields):
    folder = tmp_path / "appdata" / "Ostrel_Roulette"
    folder.mkdir(parents=True)
    form = saved_form(folder, **fields)
    run = runs.Run(base_unit=0.5, balance=50, goal=20, max_loss=30, **runs.read_form(form))
    monkeypatch.setenv("APPDATA", str(tmp_path / "appdata"))
    table = dict(seed=5, light_seconds=0, echo=None)
    from_file = play_live(corvane, run, tmp_path / "a", hosts_form=True, **table)
    assert form.read_text() == ""  # the live run has used the form
    # the interpreted options, passed in `number` as a caller would
    given = play_live(corvane, run, tmp_path / "b", **table)
    assert given.table.reports == from_file.table.reports
    assert (given.outcome, given.tracked_balance) == (from_file.outcome, from_file.tracked_balance)


@pytest.mark.parametrize(
    "content, says",
    [
        ("", "is empty (a live run has used it)"),
        ("{not json", "is not a saved form"),
        ("[1, 2]", "holds no form"),
        (json.dumps(dict(FORM, corvane_prog="1,,2")), "progression '1,,2' is not whole numbers"),
        (json.dumps(dict(FORM, corvane_prog="1,0")), "multiplier below 1"),
        (json.dumps(dict(FORM, corvane_center="")), "section centre '' is not a whole number"),
        (json.dumps(dict(FORM, corvane_center="40")), "not a wheel number"),
        (json.dumps(dict(FORM, wait="two")), "wait 'two' is not a whole number"),
    ],
)
def test_a_form_the_live_run_would_refuse_gets_a_clear_error(tmp_path, capsys, content, says):
    form = tmp_path / "form_data.txt"
    form.write_text(content)
    _, message = refusal(capsys, ["exact", *AMOUNTS, "--options-file", str(form)])
    assert says in message
    assert form.read_text() == content


@pytest.mark.parametrize(
    "change",
    [
        dict(corvane_prog="1,,2"),
        dict(corvane_prog="1,0"),
        dict(corvane_center=""),
        dict(corvane_center="40"),
        dict(wait="two"),
        dict(corvane_reset="x"),
    ],
)
def test_a_form_the_command_line_refuses_is_one_the_live_run_refuses(corvane, host, tmp_path, monkeypatch, change):
    form = dict(FORM, **change)
    # Any refusal: the two readers word theirs differently.
    with pytest.raises(ValueError):  # noqa: PT011
        runs.from_form(tuple(corvane.process_data(form)))
    monkeypatch.setenv("APPDATA", str(tmp_path))
    save_options(form, options_file_path())
    with pytest.raises(ValueError):  # noqa: PT011
        corvane.Corvane_Strategy("Evo", "T1", "EUR", 0.1, 100, 10, 30, 0, "me", 3, False)
    assert host.names() == []  # refused before any table call


@pytest.mark.parametrize(
    "flags, says",
    [
        (["--progression", "1,x"], "multiplier 2 ('x') is not a whole number"),
        (["--progression", "2,0"], "multiplier 2 (0) must be at least 1"),
        (["--reset", "0"], "must be at least 1"),
        (["--center", "37"], "a wheel number is 0 to 36"),
        (["--table-limit", "-1"], "must be greater than zero"),
        (["--section", "sideways"], "invalid choice"),
    ],
)
def test_bad_options_are_refused_by_the_parser(capsys, flags, says):
    with pytest.raises(SystemExit) as stopped:
        main(["exact", *AMOUNTS, *flags])
    assert stopped.value.code == 2 and says in capsys.readouterr().err


def test_estimate_samples_the_configured_run_beside_its_exact_chances(capsys):
    assert (
        main(
            [
                "estimate",
                *AMOUNTS,
                *DOUBLING_WITH_RESET,
                "--section",
                "moving",
                "--scan",
                "2",
                "--runs",
                "20000",
                "--seed",
                "4",
            ]
        )
        == 0
    )
    out = capsys.readouterr().out
    assert "moving section, waiting for 2 misses" in out
    assert "20,000 sampled runs (seed 4)" in out and "exact 61.5761 %" in out
    assert "largest fall from a peak: median" in out and "spins at the table: mean" in out
    sampled = corvane_exact.sample_runs(
        0.1, 100, 20, 50, progression=[1, 2, 4, 8, 16], reset=5, moving=True, scan=2, runs=20000, seed=4
    )
    assert f"{100 * sampled.outcomes['Won'] / 20000:8.3f} %" in out


def test_optimal_ranks_the_chips_for_the_configured_run(capsys):
    assert (
        main(
            [
                "optimal",
                "--currency",
                "EUR",
                "--balance",
                "100",
                "--goal",
                "20",
                "--max-loss",
                "50",
                *DOUBLING_WITH_RESET,
                "--table-limit",
                "2",
            ]
        )
        == 0
    )
    out = capsys.readouterr().out
    assert "table limit 2 per number" in out
    best = corvane_exact.analyse_run(0.1, 100, 20, 50, progression=[1, 2, 4, 8, 16], reset=5, table_limit=2).probability
    assert f"0.1  {100 * best:8.4f} %" in out
    assert "Optimal base unit for this run:" in out
