"""The search for the best configured run: against a brute-force loop over analyse_run, its
record of everything searched, bounds, the saved form played back, and batches that give
the same figures on one thread as on several."""

import json
import threading

import pytest
from support.ranking_reference import ranked, score_width

import corvane_exact
from corvane_tools.cli import main
from corvane_tools.figures import run_search, sweep_grid
from corvane_tools.host.casino.runner import play_live
from corvane_tools.run import Run, read_form

AMOUNTS = dict(initial_balance=20, goal=5, max_loss=10)
CHIPS = [0.1, 0.2, 1]  # 1: its first bet (13) is above the loss limit
TABLE_LIMIT = 0.5  # 0.2 x 4 is above it
# The standard families cut at lengths up to 3: flat, Fibonacci, doubling and +1 steps,
# each list once.
FAMILY = [[1], [1, 1], [1, 1, 2], [1, 2], [1, 2, 4], [1, 2, 3]]
SEARCH = [
    "search",
    "--chips",
    "0.1,0.2,1",
    "--balance",
    "20",
    "--goal",
    "5",
    "--max-loss",
    "10",
    "--table-limit",
    str(TABLE_LIMIT),
    "--longest",
    "3",
]


def every_configuration(pinned=None):
    """Every chip, list and reset (1 to the list's length, and never; or only the ``pinned``
    one), in the search's order."""
    return [
        (chip, progression, reset)
        for chip in CHIPS
        for progression in FAMILY
        for reset in ([*range(1, len(progression)), None] if pinned is None else [pinned])
    ]


def solved(chip, progression, reset):
    return corvane_exact.analyse_run(
        chip, *AMOUNTS.values(), progression=progression, reset=reset, table_limit=TABLE_LIMIT
    )


def figures(found):
    return tuple(found.outcomes.values()), found.below_start, found.expected_bets, found.expected_final_balance


def searched(capsys, tmp_path, *extra):
    path = tmp_path / "search.json"
    assert main([*SEARCH, "--json", str(path), *extra]) == 0
    return capsys.readouterr().out, json.loads(path.read_text())


def assert_same_chances(row, found):
    """The searched row's outcome chances are those of the run solved alone, to within the
    two proven bounds (the search starts each solve from the visits of the run before it);
    returns that width."""
    within = row["error_bound"] + found.error_bound
    assert row["outcomes"].keys() == found.outcomes.keys()
    for word, chance in found.outcomes.items():
        assert row["outcomes"][word] == pytest.approx(chance, rel=0, abs=within)
    return within


def key(row):
    return row["chip"], list(row["progression"]), row["reset"]


def expected_order(rows, objective):
    """The rows as the ranking rule orders them, from each run solved on its own."""
    found = [solved(*key(row)) for row in rows]
    value = (lambda f: f.probability) if objective == "won" else (lambda f: f.expected_final_balance)
    widths = [score_width(f, objective, corvane_exact.RANKING_RESOLUTION) for f in found]
    return [rows[i] for i in ranked([value(f) for f in found], widths)]


# A reset given pins the search to it: below, at and past the families' lengths.
@pytest.mark.parametrize("pinned", [None, 1, 2, 3])
def test_search_ranks_every_run_as_the_brute_force_loop_does(capsys, tmp_path, pinned):
    out, record = searched(capsys, tmp_path, *([] if pinned is None else ["--reset", str(pinned)]))
    configurations = record["configurations"]
    assert record["run"]["reset"] == pinned
    if pinned is not None:
        assert {row["reset"] for row in configurations} == {pinned}
        assert out.splitlines()[0].endswith(f"; reset after {pinned} losses only")
    # Nothing is lost by leaving out a configuration that plays the same run as one
    # searched: each configuration's figures are those of a searched one of its chip.
    every = every_configuration(pinned)
    assert record["searched"] == len(configurations) and record["searched"] + record["repeated"] == len(every)
    by_chip = {}
    for row in configurations:
        by_chip.setdefault(row["chip"], []).append(figures(solved(*key(row))))
    for chip, progression, reset in every:
        assert figures(solved(chip, progression, reset)) in by_chip[chip]
    # The ranking is the brute force's over the runs searched: by the chance of "Won",
    # chances within each other's bounds in the order searched. Chip 1 cannot place its
    # first bet (above the table limit and the loss limit): refused.
    playable = [row for row in configurations if row["chip"] != 1]
    expected = expected_order(playable, "won")
    ranked = sorted((row for row in configurations if row["rank"]), key=lambda row: row["rank"])
    assert [key(row) for row in ranked] == [key(row) for row in expected]
    # To within the bounds, the means relatively.
    for row in ranked:
        found = solved(*key(row))
        within = assert_same_chances(row, found)
        assert row["below_start"] == pytest.approx(found.below_start, rel=0, abs=within)
        profit = found.expected_final_balance - AMOUNTS["initial_balance"]
        assert row["expected_profit"] == pytest.approx(profit, rel=1e-9)
        assert row["expected_bets"] == pytest.approx(found.expected_bets, rel=1e-9)
    (refused,) = [row for row in configurations if row["refusal"]]
    assert refused["chip"] == 1 and refused["refusal"] == "cannot bet" and "table limit" in refused["reason"]
    assert record["refused"] == {"cannot bet": 1} and record["chosen"] == ranked[0]["index"]
    # The table shows every outcome word and names the chosen run with its amounts.
    best = ranked[0]
    assert all(f'"{word}"' in out for word in corvane_exact.OUTCOMES)
    assert (
        f"chosen run: base unit {best['chip']:g}, progression {','.join(map(str, best['progression']))}, "
        f"reset {best['reset'] or 'never'}; balance 20, goal 5, loss limit 10, table limit 0.5"
    ) in out
    assert "1 cannot bet" in out


@pytest.mark.parametrize(
    "objective, bound, figure",
    [
        ("won", ["--max-below-start", "50"], lambda found: found.below_start),
        ("profit", ["--max-lost", "3"], lambda found: found.outcomes["Lost"]),
    ],
)
def test_a_bound_leaves_out_what_exceeds_it_and_the_rest_keeps_its_order(capsys, tmp_path, objective, bound, figure):
    _, record = searched(capsys, tmp_path, "--objective", objective, *bound)
    limit = float(bound[1]) / 100
    playable = [row for row in record["configurations"] if row["chip"] != 1]
    within = [row for row in playable if figure(solved(*key(row))) <= limit]
    assert 0 < len(within) < len(playable)  # the bound does leave some out
    expected = expected_order(within, objective)
    ranked = sorted((row for row in record["configurations"] if row["rank"]), key=lambda row: row["rank"])
    assert [key(row) for row in ranked] == [key(row) for row in expected]
    assert all(not row["admitted"] for row in record["configurations"] if row["rank"] is None)


def test_the_saved_form_is_the_chosen_run_for_the_readers_and_the_live_run(capsys, tmp_path, monkeypatch, corvane):
    form = tmp_path / "appdata" / "Ostrel_Roulette" / "form_data.txt"
    argv = [
        "search",
        "--chips",
        "0.1",
        "--balance",
        "100",
        "--goal",
        "20",
        "--max-loss",
        "50",
        "--progression",
        "1,2,3,5",
        "--progression",
        "1,2,4,8,16,32",
        "--json",
        str(tmp_path / "s.json"),
        "--save-form",
        str(form),
    ]
    assert main(argv) == 0
    assert "it is what the host and live --options-file --base-unit 0.1 " in capsys.readouterr().out
    record = json.loads((tmp_path / "s.json").read_text())
    chosen = record["configurations"][record["chosen"]]
    assert chosen["reset"] is not None  # a reset is in the form, not only the list
    # The command line's reader gives the same run, and so the same figures.
    values = read_form(form)
    run = Run(**values)
    assert (list(run.progression), run.reset) == (chosen["progression"], chosen["reset"])
    assert_same_chances(chosen, corvane_exact.analyse_run(0.1, 100, 20, 50, **run.engine_kwargs()))
    # The live run reads it from where the host keeps it and plays its stakes.
    monkeypatch.setenv("APPDATA", str(tmp_path / "appdata"))
    run = Run(base_unit=0.1, balance=100, goal=20, max_loss=50)
    report = play_live(corvane, run, tmp_path / "live", seed=1, hosts_form=True, echo=None)
    bets = [spin for spin in report.table.reports if spin.hit is not None]
    progression, reset = chosen["progression"], chosen["reset"]
    stakes, at, losses = [], 0, 0
    for spin in bets:
        stakes.append(round(progression[at] * 0.1, 2))
        at, losses = (0, 0) if spin.hit else (at + 1, losses + 1)
        if losses == reset or at == len(progression):
            at = losses = 0
    assert [spin.per_number for spin in bets] == stakes
    hits = "".join("x" if spin.hit else "." for spin in bets)
    assert "." * reset in hits[:-1]  # the reset was played


def test_no_run_is_searched_twice_where_a_losing_streak_runs_dry():
    # At chip 0.3 a Fibonacci streak from the highest balance, 1,199.99, cannot bet the
    # twelfth multiplier (144) after losing the first eleven, although 144 alone would fit:
    # the cuts at 12, 13 and 14 are one run, searched once.
    found = corvane_exact.search_runs(1000, 200, 900, chips=[0.3], longest=14, table_limit=100)
    runs = [figures(entry.figures) for entry in found.entries if entry.figures is not None]
    assert len(set(runs)) == len(runs)
    fibonacci = [len(entry.progression) for entry in found.entries if entry.family == "Fibonacci"]
    assert max(fibonacci) == 12


def test_batches_give_the_same_figures_on_one_thread_as_on_several():
    arguments = dict(chips=[0.1, 0.2, 0.3, 0.5], longest=12, table_limit=5)
    one = corvane_exact.search_runs(100, 20, 50, jobs=1, **arguments)
    four = corvane_exact.search_runs(100, 20, 50, jobs=4, **arguments)
    assert one.ranking == four.ranking and len(one.entries) > 50

    def figures(entry):
        found = entry.figures
        return (
            None
            if found is None
            else (
                found.outcomes,
                found.below_start,
                found.expected_final_balance,
                found.expected_bets,
                found.error_bound,
                found.states,
            )
        )

    assert [figures(e) for e in one.entries] == [figures(e) for e in four.entries]

    ranges = {"base_unit": [0.1], "goal": [5.0, 10.0, 15.0, 20.0], "max_loss": [10.0, 30.0, 50.0]}
    run = Run(progression=(1, 2, 4, 8), reset=3)
    grids = [sweep_grid.sweep(100, ranges, run, progress_bar=False, jobs=jobs)[2] for jobs in (1, 4)]
    assert [[c.row(100) for c in row] for row in grids[0]] == [[c.row(100) for c in row] for row in grids[1]]


def test_a_batch_reports_on_the_calling_thread_and_stops_when_the_report_raises():
    runs = [
        dict(base_unit=0.01, initial_balance=100 + n, goal=20, max_loss=50, progression=[1, 2, 3], reset=2)
        for n in range(64)
    ]
    threads = set()

    def report(done, total):
        threads.add(threading.get_ident())

    solved = corvane_exact.analyse_runs(runs, jobs=4, progress=report)
    assert threads == {threading.get_ident()} and all(one.figures for one in solved)

    def interrupted(done, total):
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        corvane_exact.analyse_runs(runs, jobs=4, progress=interrupted)
    # A run the live run refuses is refused on its own, with the reason.
    mixed = corvane_exact.analyse_runs([runs[0], dict(runs[0], base_unit=0.001), dict(runs[0], progression=[])])
    assert mixed[0].refusal is None
    assert [(one.refusal, one.figures) for one in mixed[1:]] == [("amount", None), ("configuration", None)]
    assert "base_unit" in mixed[1].reason


def test_pareto_front_keeps_the_points_no_other_beats_in_both():
    points = [(10, -1), (20, -2), (15, -3), (20, -1.5), (5, -0.5), (5, -0.7)]
    assert run_search.pareto_front(points) == [4, 0, 3]


@pytest.mark.parametrize(
    "given, carried",
    [
        ([], "fixed section around 0"),
        (
            ["--center", "26", "--reset", "2"],
            "reset after 2 losses, table limit 100 per number, fixed section around 26",
        ),
        (["--section", "moving", "--scan", "2"], "moving section, waiting for 2 misses"),
    ],
)
def test_the_saved_form_and_the_run_line_carry_the_section_and_wait_given(capsys, tmp_path, given, carried):
    form = tmp_path / "form.txt"
    assert main(["search", "--chips", "0.1", "--longest", "2", "--save-form", str(form), *given]) == 0
    described = [line for line in capsys.readouterr().out.splitlines() if line.startswith("run: ")]
    saved = Run(**read_form(form))
    assert described == [saved.replace(source="the search's chosen run").describe()]
    assert described[0].endswith(carried)


def test_a_pinned_reset_is_a_loss_count_of_at_least_one():
    arguments = dict(chips=[0.1], progressions=[[1, 2, 4]], jobs=1)
    with pytest.raises(ValueError, match="reset must be at least 1"):
        corvane_exact.search_runs(100, 20, 50, reset=0, **arguments)
    (entry,) = corvane_exact.search_runs(100, 20, 50, reset=1, **arguments).entries
    assert (entry.progression, entry.reset) == ([1, 2, 4], 1)
