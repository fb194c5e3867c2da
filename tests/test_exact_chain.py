"""The exact figures of a run: hand-checked cases, an independent rational solution of the
raw chain, the consistency of the figures, and the refusals."""

import math
import sys
from fractions import Fraction
from functools import cache

import pytest

import corvane_exact

P = Fraction(13, 37)
Q = Fraction(24, 37)
STANDARD = [(0.1, 100, 20, 50), (0.1, 1000, 500, 900), (1, 100, 20, 50)]


def exact_by_fractions(base_unit, initial_balance, goal, max_loss):
    """(P(target), E[final balance], E[spins], {final balance: chance}, states) of the run,
    from its step equations x(b, i) = p x(b + 23 m_i u, 0) + q x(b - 13 m_i u, i + 1) over
    (balance, index) states in cents, in rational arithmetic."""
    unit, start = round(base_unit * 100), round(initial_balance * 100)
    floor, target = start - round(max_loss * 100), start + round(goal * 100)
    fib = [1, 1]
    while len(fib) < 200:
        fib.append(fib[-1] + fib[-2])

    @cache
    def solve(balance, index):
        m = fib[index]
        if not (balance >= floor + 13 * unit * m and balance < target):
            return (
                Fraction(int(balance >= target)),
                Fraction(balance),
                Fraction(0),
                ((balance, Fraction(1)),),
                frozenset([(balance, index)]),
            )
        win = solve(balance + 23 * unit * m, 0)
        loss = solve(balance - 13 * unit * m, index + 1)
        spread = {}
        for weight, part in ((P, win[3]), (Q, loss[3])):
            for final, chance in part:
                spread[final] = spread.get(final, 0) + weight * chance
        return (
            P * win[0] + Q * loss[0],
            P * win[1] + Q * loss[1],
            1 + P * win[2] + Q * loss[2],
            tuple(spread.items()),
            win[4] | loss[4] | {(balance, index)},
        )

    limit = sys.getrecursionlimit()
    sys.setrecursionlimit(20_000)
    try:
        chance, mean, spins, spread, states = solve(start, 0)
    finally:
        sys.setrecursionlimit(limit)
    return chance, mean / 100, spins, {b / 100: c for b, c in spread}, len(states)


@pytest.mark.parametrize(
    "amounts, chance, spins, spread",
    [
        # one spin fits: a win lands on the target, a loss leaves too little for the next stake
        ((1, 100, 20, 13), 13 / 37, 1, {87.0: 24 / 37, 123.0: 13 / 37}),
        # the goal is already met: nothing is played
        ((0.1, 100, 0, 50), 1, 0, {100.0: 1}),
        ((0.1, 100, -5, 50), 1, 0, {100.0: 1}),
        # the first stake (13 x 5) does not fit within the loss limit
        ((5, 100, 20, 64.99), 0, 0, {100.0: 1}),
        # the first stake fits exactly: a loss ends precisely on the floor
        ((5, 100, 20, 65), 13 / 37, 1, {35.0: 24 / 37, 215.0: 13 / 37}),
    ],
)
def test_hand_checked_runs(amounts, chance, spins, spread):
    found = corvane_exact.analyse(*amounts)
    assert found.probability == pytest.approx(chance, abs=1e-15)
    assert found.probability_forward == pytest.approx(chance, abs=1e-15)
    assert found.expected_spins == pytest.approx(spins, abs=1e-15)
    assert dict(found.distribution) == pytest.approx(spread, abs=1e-15)


@pytest.mark.parametrize(
    "amounts",
    [
        (1, 100, 20, 50),
        (0.5, 100, 20, 50),
        (0.1, 100, 20, 50),
        (0.1, 30, 5, 20),
        (0.2, 50, 12.4, 33.3),
    ],
)
def test_every_figure_matches_a_rational_solution_of_the_raw_chain(amounts):
    chance, mean, spins, spread, states = exact_by_fractions(*amounts)
    found = corvane_exact.analyse(*amounts)
    assert found.error_bound < 1e-12
    for computed in (found.probability, found.probability_forward):
        assert abs(computed - float(chance)) <= found.error_bound
    assert found.expected_final_balance == pytest.approx(float(mean), rel=1e-13)
    assert found.expected_spins == pytest.approx(float(spins), rel=1e-13)
    assert dict(found.distribution) == pytest.approx({b: float(c) for b, c in spread.items()}, abs=1e-15)
    assert found.states == states


@pytest.mark.parametrize("amounts", STANDARD + [(0.01, 1000, 500, 900)])
def test_figures_agree_with_each_other(amounts):
    found = corvane_exact.analyse(*amounts)
    balances = [balance for balance, _ in found.distribution]
    chances = [chance for _, chance in found.distribution]
    target = amounts[1] + amounts[2]
    assert balances == sorted(set(balances))
    assert math.fsum(chances) == pytest.approx(1, abs=1e-12)
    assert math.fsum(b * c for b, c in found.distribution) == pytest.approx(found.expected_final_balance, rel=1e-12)
    assert math.fsum(c for b, c in found.distribution if b >= target) == pytest.approx(found.probability, abs=1e-12)
    # the two passes solve the chain independently; both stay far inside 1e-9
    assert found.error_bound < 1e-9
    assert abs(found.probability - found.probability_forward) <= found.error_bound
    assert 0 < found.streak_starts < found.states


def test_state_counts_of_the_standard_amounts():
    assert corvane_exact.analyse(0.1, 1000, 500, 900).states == 71_558
    assert corvane_exact.analyse(0.01, 1000, 500, 900).states == 954_579


@pytest.mark.parametrize("position, name", [(0, "base_unit"), (1, "initial_balance"), (2, "goal"), (3, "max_loss")])
@pytest.mark.parametrize(
    "bad, says",
    [
        (0.105, "not a whole number of cents"),
        (1 / 3, "not a whole number of cents"),
        (100.001, "not a whole number of cents"),
        (math.nan, "finite"),
        (math.inf, "finite"),
        (1e14, "too large"),
    ],
)
def test_amounts_that_are_not_whole_cents_are_refused(position, name, bad, says):
    amounts = [0.1, 100, 20, 50]
    amounts[position] = bad
    with pytest.raises(corvane_exact.AmountError, match=f"{name}.*{says}|{says}.*{name}"):
        corvane_exact.analyse(*amounts)


@pytest.mark.parametrize("base_unit", [0, -0.1])
def test_a_base_unit_that_is_not_positive_is_refused(base_unit):
    with pytest.raises(corvane_exact.AmountError, match="base_unit must be greater than zero"):
        corvane_exact.analyse(base_unit, 100, 20, 50)


def test_whole_cents_in_any_numeric_form_are_accepted():
    found = corvane_exact.analyse(0.1, 100, 20, 50)
    assert corvane_exact.analyse(0.10, 100.00, 20, 50.0).probability == found.probability
    assert issubclass(corvane_exact.AmountError, ValueError)


def test_the_state_bound_is_enforced_at_the_stated_count():
    states = corvane_exact.analyse(0.1, 1000, 500, 900).states
    assert corvane_exact.analyse(0.1, 1000, 500, 900, max_states=states).states == states
    with pytest.raises(corvane_exact.StateSpaceTooLarge, match=f"more than {states - 1} states"):
        corvane_exact.analyse(0.1, 1000, 500, 900, max_states=states - 1)
    assert corvane_exact.DEFAULT_MAX_STATES == 20_000_000


def test_a_run_over_the_default_bound_is_refused_early():
    with pytest.raises(corvane_exact.StateSpaceTooLarge):
        corvane_exact.analyse(0.01, 10_000, 10_000, 9_000)


def test_progress_reaches_its_total_and_can_abandon_the_computation():
    seen = []
    corvane_exact.analyse(0.01, 1000, 500, 900, progress=lambda done, total: seen.append((done, total)))
    assert len(seen) > 2 and seen[-1][0] == seen[-1][1]
    assert all(0 <= done <= total for done, total in seen)
    assert [done for done, _ in seen] == sorted(done for done, _ in seen)

    def stop(done, total):
        if done:
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        corvane_exact.analyse(0.01, 1000, 500, 900, progress=stop)
