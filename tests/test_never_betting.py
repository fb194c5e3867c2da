"""A run that can never place its first bet is refused by the command line with the
reason; the strategy's own function still plays it as it is."""

import pytest
from support.command_line import refusal

from corvane_tools.host.casino.runner import play_live
from corvane_tools.run import Run, why_never_bets

ABOVE_LOSS = (
    "the run can never bet: its first bet, 13 x base unit 5 x first multiplier 1 = 65.00, is above the loss limit 50.00"
)


@pytest.mark.parametrize(
    "argv, says",
    [
        (["--base-unit", "5", "--max-loss", "50"], ABOVE_LOSS),
        (
            ["--base-unit", "1", "--progression", "4,8", "--max-loss", "50"],
            "its first bet, 13 x base unit 1 x first multiplier 4 = 52.00, is above the loss limit 50.00",
        ),
        (
            ["--base-unit", "5", "--max-loss", "70", "--table-limit", "4.99"],
            "its first stake per number, 5.00, is above the table limit 4.99",
        ),
    ],
)
def test_live_refuses_a_run_that_can_never_bet(capsys, tmp_path, argv, says):
    out, error = refusal(capsys, ["live", *argv, "--out", str(tmp_path)])
    assert says in error and out == ""
    assert not (tmp_path / "outbox").exists() and not (tmp_path / "data").exists()


def test_the_edge_of_the_guard_still_bets():
    assert why_never_bets(Run(base_unit=5, balance=100, max_loss=65)) is None  # the whole first bet just fits
    assert why_never_bets(Run(base_unit=5, balance=100, max_loss=64.99)) is not None
    assert why_never_bets(Run(base_unit=5, balance=100, max_loss=70, table_limit=5)) is None
    # Amounts at two decimals, as the strategy rounds them.
    assert why_never_bets(Run(base_unit=0.1, balance=100.004, max_loss=1.3)) is None


def test_backtest_refuses_it_too(capsys, tmp_path):
    spins = tmp_path / "spins.txt"
    spins.write_text("\n".join(["1"] * 40))
    _, error = refusal(
        capsys,
        [
            "backtest",
            "--spins",
            str(spins),
            "--base-unit",
            "5",
            "--balance",
            "100",
            "--goal",
            "20",
            "--max-loss",
            "50",
            "--out",
            str(tmp_path / "out"),
        ],
    )
    assert error == ABOVE_LOSS


def test_the_strategy_itself_still_plays_it_as_it_is(corvane, tmp_path):
    report = play_live(corvane, Run(base_unit=5, max_loss=50), tmp_path, echo=None)
    assert (report.outcome, report.table.settled_spins, report.profit) == ("Tied", 0, 0.0)
