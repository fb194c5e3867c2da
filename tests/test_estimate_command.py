"""The ``estimate`` and ``optimal`` commands of the command line."""

import pytest
from support.command_line import refusal

import corvane_exact
from corvane_tools.cli import main
from corvane_tools.figures import exact_figures
from corvane_tools.host.chips import chip_values

AMOUNTS = ["--balance", "100", "--goal", "20", "--max-loss", "50"]


def test_estimate_prints_a_run_and_a_repeatable_percentage(capsys):
    argv = ["estimate", "--base-unit", "0.1", *AMOUNTS, "--seed", "4"]
    assert main(argv) == 0
    first = capsys.readouterr().out.splitlines()
    assert first[0].startswith("One simulated run (base unit 0.1, balance 100, goal 20, max loss 50): ")
    assert first[0].split(": ", 1)[1] in ("reached the target (yes)", "did not reach the target (no)")
    assert first[1] == "Please wait while calculating the probability ..."
    assert first[2].startswith("Success probability over 1000 simulated runs: ")
    percentage = float(first[2].rsplit(" ", 1)[1].removesuffix("%"))
    assert first[3] == exact_figures.estimate_line(percentage, corvane_exact.analyse(0.1, 100, 20, 50).probability)
    assert "exact 58.7525 %" in first[3]
    main(argv)
    assert capsys.readouterr().out.splitlines() == first


def refuse_states(*args, **kwargs):
    raise exact_figures.StateSpaceTooLarge("the run reaches more than 10 states (the limit)")


@pytest.mark.parametrize("base_unit, refusal, reason", [
    ("0.105", None, "base_unit = 0.105 is not a whole number of cents"),
    ("0.1", refuse_states, "the run reaches more than 10 states (the limit)"),
])
def test_estimate_without_an_exact_value_keeps_the_interval_and_says_why(
        monkeypatch, capsys, base_unit, refusal, reason):
    if refusal:
        monkeypatch.setattr(exact_figures, "analyse", refusal)
    assert main(["estimate", "--base-unit", base_unit, *AMOUNTS, "--seed", "4"]) == 0
    captured = capsys.readouterr()
    lines = captured.out.splitlines()
    percentage = float(lines[2].rsplit(" ", 1)[1].removesuffix("%"))
    assert lines[3] == f"{exact_figures.sampled_text(percentage)}; no exact value: {reason}"
    assert "Traceback" not in captured.err


def test_optimal_prints_a_chip_of_the_currency(capsys):
    assert main(["optimal", "--currency", "USD", *AMOUNTS, "--seed", "4"]) == 0
    lines = capsys.readouterr().out.splitlines()
    assert lines[0] == "Please wait while calculating the optimal base unit ..."
    chip = lines[1].removeprefix("Optimal base unit in USD: ").split(" ")[0]
    assert float(chip) in (0.1, 0.25, 0.5, 1, 2.5, 5, 10)


@pytest.mark.parametrize("favoured, agrees", [(None, True), (2.5, False)])
def test_optimal_exact_ranks_the_chips_and_notes_a_differing_choice(
        corvane, monkeypatch, capsys, favoured, agrees):
    ranking = exact_figures.exact_ranking(chip_values("USD"), 100, 20, 50)
    best = exact_figures.exact_choice(ranking)[0]
    favoured = best if favoured is None else favoured
    # The 1000-run choice made deterministic: the favoured chip wins every sampled estimate.
    monkeypatch.setattr(corvane, "Corvane_Percentage",
                        lambda base_unit, *rest: 90.0 if base_unit == favoured else 10.0)
    assert main(["optimal", "--currency", "USD", *AMOUNTS, "--exact"]) == 0
    lines = capsys.readouterr().out.splitlines()
    assert lines[1] == f"Optimal base unit in USD: {favoured} (success probability 90.0%)"
    assert lines[2] == "Chips in USD ranked by the exact success probability:"
    rows = [line.split() for line in lines[3:-2]]
    assert [float(row[0]) for row in rows] == [chip for chip, _ in ranking]
    assert [float(row[1]) for row in rows] == pytest.approx([p for _, p in ranking], abs=5e-5)
    assert " ".join(rows[-1][3:]) == "(above the goal, the balance or the loss limit)"
    assert lines[-2] == f"Note: {exact_figures.choice_note(favoured, ranking)}"
    assert ("differs from the exact choice" in lines[-2]) is not agrees
    assert lines[-1].startswith("run: the simulator's run")


def test_optimal_exact_refuses_amounts_it_cannot_solve(capsys):
    argv = ["optimal", "--currency", "USD", "--balance", "100.005", "--goal", "20", "--max-loss", "50"]
    out, error = refusal(capsys, [*argv, "--exact"])
    assert out.splitlines()[1].startswith("Optimal base unit in USD: ")
    assert error.startswith("no exact ranking: initial_balance = 100.005")


@pytest.mark.parametrize("argv, message", [
    (["estimate", "--base-unit", "0", *AMOUNTS], "--base-unit: must be greater than zero"),
    (["estimate", "--base-unit", "-1", *AMOUNTS], "--base-unit: must be greater than zero"),
    (["estimate", "--base-unit", "abc", *AMOUNTS], "--base-unit: expected a number"),
    (["estimate", "--base-unit", "0.1", "--balance", "inf", "--goal", "1", "--max-loss", "1"],
     "--balance: expected a finite number"),
    (["estimate", "--base-unit", "0.1", "--balance", "100"], "required"),
    (["estimate", "--base-unit", "0.1", *AMOUNTS, "--seed", "x"], "--seed: invalid int value"),
    (["optimal", "--currency", "XYZ", *AMOUNTS], "unknown currency 'XYZ'; the stand-in casino offers"),
    # A base unit below a cent never finishes its 1000 runs.
    (["estimate", "--base-unit", "1e-9", *AMOUNTS], "--base-unit: must be at least 0.01 (one cent)"),
    (["estimate", "--base-unit", "0.1", "--balance", "0", "--goal", "20", "--max-loss", "50"],
     "--balance: must be greater than zero"),
    (["optimal", "--currency", "EUR", "--balance", "100", "--goal", "0", "--max-loss", "50"],
     "--goal: must be greater than zero"),
    (["optimal", "--currency", "EUR", "--balance", "100", "--goal", "20", "--max-loss", "-3"],
     "--max-loss: must be greater than zero"),
])
def test_bad_arguments_end_with_a_clear_message(capsys, argv, message):
    with pytest.raises(SystemExit) as exit_:
        main(argv)
    assert exit_.value.code == 2
    err = capsys.readouterr().err
    assert message in err and "Traceback" not in err


def test_print_estimates_gives_run_percentage_and_chip(capsys):
    from corvane_tools.commands.estimate import print_estimates

    print_estimates(0.1, 100, 20, 50, "EUR", seed=2)
    lines = capsys.readouterr().out.splitlines()
    assert len(lines) == 6
    assert lines[0].startswith("One simulated run") and lines[5].startswith("Optimal base unit in EUR: ")
    assert lines[3].startswith("1000-run estimate ") and " exact " in lines[3]
