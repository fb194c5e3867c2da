"""The settled spins of all the runs of a plan: with the same amounts each run, one run's
spins convolved directly in Python; carried over, the expected total against a direct
carry over ``analyse_run``; the refusal past the limit on totals held apart, and what
``plan`` prints of them."""

import functools
import json
from collections import defaultdict

import pytest
from support.command_line import refusal

import corvane_exact
from corvane_tools.cli import main

AMOUNTS = (0.1, 100, 20, 50)  # base unit, balance, goal, loss limit
RUN = {"progression": [1, 2, 4, 8]}
PLAN = [
    "plan",
    *["--base-unit", "0.1", "--balance", "100", "--goal", "20", "--max-loss", "50", "--progression", "1,2,4,8"],
]


def in_cents(amount):
    return round(amount * 100)


def one_runs_spins(amounts, run):
    return corvane_exact.run_spread(*amounts, **run, measures=("spins",))["spins"]


def quantile(distribution, share):
    total = 0.0
    for value, chance in sorted(distribution.items()):
        total += chance
        if total >= share:
            return value
    return None


@pytest.mark.parametrize("runs", [1, 2, 3])
def test_the_same_amounts_total_is_one_runs_spins_convolved_directly(runs):
    one = one_runs_spins(AMOUNTS, RUN)
    summed = {0: 1.0}
    for _ in range(runs):
        after = defaultdict(float)
        for total, p in summed.items():
            for spins, q in one.distribution:
                after[total + spins] += p * q
        summed = after
    plan = corvane_exact.plan_runs(*AMOUNTS, runs=runs, mode="same", **RUN).spins
    found = dict(plan["distribution"])
    assert found.keys() == summed.keys()
    bound = plan["error_bound"]
    # The bound carries one run's (the chance still under way when its push stopped).
    assert runs * one.error_bound <= bound < 1e-9
    assert max(abs(found[n] - summed[n]) for n in summed) <= bound
    assert abs(sum(found.values()) - 1) <= bound
    assert [row["value"] for row in plan["quantiles"]] == [
        quantile(summed, share) for share in corvane_exact.PLAN_SPIN_QUANTILES
    ]
    for row in plan["quantiles"]:
        assert row["low"] <= row["value"] <= row["high"]
    expected_bets = corvane_exact.analyse_run(*AMOUNTS, **RUN).expected_bets
    assert plan["mean"] == pytest.approx(runs * expected_bets, rel=1e-15)
    assert sum(n * p for n, p in found.items()) == pytest.approx(plan["mean"], rel=1e-9)


def carried_spins(amounts, runs, run):
    """The expected total spins of ``runs`` runs carried over, each start's run solved on
    its own and the balances pushed run by run."""
    base_unit, balance, goal, max_loss = amounts
    solved = functools.lru_cache(maxsize=None)(
        lambda start: corvane_exact.analyse_run(base_unit, start / 100, goal, max_loss, **run)
    )
    at, total = {in_cents(balance): 1.0}, 0.0
    for _ in range(runs):
        after = defaultdict(float)
        for start, p in at.items():
            if start < in_cents(max_loss):  # ruined: plays no more
                after[start] += p
                continue
            one = solved(start)
            total += p * one.expected_bets
            for final, q in one.distribution:
                after[in_cents(final)] += p * q
        at = after
    return total, sum(p for start, p in at.items() if start < in_cents(max_loss))


@pytest.mark.parametrize("runs", [1, 4])
def test_the_carried_total_is_each_start_s_expected_spins_summed_over_the_runs(runs):
    total, ruined = carried_spins(AMOUNTS, runs, RUN)
    plan = corvane_exact.plan_runs(*AMOUNTS, runs=runs, mode="carry", **RUN)
    spins = plan.spins
    assert abs(spins["mean"] - total) <= spins["mean_error"] + 1e-12 * total
    assert 0 < spins["mean_error"] < 1e-9
    # Runs after ruin add nothing: the total falls short of runs x one run's spins.
    assert abs(plan.ruined_by[-1] - ruined) <= plan.error_bound + 1e-12
    if runs > 1:
        assert plan.ruined_by[-2] > 0.01
        assert total < runs * corvane_exact.analyse_run(*AMOUNTS, **RUN).expected_bets
    assert spins["distribution"] == [] and spins["quantiles"] == []


def test_the_totals_are_refused_past_the_limit_on_values_held_apart():
    run = {"progression": [1]}  # long runs: the total spins spread wider than the bankroll
    one = one_runs_spins(AMOUNTS, run)
    needed = (one.distribution[-1][0] - one.distribution[0][0]) * 3 + 1
    plan = corvane_exact.plan_runs(*AMOUNTS, runs=3, mode="same", **run, max_support=needed)
    assert len(plan.distribution) < needed and len(plan.spins["distribution"]) <= needed
    says = rf"total spins of 3 runs could take {needed} different values, more than the limit of {needed - 1};"
    with pytest.raises(corvane_exact.StateSpaceTooLarge, match=says + r".*\(--runs\)"):
        corvane_exact.plan_runs(*AMOUNTS, runs=3, mode="same", **run, max_support=needed - 1)


@pytest.mark.parametrize("mode", ["same", "carry"])
def test_the_command_prints_and_gives_the_total_spins(capsys, mode):
    plan = corvane_exact.plan_runs(*AMOUNTS, runs=3, mode=mode, **RUN)
    assert main([*PLAN, "--runs", "3", "--mode", mode, "--spin-seconds", "60"]) == 0
    out = capsys.readouterr().out
    mean = plan.spins["mean"]
    minutes = round(mean * 60)
    assert f"mean {mean:.4f} (bound " in out
    assert f"{minutes // 3600}:{minutes // 60 % 60:02d}:{minutes % 60:02d} at 60 s a spin" in out
    assert main([*PLAN, "--runs", "3", "--mode", mode, "--json"]) == 0
    data = json.loads(capsys.readouterr().out)["spins"]
    assert data["mean"] == mean and data["spin_seconds"] == 27
    if mode == "same":
        assert {int(n): p for n, p in data["distribution"].items()} == dict(plan.spins["distribution"])
        assert data["quantiles"] == plan.spins["quantiles"] and data["bound"] == plan.spins["error_bound"]
    else:
        assert data["distribution"] is None and data["quantiles"] is None


def test_the_command_refuses_a_pace_that_is_not_positive(capsys):
    _, message = refusal(capsys, [*PLAN, "--runs", "2", "--spin-seconds", "0"])
    assert "--spin-seconds" in message
