"""Stand-in for the host's ``Mossgate`` module: the host API, served by the simulated table
of the active session (``corvane_tools.host.casino.session``). Casino and table identifiers are
accepted as the host accepts them; there is one simulated table at a time."""

from corvane_tools.host.casino import records, session
from corvane_tools.host.chips import chip_values


def _table():
    return session.current().table


def _records():
    return session.current().records


# Table state
def can_I_bet(casino, table):
    return _table().can_I_bet()


def bet_time_closed(casino, table):
    return _table().bet_time_closed()


def is_light(casino, table):
    return _table().is_light()


def is_there_a_difference(casino, table):
    return _table().is_there_a_difference()


def result_check(casino, table, i):
    return _table().result_check(i)


def save_last_results(casino, table):
    _table().save_last_results()


# Limits and chips
def max_bets(casino, table):
    return _table().max_bets()


def get_base_units(casino, table, currency):
    """The chip values the table offers for ``currency``, in the host's order."""
    return chip_values(currency)


def find_best_combination(casino, table, currency, stake, version):
    """The strategy asks this once per betting cycle, first: a run past the table's bounds
    may stop here, else the ledger's cycle begins."""
    active = session.current()
    table = active.table
    combination = table.find_best_combination(stake)
    table.cycle_starts(combination)
    if active.ledger:
        table.sync()
        spin, moment, casino_cents = table.settled_spins + 1, table.clock.time(), table.casino_cents
        active.ledger.cycle_started(stake, spin, moment, casino_cents)
    return combination


# Clicks
def adjust_length_section(casino, table, length):
    if length != 13:
        raise ValueError(f"the layout's sections are 13 numbers long, not {length!r}")


def click_at_base_unit(casino, table, currency, base_unit, balance, initial_balance, version):
    active = session.current()
    # The balance first: a run stopped by the chip selection ends on this balance.
    _report_balance(active, balance)
    active.table.select_chip(base_unit)


def _report_balance(active, balance, run_over=False):
    if active.ledger:
        active.ledger.balance_reported(balance, run_over=run_over)
    active.balance_shown(balance)


def click_on_the_wheel(casino, table, center):
    active = session.current()
    before = active.table.casino_cents
    active.table.click_on_the_wheel(center)
    if active.ledger:
        active.ledger.chips_placed(before - active.table.casino_cents, center)


def click_on_black(casino, table):
    _table().click_on_black()


def click_at_undo(casino, table, balance, initial_balance):
    _table().click_at_undo()


# Voice
def mute(casino, table):
    print("[Mossgate] table sound muted")


def speak_message(*message):
    text = " ".join(map(str, message)) or "Please keep the table in view while the strategy plays."
    spoken = session.current().spoken
    # The strategy repeats its message while the table is lit; the console shows it once a run.
    if text not in spoken:
        print(f"[Mossgate says] {text}")
    spoken.append(text)


# Records
format_time = records.format_time


def save_balance(values):
    _records().save_balance(values)


def save_data(record):
    active = session.current()
    _report_balance(active, record[6], run_over=True)
    active.records.save_data(record)


def send_email(*details, from_addr):
    return _records().send_email(*details, from_addr=from_addr)
