"""The exact figures of the configured live run: against a rational solution of the plain
chain, against the simulator's figures where the runs coincide, against sampled runs and
against live runs of the strategy on the simulated table; and the refusals."""

import contextlib
import math
import os
import signal
import subprocess
import sys

import pytest
from support.live_rules_reference import LiveRules, solve_by_fractions

import corvane_exact
from corvane_tools.host.casino.runner import play_live
from corvane_tools.run import Run

DOUBLING_WITH_RESET = dict(amounts=(0.1, 100, 20, 50), progression=[1, 2, 4, 8, 16], reset=5)


def settings(case):
    return {key: value for key, value in case.items() if key != "amounts"}


@pytest.mark.parametrize(
    "case",
    [
        # a restart after every third loss, which lands below where the streak began
        dict(amounts=(1, 60, 25, 40), progression=[1, 2, 4], reset=3),
        dict(amounts=(0.5, 40, 20, 30), progression=[1, 2, 4, 8], reset=3),
        # flat: every loss restarts, the balance walks up and down
        dict(amounts=(1, 50, 30, 40), progression=[1]),
        # the end of a short list restarts it
        dict(amounts=(1, 60, 30, 45), progression=[1, 2]),
        # the limit stops the run before the fourth multiplier
        dict(amounts=(0.5, 50, 20, 40), progression=[1, 2, 4, 8], table_limit=2.5),
        # the default list, no restart, no limit
        dict(amounts=(0.1, 10, 2, 5)),
        # the first stake does not fit: nothing is played
        dict(amounts=(1, 40, 30, 30), progression=[3, 1, 1]),
    ],
    ids=lambda case: (
        "-".join(map(str, case["amounts"])) + "-" + "-".join(f"{k}={v}" for k, v in settings(case).items())
    ),
)
def test_every_figure_matches_a_rational_solution_of_the_live_rules(case):
    rules = LiveRules(*case["amounts"], **settings(case))
    chances, bets, states = solve_by_fractions(rules)
    found = corvane_exact.analyse_run(*case["amounts"], **settings(case))

    words = dict.fromkeys(corvane_exact.OUTCOMES, 0)
    spread = {}
    for (balance, index), chance in chances.items():
        words[rules.outcome(balance, index)] += chance
        spread[balance] = spread.get(balance, 0) + chance
    assert found.error_bound < 1e-12
    for word, chance in words.items():
        assert abs(found.outcomes[word] - float(chance)) <= found.error_bound, word
    assert found.probability == found.outcomes["Won"]
    below = sum(chance for balance, chance in spread.items() if balance < rules.start)
    assert abs(found.below_start - float(below)) <= found.error_bound
    assert dict(found.distribution) == pytest.approx({b: float(c) for b, c in spread.items()}, abs=1e-12)
    mean = sum(balance * chance for balance, chance in spread.items())
    assert found.expected_final_balance == pytest.approx(float(mean), rel=1e-12)
    assert found.expected_bets == pytest.approx(float(bets), rel=1e-12)
    assert found.states == states


def test_a_doubling_progression_with_a_reset_has_its_exact_figures():
    found = corvane_exact.analyse_run(*DOUBLING_WITH_RESET["amounts"], **settings(DOUBLING_WITH_RESET))
    shares = {word: round(100 * chance, 1) for word, chance in found.outcomes.items()}
    assert shares == {"Won": 61.6, "Lost": 5.6, "Table Limit": 0.0, "Tied": 32.9}
    assert found.method != "triangular" and found.error_bound < 1e-12
    assert math.fsum(found.outcomes.values()) == pytest.approx(1, abs=found.error_bound)


@pytest.mark.parametrize(
    "amounts", [(0.1, 100, 20, 50), (0.1, 1000, 500, 900), (1, 100, 20, 50), (0.01, 1000, 500, 900)]
)
def test_the_default_run_is_the_simulated_run_and_is_solved_in_one_pass(amounts):
    found = corvane_exact.analyse_run(*amounts)
    simulated = corvane_exact.analyse(*amounts)
    assert found.method == "triangular" and found.sweeps == 1
    assert abs(found.probability - simulated.probability) <= found.error_bound + simulated.error_bound
    assert found.expected_bets == pytest.approx(simulated.expected_spins, rel=1e-12)
    # without a limit the default run never names "Table Limit"
    assert found.outcomes["Table Limit"] == 0


# Between them the cases take every way of solving the chain.
@pytest.mark.parametrize(
    "case, method",
    [
        (DOUBLING_WITH_RESET, "Gauss-Seidel"),
        (dict(amounts=(1, 100, 40, 60), progression=[1]), "banded LU"),
        (dict(amounts=(0.1, 100, 30, 60), table_limit=0.5), "triangular"),
        (dict(amounts=(0.1, 100, 30, 60), progression=[1, 2, 3, 4, 5, 6, 7, 8]), "BiCGSTAB"),
    ],
    ids=["doubling-reset-5", "flat", "table-limit", "slow-growth"],
)
def test_outcome_chances_agree_with_200000_sampled_runs(case, method):
    found = corvane_exact.analyse_run(*case["amounts"], **settings(case))
    assert found.method == method
    sampled = corvane_exact.sample_runs(*case["amounts"], **settings(case), runs=200_000, seed=11)
    assert sampled.runs == 200_000
    for word, chance in found.outcomes.items():
        share = sampled.outcomes[word] / sampled.runs
        assert abs(share - chance) <= 4 * math.sqrt(chance * (1 - chance) / sampled.runs) + 1e-12, word
    share = sampled.below_start / sampled.runs
    chance = found.below_start
    assert abs(share - chance) <= 4 * math.sqrt(chance * (1 - chance) / sampled.runs) + 1e-12
    if case.get("table_limit"):
        assert found.outcomes["Table Limit"] > 0.05


def test_a_solve_stalled_at_its_rounding_is_taken_with_its_residual_in_the_bound():
    """BiCGSTAB stops at the rounding of the visits, just above its tolerance, and the band
    is too wide to factorise: the solve ends at once with what it has, rather than running
    its whole allowance of steps and then refusing."""
    amounts, progression = (0.1, 1000, 500, 900), list(range(1, 51))
    found = corvane_exact.analyse_run(*amounts, progression=progression)
    assert found.method == "BiCGSTAB" and found.error_bound < 1e-9
    assert math.fsum(found.outcomes.values()) == pytest.approx(1, abs=found.error_bound)
    sampled = corvane_exact.sample_runs(*amounts, progression=progression, runs=10_000, seed=2)
    for word, chance in found.outcomes.items():
        share = sampled.outcomes[word] / sampled.runs
        assert abs(share - chance) <= 4 * math.sqrt(chance * (1 - chance) / sampled.runs) + 1e-12, word


def test_a_solve_whose_residual_waits_near_one_before_it_falls_is_not_refused():
    """A restart 819 states down over 110,000 states: BiCGSTAB's residual stays near 1
    (its first low unbeaten) for about 70 steps, then converges in about 90 more; the band
    is too wide to factorise, so stopping it at the wait would refuse a solvable run."""
    found = corvane_exact.analyse_run(0.01, 1000, 200, 900, progression=[1, 2, 4, 8, 16, 32, 64], reset=6)
    assert found.method == "BiCGSTAB" and found.sweeps > 120 and found.error_bound < 1e-9
    assert math.fsum(found.outcomes.values()) == pytest.approx(1, abs=found.error_bound)


@pytest.mark.parametrize(
    "case, moving, scan",
    [
        (DOUBLING_WITH_RESET, False, 2),
        (dict(amounts=(0.5, 50, 20, 40), progression=[1, 2, 4, 8], table_limit=2.5), True, 1),
    ],
    ids=["fixed-section-scan-2", "moving-section-table-limit"],
)
def test_live_runs_on_the_simulated_table_name_outcomes_as_often_as_the_exact_chances(
    corvane, tmp_path, case, moving, scan
):
    base_unit, balance, goal, max_loss = case["amounts"]
    runs = 600
    counts = dict.fromkeys(corvane_exact.OUTCOMES, 0)
    for seed in range(runs):
        run = Run(
            base_unit=base_unit,
            balance=balance,
            goal=goal,
            max_loss=max_loss,
            progression=case["progression"],
            reset=case.get("reset"),
            table_limit=case.get("table_limit", 1000.0),
            moving=moving,
            center=17,
            scan=scan,
        )
        counts[play_live(corvane, run, tmp_path, seed=seed, light_seconds=0, live_stats=False, echo=None).outcome] += 1
    found = corvane_exact.analyse_run(*case["amounts"], **settings(case))
    for word, chance in found.outcomes.items():
        assert abs(counts[word] / runs - chance) <= 4 * math.sqrt(chance * (1 - chance) / runs) + 1e-12, word


def test_waiting_for_misses_changes_the_spins_at_the_table_not_the_chances():
    plain = corvane_exact.sample_runs(
        *DOUBLING_WITH_RESET["amounts"], **settings(DOUBLING_WITH_RESET), runs=20_000, seed=3
    )
    for moving in (False, True):
        waiting = corvane_exact.sample_runs(
            *DOUBLING_WITH_RESET["amounts"], **settings(DOUBLING_WITH_RESET), runs=20_000, seed=3, scan=3, moving=moving
        )
        assert waiting.mean_spins > 2 * waiting.mean_bets
        assert waiting.mean_bets == pytest.approx(plain.mean_bets, rel=0.05)
    assert plain.mean_spins == plain.mean_bets


@pytest.mark.parametrize(
    "scan, moving, max_spins, says",
    [
        (
            60,
            True,
            corvane_exact.MAX_SAMPLED_SPINS,
            "100000 runs that wait for 60 misses in a row take 5.42e+16 spins or more on average (5.42e+11 a wait",
        ),
        (60, False, corvane_exact.MAX_SAMPLED_SPINS, "take 5.42e+16 spins or more"),
        (10**6, True, corvane_exact.MAX_SAMPLED_SPINS, "take beyond 1e308 spins or more"),
        (
            10,
            True,
            10**7,
            "take 2.13e+07 spins or more on average (213 a wait, at least one wait a run), "
            "beyond the limit of 1e+07 spins",
        ),
    ],
)
def test_sampling_whose_expected_spins_pass_the_limit_is_refused_at_once(scan, moving, max_spins, says):
    with pytest.raises(corvane_exact.WorkTooLarge) as refused:
        corvane_exact.sample_runs(0.1, 100, 20, 50, scan=scan, moving=moving, max_spins=max_spins)
    assert says in str(refused.value)
    assert isinstance(refused.value, ValueError)


@pytest.mark.parametrize("moving", [False, True])
def test_the_spins_limit_is_checked_against_a_lower_bound_of_the_work(moving):
    """Allowing exactly the spins that the runs took is never refused; nor is a run that
    cannot bet at all, however long its waits would be."""
    sampled = corvane_exact.sample_runs(0.1, 100, 20, 50, scan=4, moving=moving, runs=20_000, seed=5)
    again = corvane_exact.sample_runs(
        0.1, 100, 20, 50, scan=4, moving=moving, runs=20_000, seed=5, max_spins=sampled.mean_spins * sampled.runs
    )
    assert again.mean_spins == sampled.mean_spins
    assert corvane_exact.sample_runs(5, 100, 20, 50, scan=200, moving=moving).mean_spins == 0


@pytest.mark.skipif(os.name == "nt", reason="Windows cannot send Ctrl-C to one child process of a console")
def test_ctrl_c_ends_a_long_sampling_at_once():
    # Allowed (1.6e9 expected spins at least), and minutes long.
    code = (
        "import corvane_exact; print('sampling', flush=True); "
        "corvane_exact.sample_runs(0.1, 100, 20, 50, scan=20, moving=True, runs=100_000)"
    )
    sampling = subprocess.Popen(
        [sys.executable, "-c", code],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL),
    )
    try:
        assert sampling.stdout.readline() == "sampling\n"
        with contextlib.suppress(subprocess.TimeoutExpired):
            sampling.wait(timeout=0.5)
        sampling.send_signal(signal.SIGINT)
        _, err = sampling.communicate(timeout=10)
    finally:
        sampling.kill()
    assert err.rstrip().endswith("KeyboardInterrupt"), err


def test_sampled_runs_are_reproducible_from_their_seed():
    first = corvane_exact.sample_runs(0.1, 100, 20, 50, runs=5000, seed=42, scan=2)
    again = corvane_exact.sample_runs(0.1, 100, 20, 50, runs=5000, seed=42, scan=2)
    other = corvane_exact.sample_runs(0.1, 100, 20, 50, runs=5000, seed=43, scan=2)
    figures = ("outcomes", "mean_spins", "drawdown_median", "drawdown_p95", "spins_p95")
    assert [getattr(first, name) for name in figures] == [getattr(again, name) for name in figures]
    assert first.outcomes != other.outcomes
    assert 0 < first.drawdown_median <= first.drawdown_p95 <= 50


@pytest.mark.parametrize(
    "given, says",
    [
        (dict(progression=[1, 0, 2]), "multiplier 0 is not a whole number of at least 1"),
        (dict(progression=[1, -3]), "multiplier -3"),
        (dict(progression=[]), "at least one multiplier"),
        (dict(progression=[1, 2.5]), "2.5 is not a whole number"),
        (dict(progression="1,2,4"), "not a text"),
        (dict(progression=[1, 2**70]), "too large"),
        (dict(reset=2.0), "reset 2.0 is not a whole number"),
        (dict(table_limit=math.nan), "NaN"),
    ],
)
def test_a_configuration_the_live_run_cannot_play_is_refused(given, says):
    with pytest.raises(corvane_exact.ConfigError, match=says):
        corvane_exact.analyse_run(0.1, 100, 20, 50, **given)
    assert issubclass(corvane_exact.ConfigError, ValueError)


@pytest.mark.parametrize("reset", [None, 0, -1, 50, 10**14])
def test_a_reset_that_never_comes_before_the_end_of_the_list_is_no_reset(reset):
    assert (
        corvane_exact.analyse_run(0.1, 100, 20, 50, reset=reset).probability
        == corvane_exact.analyse_run(0.1, 100, 20, 50).probability
    )


def test_the_state_bound_and_the_progress_of_a_cyclic_solve():
    config = dict(reset=8, table_limit=50)
    found = corvane_exact.analyse_run(0.1, 1000, 500, 900, **config)
    assert corvane_exact.analyse_run(0.1, 1000, 500, 900, **config, max_states=found.states).states == found.states
    with pytest.raises(corvane_exact.StateSpaceTooLarge, match=f"more than {found.states - 1} states"):
        corvane_exact.analyse_run(0.1, 1000, 500, 900, **config, max_states=found.states - 1)
    seen = []
    corvane_exact.analyse_run(0.1, 1000, 500, 900, **config, progress=lambda done, total: seen.append((done, total)))
    assert seen[-1][0] == seen[-1][1] and all(0 <= done <= total for done, total in seen)
    assert [done for done, _ in seen] == sorted(done for done, _ in seen)
