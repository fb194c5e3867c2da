"""The exact distributions of a run's spins, drawdown and peak stake: against a plain
forward push written in the tests, the chain's own expected spins, and sampled runs."""

import math
import os
import signal
import subprocess
import sys
import time

import pytest
from support.live_rules_reference import LiveRules
from support.spread_reference import SimulatorRules, push, sample

import corvane_exact

# (amounts, run options): base unit, balance, goal, loss limit. Each shows something the
# push must get right: a restart after losses (cycles), a table limit that stops a streak,
# a progression that is not increasing (the peak is not the last stake), a flat
# progression (long runs), a first bet that cannot be placed (nothing happens).
RUNS = {
    "restart after 2 losses": ((0.2, 20, 6, 10), dict(progression=[1, 2, 3], reset=2)),
    "table limit": ((0.1, 30, 5, 20), dict(progression=[1, 2, 4, 8, 16], table_limit=0.4)),
    "falling progression": ((0.2, 25, 8, 15), dict(progression=[1, 3, 2])),
    "flat": ((0.1, 20, 4, 10), dict(progression=[1])),
    "no first bet": ((1.0, 10, 5, 5), dict(progression=[1])),
}
SIMULATOR = (0.5, 20, 6, 10)


def spreads_of(amounts, options, simulator=False):
    return corvane_exact.run_spread(*amounts, **options, simulator=simulator)


def rules_of(amounts, options):
    return LiveRules(*amounts, **options)


@pytest.mark.parametrize("measure", corvane_exact.MEASURES)
@pytest.mark.parametrize(
    "amounts, options, simulator",
    [(*run, False) for run in RUNS.values()] + [(SIMULATOR, {}, True)],
    ids=[*RUNS, "simulator's run"],
)
def test_each_distribution_is_the_plain_push(amounts, options, simulator, measure):
    found = spreads_of(amounts, options, simulator)[measure]
    rules = SimulatorRules(*amounts) if simulator else rules_of(amounts, options)
    expected, left = push(rules, measure)
    got = dict(found.distribution)
    assert set(got) <= set(expected)
    allowance = found.error_bound + left + 1e-12
    for value, chance in expected.items():
        assert got.get(value, 0.0) == pytest.approx(chance, abs=allowance), value
    assert math.fsum(got.values()) == pytest.approx(1.0, abs=found.error_bound)


@pytest.mark.parametrize("amounts, options", list(RUNS.values()), ids=list(RUNS))
def test_the_mean_spins_are_the_chains_expected_bets(amounts, options):
    spins = spreads_of(amounts, options)["spins"]
    mean = math.fsum(n * chance for n, chance in spins.distribution)
    expected = corvane_exact.analyse_run(*amounts, **options).expected_bets
    # The push leaves less than its tolerance under way; what it leaves can only add.
    assert mean <= expected * (1 + 1e-12) + 1e-12
    assert mean == pytest.approx(expected, rel=1e-9, abs=1e-9)


def test_the_simulator_mean_is_its_expected_spins():
    spins = spreads_of(SIMULATOR, {}, simulator=True)["spins"]
    mean = math.fsum(n * chance for n, chance in spins.distribution)
    assert mean == pytest.approx(corvane_exact.analyse(*SIMULATOR).expected_spins, rel=1e-12)


def moments(spread):
    mean = math.fsum(v * c for v, c in spread.distribution)
    return mean, math.fsum((v - mean) ** 2 * c for v, c in spread.distribution)


@pytest.mark.parametrize("name", ["restart after 2 losses", "table limit", "falling progression"])
def test_sampled_runs_agree_within_four_standard_errors(name):
    amounts, options = RUNS[name]
    found = spreads_of(amounts, options)
    runs = 20_000
    samples = sample(rules_of(amounts, options), runs, seed=7)
    for column, measure in enumerate(corvane_exact.MEASURES):
        mean, variance = moments(found[measure])
        sampled = math.fsum(row[column] for row in samples) / runs
        assert abs(sampled - mean) <= 4 * math.sqrt(variance / runs) + 1e-9, measure
    # The native sampler's runs, on its own generator, bet as often.
    native = corvane_exact.sample_runs(*amounts, **options, runs=runs, seed=3)
    mean, variance = moments(found["spins"])
    assert abs(native.mean_bets - mean) <= 4 * math.sqrt(variance / runs)


def test_a_run_that_never_bets_lasts_no_spin_and_risks_nothing():
    found = spreads_of(*RUNS["no first bet"])
    assert {measure: found[measure].distribution for measure in found} == {
        "spins": [(0, 1.0)],
        "drawdown": [(0, 1.0)],
        "peak_stake": [(0, 1.0)],
    }


def test_a_long_run_stops_at_its_tolerance_with_the_rest_in_its_bound():
    amounts, options = RUNS["flat"]
    loose = corvane_exact.run_spread(*amounts, **options, measures=["spins"], tolerance=1e-3)["spins"]
    tight = corvane_exact.run_spread(*amounts, **options, measures=["spins"])["spins"]
    assert 0 < loose.under_way < 1e-3 and loose.error_bound >= loose.under_way
    assert loose.spins < tight.spins
    assert math.fsum(c for _, c in loose.distribution) == pytest.approx(1 - loose.under_way, abs=1e-12)


@pytest.mark.parametrize("measure", corvane_exact.MEASURES)
def test_more_states_than_allowed_are_refused_naming_the_measure(measure):
    with pytest.raises(corvane_exact.StateSpaceTooLarge, match=f"{measure} reaches more than 50 states"):
        corvane_exact.run_spread(0.1, 100, 20, 50, measures=[measure], max_states=50)


@pytest.mark.parametrize(
    "options, message",
    [
        (dict(simulator=True, reset=3), "takes no progression"),
        (dict(measures=["depth"]), "unknown measure"),
        (dict(tolerance=0.0), "tolerance"),
        (dict(jobs=0), "jobs must be at least 1"),
    ],
)
def test_bad_arguments_are_refused(options, message):
    with pytest.raises(corvane_exact.ConfigError, match=message):
        corvane_exact.run_spread(0.1, 100, 20, 50, **options)


def test_the_figures_do_not_depend_on_the_threads():
    amounts, options = RUNS["restart after 2 losses"]
    one = corvane_exact.run_spread(*amounts, **options, jobs=1)
    many = corvane_exact.run_spread(*amounts, **options, jobs=3)
    assert {m: s.distribution for m, s in one.items()} == {m: s.distribution for m, s in many.items()}


LONG_PUSH = """
import corvane_exact, sys
print("started", flush=True)
try:
    corvane_exact.run_spread(0.1, 100, 20, 50, progression=[1, 2, 3], reset=3, measures=sys.argv[1].split(","))
    print("finished")
except KeyboardInterrupt:
    print("interrupted")
"""


@pytest.mark.skipif(sys.platform == "win32", reason="SIGINT is sent this way on POSIX only")
@pytest.mark.parametrize("measures", ["drawdown", "spins,drawdown,peak_stake"], ids=["calling thread", "threads"])
def test_ctrl_c_stops_a_long_push_within_a_second(measures):
    child = subprocess.Popen([sys.executable, "-c", LONG_PUSH, measures], stdout=subprocess.PIPE, text=True)
    assert child.stdout.readline().strip() == "started"
    time.sleep(0.5)  # into the push, which takes about a minute
    child.send_signal(signal.SIGINT)
    sent = time.monotonic()
    out, _ = child.communicate(timeout=30)
    assert out.strip() == "interrupted"
    # Within a second, or a few under the sanitizer build, which runs the push far slower.
    assert time.monotonic() - sent < (5.0 if os.environ.get("CORVANE_SANITIZED") else 1.0)
