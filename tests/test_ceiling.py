"""The ceiling: against a plain value iteration, its plan solved as a chain and sampled,
above every searched run, and the command's figures, plot and refusals."""

import json

import numpy as np
import pytest

import corvane_exact
from corvane_tools.cli import main
from corvane_tools.run import DEFAULT_TABLE_LIMIT
from tests.support.ceiling_reference import HIT, MISS, best_chance
from tests.support.command_line import refusal

README = dict(initial_balance=100, goal=20, max_loss=50)


def ceiling_of(chip, initial_balance, goal, max_loss, table_limit=None):
    (found,) = corvane_exact.solve_ceilings([chip], initial_balance, goal, max_loss, table_limit=table_limit)
    return found


@pytest.mark.parametrize(
    "chip, balance, goal, max_loss, table_limit",
    [
        (0.1, 5, 2, 3, None),  # the plain case
        (0.1, 5, 2.05, 3.04, None),  # target and floor between two chip steps
        (0.2, 10.1, 0.2, 9.3, None),  # the target one chip away: float sums on the boundary
        (0.1, 5, 2, 3, 0.2),  # the table limit caps the stake at two chips
        (0.1, 6, 3, 4, 0.1),  # one chip only: the longest plans
        (0.1, 5, 2, 1.2, None),  # the first bet does not fit: the plan never bets
        (0.5, 5, 2, 3, 0.2),  # the chip above the table limit: no stake ever fits
        (0.1, 3, 1, 3, None),  # the floor at zero
    ],
)
def test_ceiling_is_the_best_chance_of_a_plain_value_iteration(chip, balance, goal, max_loss, table_limit):
    found = ceiling_of(chip, balance, goal, max_loss, table_limit)
    _, expected = best_chance(chip, balance, goal, max_loss, table_limit)
    assert found.chance == pytest.approx(expected, abs=1e-9)
    assert found.chance <= found.upper_bound <= found.chance + 1e-9
    assert found.error_bound < 1e-9


@pytest.mark.parametrize("chip, balance, goal, max_loss", [(0.1, 30, 10, 15), (0.2, 10.1, 0.2, 9.3), (1, 100, 20, 50)])
def test_with_one_chip_allowed_the_plan_is_the_flat_run(chip, balance, goal, max_loss):
    found = ceiling_of(chip, balance, goal, max_loss, table_limit=chip)
    flat = corvane_exact.analyse_run(chip, balance, goal, max_loss, progression=[1], table_limit=chip)
    assert found.chance == pytest.approx(flat.outcomes["Won"], abs=found.error_bound + flat.error_bound)
    assert {stake for _, stake in found.policy_cents} <= {round(chip * 100)}


def plan_chain(found, chip):
    """The plan's chain over its balances: (balances, transition matrix, chance of "Won"
    in one step), by the plan's own stakes; a landing off the plan's balances above is
    "Won", below (or where no stake fits) not."""
    stake = dict(found.policy_cents)
    balances = sorted(stake)
    index = {b: i for i, b in enumerate(balances)}
    top = max(balances)
    moves = np.zeros((len(balances), len(balances)))
    won = np.zeros(len(balances))
    for b in balances:
        per_number = stake[b]
        for landing, chance in ((b + 23 * per_number, HIT), (b - 13 * per_number, MISS)):
            if landing in index:
                moves[index[b], index[landing]] += chance
            elif landing > top and landing >= round((README["initial_balance"] + README["goal"]) * 100):
                won[index[b]] += chance
    return balances, moves, won


def test_the_plan_solved_as_a_chain_and_sampled_has_the_reported_chance():
    chip = 0.1
    found = ceiling_of(chip, **README)
    balances, moves, won = plan_chain(found, chip)
    chances = np.linalg.solve(np.eye(len(balances)) - moves, won)
    start = balances.index(100 * 100)
    assert chances[start] == pytest.approx(found.chance, abs=found.error_bound + 1e-12)

    # Every run plays the plan at once until it is over.
    runs = 200_000
    generator = np.random.default_rng(28)
    stake_at = np.zeros(len(balances), dtype=np.int64)
    stake_at[:] = [dict(found.policy_cents)[b] for b in balances]
    lowest = balances[0]
    step = round(chip * 100)
    balance = np.full(runs, 100 * 100, dtype=np.int64)
    playing = np.ones(runs, dtype=bool)
    target = (README["initial_balance"] + README["goal"]) * 100
    while playing.any():
        at = (balance[playing] - lowest) // step
        fits = (at >= 0) & (at < len(balances))
        per_number = np.where(fits, stake_at[np.clip(at, 0, len(balances) - 1)], 0)
        hit = generator.random(at.size) < 13 / 37
        moved = balance[playing] + np.where(hit, 23 * per_number, -13 * per_number)
        balance[playing] = moved
        still = (per_number > 0) & (moved < target)
        playing[np.flatnonzero(playing)[~still]] = False
    sampled = np.mean(balance >= target)
    standard_error = np.sqrt(found.chance * (1 - found.chance) / runs)
    assert abs(sampled - found.chance) < 4 * standard_error


def test_no_searched_run_beats_the_ceiling():
    amounts = dict(initial_balance=20, goal=5, max_loss=10)
    chips = [0.1, 0.2]
    result = corvane_exact.search_runs(**amounts, chips=chips, longest=4, table_limit=0.6)
    ceilings = corvane_exact.solve_ceilings(chips, *amounts.values(), table_limit=0.6)
    by_chip = dict(zip(chips, ceilings, strict=True))
    solved = [entry for entry in result.entries if entry.figures is not None]
    assert len(solved) >= 10
    for entry in solved:
        ceiling = by_chip[entry.chip]
        slack = ceiling.error_bound + entry.figures.error_bound
        assert entry.figures.outcomes["Won"] <= ceiling.chance + slack
        assert entry.figures.outcomes["Won"] <= ceiling.upper_bound + entry.figures.error_bound


def test_chips_solved_together_match_each_alone():
    chips = [0.1, 0.2, 0.5, 1]
    together = corvane_exact.solve_ceilings(chips, **README, jobs=0)
    for chip, found in zip(chips, together, strict=True):
        alone = ceiling_of(chip, **README)
        assert (found.chance, found.upper_bound, found.policy_cents) == (
            alone.chance,
            alone.upper_bound,
            alone.policy_cents,
        )


def run_json(capsys, *options):
    assert main(["ceiling", "--balance", "100", "--goal", "20", "--max-loss", "50", *options, "--json", "-"]) == 0
    return json.loads(capsys.readouterr().out)


def test_command_reports_the_ceiling_beside_the_run_and_the_search(capsys, tmp_path):
    plot = tmp_path / "plan.png"
    record = run_json(capsys, "--base-unit", "0.1", "--longest", "8", "--plot", str(plot))
    assert 0 < record["ceiling"] <= record["upper_bound"] <= record["ceiling"] + 1e-9
    assert record["run_won"] == pytest.approx(corvane_exact.analyse(0.1, 100, 20, 50).probability, abs=1e-12)
    assert record["run_won"] <= record["search_won"] <= record["ceiling"]
    policy = {int(balance): stake for balance, stake in record["policy"].items()}
    assert policy == dict(ceiling_of(0.1, **README).policy_cents)
    assert all(stake % 10 == 0 and 13 * stake <= balance - 5000 for balance, stake in policy.items())
    assert plot.read_bytes().startswith(b"\x89PNG")


def test_command_names_the_best_of_several_chips(capsys):
    record = run_json(capsys, "--chips", "0.5,0.1,1", "--longest", "3", "--table-limit", "2")
    ceilings = {each["chip"]: each["ceiling"] for each in record["chips"]}
    assert list(ceilings) == [0.5, 0.1, 1]
    assert record["chip"] == max(ceilings, key=ceilings.get)
    assert record["ceiling"] == max(ceilings.values())
    assert max(map(int, record["policy"].values())) <= 200


@pytest.mark.parametrize(
    "options, table_limit",
    [
        ([], None),  # the simulator's run: no limit
        (["--table-limit", "0.3"], 0.3),
        (["--progression", "1,2"], DEFAULT_TABLE_LIMIT),  # a configured run's default limit
    ],
)
def test_the_ceiling_plays_under_the_compared_runs_table_limit(capsys, options, table_limit):
    record = run_json(capsys, "--base-unit", "0.1", "--longest", "2", *options)
    assert record["table_limit"] == table_limit
    assert record["ceiling"] == ceiling_of(0.1, **README, table_limit=table_limit).chance


@pytest.mark.parametrize(
    "options, message",
    [
        (["--base-unit", "0.1", "--max-states", "700"], "--max-states"),
        (["--base-unit", "0.1", "--goal", "nan"], "goal"),
        (["--chips", "0.1,inf"], "finite"),
        (["--base-unit", "0.1", "--plot", "no/such/folder/plan.png"], "cannot write"),
    ],
)
def test_command_refusals(capsys, options, message):
    argv = ["ceiling", "--balance", "100", "--goal", "20", "--max-loss", "50", *options]
    _, error = refusal(capsys, argv)
    assert message in error


def test_the_largest_state_count_allowed_is_solved(capsys):
    assert run_json(capsys, "--base-unit", "0.1", "--max-states", "701", "--longest", "2")["states"] == 700
