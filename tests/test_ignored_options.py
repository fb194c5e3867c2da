"""Every option a command is given and then does not use gets one warning line."""

import pytest

from corvane_tools.cli import main

AMOUNTS = ["--balance", "100", "--goal", "20", "--max-loss", "50"]
MOVING_CENTRE = "warning: --center ignored: a moving section follows the results"


@pytest.fixture
def spins(tmp_path):
    path = tmp_path / "spins.txt"
    path.write_text("\n".join(str(n * 7 % 37) for n in range(120)))
    return path


@pytest.mark.parametrize(
    "argv, warning",
    [
        (
            ["estimate", "--base-unit", "0.1", *AMOUNTS, "--runs", "100"],
            "warning: --runs ignored: the simulator's run is estimated by the strategy's own 1000 runs",
        ),
        (["estimate", "--base-unit", "0.1", *AMOUNTS, "--section", "moving", "--runs", "100"], None),
        (
            ["optimal", "--currency", "EUR", *AMOUNTS, "--section", "fixed", "--seed", "3", "--exact"],
            "warning: --seed, --exact ignored: a configured run's chips are ranked by their exact figures",
        ),
        (["optimal", "--currency", "EUR", *AMOUNTS, "--seed", "3"], None),
        (["exact", "--base-unit", "0.1", *AMOUNTS, "--section", "moving", "--center", "5"], MOVING_CENTRE),
        (["exact", "--base-unit", "0.1", *AMOUNTS, "--center", "5"], None),
        (
            ["estimate", "--base-unit", "0.1", *AMOUNTS, "--section", "moving", "--center", "5", "--runs", "50"],
            MOVING_CENTRE,
        ),
        (["optimal", "--currency", "EUR", *AMOUNTS, "--section", "moving", "--center", "5"], MOVING_CENTRE),
        (
            [
                "sweep",
                "--base-unit",
                "0.5",
                "--balance",
                "100",
                "--goal",
                "20",
                "--max-loss",
                "40:50:10",
                "--section",
                "moving",
                "--center",
                "5",
            ],
            MOVING_CENTRE,
        ),
        (["backtest", "--base-unit", "0.5", *AMOUNTS, "--section", "moving", "--center", "5"], MOVING_CENTRE),
        (["live", "--max-spins", "3", "--section", "moving", "--center", "5"], MOVING_CENTRE),
    ],
)
def test_an_ignored_option_is_named_once(capsys, tmp_path, spins, argv, warning):
    if argv[0] == "backtest":
        argv = [*argv, "--spins", str(spins)]
    if argv[0] in ("backtest", "sweep", "live"):
        argv = [*argv, "--out", str(tmp_path / "out")]
    assert main(argv) == 0
    warnings = [line for line in capsys.readouterr().err.splitlines() if line.startswith("warning: ")]
    assert warnings == ([] if warning is None else [warning])
