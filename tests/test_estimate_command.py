"""The ``estimate`` and ``optimal`` commands of the command line."""

import pytest

import corvane_exact
from corvane_tools.cli import main
from corvane_tools.figures import exact_figures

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


@pytest.mark.parametrize(
    "base_unit, refusal, reason",
    [
        ("0.105", None, "base_unit = 0.105 is not a whole number of cents"),
        ("0.1", refuse_states, "the run reaches more than 10 states (the limit)"),
    ],
)
def test_estimate_without_an_exact_value_keeps_the_interval_and_says_why(
    monkeypatch, capsys, base_unit, refusal, reason
):
    if refusal:
        monkeypatch.setattr(exact_figures, "analyse", refusal)
    assert main(["estimate", "--base-unit", base_unit, *AMOUNTS, "--seed", "4"]) == 0
    captured = capsys.readouterr()
    lines = captured.out.splitlines()
    percentage = float(lines[2].rsplit(" ", 1)[1].removesuffix("%"))
    assert lines[3] == f"{exact_figures.sampled_text(percentage)}; no exact value: {reason}"
    assert "Traceback" not in captured.err


@pytest.mark.parametrize(
    "argv, message",
    [
        (["estimate", "--base-unit", "0", *AMOUNTS], "--base-unit: must be greater than zero"),
        (["estimate", "--base-unit", "-1", *AMOUNTS], "--base-unit: must be greater than zero"),
        (["estimate", "--base-unit", "abc", *AMOUNTS], "--base-unit: expected a number"),
        (
            ["estimate", "--base-unit", "0.1", "--balance", "inf", "--goal", "1", "--max-loss", "1"],
            "--balance: expected a finite number",
        ),
        # The default loss limit 30 beside a balance of 20 given alone.
        (["estimate", "--base-unit", "0.1", "--balance", "20"], "--max-loss 30 is larger than the starting balance"),
        (["estimate", "--base-unit", "0.1", *AMOUNTS, "--seed", "x"], "--seed: invalid int value"),
        (["optimal", "--currency", "XYZ", *AMOUNTS], "unknown currency 'XYZ'; the stand-in casino offers"),
        # A base unit below a cent never finishes its 1000 runs.
        (["estimate", "--base-unit", "1e-9", *AMOUNTS], "--base-unit: must be at least 0.01 (one cent)"),
        (
            ["estimate", "--base-unit", "0.1", "--balance", "0", "--goal", "20", "--max-loss", "50"],
            "--balance: must be greater than zero",
        ),
        (
            ["optimal", "--currency", "EUR", "--balance", "100", "--goal", "0", "--max-loss", "50"],
            "--goal: must be greater than zero",
        ),
        (
            ["optimal", "--currency", "EUR", "--balance", "100", "--goal", "20", "--max-loss", "-3"],
            "--max-loss: must be greater than zero",
        ),
        # Waiting for 60 misses in a row would take about 10^11 spins a wait.
        (
            ["estimate", "--base-unit", "0.1", *AMOUNTS, "--section", "moving", "--scan", "60"],
            "error: 100000 runs that wait for 60 misses in a row take 5.42e+16 spins or more on average "
            "(5.42e+11 a wait, at least one wait a run), beyond the limit of 2e+10 spins",
        ),
    ],
)
def test_bad_arguments_end_with_a_clear_message(capsys, argv, message):
    with pytest.raises(SystemExit) as exit_:
        main(argv)
    assert exit_.value.code == 2
    err = capsys.readouterr().err
    assert message in err and "Traceback" not in err


def test_print_estimates_gives_run_percentage_and_chip(capsys):
    from corvane_tools.figures.offline_estimates import print_estimates
    from corvane_tools.options.offline_shared import seeded_strategy

    print_estimates(seeded_strategy(2), 0.1, 100, 20, 50, "EUR")
    lines = capsys.readouterr().out.splitlines()
    assert lines[0].startswith("One simulated run")
    assert lines[5].startswith("The strategy's own choice in EUR ")
    assert lines[6].startswith("Chips in EUR ranked by the exact chance")
    assert any(line.startswith("Optimal base unit by the exact figures: ") for line in lines[7:])
    assert lines[3].startswith("1000-run estimate ") and " exact " in lines[3]
