"""A live run against the scriptable host: set-up, cycles, settlement and the report."""

import datetime as real_datetime
import json

import pytest

FIB = [1, 1, 2, 3, 5, 8, 13, 21]
# Around 0: 7 28 12 35 3 26 [0] 32 15 19 4 21 2.  Far from 0: 5 8 10 11 1.
HIT, MISS = 0, 5
NO_RESET = 99999999999999


def play(corvane, number=None, **given):
    arguments = dict(
        casino="Evo",
        table="T1",
        currency="EUR",
        base_unit=0.1,
        initial_balance=100,
        goal=10,
        max_loss=30,
        number=[FIB, 0, 0, "Fix Section", NO_RESET] if number is None else number,
        to_addr="me@example.org",
        version=3,
        liveStats=False,
    )
    arguments.update(given)
    return corvane.Corvane_Strategy(**arguments)


@pytest.fixture
def scans(corvane, monkeypatch, host):
    """Replaces both section-choice functions by recorders; ftw answers from `centres`."""
    log = {"fixed": [], "moving": [], "centres": []}

    def fixed(*args):
        host.record("scan_n_numbers", args, {})
        log["fixed"].append(args)

    def moving(*args):
        host.record("scan_n_numbers_ftw", args, {})
        log["moving"].append(args)
        return log["centres"].pop(0)

    monkeypatch.setattr(corvane, "scan_n_numbers", fixed)
    monkeypatch.setattr(corvane, "scan_n_numbers_ftw", moving)
    return log


def stakes(host):
    return [args[3] for args in host.args_of("find_best_combination")]


def record(host):
    return host.args_of("save_data")[0][0]


# --- set-up -----------------------------------------------------------------------------


def test_set_up_prepares_the_table_and_opens_the_graph(corvane, host):
    host.script("is_light", True, True, True, False)
    play(corvane, goal=0, initial_balance=100.456, liveStats=True)
    assert host.names()[:12] == [
        "adjust_length_section",
        "is_light",
        "mute",
        "speak_message",
        "sleep",
        "speak_message",
        "is_light",
        "is_light",
        "is_light",
        "LiveGraph",
        "update_graph",
        "keep_alive",
    ]
    assert host.args_of("adjust_length_section") == [("Evo", "T1", 13)]
    assert host.args_of("sleep") == [(7,)]
    assert host.args_of("LiveGraph") == [("Live Stats", "Corvane", "assets/Mossgate_logo.ico", 100.46)]
    assert host.args_of("update_graph")[0] == ("Corvane", [0], [100.46], 0)


def test_without_live_stats_no_graph_call_is_made(corvane, host):
    host.script("result_check", MISS, MISS, HIT)
    play(corvane, goal=1)
    assert not set(host.names()) & {"LiveGraph", "update_graph", "keep_alive", "graph.run"}
    assert host.names()[-1] == "send_email"


def test_first_and_second_cycle_history_and_graph(corvane, host):
    host.script("find_best_combination", {0.1: 1}, {0.1: 1})
    host.script("result_check", MISS, HIT)
    play(corvane, goal=1, liveStats=True)
    updates = host.args_of("update_graph")
    assert updates[1:] == [("Corvane", [2, 3], [100, 98.7], 1.3), ("Corvane", [2, 3, 4], [100, 98.7, 101.0], 0)]
    assert host.args_of("save_balance") == [([2, 3, 4],), ([100, 98.7, 101.0],)]
    names = host.names()
    first_cycle = names[names.index("keep_alive") + 1 : names.index("update_graph", 4)]
    assert first_cycle == [
        "max_bets",
        "find_best_combination",
        "can_I_bet",
        "click_at_base_unit",
        "click_on_the_wheel",
        "sleep",
        "sleep",
        "bet_time_closed",
        "can_I_bet",
        "result_check",
        "max_bets",
        "find_best_combination",
        "can_I_bet",
    ]
    assert host.args_of("click_on_the_wheel") == [("Evo", "T1", 0), ("Evo", "T1", 0)]
    assert host.args_of("sleep") == [(0.01,), (1,), (0.01,), (1,)]


def test_chips_are_selected_then_clicked_in_the_mappings_order(corvane, host):
    host.script("find_best_combination", {0.5: 2, 0.1: 1})
    host.script("result_check", HIT)
    play(corvane, number=[[6], 0, 0, "Fix Section", NO_RESET], goal=1)
    names = host.names("click_at_base_unit", "click_on_the_wheel", "sleep")
    assert names == [
        "click_at_base_unit",
        "click_on_the_wheel",
        "sleep",
        "click_on_the_wheel",
        "sleep",
        "click_at_base_unit",
        "click_on_the_wheel",
        "sleep",
        "sleep",
    ]
    assert [args[3] for args in host.args_of("click_at_base_unit")] == [0.5, 0.1]
    assert host.args_of("click_at_base_unit")[0] == ("Evo", "T1", "EUR", 0.5, 100, 100, 3)


def test_unaccepted_cycle_stakes_but_neither_chooses_nor_places(corvane, host, scans):
    host.script("can_I_bet", False, True, True)
    host.script("result_check", MISS, HIT)
    play(corvane, number=[FIB, 0, 2, "Fix Section", NO_RESET], goal=1)
    # First cycle: no history, no scan, no chip; still staked, waited and settled.
    assert host.names()[:8] == [
        "adjust_length_section",
        "is_light",
        "max_bets",
        "find_best_combination",
        "can_I_bet",
        "sleep",
        "bet_time_closed",
        "can_I_bet",
    ]
    assert scans["fixed"] == []  # scan is 0 after the loss
    assert host.args_of("save_balance") == [([3, 4],), ([98.7, 101.0],)]


def test_unsettled_cycle_keeps_spin_and_stake(corvane, host):
    host.script("bet_time_closed", False)
    host.script("result_check", HIT)
    play(corvane, goal=1)
    assert stakes(host) == [0.1, 0.1]
    assert host.args_of("save_balance") == [([2, 2, 3],), ([100, 98.7, 101.0],)]
    assert len(host.of("result_check")) == 1


def test_settlement_asks_can_i_bet_only_after_betting_closed(corvane, host):
    host.script("bet_time_closed", False, True)
    host.script("can_I_bet", True, True, False)
    host.script("result_check", HIT, HIT)
    play(corvane, goal=1)
    names = host.names("bet_time_closed", "can_I_bet")
    assert (
        names
        == ["can_I_bet", "bet_time_closed", "can_I_bet", "bet_time_closed", "can_I_bet"]
        + ["can_I_bet", "bet_time_closed", "can_I_bet"] * 2
    )


def test_win_at_a_deep_index_pays_and_restarts(corvane, host):
    host.script("result_check", MISS, MISS, MISS, MISS, HIT)
    play(corvane, goal=2.4, max_loss=50)
    assert stakes(host) == [0.1, 0.1, 0.2, 0.3, 0.5]
    # 100 - 13 * (1+1+2+3+5) * 0.1 + 36 * 5 * 0.1
    assert record(host)[6:8] == [102.4, "Won"]


def test_reset_restarts_after_that_many_losses_and_scans_again(corvane, host, scans):
    host.script("result_check", MISS, MISS, MISS, MISS)
    play(corvane, number=[FIB, 0, 2, "Fix Section", 3], max_loss=6.5)
    assert stakes(host) == [0.1, 0.1, 0.2, 0.1]
    assert len(scans["fixed"]) == 2
    assert scans["fixed"][0] == ("Evo", "T1", "EUR", 100, 100, 3, 0, 2, corvane.categories, 1)
    assert scans["fixed"][1][3] == 94.8 and scans["fixed"][1][-1] == 0


def test_moving_section_without_scanning_follows_each_result(corvane, host, scans):
    host.script("find_best_combination", *[{0.1: 1}] * 3)
    host.script("result_check", 17, MISS, 8)  # 5 misses around 17; 8 lies next to 5
    play(corvane, number=[FIB, 99, 0, "FTW Section", NO_RESET], goal=1)
    assert [args[2] for args in host.args_of("click_on_the_wheel")] == [17, 5]
    assert scans["moving"] == []
    assert record(host)[7] == "Won"


def test_moving_section_scans_after_wins_and_restarts_only(corvane, host, scans):
    scans["centres"].extend([0, 0])
    host.script("result_check", MISS, HIT, HIT, HIT)  # miss around 0, miss around 5, hit, hit
    play(corvane, number=[FIB, None, 4, "FTW Section", NO_RESET], goal=3)
    assert len(scans["moving"]) == 2
    assert scans["moving"][0] == ("Evo", "T1", "EUR", 100, 100, 3, 4, corvane.categories, 1)
    assert [args[4] for args in host.args_of("find_best_combination")] == [3] * 4


# --- guard and outcome ------------------------------------------------------------------


@pytest.mark.parametrize(
    "given, cycles, outcome",
    [
        (dict(max_loss=1.3), 1, "Lost"),  # balance exactly floor + stake: one cycle
        (dict(max_loss=1.29), 0, "Tied"),
        (dict(goal=0), 0, "Won"),  # balance exactly at the target
        (dict(max_bets=[0.1]), 1, "Lost"),  # per-number stake exactly the limit
        (dict(max_bets=[0.09]), 0, "Table Limit"),
    ],
)
def test_guard_boundaries(corvane, host, given, cycles, outcome):
    if "max_bets" in given:
        limit = given.pop("max_bets")
        host.script("max_bets", *[limit] * 5)
        given["max_loss"] = 1.3
    host.script("result_check", MISS)
    play(corvane, **given)
    assert len(host.of("find_best_combination")) == cycles
    assert record(host)[7] == outcome
    if not cycles:
        assert host.args_of("save_balance") == [([2],), ([100],)]


@pytest.mark.parametrize(
    "initial, max_loss, limit, outcome",
    [
        (100, 20, 100, "Lost"),  # 80.5 < 80 + 0.8
        (100.5, 20.5, 0.8, "Tied"),  # 81.0: not below 80.8
        (100.5, 20.5, 0.79, "Table Limit"),
    ],
)
def test_outcome_margin_is_one_per_number_stake(corvane, host, initial, max_loss, limit, outcome):
    host.script("max_bets", [100], [limit])
    host.script("result_check", MISS)
    play(corvane, number=[[15, 8], 0, 0, "Fix Section", NO_RESET], initial_balance=initial, max_loss=max_loss)
    assert record(host)[6:8] == [round(initial - 19.5, 2), outcome]


def test_report_record_date_duration_and_email(corvane, host, monkeypatch):
    class Clock(real_datetime.datetime):
        @classmethod
        def now(cls, tz=None):
            return cls(2025, 3, 5, 23, 59)

    monkeypatch.setattr(corvane, "datetime", Clock)
    monkeypatch.delenv("CORVANE_FROM_ADDR", raising=False)
    host.clock_readings.extend([1000.0, 1059.9])
    play(corvane, goal=0, initial_balance=100.004, base_unit=0.123)
    assert host.args_of("format_time") == [(59,)]
    assert record(host) == ["05/03/2025", "Evo", "Corvane", 0.123, 100.0, 0.0, 100.0, "Won", "0:00:00"]
    email = host.of("send_email")[0]
    assert email.args == ("Evo", "T1", "me@example.org", "Won", "EUR", 0.123, 100.0, 100.0, 0.0, "0:00:00", "Corvane")
    assert email.kwargs == {"from_addr": "support@corvane.example"}


def test_sender_address_comes_from_the_environment(corvane, host, monkeypatch):
    monkeypatch.setenv("CORVANE_FROM_ADDR", "help@casino.example")
    play(corvane, goal=0)
    assert host.of("send_email")[0].kwargs == {"from_addr": "help@casino.example"}


def test_host_error_mid_run_reaches_the_caller_and_saves_nothing(corvane, host):
    host.script("result_check", MISS, RuntimeError("screen lost"))
    with pytest.raises(RuntimeError, match="screen lost"):
        play(corvane, liveStats=True)
    assert not set(host.names()) & {"save_balance", "save_data", "send_email", "graph.run"}


# --- mended faults ----------------------------------------------------------------------


def test_progression_that_runs_out_restarts_in_the_same_settlement(corvane, host, scans):
    host.script("result_check", MISS, MISS, MISS)
    play(corvane, number=[[1, 2], 0, 1, "Fix Section", NO_RESET], max_loss=6)
    assert stakes(host) == [0.1, 0.2, 0.1]
    assert len(scans["fixed"]) == 2  # the restart scans again, as a reset does


def test_spin_settled_before_any_centre_is_a_loss(corvane, host, scans):
    scans["centres"].append(0)
    host.script("can_I_bet", False)
    host.script("find_best_combination", {0.1: 1}, {0.1: 1})
    host.script("result_check", HIT, MISS)
    play(corvane, number=[FIB, None, 2, "FTW Section", NO_RESET], goal=1, max_loss=2.6)
    assert scans["moving"] == []  # after the loss no scan; the centre is the result
    assert host.args_of("click_on_the_wheel") == [("Evo", "T1", HIT)]
    assert record(host)[6:8] == [97.4, "Lost"]


@pytest.mark.parametrize(
    "number, bad",
    [
        ([[1, 0, 2], 0, 0, "Fix Section", 5], "0"),
        ([[1, -2], 0, 0, "Fix Section", 5], "-2"),
        ([[1, 1.5], 0, 0, "Fix Section", 5], "1.5"),
        ([["2"], 0, 0, "Fix Section", 5], "'2'"),
        ([[1], 37, 0, "Fix Section", 5], "37"),
        ([[1], -1, 0, "Fix Section", 5], "-1"),
        ([[1], "5", 0, "Fix Section", 5], "'5'"),
        ([[1], None, 0, "Fix Section", 5], "None"),
    ],
)
def test_bad_multiplier_or_centre_is_refused_before_any_table_call(corvane, host, number, bad):
    with pytest.raises(ValueError, match=f"{bad!s} is not"):
        play(corvane, number=number)
    assert host.calls == []


def test_moving_section_ignores_the_centre(corvane, host):
    play(corvane, number=[[1], 99, 0, "FTW Section", 5], goal=0)
    assert host.names()[0] == "adjust_length_section"


# --- options file -----------------------------------------------------------------------


@pytest.fixture
def options_file(tmp_path, monkeypatch):
    monkeypatch.setenv("APPDATA", str(tmp_path))
    path = tmp_path / "Ostrel_Roulette" / "form_data.txt"

    def write(**fields):
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(json.dumps(fields))

    write.path = path
    return write


# Each run loses three bets (the results miss the section played) and then stops at the floor.
@pytest.mark.parametrize(
    "fields, max_loss, results, first_stakes, scan_args",
    [
        (
            dict(
                corvane_prog="2, 4,6",
                corvane_center="17",
                wait="2",
                corvane_options="Fix Section",
                corvane_reset="2",
                other="x",
            ),
            12,
            [5, 0, 5],
            [0.2, 0.4, 0.2],
            (17, 2),
        ),
        (
            dict(corvane_prog="fibonacci", corvane_center="", wait="1", corvane_options="FTW Section"),
            6.5,
            [5, 0, 5],
            [0.1, 0.1, 0.2],
            (1,),
        ),
        (
            dict(corvane_prog=" ", corvane_center="0", corvane_options="Fix Section"),
            6.5,
            [5, 5, 5],
            [0.1, 0.1, 0.2],
            None,
        ),
    ],
)
def test_options_from_the_file_are_interpreted_and_the_file_emptied(
    corvane, host, scans, options_file, fields, max_loss, results, first_stakes, scan_args
):
    options_file(**fields)
    scans["centres"].append(0)
    host.script("result_check", *results)
    play(corvane, number=0, max_loss=max_loss)
    assert stakes(host) == first_stakes
    assert options_file.path.read_text() == ""
    if scan_args is None:
        assert scans["fixed"] == scans["moving"] == []
    elif len(scan_args) == 2:
        assert scans["fixed"][0][6:8] == scan_args
    else:
        assert scans["moving"][0][6] == scan_args[0]


def test_empty_options_file_is_waited_for_and_not_emptied_again(corvane, host, options_file, monkeypatch):
    options_file()
    options_file.path.write_text("")
    real_read = corvane.read_data_from_file
    reads = []

    def read_when_written(path):
        reads.append(path)
        if len(reads) == 3:
            options_file(corvane_prog="3", corvane_center="0", corvane_options="Fix Section")
        return real_read(path)

    monkeypatch.setattr(corvane, "read_data_from_file", read_when_written)
    play(corvane, number=0, goal=0)
    assert len(reads) == 3 and reads[0] == str(options_file.path)
    assert json.loads(options_file.path.read_text())["corvane_prog"] == "3"


def test_the_form_is_read_where_the_stand_in_host_saves_it(corvane, host, tmp_path, monkeypatch):
    from corvane_tools.host.page_server import options_file_path, save_options

    monkeypatch.setenv("APPDATA", str(tmp_path / "appdata"))
    saved = options_file_path()
    save_options(dict(corvane_prog="3", corvane_center="0", corvane_options="Fix Section"), saved)
    host.script("result_check", MISS)
    play(corvane, number=0, max_loss=3.9)
    assert stakes(host) == [0.3] and saved.read_text() == ""


def test_the_default_progression_is_the_command_lines_and_starts_over_after_its_end(corvane, host, options_file):
    import corvane_exact

    default = list(corvane_exact.DEFAULT_PROGRESSION)
    assert len(default) == 50 and default[:2] == [1, 1]
    assert all(a + b == c for a, b, c in zip(default, default[1:], default[2:], strict=False))
    options_file(corvane_prog="Fibonacci", corvane_center="0", corvane_options="Fix Section")
    host.script("max_bets", *[[1e12]] * (len(default) + 1), [0])
    host.script("result_check", *[MISS] * (len(default) + 1))
    play(corvane, number=0, base_unit=1, initial_balance=1e12, goal=1, max_loss=1e12)
    assert stakes(host) == default + [1]


@pytest.mark.parametrize(
    "fields, bad",
    [
        (dict(corvane_prog="1,0,2", corvane_center="3"), "0"),
        (dict(corvane_prog="1,2", corvane_center="40"), "40"),
    ],
)
def test_bad_options_in_the_file_are_refused_before_any_table_call(corvane, host, options_file, fields, bad):
    options_file(corvane_options="Fix Section", **fields)
    with pytest.raises(ValueError, match=f"{bad} is not"):
        play(corvane, number=0)
    assert host.calls == []


def test_unreadable_options_text_raises_the_conversion_error(corvane, host, options_file):
    options_file(corvane_prog="1,,2", corvane_center="3", corvane_options="Fix Section")
    with pytest.raises(ValueError, match="invalid literal for int"):
        play(corvane, number=0)
