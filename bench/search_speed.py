"""The search of the bench grid (bench/parallel_solves.py's: 2,145 configurations) on one
job and on eight, in configurations a second, against the figures measured on this
machine for the solver before its sums ran in lanes (products as taps, the enumeration
linear, the ranking by raw doubles), and whether the ranking is the same on both job
counts. Goal: eight jobs at 5,000 configurations a second or more.

Where the time of one job goes (perf, one job, 3.5 ms a configuration before): BiCGSTAB
47 % (its products 25 %, the triangular preconditioner 11 %, dots 7 %, the vector updates
5 %), building the chain 29 % (walking the streaks 14 %, numbering the states by balance
and their rows 12 %, sorting 2 %), Gauss-Seidel sweeps 5 %, the banded LU 5 %, explicit
residuals 3 %, the figures after the solve 2 %, allocation 3 %.

The grid's runs: its 2,145 configurations, counted when the goal was set, held 1,456 that
play the same run as another (lists longer than where a losing streak from the highest
balance runs out of money); they are now left out as repeats, and 689 distinct runs are
solved. The goal is read on the grid as a whole: its 2,145 configurations answered a second,
beside the distinct runs solved a second."""

import time

from parallel_solves import SEARCH

import corvane_exact

REPEATS = 2  # the faster of these, the less disturbed by other work on the machine
GOAL = 5000
GRID = 2145  # the grid's configurations as counted when the goal was set
# Measured here on a quiet machine before the lanes (at load about 9 the same build gave
# 263 and 1,901 to 2,008).
BEFORE = {1: 327, 8: 2138}


def fastest(jobs):
    best, result = float("inf"), None
    for _ in range(REPEATS):
        started = time.perf_counter()
        result = corvane_exact.search_runs(**SEARCH, jobs=jobs)
        best = min(best, time.perf_counter() - started)
    return best, result


def main():
    rankings, grid = {}, {}
    for jobs in (1, 8):
        seconds, result = fastest(jobs)
        count = len(result.entries)
        grid[jobs] = GRID / seconds
        rankings[jobs] = list(result.ranking)
        print(
            f"  search {jobs} job(s): the grid in {seconds:6.3f} s ({count:,} distinct runs solved, "
            f"{count / seconds:,.0f} a second), {grid[jobs]:7,.0f} of its configurations a second "
            f"(before: {BEFORE[jobs]:,}, {grid[jobs] / BEFORE[jobs]:4.1f} x)"
        )
    same = rankings[1] == rankings[8]
    print(
        f"goal {'met' if grid[8] >= GOAL else 'NOT met'}: the grid on 8 jobs at {grid[8]:,.0f} "
        f"configurations a second, goal {GOAL:,}; ranking {'identical' if same else 'DIFFERENT'} on 1 and 8 jobs"
    )
    return 0 if same else 1


if __name__ == "__main__":
    raise SystemExit(main())
