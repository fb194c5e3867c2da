"""The search of the bench grid (bench/parallel_solves.py's: 2,145 configurations) on one
job and on eight, in configurations a second, against the figures measured on this
machine for the solver before its sums ran in lanes (products as taps, the enumeration
linear, the ranking by raw doubles), and whether the ranking is the same on both job
counts. Goal: eight jobs at 5,000 configurations a second or more.

Where the time of one job goes (perf, one job, 3.5 ms a configuration before): BiCGSTAB
47 % (its products 25 %, the triangular preconditioner 11 %, dots 7 %, the vector updates
5 %), building the chain 29 % (walking the streaks 14 %, numbering the states by balance
and their rows 12 %, sorting 2 %), Gauss-Seidel sweeps 5 %, the banded LU 5 %, explicit
residuals 3 %, the figures after the solve 2 %, allocation 3 %."""

import time

from parallel_solves import SEARCH

import corvane_exact

REPEATS = 2  # the faster of these, the less disturbed by other work on the machine
GOAL = 5000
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
    rankings, speed = {}, {}
    for jobs in (1, 8):
        seconds, result = fastest(jobs)
        count = len(result.entries)
        speed[jobs] = count / seconds
        rankings[jobs] = list(result.ranking)
        print(
            f"  search {jobs} job(s): {count:,} configurations in {seconds:6.3f} s, "
            f"{speed[jobs]:7,.0f} a second (before: {BEFORE[jobs]:,}, {speed[jobs] / BEFORE[jobs]:4.1f} x)"
        )
    same = rankings[1] == rankings[8]
    print(
        f"goal {'met' if speed[8] >= GOAL else 'NOT met'}: 8 jobs at {speed[8]:,.0f} a second, goal {GOAL:,}; "
        f"ranking {'identical' if same else 'DIFFERENT'} on 1 and 8 jobs"
    )
    return 0 if same else 1


if __name__ == "__main__":
    raise SystemExit(main())
