"""The run value: its defaults, its refusals at their boundaries, its one header line, its
saved form and its records."""

import copy
import json
import pickle
import re

import pytest

import corvane_exact
from corvane_tools import run as runs
from corvane_tools.host.casino.layout import WHEEL_ORDER
from corvane_tools.run import FIBONACCI, NO_RESET, Run, refusals


def test_the_defaults_are_the_cores():
    assert FIBONACCI == tuple(corvane_exact.DEFAULT_PROGRESSION)
    assert FIBONACCI[:6] == (1, 1, 2, 3, 5, 8) and len(FIBONACCI) == 50
    assert Run().reset is None and Run().number()[-1] == NO_RESET == corvane_exact.NO_RESET
    assert (runs.POCKETS, runs.SECTION_LENGTH, runs.PAID_BACK) == (len(WHEEL_ORDER), 13, 36)


@pytest.mark.parametrize(
    ("changes", "refused"),
    [
        # The loss limit may equal the starting balance, not pass it by a cent.
        (dict(balance=50.0, max_loss=50.0), None),
        (dict(balance=50.0, max_loss=50.01), "--max-loss 50.01 is larger than the starting balance --balance 50"),
        (dict(balance=50.0, max_loss=49.99), None),
        # The first bet of 13 x 0.10 = 1.30 fits a loss limit of 1.30 exactly.
        (dict(max_loss=1.30), None),
        (dict(max_loss=1.29), "first multiplier 1 = 1.30, is above the loss limit 1.29"),
        (dict(max_loss=1.31), None),
        (dict(progression=(3, 5), max_loss=3.89), "first multiplier 3 = 3.90, is above the loss limit 3.89"),
        # The first stake per number may equal the table limit, not pass it.
        (dict(base_unit=0.5, table_limit=0.5), None),
        (dict(base_unit=0.5, table_limit=0.49), "first stake per number, 0.50, is above the table limit 0.49"),
        (dict(base_unit=0.5, table_limit=0.51), None),
        (dict(base_unit=0.5, table_limit=None), None),
        (dict(base_unit=0.01), None),
        (dict(base_unit=0.009), "the base unit 0.009 is below 0.01"),
        (dict(center=36), None),
        (dict(center=37), "the section centre 37 is not a wheel number 0 to 36"),
        (dict(center=-1), "the section centre -1 is not a wheel number"),
        (dict(reset=1), None),
        (dict(reset=0), "the reset 0 is below 1"),
        (dict(scan=-1), "the wait -1 is below 0"),
        # No run plays past the bounds of its counts: a wait or a restart that never comes.
        (dict(scan=runs.MOST_SCAN), None),
        (dict(scan=runs.MOST_SCAN + 1), "the wait 1001 is more than 1,000 misses"),
        (dict(reset=runs.MOST_MULTIPLIERS), None),
        (dict(reset=runs.MOST_MULTIPLIERS + 1), "the reset 1001 is more than 1,000 losses"),
        (dict(progression=(1,) * runs.MOST_MULTIPLIERS), None),
        (dict(progression=(1,) * (runs.MOST_MULTIPLIERS + 1)), "the progression: at most 1,000 multipliers"),
        (dict(progression=(1, runs.MOST_MULTIPLIER)), None),
        (dict(progression=(1, runs.MOST_MULTIPLIER + 1)), "the progression: multipliers must be at most"),
        (dict(progression=()), "the progression has no multiplier"),
        (dict(progression=(1, 0)), "the progression has a multiplier below 1"),
        (dict(goal=0.0), "the goal 0 is not a finite amount above zero"),
        (dict(goal=0.01), None),
        (dict(table_limit=0.0), "the table limit 0 is not a finite amount above zero"),
        (dict(table_limit=float("inf")), "the table limit inf is not a finite amount"),
        (dict(balance=float("nan")), "the starting balance nan is not"),
        (dict(max_loss=-1.0), "the loss limit -1 is not"),
        # The strategy's guard rounds every amount to cents before it compares them.
        (dict(max_loss=1.296), None),
        (dict(base_unit=0.1001, max_loss=1.3), None),
        (dict(base_unit=0.504, table_limit=0.5), None),
        (dict(balance=100.004, max_loss=1.3), None),
    ],
)
def test_each_refusal_at_its_boundary(changes, refused):
    found = refusals(Run(**changes))
    if refused is None:
        assert found == []
    else:
        # Each reason is a sentence of its own, from its first word.
        assert len(found) == 1 and refused in found[0] and found[0].startswith(("the ", "--"))


def test_the_simulators_first_bet_is_one_stake_per_number():
    assert runs.why_never_bets(runs.simulator_run(max_loss=1.3)) is None
    assert "first multiplier 1 = 1.30" in runs.why_never_bets(runs.simulator_run(max_loss=1.29))


def test_every_reason_is_given_at_once():
    found = refusals(Run(base_unit=0.001, center=40, reset=0))
    assert [reason.split()[1] for reason in found] == ["base", "reset", "section"]


@pytest.mark.parametrize(
    ("run", "line"),
    [
        (Run(), "progression Fibonacci, reset never, table limit 100 per number, fixed section around 0"),
        (
            Run(progression=[1, 2, 4], reset=3, center=26, scan=2, table_limit=None, source="options"),
            "(options): progression 1,2,4, reset after 3 losses, table limit none, fixed section around 26, "
            "waiting for 2 misses",
        ),
        (Run(moving=True, center=26), "reset never, table limit 100 per number, moving section"),
    ],
)
def test_describe_names_every_section_kind(run, line):
    described = run.describe()
    assert described.startswith("run: the live run as configured") and described.endswith(line)
    assert "\n" not in described


def test_the_simulators_run_names_no_live_options():
    assert runs.simulator_run().describe() == (
        "run: the simulator's run (Fibonacci multipliers, no reset, no table limit)"
    )


@pytest.mark.parametrize(
    ("run", "record"),
    [
        (Run(), dict(progression="fibonacci", section="fixed", center=0, scan=0, reset=NO_RESET)),
        (Run(moving=True, center=26, scan=3), dict(progression="fibonacci", section="moving", center="", scan=3)),
        (Run(progression=(1, 2), reset=2), dict(progression="1,2", section="fixed", center=0, reset=2)),
    ],
)
def test_records_name_the_section_kind(run, record):
    parameters = run.record_parameters()
    assert {name: parameters[name] for name in record} == record
    assert parameters["table_limit"] == run.table_limit and parameters["currency"] == run.currency


@pytest.mark.parametrize(
    "run",
    [
        Run(),
        Run(progression=(1, 2, 4, 8), reset=4, center=26, scan=2),
        Run(moving=True, scan=1, reset=1),
    ],
)
def test_a_saved_form_plays_the_run_it_was_saved_from(run, tmp_path):
    path = tmp_path / "form_data.txt"
    runs.write_form(runs.form_of(run), path)
    read = runs.read_form(path)
    if run.moving:
        read["center"] = run.center  # a moving section keeps no centre
    assert Run(**read) == run


@pytest.mark.parametrize(
    ("reset", "read"), [("", None), ("0", None), (str(NO_RESET), None), ("1", 1), (str(NO_RESET - 1), NO_RESET - 1)]
)
def test_a_forms_reset_that_never_comes_is_never(reset, read):
    assert runs.from_form(("1,2", "0", "0", runs.FIXED, reset))["reset"] == read


@pytest.mark.parametrize(
    ("fields", "read"),
    [
        (("fibonacci", "36", "0", runs.FIXED, ""), dict(progression=FIBONACCI, center=36)),
        (("Fibonacci", "0", "", runs.FIXED, ""), dict(progression=FIBONACCI, scan=0)),
        (("", "0", " ", runs.MOVING, ""), dict(progression=FIBONACCI, moving=True)),
    ],
)
def test_a_forms_edges_are_read_as_the_live_run_reads_them(fields, read):
    values = runs.from_form(fields)
    assert {name: values[name] for name in read} == read


@pytest.mark.parametrize(
    ("fields", "refused"),
    [
        (("1,2", "37", "0", runs.FIXED, ""), "the section centre '37' is not a wheel number 0 to 36"),
        (("1,2", "0", "0", runs.FIXED, "x"), "the reset 'x' is not a whole number"),
        (("1,2", "0", "w", runs.FIXED, ""), "the wait 'w' is not a whole number"),
    ],
)
def test_a_forms_refused_fields_are_named(fields, refused):
    with pytest.raises(ValueError, match=re.escape(refused)) as refusal:
        runs.from_form(fields)
    assert str(refusal.value) == refused


@pytest.mark.parametrize(
    ("text", "parsed"),
    [("Fibonacci", FIBONACCI), (" FIBONACCI ", FIBONACCI), ("1, 2,4", (1, 2, 4)), ("7", (7,))],
)
def test_progressions_parse(text, parsed):
    assert runs.parse_progression(text) == parsed


@pytest.mark.parametrize(
    ("text", "reason"), [("1,,2", "multiplier 2 ('') is not a whole number"), ("1,0", "multiplier 2 (0) must be")]
)
def test_progressions_refused_name_the_multiplier(text, reason):
    with pytest.raises(ValueError, match=reason.replace("(", r"\(").replace(")", r"\)")):
        runs.parse_progression(text)


@pytest.mark.parametrize(
    "field, value",
    [
        ("currency", "USD"),
        ("base_unit", 0.2),
        ("balance", 50.0),
        ("goal", 20.0),
        ("max_loss", 40.0),
        ("progression", (1, 2)),
        ("reset", 3),
        ("table_limit", None),
        ("moving", True),
        ("center", 5),
        ("scan", 2),
        ("simulator", True),
    ],
)
def test_runs_differ_by_every_field_but_their_source(field, value):
    run = Run(source="options")
    moved = run.replace(**{field: value})
    assert getattr(moved, field) == value and moved != run and moved.source == "options"
    elsewhere = moved.replace(source="options file form.txt")
    assert elsewhere == moved and hash(elsewhere) == hash(moved) and elsewhere.source != moved.source


def test_a_run_is_a_frozen_value_that_copies_keep_whole():
    run = Run(progression=[1, 2], reset=3, source="options")
    assert run.progression == (1, 2) and run == Run(progression=(1, 2), reset=3)
    assert hash(run) == hash(Run(progression=(1, 2), reset=3)) and run != run.replace(reset=None)
    for copied in (copy.copy(run), copy.deepcopy(run), pickle.loads(pickle.dumps(run)), eval(repr(run))):
        assert copied == run and copied.source == "options"
    assert run.__eq__((1, 2)) is NotImplemented
    with pytest.raises(AttributeError, match="cannot assign to field 'goal'"):
        run.goal = 5.0
    with pytest.raises(AttributeError, match="cannot delete field 'goal'"):
        del run.goal
    with pytest.raises(TypeError, match="'gaol'"):
        run.replace(gaol=5.0)


def test_the_engine_and_the_strategy_get_the_same_run():
    run = Run(progression=(1, 2, 3), reset=2, table_limit=5.0, moving=True, center=4, scan=1)
    assert run.engine_kwargs() == dict(progression=[1, 2, 3], reset=2, table_limit=5.0)
    assert run.sample_kwargs() == dict(run.engine_kwargs(), moving=True, center=4, scan=1)
    assert run.strategy_arguments() == ("EUR", 0.1, 100.0, 10.0, 30.0, [[1, 2, 3], 4, 1, runs.MOVING, 2])
    assert Run().engine_kwargs()["progression"] is None  # the core's own default list


def test_the_amounts_line_names_the_target_and_the_loss_floor():
    assert Run(base_unit=0.2, balance=100, goal=20, max_loss=50).amounts_line() == (
        "base unit 0.20, balance 100.00, goal 20.00, loss limit 50.00 (target 120.00, loss floor 50.00)"
    )
    assert Run(source="").describe().startswith("run: the live run as configured: progression")


def test_a_form_is_written_in_ascii_whatever_its_fields_hold(tmp_path):
    path = tmp_path / "new folder" / "form_data.txt"
    runs.write_form({"wait": "0", "note": "café"}, path)
    assert path.read_bytes() == b'{"wait": "0", "note": "caf\\u00e9"}'


def test_a_saved_form_names_the_strategy_and_is_written_where_no_folder_was(tmp_path):
    path = tmp_path / "new" / "nested" / "form_data.txt"  # its folders made on the way
    runs.write_form(runs.form_of(Run(reset=4)), path)
    saved = json.loads(path.read_bytes().decode("ascii"))
    # The page's strategy menu selects the strategy by this field.
    assert saved["strategy"] == "Corvane" and runs.read_form(path)["reset"] == 4
    folder = tmp_path / "a folder"
    folder.mkdir()
    with pytest.raises(ValueError, match=r"^the options file .*a folder is a folder"):
        runs.write_form(runs.form_of(Run()), folder)


def test_the_simulators_run_has_no_table_limit_and_a_copy_takes_other_fields():
    simulated = runs.simulator_run(goal=5)
    assert simulated.goal == 5 and simulated.table_limit is None
    assert simulated.engine_kwargs()["table_limit"] is None  # its figures never stop at a limit
    assert Run().replace(goal=5, scan=2) == Run(goal=5, scan=2) != Run()
