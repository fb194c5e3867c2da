"""``optimal``: the chips ranked by their exact figures beside the strategy's 1000-run choice."""

import pytest
from support.command_line import refusal

import corvane_exact
from corvane_tools.cli import main
from corvane_tools.figures import chip_ranking
from corvane_tools.host.chips import chip_values
from corvane_tools.run import Run

SMALL = ["--balance", "100", "--goal", "10", "--max-loss", "30"]


def test_the_ranking_follows_the_choice_rule_and_says_why_a_chip_has_no_chance():
    chips = chip_values("EUR")  # 0.1 ... 100: 25 and 100 exceed the goal of 20
    rows = chip_ranking.rank_chips(chips, 100, 20, 50)
    assert sorted((row.chip, row.percentage) for row in rows) == sorted(
        (chip, 100 * corvane_exact.analyse(chip, 100, 20, 50).probability if chip <= 20 else 0.0) for chip in chips
    )
    assert [row.percentage for row in rows] == sorted((row.percentage for row in rows), reverse=True)
    # ties keep the host's order; the reason names the bound each chip fails
    assert [(row.chip, row.reason) for row in rows[-4:]] == [
        (5, "no bet: the first bet 13 x 5 = 65.00 is above the loss limit 50.00"),
        (10, "no bet: the first bet 13 x 10 = 130.00 is above the loss limit 50.00"),
        (25, "left out: the chip is above the goal 20.00"),
        (100, "left out: the chip is above the goal 20.00"),
    ]
    assert all(row.reason is None for row in rows[:-4])


@pytest.mark.parametrize(
    "chip, balance, goal, max_loss, run, reason",
    [
        (5, 100, 0, 50, None, "left out: the chip is above the goal 0.00"),  # the first chip comes back
        (60, 50, 100, 70, None, "left out: the chip is above the starting balance 50.00"),
        (2, 100, 20, 1, None, "left out: the chip is above the loss limit 1.00"),
        (
            1,
            100,
            20,
            50,
            Run(progression=(4, 8)),
            "no bet: the first bet 13 x 4 = 52.00 is above the loss limit 50.00",
        ),
        (
            1,
            100,
            20,
            50,
            Run(table_limit=0.5),
            "no bet: the first stake per number 1 is above the table limit 0.5",
        ),
        (2, 100, 20, 26, None, None),  # a first bet equal to the loss limit is placed
    ],
)
def test_no_chance_reason_names_the_first_bound_that_fails(chip, balance, goal, max_loss, run, reason):
    assert chip_ranking.no_chance_reason(chip, balance, goal, max_loss, run) == reason


def table_rows(lines):
    """The ranking table's rows as (chip, exact %, expected profit or None, below start % or None)."""
    start = next(n for n, line in enumerate(lines) if line.startswith("Chips in ")) + 2
    rows = []
    for line in lines[start:]:
        if not line.startswith("  "):
            break
        cells = line.split()
        beyond = cells[4:] if cells[3] == "-" else cells[8:]
        profit, below = (None, None) if beyond[0] == "-" else (float(beyond[0]), float(beyond[1]))
        rows.append((float(cells[0]), float(cells[1]), profit, below))
    return rows


@pytest.mark.parametrize(
    "favoured, says",
    [
        (0.5, "The strategy's own choice is the same chip."),
        (0.2, "The strategy's own choice 0.2 differs: its exact chance is 62.8297 %, 3.6589 points lower."),
        (1, "The strategy's own choice 1 differs: its exact chance is 57.9255 %, 8.5631 points lower."),
    ],
)
def test_optimal_ranks_by_the_exact_figures_beside_the_strategys_choice(corvane, monkeypatch, capsys, favoured, says):
    # The 1000-run choice made deterministic: the favoured chip wins every sampled estimate.
    monkeypatch.setattr(corvane, "Corvane_Percentage", lambda base_unit, *rest: 90.0 if base_unit == favoured else 10.0)
    assert main(["optimal", "--currency", "EUR", *SMALL]) == 0
    lines = capsys.readouterr().out.splitlines()
    assert lines[1].startswith(
        f"The strategy's own choice in EUR (1000 simulated runs per chip): {favoured} "
        "(success probability 90.0%, 95 % Wilson interval 88.0 % to 91.7 %)"
    )
    expected = []
    for chip in chip_values("EUR"):
        if chip > 10:  # above the goal: left out, not estimated
            expected.append((chip, 0.0, None, None))
            continue
        found = corvane_exact.analyse(chip, 100, 10, 30)
        below = sum(chance for balance, chance in found.distribution if balance < 100)
        expected.append((chip, 100 * found.probability, found.expected_final_balance - 100, 100 * below))
    expected.sort(key=lambda row: row[1], reverse=True)
    rows = table_rows(lines)
    assert [row[0] for row in rows] == [row[0] for row in expected]
    for row, want in zip(rows, expected, strict=True):
        assert row[1:] == pytest.approx(want[1:], abs=1e-4)
    assert f"Optimal base unit by the exact figures: 0.5 ({expected[0][1]:.4f} %)" in lines
    assert says in lines
    # 0.1 and 0.2 lie within the 1000-run sampling error of 0.5; 1 does not.
    assert (
        "Within the sampling error of the best (their 1000-run intervals overlap): 0.5, 0.1, 0.2; "
        "the strategy's estimates cannot tell these apart"
    ) in "\n".join(lines)
    assert [
        chip
        for chip, *_ in expected
        if chip_ranking.overlaps(next(p for c, p, *_ in expected if c == chip), expected[0][1]) and chip <= 2
    ] == [0.5, 0.1, 0.2]
    assert lines[-1].startswith("run: the simulator's run")


def test_optimal_says_when_no_chip_has_any_chance(capsys):
    # Every chip lies above this goal, so none is estimated and the host's first comes back.
    assert main(["optimal", "--currency", "EUR", "--balance", "100", "--goal", "0.05", "--max-loss", "50"]) == 0
    lines = capsys.readouterr().out.splitlines()
    assert lines[1].startswith(
        "The strategy's own choice in EUR (1000 simulated runs per chip): 0.1 (success probability 0.0%"
    )
    assert lines[2].startswith("Note: no chip in EUR has any chance by the 1000-run estimates")
    assert all(line.endswith("left out: the chip is above the goal 0.05") for line in lines[5:14])
    assert "No chip has any chance of reaching the target: no base unit to recommend." in lines


def test_amounts_that_cannot_be_ranked_exactly_keep_the_strategys_choice(capsys):
    argv = ["optimal", "--currency", "USD", "--balance", "100.005", "--goal", "20", "--max-loss", "50"]
    assert main(argv) == 0
    lines = capsys.readouterr().out.splitlines()
    assert lines[1].startswith("The strategy's own choice in USD ")
    assert lines[2].startswith("No exact ranking: initial_balance = 100.005")
    out, error = refusal(capsys, [*argv, "--exact"])
    assert error.startswith("no exact ranking: initial_balance = 100.005")
