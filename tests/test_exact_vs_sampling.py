"""The exact chance of reaching the target against a large seeded sample of simulated runs.

Amounts are whole binary fractions of a unit, so the simulator's floating-point balance is
exact and it plays precisely the chain that the exact figures solve; runs are short, so
200,000 of them stay cheap."""

import math
import random

import pytest
from support.reference_run import count_reached, simulated_run

import corvane_exact

RUNS = 200_000


@pytest.mark.parametrize(
    "amounts, seed",
    [
        ((1, 100, 20, 50), 11),
        ((0.5, 100, 20, 50), 12),
        ((0.25, 30, 10, 20), 13),
    ],
)
def test_exact_chance_lies_within_four_standard_errors_of_200000_runs(corvane, amounts, seed):
    chance = corvane_exact.analyse(*amounts).probability
    reached = count_reached(amounts, RUNS, random.Random(seed), strategy=corvane)
    standard_error = math.sqrt(chance * (1 - chance) / RUNS)
    assert abs(reached / RUNS - chance) <= 4 * standard_error


@pytest.mark.parametrize(
    "amounts, answer",
    [
        ((1, 100, 20, 13), None),  # one spin: "yes" exactly on the 13 winning numbers
        ((0.1, 100, 0, 50), "yes"),
        ((5, 100, 20, 64.99), "no"),
    ],
)
def test_the_rendering_plays_the_hand_checked_runs(amounts, answer):
    rng = random.Random(5)
    draws = random.Random(5)
    for _ in range(200):
        expected = answer or ("yes" if 1 <= draws.randint(0, 36) <= 13 else "no")
        assert simulated_run(*amounts, rng=rng) == expected
