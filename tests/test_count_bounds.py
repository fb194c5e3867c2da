"""Counts the player gives: checked against memory and cores before any work, bounded in
their argument types, a thread that cannot start, and Ctrl-C in the middle of a solve."""

import os
import re
import signal
import subprocess
import sys
from pathlib import Path

import pytest
from support.command_line import refusal

from corvane_tools import run as runs
from corvane_tools.figures import exact_figures, run_plan, run_search, sweep_grid
from corvane_tools.options import arguments, counts, run_options

# AddressSanitizer reserves terabytes of address space at start, so a capped child
# process cannot even start under the sanitizer build.
uncapped_only = pytest.mark.skipif(
    bool(os.environ.get("CORVANE_SANITIZED")), reason="AddressSanitizer cannot start under an address-space cap"
)

ROOT = Path(__file__).resolve().parents[1]
RUN = ["--balance", "100", "--goal", "20", "--max-loss", "50"]
# An address-space cap under which every command must answer, not fail or be killed.
CAP = 3_000_000_000

posix_only = pytest.mark.skipif(sys.platform == "win32", reason="address-space limits are POSIX")


def capped(command, cap=CAP, **options):
    """``command`` in a child process whose address space is capped at ``cap`` bytes."""
    import resource

    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (cap, cap))

    env = dict(os.environ, PYTHONPATH=str(ROOT))
    return subprocess.run(command, capture_output=True, text=True, cwd=ROOT, env=env, preexec_fn=limit, **options)


def huge_count_cases(tmp):
    """(command line, exit status, what the last line of standard error holds) for each
    count a player can give, at 10**9 and 10**12."""
    sweep = ["sweep", "--base-unit", "0.1", "--balance", "100", "--max-loss", "50", "--out", str(tmp)]
    cases = []
    for n in (10**9, 10**12):
        cases += [
            (["exact", "--base-unit", "0.1", *RUN, "--max-states", str(n)], 2, "give --max-states at most"),
            (["plan", "--base-unit", "0.1", *RUN, "--runs", "3", "--max-states", str(n)], 2, "give --max-states"),
            (["search", "--chips", "0.1", *RUN, "--longest", "3", "--max-states", str(n)], 2, "give --max-states"),
            (["search", "--chips", "0.1", *RUN, "--longest", "3", "--jobs", str(n)], 0, "chosen run"),
            (["search", "--chips", "0.1", *RUN, "--longest", "3", "--top", str(n)], 0, "chosen run"),
            (["plan", "--base-unit", "0.1", *RUN, "--runs", "3", "--jobs", str(n)], 0, ""),
            ([*sweep, "--goal", "10:20:5", "--jobs", str(n)], 0, ""),
            ([*sweep, "--goal", f"1:{n}:1"], 2, "at most 200 per axis"),
            ([*sweep, "--goal", "10:20:5", "--max-states", str(n)], 2, "give --max-states at most"),
            (["exact", "--base-unit", "0.1", "--balance", str(n), "--goal", str(n), "--max-loss", str(n)], 2, "states"),
            (["exact", "--base-unit", "0.1", *RUN, "--scan", str(n)], 2, "--scan: must be at most 1,000"),
            (["estimate", "--base-unit", "0.1", *RUN, "--scan", str(n)], 2, "--scan: must be at most 1,000"),
            (["exact", "--base-unit", "0.1", *RUN, "--reset", str(n)], 2, "--reset: must be at most 1,000"),
            (["exact", "--base-unit", "0.1", *RUN, "--progression", f"1,{n}"], 0, ""),
            (
                ["estimate", "--base-unit", "1", "--balance", str(n), "--goal", str(n), "--max-loss", str(n)],
                2,
                "spins on average",
            ),
        ]
    return cases


@uncapped_only
@posix_only
def test_every_huge_count_is_answered_under_an_address_space_cap(tmp_path):
    failures = []
    for argv, status, says in huge_count_cases(tmp_path):
        done = capped([sys.executable, "-m", "corvane_tools", *argv], timeout=120)
        last = (done.stderr.strip().splitlines() or [""])[-1]
        if status == 0:
            last = done.stdout.strip().splitlines()[-1] if done.stdout.strip() else ""
        answered = done.returncode == status and says in last and "Traceback" not in done.stderr
        if status == 2:
            answered = answered and last.startswith(f"corvane {argv[0]}: error: ")
        if not answered:
            failures.append((argv, done.returncode, done.stderr[-400:]))
    assert failures == []


def test_a_state_limit_is_checked_against_memory_at_its_boundary(monkeypatch):
    monkeypatch.setattr(counts, "memory_bound", lambda: 1000 * counts.MOST_BYTES_PER_STATE)
    counts.check_max_states(1000)
    with pytest.raises(ValueError, match=r"--max-states 1,001 .*; give --max-states at most 1,000$"):
        counts.check_max_states(1001)


@pytest.mark.parametrize("jobs, kept, noted", [(None, None, False), (4, 4, False), (5, 4, True), (10**4, 4, True)])
def test_jobs_are_capped_at_the_cores_with_a_note(monkeypatch, capsys, jobs, kept, noted):
    monkeypatch.setattr(counts, "cores", lambda: 4)
    assert counts.capped_jobs(jobs) == kept
    err = capsys.readouterr().err
    assert (err == f"note: --jobs {jobs:,} lowered to 4, the machine's cores\n") if noted else err == ""


def test_chains_at_once_are_fewer_where_their_limit_would_not_fit_together(monkeypatch, capsys):
    monkeypatch.setattr(counts, "cores", lambda: 8)
    monkeypatch.setattr(counts, "memory_bound", lambda: 3 * 1000 * counts.MOST_BYTES_PER_STATE)
    assert counts.jobs_within_memory(3, 1000) == 3
    assert capsys.readouterr().err == ""
    assert counts.jobs_within_memory(4, 1000) == 3
    assert "solving 3 at once" in capsys.readouterr().err


def test_the_address_space_left_lowers_the_memory_available(monkeypatch):
    monkeypatch.setattr(counts, "machine_available_memory", lambda: 10**12)
    monkeypatch.setattr(counts, "address_space_room", lambda: 10**9)
    assert counts.memory_bound() == counts.MEMORY_SHARE * 10**9
    monkeypatch.setattr(counts, "address_space_room", lambda: None)
    assert counts.memory_bound() == counts.MEMORY_SHARE * 10**12


most = arguments.MOST_MULTIPLIERS


@pytest.mark.parametrize(
    "parse, text, refused",
    [
        (run_options.progression, ",".join(["1"] * most), None),
        (run_options.progression, ",".join(["1"] * (most + 1)), f"at most {most:,} multipliers"),
        (runs.parse_progression, ",".join(["1"] * (most + 1)), f"at most {most:,} multipliers"),
        (run_options.progression, f"1,{arguments.MOST_MULTIPLIER}", None),
        (run_options.progression, f"1,{arguments.MOST_MULTIPLIER + 1}", "multipliers must be at most"),
        (runs.parse_progression, f"{arguments.MOST_MULTIPLIER + 1}", "multipliers must be at most"),
        (arguments.amount, repr(arguments.LARGEST_AMOUNT), None),
        (arguments.amount, repr(arguments.LARGEST_AMOUNT + 0.01), "at most"),
        (arguments.amount, repr(-arguments.LARGEST_AMOUNT - 0.01), "at most"),
        (arguments.whole_number(0, arguments.MOST_SCAN), str(arguments.MOST_SCAN), None),
        (arguments.whole_number(0, arguments.MOST_SCAN), str(arguments.MOST_SCAN + 1), "must be at most 1,000"),
    ],
)
def test_argument_types_bound_counts_and_amounts_at_their_limits(parse, text, refused):
    if refused is None:
        parse(text)
    else:
        with pytest.raises(Exception, match=refused):
            parse(text)


@pytest.mark.parametrize(
    "fields, refused",
    [
        (("1", "0", str(arguments.MOST_SCAN), "", ""), None),
        (("1", "0", str(arguments.MOST_SCAN + 1), "", ""), "the wait '1001' is more than 1,000 misses"),
        ((",".join(["1"] * (most + 1)), "0", "0", "", ""), f"the progression: at most {most:,} multipliers"),
    ],
)
def test_a_saved_form_is_bounded_as_the_options_are(fields, refused):
    if refused is None:
        assert runs.from_form(fields)["scan"] == arguments.MOST_SCAN
    else:
        with pytest.raises(ValueError, match=refused):
            runs.from_form(fields)


def test_a_sweep_keeps_no_distribution_of_its_cells():
    ranges = {"base_unit": [0.1], "goal": [10.0, 20.0], "max_loss": [30.0, 50.0]}
    _, _, grid = sweep_grid.sweep(100.0, ranges, runs.Run(), progress_bar=False)
    solved = [cell.figures for row in grid for cell in row]
    assert all(figures is not None and figures.distribution == [] for figures in solved)


@uncapped_only
@posix_only
def test_threads_that_cannot_start_end_the_solve_with_an_error_after_joining_the_rest():
    # Under a 1 GB address space only a few hundred thread stacks fit.
    script = (
        "import corvane_exact\n"
        "run = dict(base_unit=0.1, initial_balance=100, goal=20, max_loss=50)\n"
        "try:\n"
        "    corvane_exact.analyse_runs([run] * 20000, jobs=10000)\n"
        "except corvane_exact.ThreadsUnavailable as error:\n"
        "    print(error)\n"
    )
    done = capped([sys.executable, "-c", script], cap=10**9, timeout=120)
    assert done.returncode == 0 and done.stderr == ""
    assert re.fullmatch(r"only \d+ of 10000 threads could start \(.*\); ask for fewer jobs\n", done.stdout)


def many_configurations(tmp):
    """A search of 20,100 configurations: one chip, 201 progressions that differ in their
    first multiplier, each at every reset."""
    progressions = []
    for first in range(1, 202):
        progressions += ["--progression", ",".join([str(first)] + ["1"] * 99)]
    return ["--chips", "0.5", "--balance", "5000", "--goal", "10", "--max-loss", "4900", *progressions]


def long_sweep(tmp):
    """A sweep of 38,000 cells."""
    axes = ["--goal", "10:199:1", "--max-loss", "100:299:1"]
    return ["--base-unit", "0.1", "--balance", "500", *axes, "--out", str(tmp)]


def long_plan(tmp):
    """A plan whose carried runs take seconds: its later runs sum millions of products."""
    return ["--base-unit", "0.1", "--balance", "1000", "--goal", "500", "--max-loss", "900", "--runs", "10"]


@posix_only
@pytest.mark.parametrize(
    "command, options, counted, least",
    [
        ("search", many_configurations, "configurations", 20_000),
        ("sweep", long_sweep, "cells", 38_000),
        ("plan", long_plan, None, None),
    ],
)
def test_ctrl_c_ends_a_solve_on_eight_jobs_and_says_how_far_it_got(tmp_path, command, options, counted, least):
    env = dict(os.environ, PYTHONPATH=str(ROOT))
    argv = [sys.executable, "-m", "corvane_tools", command, *options(tmp_path), "--jobs", "8"]
    solve = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=ROOT, env=env)
    seen = ""
    while f"{command}:" not in seen:  # the bar: the solves have started
        piece = solve.stderr.read(1)
        assert piece, "the command ended before its bar showed"
        seen += piece
    solve.send_signal(signal.SIGINT)
    out, err = solve.communicate(timeout=60)
    assert solve.returncode == 130 and "Traceback" not in err
    last = err.strip().splitlines()[-1]
    if counted is None:  # its progress counts no such things: the share done
        assert re.fullmatch(rf"interrupted: {command}: \d+ % done, none of it reported", last), last
        return
    found = re.fullmatch(rf"interrupted: {command}: ([\d,]+) of ([\d,]+) {counted} finished, none of it reported", last)
    assert found, last
    finished, total = (int(group.replace(",", "")) for group in found.groups())
    assert finished < total and total >= least


RUN_OUT_OF_MEMORY = [
    (["exact", "--base-unit", "0.1", *RUN], "analyse", "a lower --max-states or a larger --base-unit"),
    (["plan", "--base-unit", "0.1", *RUN, "--runs", "2"], "plan_runs", "fewer --jobs or fewer --runs"),
    (["search", "--chips", "0.1", *RUN, "--longest", "2"], "search_runs", "a lower --max-states or fewer --jobs"),
    (["sweep", "--base-unit", "0.1", "--balance", "100", "--goal", "10:20:10", "--max-loss", "50"], "analyse_runs", ""),
]


@pytest.mark.parametrize("argv, solver, remedy", RUN_OUT_OF_MEMORY)
def test_work_that_runs_out_of_memory_all_the_same_is_refused_naming_what_to_change(
    monkeypatch, capsys, tmp_path, argv, solver, remedy
):
    def out_of_memory(*args, **kwargs):
        raise MemoryError("std::bad_alloc")

    for module in (exact_figures, run_plan.corvane_exact, run_search):
        if hasattr(module, solver):
            monkeypatch.setattr(module, solver, out_of_memory)
    extra = ["--out", str(tmp_path)] if argv[0] == "sweep" else []
    _, error = refusal(capsys, [*argv, *extra])
    assert error.startswith("the work did not fit in the memory available; give ") and error.endswith(remedy)
