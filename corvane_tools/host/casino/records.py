"""The host's records of live runs: CSV files in a data folder and mail in an outbox.

Every run that writes into the same folder adds rows under one header with fixed columns,
each row carrying the run's identifier:

- ``results.csv``: one row per run, the strategy's result record followed by what a
  player needs to repeat the run (the version of these tools, seed, amounts, progression,
  section, reset, table limit) and what came of it (profit, spins, the casino's balance
  and profit, why the casino's differs from the strategy's, why a run was stopped);
- ``balances.csv``: the balance history the strategy hands over, one row per point;
- ``spins.csv``: one row per spin the table played (entry "spin"), one per betting cycle
  that staked without placing its chips ("staked without chips": its stake is in
  ``unplaced``), and one for the chips still on the table when a run was stopped ("left on
  the table"). The casino's balance moves by ``paid`` less ``staked`` of each row.

Each results and spins row carries its moment on the table's clock as an ISO 8601 time.
"""

import csv
import itertools
import mailbox
import time
from datetime import datetime
from email.message import EmailMessage
from email.utils import formatdate
from pathlib import Path

from corvane_tools import version
from corvane_tools.host import regular_files

# The strategy's result record, in its order.
RESULT_RECORD = ("date", "casino", "strategy", "base_unit", "initial_balance", "goal", "balance", "result", "duration")
# The run's settings, as the player chose them on the host.
RUN_PARAMETERS = (
    "seed",
    "currency",
    "max_loss",
    "progression",
    "section",
    "center",
    "scan",
    "reset",
    "table_limit",
    "timeout_rate",
    "max_spins",
    "max_time",
)
# "corvane_version" is the version of these tools that wrote the row, not the opaque
# "version" the host passes to its own calls.
RESULT_COLUMNS = (
    *RESULT_RECORD,
    "run",
    "corvane_version",
    "time",
    *RUN_PARAMETERS,
    "profit",
    "spins",
    "casino_balance",
    "casino_profit",
    "why_casino_differs",
    "stopped_by",
)
BALANCE_COLUMNS = ("run", "bet", "x", "balance")
SPIN_COLUMNS = (
    "run",
    "time",
    "spin",
    "entry",
    "result",
    "center",
    "stake",
    "staked",
    "hit",
    "paid",
    "unplaced",
    "tracked_balance",
    "casino_balance",
)
SPIN = "spin"
STAKED_WITHOUT_CHIPS = "staked without chips"
LEFT_ON_THE_TABLE = "left on the table"

STOPPED = "Stopped"  # the result of a run that the host stopped before the strategy ended it


def outcome_meaning(result, target, floor, table_limit):
    """What the strategy's outcome word says about the run, in the player's terms."""
    meanings = {
        "Won": f"the balance reached the target {target:.2f}",
        "Lost": f"the balance ended less than one per-number stake above the loss floor {floor:.2f}",
        "Table Limit": f"the next stake per number is above the table limit {table_limit:.2f}",
        "Tied": f"stopped short of the goal: the next stake no longer fit above the loss floor "
        f"{floor:.2f}, though the balance stayed more than one per-number stake above it",
        STOPPED: "the host stopped the run before the strategy ended it",
    }
    return meanings.get(result, "an outcome this host does not know")


def signed_profit(profit):
    """ "profit +4.40" or "loss -26.00": the amount always beside its sign and its name. A
    negative zero (a difference rounded from just below zero) is a profit of +0.00."""
    return f"{'profit' if profit >= 0 else 'loss'} {profit + 0.0:+.2f}"


def iso_time(moment):
    """A moment (seconds since the epoch) as local ISO 8601 time with its offset."""
    return datetime.fromtimestamp(moment).astimezone().isoformat(timespec="seconds")


def format_time(seconds):
    """A duration in whole seconds as H:MM:SS."""
    seconds = int(seconds)
    if seconds < 0:
        raise ValueError(f"a duration cannot be negative: {seconds}")
    hours, rest = divmod(seconds, 3600)
    minutes, seconds = divmod(rest, 60)
    return f"{hours}:{minutes:02d}:{seconds:02d}"


class RecordBook:
    """The records of one run. ``parameters`` maps ``RUN_PARAMETERS`` to this run's values;
    ``table`` (set once the table exists) tells the spins played, the casino's balance and
    the time on its clock; ``ledger`` (a ``ledger.MoneyLedger``, when set) why the casino's
    balance differs from the strategy's; ``mailbox_file`` and ``mail`` say where its e-mail
    goes (see ``deliver``)."""

    def __init__(self, folder, run="", parameters=None, table=None, *, mailbox_file=None, mail=True):
        folder = Path(folder)
        self.data_dir = folder / "data"
        self.outbox = folder / "outbox"
        self.balances_file = self.data_dir / "balances.csv"
        self.results_file = self.data_dir / "results.csv"
        self.spins_file = self.data_dir / "spins.csv"
        self.run = run
        self.parameters = dict(parameters or {})
        self.table = table
        self.mailbox_file = None if mailbox_file is None else Path(mailbox_file)
        self.mail = mail
        self.ledger = None
        self.sent = []
        self.result = None  # the results row of this run, once written
        self.history: tuple[list, list] = ([], [])  # the balance history of this run, once handed over
        self._x_values = None

    def columns(self):
        return {self.results_file: RESULT_COLUMNS, self.balances_file: BALANCE_COLUMNS, self.spins_file: SPIN_COLUMNS}

    def set_aside_other_columns(self):
        """Moves a record file whose header is not ours (an older layout) aside, so this
        run's rows never land under other columns; returns the (old, new) paths moved."""
        moved = []
        for path, columns in self.columns().items():
            regular_files.check(path, "record")
            if not path.exists():
                continue
            with path.open(newline="", encoding="utf-8") as file:
                header = next(csv.reader(file), None)
            if header is None or tuple(header) == columns:
                continue
            aside = next(
                candidate
                for n in itertools.count(1)
                if not (candidate := path.with_name(f"{path.stem}-other-columns-{n}{path.suffix}")).exists()
            )
            path.rename(aside)
            moved.append((path, aside))
        return moved

    # --- the host's record calls -----------------------------------------------------
    def save_balance(self, values):
        """The strategy hands its history over as two lists, the x values and then the
        balances; the pair becomes one row per point."""
        if self._x_values is None:
            self._x_values = list(values)
            return
        x_values, self._x_values = self._x_values, None
        self.save_history(x_values, list(values))

    def save_data(self, record):
        if len(record) != len(RESULT_RECORD):
            raise ValueError(f"a result record has {len(RESULT_RECORD)} values, not {len(record)}")
        self.save_result(list(record))

    def send_email(
        self,
        casino,
        table,
        to_addr,
        result,
        currency,
        base_unit,
        initial_balance,
        balance,
        goal,
        total_time,
        strategy,
        *,
        from_addr,
    ):
        """Writes the result e-mail where this book's mail goes; returns where it went."""
        profit = round(balance - initial_balance, 2)
        max_loss = self.parameters.get("max_loss")
        floor = initial_balance - max_loss if max_loss is not None else float("nan")
        meaning = outcome_meaning(
            result, initial_balance + goal, floor, self.parameters.get("table_limit", float("nan"))
        )
        message = EmailMessage()
        message["From"] = from_addr
        message["To"] = to_addr
        # The table's clock, as every other time of the run: the e-mail's table says it.
        message["Date"] = formatdate(None if self.table is None else self.table.clock.time(), localtime=True)
        casino_balance, casino_profit, differs = self.casino_view(initial_balance)
        casino_says = (
            "" if casino_profit == "" or casino_profit == profit else f", casino {signed_profit(casino_profit)}"
        )
        message["Subject"] = f"{strategy} live run: {result} ({signed_profit(profit)}{casino_says})"
        message.set_content(
            "\n".join(
                [
                    f"Strategy: {strategy}",
                    f"Casino: {casino}",
                    f"Table: {table}",
                    f"Result: {result} ({signed_profit(profit)}: {meaning})",
                    f"Currency: {currency}",
                    f"Base unit: {base_unit}",
                    f"Initial balance: {initial_balance}",
                    f"Final balance: {balance}",
                    f"Profit: {profit:+.2f}",
                    *(
                        []
                        if casino_profit == ""
                        else [f"Casino balance: {casino_balance:.2f}", f"Casino profit: {casino_profit:+.2f}"]
                    ),
                    *([f"Why the casino differs: {differs}"] if differs else []),
                    f"Goal: {goal}",
                    f"Loss limit: {'unknown' if max_loss is None else max_loss}",
                    f"Spins: {'unknown' if self.table is None else self.table.settled_spins}",
                    f"Duration: {total_time}",
                ]
            )
            + "\n",
            cte="8bit",
        )  # long lines stay whole instead of quoted-printable
        return self.deliver(message, f"{strategy}-{result}")

    def deliver(self, message, name):
        """Puts a message where this book's mail goes: appended to ``mailbox_file`` (an mbox
        file, each message marked with its run), nowhere when ``mail`` is off, else a
        message file of its own in the outbox, numbered in order; returns where it went."""
        if not self.mail:
            return None
        if self.mailbox_file is not None:
            message["X-Corvane-Run"] = str(self.run)
            self.mailbox_file.parent.mkdir(parents=True, exist_ok=True)
            regular_files.check(self.mailbox_file, "mailbox")
            box = mailbox.mbox(self.mailbox_file, create=True)
            try:
                box.add(message)
                box.flush()
            finally:
                box.close()
            path = self.mailbox_file
        else:
            self.outbox.mkdir(parents=True, exist_ok=True)
            path = next(
                candidate
                for n in itertools.count(1)
                if not (candidate := self.outbox / f"{n:04d}-{name}.eml".replace(" ", "_")).exists()
            )
            path.write_bytes(bytes(message))
        self.sent.append(path)
        return path

    # --- rows ------------------------------------------------------------------------
    def save_history(self, x_values, balances):
        self.history = (x_values, balances)
        self._append(
            self.balances_file,
            [[self.run, bet, x, balance] for bet, (x, balance) in enumerate(zip(x_values, balances, strict=True))],
        )

    def casino_view(self, initial_balance):
        """The casino's balance and profit, and why it differs from the strategy's balance
        (None when it does not, or when the host cannot tell); "" where there is no table."""
        if self.table is None:
            return "", "", None
        casino = self.table.casino_balance
        differs = None
        if self.ledger is not None:
            differs = self.ledger.differences(casino, self.table.on_table_cents).reason()
        return casino, round(casino - initial_balance, 2), differs

    def now(self):
        return iso_time(time.time() if self.table is None else self.table.clock.time())

    def save_result(self, record, stopped_by=""):
        """The result record followed by this run's parameters and what came of it."""
        initial, balance = record[4], record[6]
        profit = round(balance - initial, 2) if isinstance(balance, (int, float)) else ""
        spins = "" if self.table is None else self.table.settled_spins
        casino, casino_profit, differs = self.casino_view(initial)
        settings = [self.parameters.get(name, "") for name in RUN_PARAMETERS]
        row = [
            *record,
            self.run,
            version.__version__,
            self.now(),
            *settings,
            profit,
            spins,
            casino,
            casino_profit,
            differs or "",
            stopped_by,
        ]
        self._append(self.results_file, [row])
        self.result = dict(zip(RESULT_COLUMNS, row, strict=True))

    def save_spin(self, report, tracked):
        staked = report.staked_on_numbers + report.staked_on_black
        self._spin_row(
            iso_time(report.time),
            report.spin,
            SPIN,
            report.result,
            report.centre,
            report.per_number,
            staked,
            {None: "", True: "hit", False: "miss"}[report.hit],
            f"{report.won:.2f}",
            "",
            tracked,
            report.casino_balance,
        )

    def save_cycle_without_chips(self, cycle):
        """A betting cycle whose stake the strategy booked while its chips did not (all)
        reach the table; ``cycle`` is a ``ledger.Cycle``."""
        self._spin_row(
            iso_time(cycle.time),
            cycle.spin,
            STAKED_WITHOUT_CHIPS,
            "",
            None,
            cycle.per_number / 100,
            0.0,
            "",
            f"{0:.2f}",
            f"{cycle.unplaced / 100:.2f}",
            None,
            cycle.casino / 100,
        )

    def save_left_on_table(self, table, tracked):
        """The chips on the table when the host stopped the run: staked, never settled."""
        numbers = table.layout.numbers
        self._spin_row(
            self.now(),
            table.settled_spins + 1,
            LEFT_ON_THE_TABLE,
            "",
            table.centre_on_table,
            max(numbers.values(), default=0) / 100,
            table.on_table_cents / 100,
            "",
            "",
            "",
            tracked,
            table.casino_balance,
        )

    def _spin_row(
        self, moment, spin, entry, result, centre, per_number, staked, hit, paid, unplaced, tracked, casino_balance
    ):
        self._append(
            self.spins_file,
            [
                [
                    self.run,
                    moment,
                    spin,
                    entry,
                    result,
                    "" if centre is None else centre,
                    f"{per_number:.2f}",
                    f"{staked:.2f}",
                    hit,
                    paid,
                    unplaced,
                    "" if tracked is None else f"{tracked:.2f}",
                    f"{casino_balance:.2f}",
                ]
            ],
        )

    def _append(self, path, rows):
        path.parent.mkdir(parents=True, exist_ok=True)
        regular_files.check(path, "record")
        # One open, one write of whole rows, one close: a run stopped at any moment leaves
        # the file ending on a complete row.
        with path.open("a", newline="", encoding="utf-8") as file:
            writer = csv.writer(file)
            if file.tell() == 0:
                writer.writerow(self.columns()[path])
            writer.writerows(rows)
