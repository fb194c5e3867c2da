"""The ``estimate`` and ``optimal`` commands of the command line."""

import pytest

from corvane_tools.cli import main

AMOUNTS = ["--balance", "100", "--goal", "20", "--max-loss", "50"]


def test_estimate_prints_a_run_and_a_repeatable_percentage(capsys):
    argv = ["estimate", "--base-unit", "0.1", *AMOUNTS, "--seed", "4"]
    assert main(argv) == 0
    first = capsys.readouterr().out.splitlines()
    assert first[0].startswith("One simulated run (base unit 0.1, balance 100, goal 20, max loss 50): ")
    assert first[0].rsplit(" ", 1)[1] in ("yes", "no")
    assert first[1] == "Please wait while calculating the probability ..."
    assert first[2].startswith("Success probability over 1000 simulated runs: ")
    main(argv)
    assert capsys.readouterr().out.splitlines() == first


def test_optimal_prints_a_chip_of_the_currency(capsys):
    assert main(["optimal", "--currency", "USD", *AMOUNTS, "--seed", "4"]) == 0
    lines = capsys.readouterr().out.splitlines()
    assert lines[0] == "Please wait while calculating the optimal base unit ..."
    chip = lines[1].removeprefix("Optimal base unit in USD: ").split(" ")[0]
    assert float(chip) in (0.1, 0.25, 0.5, 1, 2.5, 5, 10)


@pytest.mark.parametrize("argv, message", [
    (["estimate", "--base-unit", "0", *AMOUNTS], "--base-unit: must be greater than zero"),
    (["estimate", "--base-unit", "-1", *AMOUNTS], "--base-unit: must be greater than zero"),
    (["estimate", "--base-unit", "abc", *AMOUNTS], "--base-unit: expected a number"),
    (["estimate", "--base-unit", "0.1", "--balance", "inf", "--goal", "1", "--max-loss", "1"],
     "--balance: expected a finite number"),
    (["estimate", "--base-unit", "0.1", "--balance", "100"], "required"),
    (["estimate", "--base-unit", "0.1", *AMOUNTS, "--seed", "x"], "--seed: invalid int value"),
    (["optimal", "--currency", "XYZ", *AMOUNTS], "unknown currency 'XYZ'; the stand-in casino offers"),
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
    assert len(lines) == 5
    assert lines[0].startswith("One simulated run") and lines[4].startswith("Optimal base unit in EUR: ")
