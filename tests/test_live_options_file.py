"""``live --options-file [FILE]``: the saved form checked as ``exact`` checks it, before the
strategy reads (and empties) it."""

import csv
import json

import pytest
from support.command_line import refusal

from corvane_tools.cli import main

AMOUNTS = ["--base-unit", "0.1", "--balance", "100", "--goal", "20", "--max-loss", "50"]
FORM = dict(corvane_prog="1,2,4", corvane_options="Fix Section", corvane_center="26", wait="1", corvane_reset="3")


def form_text(**change):
    return json.dumps(dict(FORM, **change))


# Saved forms a live run cannot play, and what the refusal names.
HOSTILE = [
    ("", "the file is empty (a live run has used it)"),  # the strategy would wait for the page
    ("[1, 2]", "holds no form"),
    ('"a text"', "holds no form"),
    ("5", "holds no form"),
    ("null", "holds no form (a JSON object), only null"),  # the strategy would wait for ever
    ("{}", "section centre None is not a whole number"),
    (form_text()[:-1] + ', "corvane_center": 1e400}', "section centre inf is not a whole number"),
    (form_text()[:-1] + ', "corvane_center": NaN}', "section centre nan is not a whole number"),
    ("[" * 100_000 + "]" * 100_000, "nested too deeply"),
    ("{not json", "is not a saved form"),
    (form_text(corvane_prog="1,2,x"), "progression '1,2,x' is not whole numbers"),
    (form_text(corvane_prog="1,,2"), "progression '1,,2' is not whole numbers"),
    (form_text(corvane_prog="2,0"), "progression '2,0' has a multiplier below 1"),
    (form_text(corvane_prog=[1, 2]), "progression [1, 2] is not whole numbers"),
    (form_text(corvane_center="37"), "section centre '37' is not a wheel number 0 to 36"),
    (form_text(corvane_center=""), "section centre '' is not a whole number"),
    (form_text(wait={"a": 1}), "wait {'a': 1} is not a whole number"),
    (form_text(corvane_reset="1e999"), "reset '1e999' is not a whole number"),
]


@pytest.fixture
def saved(tmp_path, monkeypatch):
    """The host's place for the saved form, under a fresh APPDATA."""
    monkeypatch.setenv("APPDATA", str(tmp_path / "appdata"))
    path = tmp_path / "appdata" / "Ostrel_Roulette" / "form_data.txt"
    path.parent.mkdir(parents=True)
    return path


@pytest.mark.parametrize("content, says", HOSTILE, ids=[says for _, says in HOSTILE])
def test_a_form_the_run_would_refuse_is_refused_before_the_strategy_reads_it(
    corvane, monkeypatch, capsys, tmp_path, saved, content, says
):
    def never(*args):
        raise AssertionError("the strategy must not be called")

    monkeypatch.setattr(corvane, "Corvane_Strategy", never)
    saved.write_text(content)
    _, message = refusal(capsys, ["live", "--options-file", "--out", str(tmp_path / "out")])
    assert says in message and str(saved) in message
    assert saved.read_text() == content  # left as it was
    # The same form, the same reading and the same words in exact.
    _, exact_message = refusal(capsys, ["exact", *AMOUNTS, "--options-file", str(saved)])
    assert exact_message == message


def test_a_form_in_a_file_of_its_own_is_played_and_left_as_it_is(tmp_path, saved, capsys):
    elsewhere = tmp_path / "my_form.txt"
    elsewhere.write_text(form_text())
    out = tmp_path / "out"
    assert main(["live", "--options-file", str(elsewhere), "--max-spins", "5", "--out", str(out)]) == 0
    assert elsewhere.read_text() == form_text()
    # The host's own form, named or not, is played as the host plays it: read and emptied.
    for argv in (["--options-file"], ["--options-file", str(saved)]):
        saved.write_text(form_text())
        assert main(["live", *argv, "--max-spins", "5", "--out", str(out)]) == 0
        assert saved.read_text() == ""
    printed = capsys.readouterr().out
    assert printed.count("Outcome: ") == 3
    # All three runs played the same form, and their records say so.
    with (out / "data" / "results.csv").open(newline="", encoding="utf-8") as file:
        rows = list(csv.DictReader(file))
    assert {(row["progression"], row["center"], row["scan"], row["reset"]) for row in rows} == {
        ("1,2,4", "26", "1", "3")
    }
