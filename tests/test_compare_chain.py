"""The joint chain of two runs on the same spins, against a plain forward push, against
each run alone and against both runs sampled on the same spins."""

import math

import pytest
from support.joint_push_reference import joint_words

import corvane_exact

WORDS = tuple(corvane_exact.OUTCOMES)
SMALL = dict(base_unit=1, initial_balance=30, goal=12, max_loss=20)
DEMO = dict(base_unit=0.1, initial_balance=100, goal=20, max_loss=50)

PAIRS = {
    # The same run twice: every spin lands the same on both sides.
    "same run twice": (dict(SMALL, center=0), dict(SMALL, center=0)),
    # Centres 0 and 5 share no number: a hit of one is always a miss of the other.
    "no overlap": (dict(SMALL, center=0, progression=[1, 2, 3]), dict(SMALL, center=5, reset=2)),
    # One section for both, different staking: the runs part only by their own rules.
    "full overlap": (
        dict(SMALL, center=17, progression=[1, 1, 2, 4], reset=3),
        dict(SMALL, center=17, progression=[2, 3], table_limit=2.5),
    ),
    # Some numbers in both: all four classes of a spin occur, other amounts on B's side.
    "partial overlap": (
        dict(SMALL, center=0, progression=[1, 2, 4]),
        dict(base_unit=0.5, initial_balance=25, goal=5, max_loss=10, center=15, reset=1),
    ),
}


@pytest.fixture(scope="module", params=PAIRS.values(), ids=PAIRS.keys())
def pair(request):
    a, b = request.param
    return a, b, corvane_exact.analyse_pair(a, b)


def test_classes_split_the_wheel_by_the_sections_overlap():
    assert corvane_exact.overlap_classes(0, 0) == (13, 0, 0, 24)
    assert corvane_exact.overlap_classes(0, 5) == (0, 13, 13, 11)
    both, only_a, only_b, neither = corvane_exact.overlap_classes(0, 15)
    assert (both, only_a, only_b, neither) == corvane_exact.overlap_classes(15, 0)[:1] + (only_a, only_b, neither)
    assert both + only_a + only_b + neither == 37 and 0 < both < 13
    with pytest.raises(corvane_exact.ConfigError, match="wheel number"):
        corvane_exact.overlap_classes(0, 37)


def test_joint_chain_equals_a_plain_forward_push(pair):
    a, b, found = pair
    joint, ahead, left = joint_words(a, b)
    allowed = found["bound"] + left + 1e-12
    for w in WORDS:
        for x in WORDS:
            assert found["joint"][w][x] == pytest.approx(joint[w][x], abs=allowed), (w, x)
    for key, chance in ahead.items():
        assert found[key] == pytest.approx(chance, abs=allowed), key
    assert sum(found["joint"][w][x] for w in WORDS for x in WORDS) == pytest.approx(1, abs=allowed)


def test_each_side_of_the_joint_chain_is_the_run_alone(pair):
    a, b, found = pair
    for side, own in zip((a, b), found["sides"], strict=True):
        alone = corvane_exact.analyse_run(**{k: v for k, v in side.items() if k != "center"})
        allowed = found["bound"] + alone.error_bound
        for word in WORDS:
            assert own["outcomes"][word] == pytest.approx(alone.outcomes[word], abs=allowed), word
        assert own["expected_final_balance"] == pytest.approx(
            alone.expected_final_balance, abs=found["mean_bound"] + 1e-9
        )


def test_the_same_run_twice_is_all_on_the_diagonal():
    found = corvane_exact.analyse_pair(dict(DEMO, center=0), dict(DEMO, center=0))
    off = sum(found["joint"][w][x] for w in WORDS for x in WORDS if w != x)
    assert off == 0
    assert found["equal"] == pytest.approx(1, abs=found["bound"]) and found["a_ahead"] == found["b_ahead"] == 0
    assert found["difference"] == [(0.0, pytest.approx(1, abs=found["bound"]))]


def test_sampled_pairs_agree_with_the_joint_chain_within_four_standard_errors():
    a = dict(SMALL, center=0, progression=[1, 2, 4])
    b = dict(SMALL, center=15, reset=2)
    found = corvane_exact.analyse_pair(a, b)
    n = 200_000
    sampled = corvane_exact.sample_pairs(a, b, pairs=n, seed=7)
    assert sampled["pairs"] == n
    for w in WORDS:
        for x in WORDS:
            p = found["joint"][w][x]
            assert abs(sampled["joint"][w][x] / n - p) <= 4 * math.sqrt(p * (1 - p) / n) + 1e-12, (w, x)
    for key in ("a_ahead", "equal", "b_ahead"):
        p = found[key]
        assert abs(sampled[key] / n - p) <= 4 * math.sqrt(p * (1 - p) / n) + 1e-12, key
    error = math.sqrt(sampled["difference_variance"] / n)
    assert abs(sampled["mean_difference"] - found["mean_difference"]) <= 4 * error


def test_sampled_pairs_do_not_depend_on_the_number_of_threads():
    a, b = dict(DEMO, center=0, scan=2), dict(DEMO, center=9, moving=True)
    one = corvane_exact.sample_pairs(a, b, pairs=10_000, seed=3, jobs=1)
    assert corvane_exact.sample_pairs(a, b, pairs=10_000, seed=3, jobs=4) == one
    assert corvane_exact.sample_pairs(a, b, pairs=10_000, seed=4, jobs=1) != one


def test_the_joint_chain_is_refused_beyond_max_states_and_names_the_option():
    a, b = dict(SMALL, center=0), dict(SMALL, center=15, reset=2)
    states = corvane_exact.analyse_pair(a, b)["states"]
    assert corvane_exact.analyse_pair(a, b, max_states=states)["states"] == states
    with pytest.raises(corvane_exact.StateSpaceTooLarge, match="--max-states"):
        corvane_exact.analyse_pair(a, b, max_states=states - 1)


@pytest.mark.parametrize("play", [dict(scan=1), dict(moving=True)], ids=["waits", "moving"])
def test_the_joint_chain_is_refused_for_waits_and_moving_sections(play):
    with pytest.raises(corvane_exact.ConfigError, match="sample"):
        corvane_exact.analyse_pair(dict(SMALL, center=0), dict(SMALL, center=0, **play))


def test_replayed_pairs_start_together_and_each_first_run_is_the_run_alone():
    numbers = [(7 * k + k * k) % 37 for k in range(600)]
    a = dict(SMALL, center=0, progression=[1, 2, 4])
    b = dict(SMALL, center=15, scan=1)
    pairs = corvane_exact.replay_pairs(a, b, numbers)
    assert len(pairs) > 1 and not (pairs[-1][0]["finished"] and pairs[-1][1]["finished"])
    for side, first in ((a, pairs[0][0]), (b, pairs[0][1])):
        alone = corvane_exact.replay_runs(numbers=numbers, **side)[0]
        assert (first["outcome"], first["final_balance"], first["spins"]) == (
            alone["outcome"],
            alone["final_balance"],
            alone["spins"],
        )
    with pytest.raises(corvane_exact.ConfigError, match="0 to 36"):
        corvane_exact.replay_pairs(a, b, [0] * 40 + [37])
