"""The host's records of live runs: CSV files in a data folder and mail in an outbox.

Every run that writes into the same folder adds rows under one header with fixed columns,
each row carrying the run's identifier:

- ``results.csv``: one row per run, the strategy's result record followed by what a
  player needs to repeat the run (the version of these tools, seed, amounts, progression,
  section, reset, table limit) and what came of it (profit, spins, the casino's balance, why a run was stopped);
- ``balances.csv``: the balance history the strategy hands over, one row per point;
- ``spins.csv``: one row per spin the table played.
"""

import csv
import itertools
import mailbox
from email.message import EmailMessage
from email.utils import formatdate
from pathlib import Path

from corvane_tools import version

# The strategy's result record, in its order.
RESULT_RECORD = ("date", "casino", "strategy", "base_unit", "initial_balance", "goal",
                 "balance", "result", "duration")
# The run's settings, as the player chose them on the host.
RUN_PARAMETERS = ("seed", "currency", "max_loss", "progression", "section", "center", "scan",
                  "reset", "table_limit", "timeout_rate", "max_spins", "max_time")
# "corvane_version" is the version of these tools that wrote the row, not the opaque
# "version" the host passes to its own calls.
RESULT_COLUMNS = (*RESULT_RECORD, "run", "corvane_version", *RUN_PARAMETERS, "profit", "spins",
                  "casino_balance", "stopped_by")
BALANCE_COLUMNS = ("run", "bet", "x", "balance")
SPIN_COLUMNS = ("run", "spin", "result", "centre", "stake", "staked", "hit", "paid",
                "tracked_balance", "casino_balance")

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
    """"profit +4.40" or "loss -26.00": the amount always beside its sign and its name."""
    return f"{'profit' if profit >= 0 else 'loss'} {profit:+.2f}"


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
    ``table`` (set once the table exists) tells the spins played and the casino's balance;
    ``mailbox_file`` and ``mail`` say where its e-mail goes (see ``deliver``)."""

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
        self.sent = []
        self.result = None  # the results row of this run, once written
        self.history = ([], [])  # the balance history of this run, once handed over
        self._x_values = None

    def columns(self):
        return {self.results_file: RESULT_COLUMNS, self.balances_file: BALANCE_COLUMNS,
                self.spins_file: SPIN_COLUMNS}

    def set_aside_other_columns(self):
        """Moves a record file whose header is not ours (an older layout) aside, so this
        run's rows never land under other columns; returns the (old, new) paths moved."""
        moved = []
        for path, columns in self.columns().items():
            if not path.exists():
                continue
            with path.open(newline="", encoding="utf-8") as file:
                header = next(csv.reader(file), None)
            if header is None or tuple(header) == columns:
                continue
            aside = next(candidate for n in itertools.count(1) if not (
                candidate := path.with_name(f"{path.stem}-other-columns-{n}{path.suffix}")).exists())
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

    def send_email(self, casino, table, to_addr, result, currency, base_unit, initial_balance,
                   balance, goal, total_time, strategy, *, from_addr):
        """Writes the result e-mail where this book's mail goes; returns where it went."""
        profit = round(balance - initial_balance, 2)
        max_loss = self.parameters.get("max_loss")
        floor = initial_balance - max_loss if max_loss is not None else float("nan")
        meaning = outcome_meaning(result, initial_balance + goal, floor,
                                  self.parameters.get("table_limit", float("nan")))
        message = EmailMessage()
        message["From"] = from_addr
        message["To"] = to_addr
        message["Date"] = formatdate(localtime=True)
        message["Subject"] = f"{strategy} live run: {result} ({signed_profit(profit)})"
        message.set_content("\n".join([
            f"Strategy: {strategy}",
            f"Casino: {casino}",
            f"Table: {table}",
            f"Result: {result} ({signed_profit(profit)}: {meaning})",
            f"Currency: {currency}",
            f"Base unit: {base_unit}",
            f"Initial balance: {initial_balance}",
            f"Final balance: {balance}",
            f"Profit: {profit:+.2f}",
            f"Goal: {goal}",
            f"Loss limit: {'unknown' if max_loss is None else max_loss}",
            f"Spins: {'unknown' if self.table is None else self.table.settled_spins}",
            f"Duration: {total_time}",
        ]) + "\n", cte="8bit")  # long lines stay whole instead of quoted-printable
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
            box = mailbox.mbox(self.mailbox_file, create=True)
            try:
                box.add(message)
                box.flush()
            finally:
                box.close()
            path = self.mailbox_file
        else:
            self.outbox.mkdir(parents=True, exist_ok=True)
            path = next(candidate for n in itertools.count(1)
                        if not (candidate := self.outbox / f"{n:04d}-{name}.eml".replace(" ", "_")).exists())
            path.write_bytes(bytes(message))
        self.sent.append(path)
        return path

    # --- rows ------------------------------------------------------------------------
    def save_history(self, x_values, balances):
        self.history = (x_values, balances)
        self._append(self.balances_file, [[self.run, bet, x, balance] for bet, (x, balance)
                                          in enumerate(zip(x_values, balances, strict=True))])

    def save_result(self, record, stopped_by=""):
        """The result record followed by this run's parameters and what came of it."""
        initial, balance = record[4], record[6]
        profit = round(balance - initial, 2) if isinstance(balance, (int, float)) else ""
        spins, casino = ("", "") if self.table is None else (self.table.settled_spins,
                                                              self.table.casino_balance)
        settings = [self.parameters.get(name, "") for name in RUN_PARAMETERS]
        row = [*record, self.run, version.__version__, *settings, profit, spins, casino, stopped_by]
        self._append(self.results_file, [row])
        self.result = dict(zip(RESULT_COLUMNS, row, strict=True))

    def save_spin(self, report, tracked):
        self._append(self.spins_file, [[
            self.run, report.spin, report.result, "" if report.centre is None else report.centre,
            f"{report.per_number:.2f}", f"{report.staked_on_numbers:.2f}",
            {None: "", True: "hit", False: "miss"}[report.hit], f"{report.won:.2f}",
            "" if tracked is None else f"{tracked:.2f}", f"{report.casino_balance:.2f}"]])

    def _append(self, path, rows):
        path.parent.mkdir(parents=True, exist_ok=True)
        # One open, one write of whole rows, one close: a run stopped at any moment leaves
        # the file ending on a complete row.
        with path.open("a", newline="", encoding="utf-8") as file:
            writer = csv.writer(file)
            if file.tell() == 0:
                writer.writerow(self.columns()[path])
            writer.writerows(rows)
