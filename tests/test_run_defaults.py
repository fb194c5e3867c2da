"""Every command builds its run the same way: the live run's defaults, then a saved form,
then each option given, which says so in one line."""

import json
import re
from importlib.resources import files

import pytest

from corvane_tools.cli import build_parser, main
from corvane_tools.options import run_options
from corvane_tools.run import DEFAULTS, FIBONACCI, Run

SAMPLE_SPINS = files("corvane_tools") / "samples" / "spins_sample.txt"
FORM = dict(corvane_prog="1,2,4,8", corvane_options="Fix Section", corvane_center="26", wait="0", corvane_reset="5")
# The same run as the form's, given by options alone.
AS_OPTIONS = ["--progression", "1,2,4,8", "--center", "26", "--scan", "0"]
# What each command needs beside the run, and what may differ between two of its outputs.
COMMANDS = {
    "exact": [],
    "plan": ["--runs", "2"],
    "search": ["--chips", "0.1,0.2", "--longest", "3"],
    "sweep": ["--out", "{out}"],
    "live": ["--out", "{out}", "--max-spins", "40"],
    "estimate": ["--runs", "200"],
    "optimal": ["--currency", "EUR"],
    "backtest": ["--spins", str(SAMPLE_SPINS), "--no-mail", "--out", "{out}"],
    # These two set their own amounts: the run's options come from the form.
    "ceiling": ["--base-unit", "0.1", "--balance", "100", "--goal", "10", "--max-loss", "30", "--longest", "3"],
    "need": ["--solve", "max-loss", "--chance", "0.5", "--base-unit", "0.1", "--balance", "100", "--goal", "10"]
    + ["--from", "20", "--to", "21"],
}
# The search chooses the reset itself: a form's own leaves every reset searched.
FORMS_RESET = {"search": []}
VARYING = [
    r"\((options file [^)]*|options)\)",  # where the options came from
    r"[0-9a-f]{12}",  # a live run's name in its files
    r"solved exactly on every core in [0-9.]+ s",
]


@pytest.fixture
def form(tmp_path):
    path = tmp_path / "form_data.txt"
    path.write_text(json.dumps(FORM))
    return path


def output(capsys, tmp_path, command, options, folder):
    extra = [part.format(out=tmp_path / folder / "out") for part in COMMANDS[command]]
    assert main([command, *extra, *options]) == 0
    captured = capsys.readouterr()
    text = captured.out.replace(str(tmp_path / folder), "OUT")
    for pattern in VARYING:
        text = re.sub(pattern, "", text)
    return text, captured.err


@pytest.mark.parametrize("command", COMMANDS)
def test_a_saved_form_alone_plays_its_run_on_the_default_amounts(capsys, tmp_path, form, command):
    from_form, err = output(capsys, tmp_path, command, ["--options-file", str(form)], "form")
    assert err.count("note:") == 0
    form_reset = FORMS_RESET.get(command, ["--reset", "5"])
    by_options, _ = output(capsys, tmp_path, command, [*AS_OPTIONS, *form_reset], "options")
    assert from_form == by_options
    played = "progression 1,2,4,8, reset " + ("after 5 losses" if form_reset else "")
    assert played in from_form and "fixed section around 26" in from_form


@pytest.mark.parametrize("command", COMMANDS)
def test_an_option_beside_the_form_takes_the_place_of_its_field_and_says_so(capsys, tmp_path, form, command):
    from_form, err = output(capsys, tmp_path, command, ["--options-file", str(form), "--reset", "3"], "form")
    assert [line for line in err.splitlines() if "reset" in line] == ["note: --reset 3 in place of the form's 5"]
    by_options, _ = output(capsys, tmp_path, command, [*AS_OPTIONS, "--reset", "3"], "options")
    assert from_form == by_options and "reset after 3 losses" in from_form
    assert "reset after 5 losses" not in from_form


@pytest.mark.parametrize(
    "command", [["exact"], ["estimate"], ["backtest", "--spins", "x.txt"], ["plan", "--runs", "1"], ["sweep"], ["live"]]
)
def test_every_command_takes_the_live_runs_defaults(command):
    args = build_parser().parse_args([*command, "--section", "fixed"])
    run = run_options.build_run(args)
    assert run == DEFAULTS == Run()
    assert (run.progression, run.reset, run.table_limit) == (FIBONACCI, None, 100.0)


@pytest.mark.parametrize("command", ["exact", "estimate", "optimal", "backtest", "plan", "search", "sweep", "live"])
def test_help_names_the_defaults_and_never_for_the_reset(command, capsys):
    with pytest.raises(SystemExit):
        build_parser().parse_args([command, "--help"])
    text = " ".join(capsys.readouterr().out.split())
    assert "(default: never)" in text and "99999999999999" not in text
    assert "(default: 100, the stand-in table's limit)" in text


@pytest.mark.parametrize(
    ("options", "notes", "played"),
    [
        (["--progression", "1,2"], ["--progression 1,2 in place of the form's 1,2,4,8"], dict(progression=(1, 2))),
        (
            ["--progression", "fibonacci"],
            ["--progression Fibonacci in place of the form's 1,2,4,8"],
            dict(progression=FIBONACCI),
        ),
        (["--center", "3"], ["--center 3 in place of the form's 26"], dict(center=3)),
        (["--scan", "2"], ["--scan 2 in place of the form's 0"], dict(scan=2)),
        (["--section", "moving"], ["--section moving in place of the form's fixed"], dict(moving=True)),
        (["--reset", "5"], [], dict(reset=5)),  # the form's own value: nothing replaced
        (["--table-limit", "7.5", "--goal", "20"], [], dict(table_limit=7.5, goal=20.0)),  # no fields of a form
    ],
)
def test_each_field_a_flag_replaces_is_named_once(form, options, notes, played):
    said = []
    args = build_parser().parse_args(["plan", "--runs", "1", "--options-file", str(form), *options])
    run = run_options.build_run(args, say=said.append)
    assert said == [f"note: {note}" for note in notes]
    from_form = dict(progression=(1, 2, 4, 8), center=26, scan=0, reset=5, moving=False)
    assert run == Run(**{**from_form, **played})
    assert run.source == f"options file {form}"


def test_a_command_line_without_run_options_is_the_simulators_run_only_where_asked():
    args = build_parser().parse_args(["exact", "--goal", "20", "--balance", "90"])
    simulated = run_options.build_run(args, simulator=True)
    assert simulated.describe().startswith("run: the simulator's run")
    assert (simulated.goal, simulated.balance, simulated.max_loss) == (20.0, 90.0, DEFAULTS.max_loss)
    assert run_options.build_run(args).source == "default options"
    args = build_parser().parse_args(["exact", "--scan", "0"])
    assert run_options.build_run(args, simulator=True).source == "options"


def test_a_flag_in_place_of_a_form_that_never_restarts_says_never(tmp_path):
    path = tmp_path / "never.txt"
    path.write_text(json.dumps(dict(FORM, corvane_reset="")))  # the page's empty field: never
    said = []
    args = build_parser().parse_args(["plan", "--runs", "1", "--options-file", str(path), "--reset", "3"])
    assert run_options.build_run(args, say=said.append).reset == 3
    assert said == ["note: --reset 3 in place of the form's never"]


# The section's centre is a wheel number: both ends taken, one past either end refused by
# the option's name, before any work.
@pytest.mark.parametrize(
    ("centre", "refusal"),
    [
        ("0", None),
        ("36", None),
        ("-1", "argument --center: must be at least 0, got '-1'"),
        ("37", "argument --center: a wheel number is 0 to 36, got '37'"),
    ],
)
def test_the_centre_option_takes_the_wheels_numbers_only(capsys, centre, refusal):
    if refusal is None:
        assert main(["exact", f"--center={centre}"]) == 0
        assert f"fixed section around {centre}" in capsys.readouterr().out
        return
    with pytest.raises(SystemExit) as ended:
        main(["exact", f"--center={centre}"])
    assert ended.value.code == 2
    assert capsys.readouterr().err.strip().splitlines()[-1].endswith(f"error: {refusal}")
