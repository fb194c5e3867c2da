"""The host's records of a live run: CSV files in a data folder and mail in an outbox."""

import csv
import itertools
from email.message import EmailMessage
from email.utils import formatdate
from pathlib import Path

RESULT_COLUMNS = ("date", "casino", "strategy", "base_unit", "initial_balance", "goal",
                  "balance", "result", "duration")


def format_time(seconds):
    """A duration in whole seconds as H:MM:SS."""
    seconds = int(seconds)
    if seconds < 0:
        raise ValueError(f"a duration cannot be negative: {seconds}")
    hours, rest = divmod(seconds, 3600)
    minutes, seconds = divmod(rest, 60)
    return f"{hours}:{minutes:02d}:{seconds:02d}"


class RecordBook:
    def __init__(self, folder):
        folder = Path(folder)
        self.data_dir = folder / "data"
        self.outbox = folder / "outbox"
        self.balances_file = self.data_dir / "balances.csv"
        self.results_file = self.data_dir / "results.csv"
        self.sent = []

    def save_balance(self, values):
        """One list of the balance history (x values or balances) as one row."""
        self._append(self.balances_file, list(values))

    def save_data(self, record):
        if len(record) != len(RESULT_COLUMNS):
            raise ValueError(f"a result record has {len(RESULT_COLUMNS)} values, not {len(record)}")
        self._append(self.results_file, list(record), header=RESULT_COLUMNS)

    def send_email(self, casino, table, to_addr, result, currency, base_unit, initial_balance,
                   balance, goal, total_time, strategy, *, from_addr):
        """Writes the result e-mail as a message file into the outbox; returns its path."""
        message = EmailMessage()
        message["From"] = from_addr
        message["To"] = to_addr
        message["Date"] = formatdate(localtime=True)
        message["Subject"] = f"{strategy} live run: {result}"
        message.set_content("\n".join([
            f"Strategy: {strategy}",
            f"Casino: {casino}",
            f"Table: {table}",
            f"Result: {result}",
            f"Currency: {currency}",
            f"Base unit: {base_unit}",
            f"Initial balance: {initial_balance}",
            f"Final balance: {balance}",
            f"Goal: {goal}",
            f"Duration: {total_time}",
        ]) + "\n")
        self.outbox.mkdir(parents=True, exist_ok=True)
        path = next(candidate for n in itertools.count(1)
                    if not (candidate := self.outbox / f"{n:04d}-{strategy}-{result}.eml".replace(" ", "_")).exists())
        path.write_bytes(bytes(message))
        self.sent.append(path)
        return path

    def _append(self, path, row, header=None):
        path.parent.mkdir(parents=True, exist_ok=True)
        new = not path.exists()
        with path.open("a", newline="", encoding="utf-8") as file:
            writer = csv.writer(file)
            if new and header:
                writer.writerow(header)
            writer.writerow(row)
