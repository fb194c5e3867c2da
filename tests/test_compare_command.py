"""``compare`` and ``backtest --compare`` on forms written by ``search --save-form``."""

import json

import pytest
from support.command_line import refusal

import corvane_exact
from corvane_tools.cli import main
from corvane_tools.run import Run, read_form

AMOUNTS = ["--balance", "30", "--goal", "10", "--max-loss", "20"]
WORDS = tuple(corvane_exact.OUTCOMES)


@pytest.fixture(scope="module")
def forms(tmp_path_factory):
    """Two forms the search saves: its best run by "Won" and by expected profit."""
    folder = tmp_path_factory.mktemp("forms")
    saved = {}
    for objective in ("won", "profit"):
        saved[objective] = folder / f"{objective}.txt"
        argv = ["search", "--chips", "0.2", *AMOUNTS, "--progression", "1,2,4", "--progression", "1,1,2,3"]
        assert main([*argv, "--objective", objective, "--save-form", str(saved[objective])]) == 0
    return saved


def compared(capsys, *argv):
    assert main(["compare", *map(str, argv), "--json", "-"]) == 0
    return json.loads(capsys.readouterr().out)


def test_the_same_form_twice_is_all_on_the_diagonal(forms, capsys):
    found = compared(capsys, forms["won"], forms["won"], "--base-unit", 0.2, *AMOUNTS)
    diagonal = sum(found["joint"][w][w] for w in WORDS)
    assert diagonal == pytest.approx(1, abs=found["bound"])
    assert found["equal"] == pytest.approx(1, abs=found["bound"])
    assert found["a_ahead"] == found["b_ahead"] == found["mean_difference"] == 0


@pytest.mark.parametrize("own", [[], ["--b-base-unit", "0.5"], ["--a-goal", "5", "--b-max-loss", "15"]])
def test_each_side_is_the_form_alone_at_its_own_amounts(forms, capsys, own):
    found = compared(capsys, forms["won"], forms["profit"], "--base-unit", 0.2, *AMOUNTS, *own)
    shared = dict(base_unit=0.2, initial_balance=30, goal=10, max_loss=20)
    for name, form in (("a", forms["won"]), ("b", forms["profit"])):
        amounts = dict(shared)
        for flag, value in zip(own[::2], own[1::2], strict=True):
            side, _, key = flag.removeprefix("--").partition("-")
            if side == name:
                amounts[{"base-unit": "base_unit", "goal": "goal", "max-loss": "max_loss"}[key]] = float(value)
        run = Run(table_limit=100.0, **read_form(form))
        alone = corvane_exact.analyse_run(**amounts, **run.engine_kwargs())
        for word in WORDS:
            assert found["sides"][name]["outcomes"][word] == pytest.approx(
                alone.outcomes[word], abs=found["bound"] + alone.error_bound
            )
        expected = alone.expected_final_balance - amounts["initial_balance"]
        assert found["sides"][name]["expected_profit"] == pytest.approx(expected, abs=found["mean_bound"] + 1e-9)
    assert found["a_ahead"] + found["equal"] + found["b_ahead"] == pytest.approx(1, abs=3 * found["bound"])


def test_the_text_shows_the_table_and_each_run_alone(forms, capsys):
    assert main(["compare", str(forms["won"]), str(forms["profit"]), "--base-unit", "0.2", *AMOUNTS]) == 0
    out = capsys.readouterr().out
    assert "by outcome words, A's down and B's across (%)" in out
    assert all(f'  "{word}"' in out for word in WORDS)
    assert "A alone:" in out and "B alone:" in out and "error bound" in out


def write(path, **fields):
    form = {"corvane_prog": "1,2,4", "corvane_center": "0", "wait": "0", "corvane_options": "Fix Section"}
    form.update(fields)
    path.write_text(json.dumps(form), encoding="utf-8")
    return str(path)


def test_a_waiting_or_moving_run_is_sampled_beside_no_exact_figures(tmp_path, capsys):
    a = write(tmp_path / "a.txt", wait="2")
    b = write(tmp_path / "b.txt", corvane_options="Moving Section")
    found = compared(capsys, a, b, "--base-unit", 0.2, *AMOUNTS, "--sample", 2000)
    assert found["bound"] is None and found["pairs"] == 2000
    assert sum(found["joint"][w][x] for w in WORDS for x in WORDS) == pytest.approx(1)


def test_sampled_pairs_sit_beside_the_exact_figures(forms, capsys):
    found = compared(capsys, forms["won"], forms["profit"], "--base-unit", 0.2, *AMOUNTS, "--sample", 20000)
    sampled = found["sampled"]
    assert sampled["pairs"] == 20000
    error = sampled["mean_standard_error"]
    assert abs(sampled["mean_difference"] - found["mean_difference"]) <= 4 * error


@pytest.mark.parametrize(
    ("fields", "extra", "message"),
    [
        ({"wait": "1"}, [], "give --sample N"),
        ({}, ["--max-states", "4"], "--max-states"),
        ({}, ["--b-max-loss", "31"], "run B's loss limit 31 is larger than its starting balance 30"),
        ({"corvane_center": "40"}, [], "section centre"),
    ],
    ids=["waits", "max states", "loss above balance", "centre"],
)
def test_compare_refuses_with_one_line(tmp_path, capsys, fields, extra, message):
    a = write(tmp_path / "a.txt")
    b = write(tmp_path / "b.txt", **fields)
    _, error = refusal(capsys, ["compare", a, b, "--base-unit", "0.2", *AMOUNTS, *extra])
    assert message in error


def test_compare_refuses_a_missing_form(tmp_path, capsys):
    a = write(tmp_path / "a.txt")
    _, error = refusal(capsys, ["compare", a, str(tmp_path / "none.txt"), "--base-unit", "0.2", *AMOUNTS])
    assert "no options file" in error


def pairs_played(out):
    """The pairs counted and the 16 cells of the table of counts."""
    pairs = int(out.split(" pairs played on the recording")[0].rsplit("\n", 1)[-1].strip().replace(",", ""))
    table = out.split("A's down and B's across (pairs)\n")[1].splitlines()[1:5]
    return pairs, [[int(cell.replace(",", "")) for cell in row.split('"')[-1].split()] for row in table]


def test_backtest_compare_counts_pairs_on_the_recording(forms, tmp_path, capsys):
    spins = tmp_path / "spins.txt"
    spins.write_text("\n".join(str((11 * k + k * k) % 37) for k in range(800)), encoding="utf-8")
    argv = ["backtest", "--spins", str(spins), "--base-unit", "0.2", *AMOUNTS, "--compare"]
    assert main([*argv, str(forms["won"]), str(forms["won"])]) == 0
    same = capsys.readouterr().out
    pairs, cells = pairs_played(same)
    assert pairs > 2 and sum(cells[w][w] for w in range(4)) == pairs
    assert "equal profit                       100.0000 %" in same
    assert main([*argv, str(forms["won"]), str(forms["profit"])]) == 0
    pairs, cells = pairs_played(capsys.readouterr().out)
    assert sum(map(sum, cells)) == pairs > 0
