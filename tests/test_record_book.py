"""The spins record, the e-mail and the mail of a live run as the record book writes them,
from plain values (no table): each kind of spins row column by column, what each outcome is
told to mean, the whole message when the book knows nothing of the table or the loss limit,
and where the mail goes."""

import csv
import email
import mailbox
from datetime import datetime
from types import SimpleNamespace

import pytest

from corvane_tools.host.casino.ledger import Cycle
from corvane_tools.host.casino.records import RUN_PARAMETERS, SPIN_COLUMNS, RecordBook, outcome_meaning, signed_profit
from corvane_tools.host.casino.table import SpinReport
from corvane_tools.host.regular_files import NotARegularFile

FROM = "support@corvane.example"
# The strategy's send_email arguments after the casino, table and address: result,
# currency, base unit, initial balance, final balance, goal, duration, strategy.
SENT = ("EUR", 0.1, 100, 70.4, 10, "0:01:00", "Corvane")


def send(book, result="Lost", details=SENT):
    return book.send_email("Casino", "Table 1", "me@example.org", result, *details, from_addr=FROM)


def message_of(path):
    return email.message_from_bytes(path.read_bytes())


@pytest.mark.parametrize(
    "result, meaning",
    [
        ("Won", "the balance reached the target 110.00"),
        ("Lost", "the balance ended less than one per-number stake above the loss floor 70.00"),
        ("Table Limit", "the next stake per number is above the table limit 5.00"),
        (
            "Tied",
            "stopped short of the goal: the next stake no longer fit above the loss floor 70.00, "
            "though the balance stayed more than one per-number stake above it",
        ),
        ("Stopped", "the host stopped the run before the strategy ended it"),
        ("Bust", "an outcome this host does not know"),
    ],
)
def test_each_outcome_is_told_in_the_players_terms(tmp_path, result, meaning):
    """Target, loss floor and table limit come from the run's amounts and parameters."""
    assert outcome_meaning(result, 110.0, 70.0, 5.0) == meaning
    book = RecordBook(tmp_path, parameters={"max_loss": 30, "table_limit": 5})
    body = message_of(send(book, result)).get_payload()
    assert f"\nResult: {result} (loss -29.60: {meaning})\n" in body


def test_the_whole_email_when_the_book_knows_no_table_and_no_loss_limit(tmp_path):
    message = message_of(send(RecordBook(tmp_path), "Won", ("EUR", 0.1, 100, 110.2, 10, "0:01:00", "Corvane")))
    assert (message["From"], message["To"]) == (FROM, "me@example.org")
    assert message["Subject"] == "Corvane live run: Won (profit +10.20)"
    assert message.get_payload() == (
        "Strategy: Corvane\n"
        "Casino: Casino\n"
        "Table: Table 1\n"
        "Result: Won (profit +10.20: the balance reached the target 110.00)\n"
        "Currency: EUR\n"
        "Base unit: 0.1\n"
        "Initial balance: 100\n"
        "Final balance: 110.2\n"
        "Profit: +10.20\n"
        "Goal: 10\n"
        "Loss limit: unknown\n"
        "Spins: unknown\n"
        "Duration: 0:01:00\n"
    )


@pytest.mark.parametrize(
    "profit, text",
    [
        (0.0, "profit +0.00"),
        (round(100.0 - 100.004, 2), "profit +0.00"),  # -0.0: back at a start with fractions of a cent
        (0.01, "profit +0.01"),
        (-0.01, "loss -0.01"),
        (-26.0, "loss -26.00"),
    ],
)
def test_a_profit_is_named_by_its_sign_and_zero_is_a_profit(profit, text):
    assert signed_profit(profit) == text


def test_mail_to_a_mailbox_is_appended_and_marked_with_its_run(tmp_path):
    box_file = tmp_path / "mail" / "nested" / "backtest.mbox"  # its folders made on the way
    book = RecordBook(tmp_path, run="3f9a", mailbox_file=box_file)
    assert send(book) == send(book, "Won") == box_file
    box = mailbox.mbox(box_file)
    try:
        messages = list(box)
    finally:
        box.close()
    assert [message["X-Corvane-Run"] for message in messages] == ["3f9a", "3f9a"]
    assert [message["Subject"].split(": ")[1].split()[0] for message in messages] == ["Lost", "Won"]
    assert book.sent == [box_file, box_file] and not book.outbox.exists()


def test_mail_off_sends_nothing_and_a_mailbox_that_is_a_folder_is_refused(tmp_path):
    book = RecordBook(tmp_path, mail=False)
    assert send(book) is None and book.sent == [] and not book.outbox.exists()
    folder = tmp_path / "box.mbox"
    folder.mkdir()
    with pytest.raises(NotARegularFile, match=r"^the mailbox .*box\.mbox is a folder, not a regular file$"):
        send(RecordBook(tmp_path, mailbox_file=folder))


MOMENT = 1_800_000_000.0  # a moment on the table's clock


def test_each_kind_of_spins_row_has_its_columns(tmp_path):
    book = RecordBook(tmp_path, run="r1")
    # A hit on the section around 26 beside a chip on black, then a spin without a bet.
    book.save_spin(SpinReport(4, 17, 1.3, 0.1, 3.6, True, 102.3, centre=26, staked_on_black=0.1, time=MOMENT), 102.2)
    book.save_spin(SpinReport(5, 0, 0.0, 0.0, 0.0, None, 102.3, time=MOMENT + 30), None)
    # A cycle that booked 0.20 a number (in cents) while no chip reached the table.
    book.save_cycle_without_chips(Cycle(per_number=20, spin=6, time=MOMENT + 60, casino=10230))
    numbers = SimpleNamespace(numbers=dict.fromkeys(range(13), 20))
    table = SimpleNamespace(
        layout=numbers, settled_spins=6, centre_on_table=26, on_table_cents=260, casino_balance=99.7
    )
    book.save_left_on_table(table, 99.4)
    with book.spins_file.open(newline="", encoding="utf-8") as file:
        header, *rows = list(csv.reader(file))
    assert tuple(header) == SPIN_COLUMNS
    moments = [datetime.fromisoformat(row[1]).timestamp() for row in rows]
    assert moments[:3] == [MOMENT, MOMENT + 30, MOMENT + 60]
    assert [[row[0], *row[2:]] for row in rows] == [
        ["r1", "4", "spin", "17", "26", "0.10", "1.40", "hit", "3.60", "", "102.20", "102.30"],
        ["r1", "5", "spin", "0", "", "0.00", "0.00", "", "0.00", "", "", "102.30"],
        ["r1", "6", "staked without chips", "", "", "0.20", "0.00", "", "0.00", "2.60", "", "102.30"],
        ["r1", "7", "left on the table", "", "26", "0.20", "2.60", "", "", "", "99.40", "99.70"],
    ]


OTHER = b"2,3,4\r\n100,98.7,101.0\r\n"  # a header that is not ours


def header_line(columns):
    return (",".join(columns) + "\r\n").encode()


@pytest.mark.parametrize(
    "files, moved",
    [
        # Each file is judged on its own: ours stays, another layout beside it moves.
        ({"results.csv": "ours", "balances.csv": OTHER}, {"balances.csv": "balances-other-columns-1.csv"}),
        (
            {"spins.csv": OTHER, "results.csv": OTHER},
            {"results.csv": "results-other-columns-1.csv", "spins.csv": "spins-other-columns-1.csv"},
        ),
        # An empty file has no header to differ: it stays and gets ours.
        ({"spins.csv": b""}, {}),
        # A name already taken by an earlier move is skipped.
        (
            {"results.csv": OTHER, "results-other-columns-1.csv": b"x\r\n"},
            {"results.csv": "results-other-columns-2.csv"},
        ),
    ],
    ids=["ours-beside-other", "two-others", "empty", "taken-name"],
)
def test_record_files_of_another_layout_are_moved_aside_whole(tmp_path, files, moved):
    book = RecordBook(tmp_path, run="r1")
    data = tmp_path / "data"
    data.mkdir()
    ours = {path.name: columns for path, columns in book.columns().items()}
    for name, content in files.items():
        (data / name).write_bytes(header_line(ours[name]) if content == "ours" else content)
    set_aside = book.set_aside_other_columns()
    assert {old.name: new.name for old, new in set_aside} == moved
    for old, new in set_aside:
        assert not old.exists() and new.read_bytes() == files[old.name]
    book.save_history([0], [100.0])
    book.save_spin(SpinReport(1, 5, 0.0, 0.0, 0.0, None, 100.0), 100.0)
    for path, columns in book.columns().items():
        if path.exists():
            with path.open(newline="", encoding="utf-8") as file:
                assert tuple(next(csv.reader(file))) == columns


def test_a_result_row_leaves_empty_what_the_book_does_not_know(tmp_path):
    """No table and no parameters: the table's and the run's columns are empty, not guessed."""
    book = RecordBook(tmp_path, run="r1")
    book.save_data(["05/03/2025", "c", "Corvane", 0.1, 100, 10, 110.2, "Won", "0:01:00"])
    with book.results_file.open(newline="", encoding="utf-8") as file:
        (row,) = list(csv.DictReader(file))
    assert (row["run"], row["profit"], row["result"]) == ("r1", "10.2", "Won")
    unknown = [*RUN_PARAMETERS, "spins", "casino_balance", "casino_profit", "why_casino_differs", "stopped_by"]
    assert {name: row[name] for name in unknown} == dict.fromkeys(unknown, "")
