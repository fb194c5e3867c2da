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

    def agrees(share, exact):
        return abs(share - exact) <= plan.error_bound + 4 * math.sqrt(exact * (1 - exact) / sequences)

    assert agrees(sum(f > 100 for f in finals) / sequences, plan.ahead)
    # Ruined by run k < K: stopped after at most k runs; by the last run: below the loss limit.
    for k, exact in enumerate(plan.ruined_by[:-1], 1):
        assert agrees(sum(n <= k for n in played) / sequences, exact), k
    assert agrees(sum(f < 50 for f in finals) / sequences, plan.ruined_by[-1])
    assert 0.2 < plan.ruined_by[-1] < 0.8  # a case where ruin matters
    median = plan.quantiles[2]["value"]
    assert agrees(sum(f <= median for f in finals) / sequences, sum(c for b, c in plan.distribution if b <= median))

    def mean_agrees(values, exact, error):
        mean = sum(values) / len(values)
        spread = math.sqrt(sum((v - mean) ** 2 for v in values) / (len(values) - 1))
        return abs(mean - exact) <= error + 4 * spread / math.sqrt(len(values))

    assert mean_agrees(played, plan.expected_runs, plan.expected_runs_error)
    assert mean_agrees(finals, plan.expected_final_balance, plan.expected_balance_error)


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
            {"runs": 10, "mode": "carry", "max_chains": 500},
            corvane_exact.StateSpaceTooLarge,
            "more than 500 different balances",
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
