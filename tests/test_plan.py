"""The configured run played several times in a row: the exact plan against a direct
convolution and against sampled sequences of runs, the same figures on any number of
threads, its refusals, and the ``plan`` command."""

import json
import math
import threading
from collections import defaultdict

import pytest
from support.command_line import refusal

import corvane_exact
from corvane_tools.cli import main

AMOUNTS = (0.1, 100, 20, 50)  # base unit, balance, goal, loss limit
RUN = {"progression": [1, 2, 4, 8]}


def in_cents(amount):
    return round(amount * 100)


def test_the_same_amounts_each_run_is_the_convolution_of_one_runs_profit():
    one = corvane_exact.analyse_run(*AMOUNTS, **RUN, reset=3)
    profit = {in_cents(balance) - 100_00: chance for balance, chance in one.distribution}
    summed = {0: 1.0}
    for _ in range(3):
        after = defaultdict(float)
        for total, p in summed.items():
            for gain, q in profit.items():
                after[total + gain] += p * q
        summed = after
    plan = corvane_exact.plan_runs(*AMOUNTS, runs=3, mode="same", **RUN, reset=3)
    found = {in_cents(balance) - 100_00: chance for balance, chance in plan.distribution}
    assert found.keys() == {gain for gain, chance in summed.items() if chance}
    assert 0 < plan.error_bound < 1e-9
    assert max(abs(found[gain] - summed[gain]) for gain in found) <= plan.error_bound
    ahead = sum(chance for gain, chance in summed.items() if gain > 0)
    assert abs(plan.ahead - ahead) <= plan.error_bound
    mean = 100 + sum(gain * chance for gain, chance in summed.items()) / 100
    assert plan.expected_final_balance == pytest.approx(mean, abs=1e-9)
    assert plan.expected_runs == 3 and plan.ruined_by == [0.0, 0.0, 0.0] and plan.chains == 1


def test_the_balance_carried_over_agrees_with_sampled_sequences_of_runs():
    runs, sequences = 6, 100_000
    plan = corvane_exact.plan_runs(*AMOUNTS, runs=runs, mode="carry", **RUN)
    sampled = corvane_exact.sample_plan(*AMOUNTS, runs=runs, mode="carry", **RUN, sequences=sequences, seed=20)
    finals, played = sampled["final_balance"], sampled["played"]
    assert sum(finals.values()) == sum(played.values()) == sequences

    def share_of(counts, test):
        return sum(count for value, count in counts.items() if test(value)) / sequences

    def agrees(share, exact):
        return abs(share - exact) <= plan.error_bound + 4 * math.sqrt(exact * (1 - exact) / sequences)

    assert agrees(share_of(finals, lambda f: f > 100), plan.ahead)
    # Ruined by run k < K: stopped after at most k runs; by the last run: below the loss limit.
    for k, exact in enumerate(plan.ruined_by[:-1], 1):
        assert agrees(share_of(played, lambda n, k=k: n <= k), exact), k
    assert agrees(share_of(finals, lambda f: f < 50), plan.ruined_by[-1])
    assert 0.2 < plan.ruined_by[-1] < 0.8  # a case where ruin matters
    median = plan.quantiles[2]["value"]
    assert agrees(share_of(finals, lambda f: f <= median), sum(c for b, c in plan.distribution if b <= median))

    def mean_agrees(counts, exact, error):
        mean = sum(v * c for v, c in counts.items()) / sequences
        spread = math.sqrt(sum(c * (v - mean) ** 2 for v, c in counts.items()) / (sequences - 1))
        return abs(mean - exact) <= error + 4 * spread / math.sqrt(sequences)

    assert mean_agrees(played, plan.expected_runs, plan.expected_runs_error)
    assert mean_agrees(finals, plan.expected_final_balance, plan.expected_balance_error)


@pytest.mark.parametrize("mode", corvane_exact.PLAN_MODES)
def test_sampled_sequences_are_the_same_for_a_seed_on_any_number_of_threads(mode):
    # 1,000 sequences: four blocks of their own streams, one of them partly filled.
    runs = {"runs": 4, "mode": mode, **RUN, "sequences": 1000, "seed": 7}
    one = corvane_exact.sample_plan(*AMOUNTS, **runs, jobs=1)
    assert one == corvane_exact.sample_plan(*AMOUNTS, **runs, jobs=3) == corvane_exact.sample_plan(*AMOUNTS, **runs)
    assert one != corvane_exact.sample_plan(*AMOUNTS, **dict(runs, seed=8), jobs=1)


FIELDS = (
    "distribution",
    "quantiles",
    "ahead",
    "ruined_by",
    "expected_runs",
    "expected_final_balance",
    "error_bound",
    "expected_balance_error",
    "expected_runs_error",
    "run_error_bound",
    "chains",
)


@pytest.mark.parametrize("mode", corvane_exact.PLAN_MODES)
def test_the_figures_are_the_same_on_one_thread_and_on_four(mode):
    one = corvane_exact.plan_runs(*AMOUNTS, runs=5, mode=mode, **RUN, jobs=1)
    four = corvane_exact.plan_runs(*AMOUNTS, runs=5, mode=mode, **RUN, jobs=4)
    every = corvane_exact.plan_runs(*AMOUNTS, runs=5, mode=mode, **RUN)
    for field in FIELDS:
        assert getattr(one, field) == getattr(four, field) == getattr(every, field), field


# Figures of the plain method (every run summed directly, every starting balance solved),
# recorded once: (runs, mode) -> chance of ending ahead, expected final bankroll, chance of
# ruin by the last run, the quantiles, the number of possible bankrolls.
RECORDED = {
    (1, "same"): (0.6283091599704795, 97.16967700731553, 0.0, [50.8, 55.8, 120.8, 122.4, 126.5], 197),
    (3, "same"): (0.433692186061261, 91.5090310219463, 0.0, [-26.2, 34.7, 98.2, 111.8, 170.6], 1174),
    (10, "same"): (0.45530722167492904, 71.69677007315103, 0.0, [-92.8, -10.8, 59.8, 129.2, 252.6], 7921),
    (40, "same"): (0.3109218504414703, -13.212919707453922, 0.0, [-363.9, -156.2, -15.2, 124.0, 323.5], 31681),
    (100, "same"): (0.19703048220126668, -183.03229926892575, 0.0, [-730.7, -403.7, -179.3, 40.8, 357.1], 79201),
    (3, "carry"): (0.4342201227248153, 91.90223770146875, 0.3118347931934279, [6.8, 32.9, 98.2, 111.7, 170.6], 1065),
    (10, "carry"): (0.36605755368370546, 81.02080977189686, 0.595782887785824, [5.6, 25.3, 41.5, 125.5, 252.5], 3921),
    (20, "carry"): (0.22518088231831737, 71.74094866162991, 0.7393622620524752, [5.2, 20.6, 34.1, 71.2, 277.7], 6841),
}


@pytest.mark.parametrize("runs, mode", list(RECORDED))
def test_the_plan_keeps_the_recorded_figures_of_the_plain_method(runs, mode):
    ahead, mean, ruined, quantiles, possible = RECORDED[runs, mode]
    plan = corvane_exact.plan_runs(*AMOUNTS, runs=runs, mode=mode, **RUN)
    # The recorded figures carry a bound of the same size as the plan's own.
    both = 2 * plan.error_bound + 1e-12
    assert abs(plan.ahead - ahead) <= both and abs(plan.ruined_by[-1] - ruined) <= both
    assert abs(plan.expected_final_balance - mean) <= 2 * plan.expected_balance_error
    assert [row["value"] for row in plan.quantiles] == quantiles
    assert len(plan.distribution) == possible


@pytest.mark.parametrize(
    "amounts, run, runs, mode",
    [
        (AMOUNTS, RUN, 7, "same"),
        (AMOUNTS, RUN, 64, "same"),  # squares only, every product through the transform
        ((0.5, 200, 30, 60), {"progression": [1, 1, 2, 3, 5], "reset": 2}, 25, "same"),
        (AMOUNTS, RUN, 12, "carry"),
        ((0.3, 100, 20, 50), {"progression": [1, 2, 3]}, 8, "carry"),  # starts off a round cent
        ((0.1, 100, 20, 50), {"progression": [1, 3], "table_limit": 0.2}, 10, "carry"),
    ],
)
def test_the_plan_agrees_with_the_plain_method_within_both_bounds(amounts, run, runs, mode):
    fast = corvane_exact.plan_runs(*amounts, runs=runs, mode=mode, **run)
    plain = corvane_exact.plan_runs(*amounts, runs=runs, mode=mode, **run, one_by_one=True)
    both = fast.error_bound + plain.error_bound
    found, expected = dict(fast.distribution), dict(plain.distribution)
    # The same possible bankrolls, but for ones whose chance is below the rounding.
    assert all(expected.get(b, 0.0) <= both for b in found.keys() - expected.keys())
    assert all(found.get(b, 0.0) <= both for b in expected.keys() - found.keys())
    assert max(abs(found.get(b, 0.0) - c) for b, c in expected.items()) <= both
    for earlier, plainly in zip(fast.ruined_by, plain.ruined_by, strict=True):
        assert abs(earlier - plainly) <= both
    assert abs(fast.ahead - plain.ahead) <= both
    assert abs(fast.expected_final_balance - plain.expected_final_balance) <= (
        fast.expected_balance_error + plain.expected_balance_error
    )
    assert fast.starts == plain.starts and fast.chains <= plain.chains == plain.starts
    if mode == "carry":
        # Grouped by their chain up to a shift, the rows are the very ones solved alone.
        assert fast.distribution == plain.distribution and fast.ruined_by == plain.ruined_by


def test_progress_comes_on_the_calling_thread_and_can_stop_the_solves():
    caller, seen = threading.get_ident(), []

    def stop(done, total):
        seen.append(threading.get_ident())
        if done > total // 10:
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        corvane_exact.plan_runs(*AMOUNTS, runs=10, mode="carry", **RUN, jobs=4, progress=stop)
    assert seen and set(seen) == {caller}


@pytest.mark.parametrize(
    "amounts, options, error, says",
    [
        (AMOUNTS, {"runs": 0}, corvane_exact.ConfigError, "at least one run, got 0"),
        (AMOUNTS, {"runs": -2}, corvane_exact.ConfigError, "at least one run, got -2"),
        (AMOUNTS, {"runs": 2.5}, corvane_exact.ConfigError, "runs 2.5 is not a whole number"),
        (AMOUNTS, {"runs": 3, "mode": "twice"}, corvane_exact.ConfigError, 'not "twice"'),
        (AMOUNTS, {"runs": 3, "jobs": 0}, corvane_exact.ConfigError, "jobs must be at least 1"),
        ((0.1, 40, 20, 50), {"runs": 3}, corvane_exact.ConfigError, "not even the first run can start"),
        ((10, 100, 20, 50), {"runs": 3}, corvane_exact.ConfigError, "places no bet"),
        (AMOUNTS, {"runs": 3, "table_limit": 0.05}, corvane_exact.ConfigError, "places no bet"),
        (
            AMOUNTS,
            {"runs": 40, "mode": "same", "max_support": 20_000},
            corvane_exact.StateSpaceTooLarge,
            "after run 40 the bankroll could take",
        ),
        (
            AMOUNTS,
            {"runs": 10, "mode": "carry", "max_support": 2_000},
            corvane_exact.StateSpaceTooLarge,
            "the bankroll could take",
        ),
        (
            AMOUNTS,
            {"runs": 10, "mode": "carry", "max_chains": 20},
            corvane_exact.StateSpaceTooLarge,
            r"more than 20 different run chains .*\(--runs\)",
        ),
        (
            AMOUNTS,
            {"runs": 1000, "mode": "carry"},
            corvane_exact.StateSpaceTooLarge,
            r"1000 runs carried over could sum up to .* \(--runs\), .* \(--base-unit\) or --mode same",
        ),
    ],
)
def test_a_plan_that_cannot_be_made_is_refused_with_the_reason(amounts, options, error, says):
    with pytest.raises(error, match=says):
        corvane_exact.plan_runs(*amounts, **RUN, **options)


PLAN = [
    "plan",
    "--base-unit",
    "0.1",
    "--balance",
    "100",
    "--goal",
    "20",
    "--max-loss",
    "50",
    "--progression",
    "1,2,4,8",
]


def test_the_command_prints_the_plan_with_a_sampled_check_and_plots_the_ruin(tmp_path, capsys):
    png = tmp_path / "ruin.png"
    assert main([*PLAN, "--runs", "4", "--sample", "2000", "--plot", str(png)]) == 0
    out = capsys.readouterr().out
    plan = corvane_exact.plan_runs(*AMOUNTS, runs=4, mode="carry", **RUN)
    assert f"chance of ending ahead (above 100.00)  {100 * plan.ahead:.6f} %" in out
    assert f"    by run    4  {100 * plan.ruined_by[-1]:10.6f} %" in out
    assert f"expected number of runs played {plan.expected_runs:.4f} of 4" in out
    assert "2,000 sampled sequences of runs (seed 1)" in out and "ruined by run 4" in out
    assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_the_command_gives_everything_as_json(capsys):
    assert main([*PLAN, "--runs", "3", "--mode", "same", "--json", "--sample", "500", "--jobs", "2"]) == 0
    data = json.loads(capsys.readouterr().out)
    plan = corvane_exact.plan_runs(*AMOUNTS, runs=3, mode="same", **RUN)
    assert data["distribution"] == [list(row) for row in plan.distribution]
    assert data["quantiles"] == plan.quantiles and data["ruined_by"] == plan.ruined_by
    assert data["error_bound"] == plan.error_bound and data["mode"] == "same"
    assert data["sampled"]["sequences"] == 500
    assert [share for share, _ in data["sampled"]["quantiles"]] == list(corvane_exact.PLAN_QUANTILES)


@pytest.mark.parametrize(
    "extra, says",
    [
        (["--runs", "0"], "--runs: must be at least 1"),
        (["--runs", "3", "--base-unit", "10"], "the run can never bet"),
        (["--runs", "3", "--jobs", "0"], "--jobs: must be at least 1"),
    ],
)
def test_the_command_refuses_a_plan_it_cannot_make(capsys, extra, says):
    _, message = refusal(capsys, [*PLAN, *extra])
    assert says in message
