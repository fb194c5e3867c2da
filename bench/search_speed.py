"""The search of the bench grid (bench/parallel_solves.py's: 2,145 configurations) on one
job and on eight, in configurations a second, against the figures measured on this
machine for the solver before its products ran as taps (the search's enumeration then
quadratic in the lists' length), and whether the ranking is the same on both job counts.
Goal: eight jobs at 5,000 configurations a second or more."""

import time

from parallel_solves import SEARCH

import corvane_exact

REPEATS = 2  # the faster of these, the less disturbed by other work on the machine
GOAL = 5000
# Measured here at load about 10 with the taps and the linear enumeration left out.
BEFORE = {1: 165, 8: 1005}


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
