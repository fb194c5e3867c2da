"""``exact --sensitivity`` and ``search --sensitivity``: the moves of each option, and
every row against the moved run solved on its own."""

import json

import pytest
from support.command_line import refusal

import corvane_exact
from corvane_tools.cli import main
from corvane_tools.figures.run_sensitivity import longer, moves
from corvane_tools.run import Run

DEMO = ["--base-unit", "0.1", "--balance", "100", "--goal", "20", "--max-loss", "50"]
CHIPS = [0.1, 0.2, 0.5, 1]


def moved_steps(run, option):
    return {(m.step, m.value if not isinstance(m.value, list) else tuple(m.value)) for m in moves(run, CHIPS)
            if m.option == option}  # fmt: skip


def run_of(base_unit, balance, goal, max_loss, **options):
    """A run of these amounts, with no table limit unless ``options`` set one."""
    return Run(base_unit=base_unit, balance=balance, goal=goal, max_loss=max_loss, **{"table_limit": None, **options})


@pytest.mark.parametrize(
    ("progression", "next_entry"),
    [((1, 1, 2, 3, 5), 8), ((1, 2, 4, 8), 16), ((3, 9), 27), ((1, 2, 3), 4), ((5, 3, 1), 1), ((2,), 2), ((1, 5, 2), 2)],
)
def test_a_longer_progression_continues_its_own_rule(progression, next_entry):
    assert longer(progression) == [*progression, next_entry]


@pytest.mark.parametrize(
    ("run", "option", "expected"),
    [
        # The smallest chip has none below; the largest none above.
        (run_of(0.1, 100, 20, 50), "base_unit", {("next chip up", 0.2)}),
        (run_of(1, 100, 20, 50), "base_unit", {("next chip down", 0.5)}),
        # A chip between two of the list moves to its neighbours.
        (run_of(0.3, 100, 20, 50), "base_unit", {("next chip down", 0.2), ("next chip up", 0.5)}),
        # A loss limit may not pass the balance.
        (
            run_of(0.5, 50, 20, 50),
            "max_loss",
            {("-1 base unit", 49.5), ("-10 %", 45)},
        ),
        # Never restarting: one loss before the list's end, and nothing later.
        (run_of(0.1, 100, 20, 50, progression=(1, 2, 4)), "reset", {("one loss earlier", 2)}),
        # A reset inside the list: earlier, later and never.
        (
            run_of(0.1, 100, 20, 50, progression=(1, 2, 4, 8, 16), reset=2),
            "reset",
            {("one loss earlier", 1), ("one loss later", 3), ("never", None)},
        ),
        # One loss short of the list's end: later is never, named once.
        (
            run_of(0.1, 100, 20, 50, progression=(1, 2, 4), reset=2),
            "reset",
            {("one loss earlier", 1), ("never", None)},
        ),
        # A single multiplier has no shorter list; no table limit has no step.
        (run_of(0.1, 100, 20, 50, progression=(1,)), "progression", {("one entry longer", (1, 1))}),
        (run_of(0.1, 100, 20, 50), "table_limit", set()),
        (
            run_of(0.1, 100, 20, 50, table_limit=100.0),
            "table_limit",
            {("next step down", 50), ("next step up", 200)},
        ),
        (
            run_of(0.1, 100, 20, 50, table_limit=3.0),
            "table_limit",
            {("next step down", 2), ("next step up", 5)},
        ),
    ],
)
def test_each_option_moves_one_step_where_it_can(run, option, expected):
    assert moved_steps(run, option) == expected


def moved_alone(base, row):
    """The moved run solved on its own, from the row's option and value alone."""
    options = dict(base)
    key = {"max_loss": "max_loss", "goal": "goal", "base_unit": "base_unit"}.get(row["option"], row["option"])
    options[key] = row["value"]
    return corvane_exact.analyse_run(**options)


@pytest.mark.parametrize(
    ("run_options", "options"),
    [
        ([], dict(progression=None, reset=None, table_limit=None)),
        (["--progression", "1,2,4,8", "--reset", "3"], dict(progression=[1, 2, 4, 8], reset=3, table_limit=100.0)),
    ],
    ids=["simulator's run", "configured run"],
)
def test_every_row_is_the_moved_run_alone(capsys, run_options, options):
    assert main(["exact", *DEMO, *run_options, "--sensitivity", "--json", "-"]) == 0
    record = json.loads(capsys.readouterr().out)
    base = dict(base_unit=0.1, initial_balance=100, goal=20, max_loss=50, **options)
    rows = record["moved"]
    wanted = {"goal", "max_loss", "base_unit", "reset", "progression"} | ({"table_limit"} if run_options else set())
    assert {row["option"] for row in rows} == wanted
    own = corvane_exact.analyse_run(**base)
    assert record["run"]["won"] == own.outcomes["Won"]
    for row in rows:
        alone = moved_alone(base, row)
        assert (row["won"], row["lost"]) == (alone.outcomes["Won"], alone.outcomes["Lost"]), row["option"]
        assert row["expected_profit"] == pytest.approx(alone.expected_final_balance - 100, abs=1e-12)
        assert row["won_change"] == pytest.approx(alone.outcomes["Won"] - own.outcomes["Won"], abs=1e-15)
    effects = [abs(row["won_change"]) for row in rows]
    assert effects == sorted(effects, reverse=True)


def test_the_tornado_plot_is_written(tmp_path, capsys):
    plot = tmp_path / "tornado.png"
    assert main(["exact", *DEMO, "--progression", "1,2,4", "--sensitivity", "--plot", str(plot)]) == 0
    out = capsys.readouterr().out
    assert f"tornado plot written to {plot}" in out and "sorted by the change" in out
    assert plot.read_bytes().startswith(b"\x89PNG")


def test_a_json_file_that_cannot_be_written_is_refused(tmp_path, capsys):
    _, error = refusal(capsys, ["exact", *DEMO, "--sensitivity", "--json", str(tmp_path / "none" / "s.json")])
    # Refused as the options are read, before any solve.
    assert error.startswith("argument --json: no folder") and str(tmp_path / "none") in error


def test_search_moves_the_options_of_its_chosen_run(tmp_path, capsys):
    target = tmp_path / "s.json"
    argv = ["search", "--chips", "0.2,0.5", "--balance", "30", "--goal", "10", "--max-loss", "20"]
    assert main([*argv, "--progression", "1,2,4", "--sensitivity", "--json", str(target)]) == 0
    record = json.loads(target.read_text())
    chosen = record["configurations"][record["chosen"]]
    assert record["sensitivity"]["run"]["won"] == chosen["outcomes"]["Won"]
    chips = {row["value"] for row in record["sensitivity"]["moved"] if row["option"] == "base_unit"}
    assert chips == ({0.5} if chosen["chip"] == 0.2 else {0.2})
