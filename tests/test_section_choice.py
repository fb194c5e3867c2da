"""Waiting for a run of misses: the host calls of each pass, in order."""

import pytest

# Around 0: 7 28 12 35 3 26 [0] 32 15 19 4 21 2.  Far from 0: 5 8 10 11 1.
HIT, MISS = 0, 5
PASS_WITH_CHIP = [
    "can_I_bet",
    "is_there_a_difference",
    "result_check",
    "get_base_units",
    "click_at_base_unit",
    "click_on_black",
    "sleep",
    "click_at_undo",
    "bet_time_closed",
]


def scan(corvane, casino="Evo", center=0, scan_times=3, just_start=0):
    return corvane.scan_n_numbers(
        casino=casino,
        table="T1",
        currency="EUR",
        balance=50.0,
        initial_balance=40.0,
        version=2,
        center=center,
        scan_times=scan_times,
        categories=corvane.categories,
        just_start=just_start,
    )


def scan_ftw(corvane, casino="Evo", scan_times=1, just_start=0):
    return corvane.scan_n_numbers_ftw(casino, "T1", "EUR", 50.0, 40.0, 2, scan_times, corvane.categories, just_start)


def test_first_scan_of_missing_history_returns_on_the_first_pass(corvane, host):
    host.script("result_check", 5, 8, 10)
    assert scan(corvane, scan_times=3, just_start=1) is None
    assert host.names() == [
        "save_last_results",
        "can_I_bet",
        "is_there_a_difference",
        "result_check",
        "result_check",
        "result_check",
    ]
    assert [args[2] for args in host.args_of("result_check")] == [1, 2, 3]


def test_first_scan_stops_at_a_hit_and_waiting_starts_from_zero(corvane, host):
    host.script("result_check", HIT, MISS, MISS)
    scan(corvane, scan_times=2, just_start=True)
    assert host.names() == ["save_last_results"] + PASS_WITH_CHIP * 2 + PASS_WITH_CHIP[:3]
    assert [args[2] for args in host.args_of("result_check")] == [1, 1, 1]
    # The place-and-undo step uses the smallest chip and passes the balances through.
    assert host.of("click_at_base_unit")[0].args == ("Evo", "T1", "EUR", 0.1, 50.0, 40.0, 2)
    assert host.of("click_at_undo")[0].args == ("Evo", "T1", 50.0, 40.0)
    assert host.args_of("sleep")[0] == (0.1,)


def test_a_hit_empties_the_run_of_misses(corvane, host):
    host.script("result_check", MISS, MISS, HIT, MISS, MISS, MISS)
    scan(corvane, scan_times=3)
    assert len(host.of("result_check")) == 6
    assert len(host.of("bet_time_closed")) == 5


def test_the_exit_test_is_an_equality(corvane, host):
    # With no misses wanted, one miss passes the mark; only a hit brings the run back to 0.
    host.script("result_check", MISS, MISS, HIT)
    scan(corvane, scan_times=0)
    assert len(host.of("result_check")) == 3


def test_stake_us_places_nothing_and_reads_only_new_results(corvane, host):
    host.script("is_there_a_difference", False, False, True, True)
    host.script("result_check", MISS, MISS, MISS)
    scan(corvane, casino="Stake_us", scan_times=3, just_start=1)
    assert host.names() == [
        "save_last_results",
        "can_I_bet",
        "is_there_a_difference",
        "result_check",
        "bet_time_closed",
        "can_I_bet",
        "is_there_a_difference",
        "bet_time_closed",
        "can_I_bet",
        "is_there_a_difference",
        "save_last_results",
        "result_check",
        "bet_time_closed",
        "can_I_bet",
        "is_there_a_difference",
        "save_last_results",
        "result_check",
    ]
    assert [args[2] for args in host.args_of("result_check")] == [1, 1, 1]


def test_bad_centre_raises_key_error_and_odd_results_are_misses(corvane, host):
    host.script("result_check", MISS)
    with pytest.raises(KeyError):
        scan(corvane, center=37)
    host.script("result_check", "17", None)
    scan(corvane, scan_times=2)  # neither is a member of a section
    assert len(host.of("result_check")) == 3


def test_ftw_returns_the_first_miss_of_its_predecessors_section(corvane, host):
    host.script("result_check", HIT, MISS)
    assert scan_ftw(corvane, scan_times=1, just_start=1) == MISS  # just_start is ignored
    assert host.names() == ["save_last_results"] + PASS_WITH_CHIP + PASS_WITH_CHIP[:3]


def test_ftw_number_equal_to_its_predecessor_is_a_hit(corvane, host):
    host.script("result_check", MISS, MISS, HIT)
    assert scan_ftw(corvane, scan_times=1) == HIT
    assert len(host.of("result_check")) == 3


def test_ftw_raises_key_error_when_an_odd_result_becomes_a_centre(corvane, host):
    host.script("result_check", "x", 5)
    with pytest.raises(KeyError):
        scan_ftw(corvane, scan_times=1)


def test_ftw_stake_us_reads_on_differences_only(corvane, host):
    host.script("is_there_a_difference", True, False, True)
    host.script("result_check", HIT, MISS)
    assert scan_ftw(corvane, casino="Stake_us", scan_times=1, just_start=1) == MISS
    assert host.names("save_last_results", "result_check", "get_base_units") == [
        "save_last_results",
        "save_last_results",
        "result_check",
        "save_last_results",
        "result_check",
    ]


def test_ftw_stake_us_asked_for_no_misses_returns_none_before_reading(corvane, host):
    host.script("is_there_a_difference", False)
    assert scan_ftw(corvane, casino="Stake_us", scan_times=0) is None
    assert host.names() == ["save_last_results", "can_I_bet", "is_there_a_difference"]


def test_host_errors_reach_the_caller(corvane, host):
    host.script("get_base_units", [])
    host.script("result_check", MISS)
    with pytest.raises(ValueError, match="empty"):  # min() of no chips
        scan(corvane, scan_times=3)
    host.script("can_I_bet", RuntimeError("table gone"))
    with pytest.raises(RuntimeError, match="table gone"):
        scan_ftw(corvane)
