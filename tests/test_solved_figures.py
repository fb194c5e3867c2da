"""Figures kept from the chain's solvers (tests/support/solved_figures.json): a run solved
by the same method gives the same bits, one solved another way keeps within both bounds,
and the search ranks its configurations in the same order (scores within their bounds in the
order searched)."""

import json
import pathlib

import pytest

import corvane_exact

KEPT = json.loads((pathlib.Path(__file__).parent / "support" / "solved_figures.json").read_text())
FIGURES = ("below_start", "expected_final_balance", "expected_bets")


def arguments(case):
    return {key: case[key] for key in ("progression", "reset", "table_limit") if key in case}


@pytest.mark.parametrize("case", KEPT["runs"], ids=lambda case: f"{case['method']}-{case['amounts']}")
def test_a_run_gives_its_kept_figures(case):
    found = corvane_exact.analyse_run(*case["amounts"], **arguments(case))
    kept = {name: float.fromhex(value) for name, value in case["figures"].items() if name != "outcomes"}
    outcomes = [float.fromhex(value) for value in case["figures"]["outcomes"]]
    if found.method == case["method"]:
        assert [found.outcomes[word] for word in corvane_exact.OUTCOMES] == outcomes
        assert {name: getattr(found, name) for name in kept} == kept
        return
    bound = found.error_bound + kept["error_bound"]
    for word, chance in zip(corvane_exact.OUTCOMES, outcomes, strict=True):
        assert abs(found.outcomes[word] - chance) <= bound, word
    assert abs(found.below_start - kept["below_start"]) <= bound
    # a balance or a count of bets is a sum of chances times at most the largest balance
    # or the longest run in spins: relative to its size, within the bound's share
    for name in ("expected_final_balance", "expected_bets"):
        assert getattr(found, name) == pytest.approx(kept[name], rel=1e-9), name


@pytest.mark.parametrize("objective", ["won", "profit"])
def test_the_search_ranks_as_kept(objective):
    found = corvane_exact.search_runs(**KEPT["search"], objective=objective)
    assert list(found.ranking) == KEPT["rankings"][objective]
