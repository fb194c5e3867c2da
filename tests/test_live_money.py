"""The money as it is: the casino's account beside the strategy's books, row by row.

The strategy stakes in every cycle and books the spin it reads; the casino moves only with
chips. The spins record holds a row for every amount that moved on the table or in the
strategy's books, and the summary, the results row and the e-mail say why the two differ."""

import csv
import email

import pytest

from corvane_tools.figures.live_report import play_and_describe
from corvane_tools.host.casino.records import LEFT_ON_THE_TABLE, SPIN, STAKED_WITHOUT_CHIPS
from corvane_tools.host.casino.runner import play_live
from corvane_tools.run import Run

# A moving section with time-outs: some cycles stake while the casino takes no bet.
MOVING = Run(
    base_unit=0.2,
    balance=200,
    goal=30,
    max_loss=100,
    progression=[1, 2, 4, 8, 16],
    reset=5,
    moving=True,
    scan=0,
    table_limit=5,
)
WITH_TIMEOUTS = dict(seed=5, timeout_rate=0.2)


def spin_rows(report):
    with report.spins_file.open(newline="", encoding="utf-8") as file:
        return list(csv.DictReader(file))


def results_row(report):
    with report.results_file.open(newline="", encoding="utf-8") as file:
        return list(csv.DictReader(file))[-1]


def assert_rows_add_up_to_the_casino(report, rows):
    """Each row moves the casino's account by what was paid less what was staked on the table."""
    cents = report.initial_balance * 100 + sum(
        round(100 * float(row["paid"] or 0)) - round(100 * float(row["staked"])) for row in rows
    )
    assert cents == round(100 * report.casino_balance)
    assert float(rows[-1]["casino_balance"]) == report.casino_balance


def stop_after_bets(bets):
    """A table hook: Ctrl-C arrives in the strategy's one-second wait after the stake of
    bet number ``bets``, while its chips lie on the table."""

    def hook(table):
        clock, seen = table.clock, []

        def sleep(seconds):
            if seconds == 1 and table.layout.numbers:
                seen.append(seconds)
                if len(seen) == bets:
                    raise KeyboardInterrupt
            clock.advance(seconds)

        clock.sleep = sleep

    return hook


def test_cycles_staked_without_chips_have_their_rows_and_the_difference_its_reason(corvane, tmp_path):
    lines = []
    report = play_live(corvane, MOVING, tmp_path, echo=None, **WITH_TIMEOUTS)
    rows = spin_rows(report)
    assert_rows_add_up_to_the_casino(report, rows)
    chipless = [row for row in rows if row["entry"] == STAKED_WITHOUT_CHIPS]
    assert chipless and all(row["staked"] == "0.00" and float(row["unplaced"]) > 0 for row in chipless)
    assert [int(row["spin"]) for row in rows if row["entry"] == SPIN] == list(range(1, report.table.settled_spins + 1))
    unplaced = sum(float(row["unplaced"]) for row in chipless)
    # The strategy's +35.00 beside the casino's +23.80: the player is told both, and why.
    assert (report.profit, report.casino_profit) == (35.0, 23.8)
    reason = (
        f"the strategy's balance is 11.20 above the casino's: {len(chipless)} cycles staked "
        f"{unplaced:.2f} without placing chips; payouts of 21.60 booked but never paid"
    )
    assert report.why_casino_differs == reason
    row = results_row(report)
    assert (row["profit"], row["casino_profit"], row["why_casino_differs"]) == ("35.0", "23.8", reason)
    message = email.message_from_bytes(report.email_file.read_bytes())
    assert message["Subject"] == "Corvane live run: Won (profit +35.00, casino profit +23.80)"
    assert f"Casino profit: +23.80\nWhy the casino differs: {reason}\n" in message.get_payload()

    play_and_describe(MOVING, tmp_path / "again", echo=lines.append, **WITH_TIMEOUTS)
    assert "Casino:  profit +23.80 beside the strategy's profit +35.00" in lines
    assert f"Why:     {reason}" in lines


@pytest.mark.parametrize(
    "run, table, bets", [(Run(), dict(seed=3), 3), (MOVING, WITH_TIMEOUTS, 4)], ids=["plain", "time-outs"]
)
def test_a_bet_on_the_table_when_the_run_is_stopped_has_its_row(corvane, tmp_path, run, table, bets):
    report = play_live(corvane, run, tmp_path, echo=None, table_hook=stop_after_bets(bets), **table)
    assert report.stopped_by == "Ctrl-C"
    rows = spin_rows(report)
    assert_rows_add_up_to_the_casino(report, rows)
    left = rows[-1]
    on_table = report.table.on_table_cents / 100
    assert left["entry"] == LEFT_ON_THE_TABLE and float(left["staked"]) == on_table > 0
    assert (left["result"], left["paid"], int(left["spin"])) == ("", "", report.table.settled_spins + 1)
    assert float(left["tracked_balance"]) == report.tracked_balance
    assert f"a bet of {on_table:.2f} left on the table" in report.why_casino_differs
    assert "cannot place" not in report.why_casino_differs
    assert results_row(report)["why_casino_differs"] == report.why_casino_differs


def test_the_same_books_say_nothing_differs(corvane, tmp_path):
    report = play_live(corvane, Run(), tmp_path, seed=7, echo=None)
    assert report.casino_profit == report.profit and report.why_casino_differs is None
    assert {row["entry"] for row in spin_rows(report)} == {SPIN}
    assert results_row(report)["why_casino_differs"] == ""


def test_cycles_short_of_their_stake_are_told_apart_from_cycles_without_chips():
    from corvane_tools.host.casino.ledger import MoneyLedger

    ledger = MoneyLedger(100)
    ledger.cycle_started(0.05, 1, 0.0, 10_000)  # below the smallest chip: nothing placed
    ledger.balance_reported(100)
    ledger.cycle_started(0.13, 2, 30.0, 10_000)  # one 0.10 chip a number: 0.03 short
    ledger.chips_placed(130, 0)
    ledger.balance_reported(99.35)
    ledger.balance_reported(97.66, run_over=True)  # both spins missed
    reason = ledger.differences(casino_balance=98.70).reason()
    assert reason == (
        "the strategy's balance is 1.04 below the casino's: 1 cycle staked 0.65 without placing chips; "
        "1 cycle placed chips 0.39 short of the stake booked (no chip combination makes it up)"
    )
