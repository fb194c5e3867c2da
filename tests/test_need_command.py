"""``need``: every answer, fed back to the exact figures, meets its target and the amount
one cent beside it does not (or the answer says it is not monotone); the candidates that
stand for a whole interval of amounts are the amounts' own figures; refusals name options."""

import json

import pytest
from support.command_line import refusal

import corvane_exact
from corvane_tools.cli import main
from corvane_tools.figures import need_solve
from corvane_tools.run import Run

LIVE = dict(progression=None, reset=None, table_limit=100.0)  # the live run's defaults


def answer_of(capsys, argv):
    assert main(["need", *argv, "--json", "-"]) == 0
    return json.loads(capsys.readouterr().out)


def won_or_lost(amounts, word):
    return corvane_exact.analyse_run(*amounts, **LIVE).outcomes[word]


# (argv, the amounts of an answer v as (base unit, balance, goal, loss limit), the word, at least?)
SINGLE_RUNS = {
    "smallest loss limit for a chance of Won": (
        ["--solve", "max-loss", "--chance", "0.6", "--base-unit", "0.1", "--balance", "100", "--goal", "20"],
        lambda v: (0.1, 100, 20, v),
        "Won",
    ),
    "largest goal for a chance of Won": (
        ["--solve", "goal", "--chance", "0.6", "--base-unit", "0.1", "--balance", "100", "--max-loss", "50"],
        lambda v: (0.1, 100, v, 50),
        "Won",
    ),
    "smallest loss limit for a risk of Lost": (
        ["--solve", "max-loss", "--risk", "0.05", "--base-unit", "0.25", "--balance", "60", "--goal", "15"],
        lambda v: (0.25, 60, 15, v),
        "Lost",
    ),
}


@pytest.mark.parametrize("argv, amounts, word", list(SINGLE_RUNS.values()), ids=list(SINGLE_RUNS))
def test_each_answer_meets_its_target_and_one_cent_beside_does_not(capsys, argv, amounts, word):
    answer = answer_of(capsys, argv)
    key = "chance" if "--chance" in argv else "risk"
    target = float(argv[argv.index(f"--{key}") + 1])
    chance = won_or_lost(amounts(answer["value"]), word)
    assert chance == pytest.approx(answer[key], abs=1e-15)
    meets = (lambda c: c >= target) if key == "chance" else (lambda c: c <= target)
    assert meets(chance)
    beside = answer["beside"]
    step = -0.01 if answer["solve"] == "max-loss" else 0.01
    assert beside["value"] == pytest.approx(answer["value"] + step)
    if answer["monotone"]:
        assert not meets(won_or_lost(amounts(round(answer["value"] + step, 2)), word))
    assert 0 <= answer["bound"] < 1e-9


def test_the_bankroll_answer_meets_its_risk_over_runs_in_a_row(capsys):
    argv = ["--solve", "balance", "--runs", "3", "--risk", "0.2", "--base-unit", "0.5", "--goal", "10"]
    answer = answer_of(capsys, [*argv, "--max-loss", "20", "--from", "45", "--to", "50"])

    def ruin(balance):
        return corvane_exact.plan_runs(0.5, balance, 10, 20, runs=3, mode="carry", **LIVE).ruined_by[-1]

    assert ruin(answer["value"]) <= 0.2
    assert ruin(answer["value"]) == pytest.approx(answer["risk"], abs=1e-15)
    if answer["monotone"]:
        assert ruin(round(answer["value"] - 0.01, 2)) > 0.2


def test_when_nothing_meets_the_target_the_best_is_named(capsys):
    answer = answer_of(
        capsys,
        ["--solve", "goal", "--chance", "0.99", "--base-unit", "1", "--balance", "50", "--max-loss", "20"],
    )
    assert answer["value"] is None and answer["chance"] is None
    assert 0 < answer["best"]["chance"] < 0.99 and not answer["best"]["meets"]


@pytest.mark.parametrize(
    "solve, base_unit, low, high",
    [("max-loss", 30, 3900, 4100), ("goal", 30, 1, 400), ("max-loss", 25, 1300, 1451)],
)
def test_a_representative_stands_for_every_cent_of_its_interval(solve, base_unit, low, high):
    """Solving every cent on its own gives the figures of the cent that stands for it."""
    question = need_solve.Question(
        solve=solve,
        base_unit=base_unit,
        balance=5000,
        goal=None if solve == "goal" else 1000,
        max_loss=None if solve == "max-loss" else 4000,
        run=Run(),  # the live run on its defaults
        kind="chance",
        target=0.5,
        low=low,
        high=high,
        jobs=2,
    )
    every = list(range(low, high + 1))
    own = need_solve.figures_of(question, every, False)
    standing = need_solve.figures_of(question, [need_solve.representative(question, c) for c in every], False)
    assert [f.chance for f in own] == [f.chance for f in standing]
    assert need_solve.count_candidates(question) == len({need_solve.representative(question, c) for c in every})


AMOUNTS = ["--base-unit", "0.1", "--balance", "100", "--goal", "20"]


@pytest.mark.parametrize(
    "argv, message",
    [
        (["--solve", "max-loss", "--chance", "0.6", *AMOUNTS, "--max-loss", "50"], "--max-loss is what --solve"),
        (["--solve", "goal", "--chance", "0.6", "--base-unit", "0.1", "--balance", "100"], "needs --max-loss"),
        (["--solve", "balance", "--risk", "0.1", "--base-unit", "0.1", "--goal", "20", "--max-loss", "5"], "--runs"),
        (
            ["--solve", "balance", "--runs", "2", "--chance", "0.1", "--base-unit", "0.1", "--goal", "2"]
            + ["--max-loss", "5"],
            "takes --risk",
        ),
        (["--solve", "max-loss", "--chance", "0.6", *AMOUNTS, "--runs", "2"], "--runs is for --solve balance"),
        (["--solve", "max-loss", "--chance", "0.6", *AMOUNTS, "--from", "9", "--to", "8"], "empty range"),
        (["--solve", "max-loss", "--chance", "0.6", *AMOUNTS, "--to", "101"], "--to 101.00 is above --balance"),
        (["--solve", "max-loss", "--chance", "1.5", *AMOUNTS], "a chance is from 0 to 1"),
        (["--solve", "max-loss", "--chance", "0.6", *AMOUNTS, "--max-candidates", "1000"], "--max-candidates 1,000"),
        (
            ["--solve", "balance", "--runs", "2", "--risk", "0.1", "--base-unit", "0.1", "--goal", "2"]
            + ["--max-loss", "5", "--from", "4.99"],
            "below --max-loss",
        ),
    ],
)
def test_refusals_name_the_option(capsys, argv, message):
    _, error = refusal(capsys, ["need", *argv])
    assert message in error


def test_the_text_shows_the_answer_and_one_cent_beside(capsys):
    assert main(["need", *SINGLE_RUNS["smallest loss limit for a chance of Won"][0]]) == 0
    out = capsys.readouterr().out
    assert "  answer          loss limit 52.60:" in out
    assert "  one cent less   loss limit 52.59:" in out and "does not meet it" in out
