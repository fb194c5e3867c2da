"""The interpreter's evaluation order, as Python code around the modules sees it: the
function before its arguments, arguments and operands from left to right, in the order
the strategy's Python form writes them, whichever compiler built the modules."""

import pytest
from support.fake_host import FakeHost
from test_live_run import HIT, MISS, NO_RESET, play


class LoggingHost(FakeHost):
    """The scriptable host, noting each function fetched from it and each call, in one log
    that the test's own replacements write to as well. Functions in ``missing`` are absent."""

    def __init__(self, log, missing=()):
        super().__init__()
        self.log, self.missing = log, set(missing)

    def __getattr__(self, name):
        if name in getattr(self, "missing", ()):
            raise AttributeError(f"module 'Mossgate' has no attribute {name!r}")
        function = super().__getattr__(name)
        self.log.append(("fetch", name))

        def logged(*args, **kwargs):
            self.log.append((name, *args))
            return function(*args, **kwargs)

        return logged


class Multiplier(int):
    """A progression value that notes each product it is the right operand of."""

    def __rmul__(self, other):
        Multiplier.log.append(("times", other, int(self)))
        return other * int(self)


class Log(list):
    host: LoggingHost


@pytest.fixture
def log(corvane, monkeypatch):
    """One log for the host, a looked-up ``round`` and the multipliers; the host is bound."""
    events = Log()

    def logging_round(number, digits):
        events.append(("round", number))
        return round(number, digits)

    monkeypatch.setattr(corvane, "round", logging_round, raising=False)
    monkeypatch.setattr(Multiplier, "log", events, raising=False)
    events.host = LoggingHost(events)
    monkeypatch.setattr(corvane, "Mossgate", events.host)
    monkeypatch.setattr(corvane, "time", events.host.time)
    monkeypatch.setattr(corvane, "Live_Graph", events.host.Live_Graph)
    return events


class LoggingMapping(dict):
    def __init__(self, log, *args):
        super().__init__(*args)
        self.log = log

    def __getattribute__(self, name):
        if name == "get":
            object.__getattribute__(self, "log").append("fetch get")
        return super().__getattribute__(name)

    def get(self, key, default=None):
        self.log.append(key)
        return super().get(key, default)


def test_process_data_asks_the_keys_in_the_written_order(corvane):
    asked = []
    options = LoggingMapping(asked, {"corvane_reset": "5", "wait": "2", "corvane_prog": "1,2"})
    assert corvane.process_data(options) == ("1,2", None, "2", None, "5")
    keys = ["corvane_prog", "corvane_center", "wait", "corvane_options", "corvane_reset"]
    assert asked == [event for key in keys for event in ("fetch get", key)]


def test_a_won_cycle_evaluates_in_the_written_order(corvane, log):
    log.host.script("result_check", HIT)
    one = Multiplier(1)
    play(corvane, number=[[one], 0, 0, "Fix Section", NO_RESET], goal=1)
    bet = round(13 * 0.1 * 1, 2)
    stake = round(bet / 13, 2)
    staked = round(100 - bet, 2)
    first_guard = log.index(("is_light", "Evo", "T1")) + 1
    assert log[first_guard : first_guard + 25] == [
        # Guard: the whole bet, then the stake per number before the table is asked.
        ("round", bet),
        ("round", bet / 13),
        ("fetch", "max_bets"),
        ("max_bets", "Evo", "T1"),
        # The host function comes before the stake that is its argument.
        ("fetch", "find_best_combination"),
        ("round", bet / 13),
        ("find_best_combination", "Evo", "T1", "EUR", stake, 3),
        ("fetch", "can_I_bet"),
        ("can_I_bet", "Evo", "T1"),
        ("round", bet),
        ("round", 100 - bet),
        ("fetch", "bet_time_closed"),
        ("bet_time_closed", "Evo", "T1"),
        ("fetch", "can_I_bet"),
        ("can_I_bet", "Evo", "T1"),
        ("fetch", "result_check"),
        ("result_check", "Evo", "T1", 1),
        # Payout: 36 times the multiplier, then the base unit to two decimals.
        ("times", 36, 1),
        ("round", 0.1),
        ("round", staked + 36 * 0.1),
        # Next stake: 13 times the multiplier, then times the base unit.
        ("times", 13, 1),
        ("round", 13 * 0.1),
        # The guard ends the run at the goal; the outcome's stake, then the host's clock.
        ("round", bet),
        ("round", 0.1),
        ("fetch", "format_time"),
    ]


@pytest.mark.parametrize(
    "missing, replaced, run",
    [
        # Mossgate.format_time(int(end - start))
        ("format_time", "int", lambda corvane: play(corvane, goal=0)),
        # Mossgate.send_email(..., from_addr=<the sender address from os.environ>)
        ("send_email", "os", lambda corvane: play(corvane, goal=0)),
        # Mossgate.click_at_base_unit(casino, table, currency, min(chips), ...)
        (
            "click_at_base_unit",
            "min",
            lambda corvane: corvane.scan_n_numbers("Evo", "T1", "EUR", 100, 100, 3, 0, 2, corvane.categories, 0),
        ),
    ],
)
def test_a_missing_host_function_is_reported_before_its_arguments_are_evaluated(
    corvane, log, monkeypatch, missing, replaced, run
):
    class Evaluated(Exception):
        pass

    class Refusing:
        def __call__(self, *args):
            raise Evaluated(replaced)

        def __getattr__(self, name):
            raise Evaluated(f"{replaced}.{name}")

    log.host.missing.add(missing)
    log.host.script("result_check", MISS)
    monkeypatch.setattr(corvane, replaced, Refusing(), raising=False)
    with pytest.raises(AttributeError, match=f"has no attribute '{missing}'"):
        run(corvane)


def test_section_wait_compares_casino_and_flag_where_the_steps_do(corvane, log):
    class Casino(str):
        __hash__ = str.__hash__

        def __eq__(self, other):
            log.append(("casino ==", other))
            return str.__eq__(self, other)

        def __ne__(self, other):
            log.append(("casino !=", other))
            return str.__ne__(self, other)

    class Flag(int):
        def __eq__(self, other):
            log.append(("just_start ==", other))
            return int(self) == other

    log.host.script("result_check", MISS)
    casino = Casino("Evo")
    corvane.scan_n_numbers(casino, "T1", "EUR", 100, 100, 3, 0, 1, corvane.categories, Flag(1))
    assert log[:11] == [
        ("fetch", "save_last_results"),
        ("save_last_results", casino, "T1"),
        ("fetch", "can_I_bet"),
        ("can_I_bet", casino, "T1"),
        ("fetch", "is_there_a_difference"),
        ("is_there_a_difference", casino, "T1"),
        ("casino ==", "Stake_us"),
        ("just_start ==", True),
        ("casino !=", "Stake_us"),
        ("fetch", "result_check"),
        ("result_check", casino, "T1", 1),
    ]
