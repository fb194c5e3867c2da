"""The search of the bench grid (bench/parallel_solves.py's: 2,145 configurations) on one
job and on eight, in configurations a second, against the figures measured on this
machine before the chain was built by bet windows and lattice slots and the solves
started from their neighbours' visits, and whether the ranking is the same on both job
counts and the same as the one kept in search_ranking.json (solved cold, each run on its
own, by the solver before those changes). Goal: eight jobs at 5,000 configurations a
second or more, read on the grid as a whole: its 2,145 configurations answered a second.

The grid's runs: its 2,145 configurations, counted when the goal was set, held 1,456 that
play the same run as another (lists longer than where a losing streak from the highest
balance runs out of money); they are now left out as repeats, and 689 distinct runs are
solved. The kept ranking is that of the 689, which is the ranking of the 2,145 before with
each repeat dropped after its first place.

Where the time of one job goes now (perf, one job, 1.5 ms a configuration): BiCGSTAB 35 %,
building the chain 17 %, the Gauss-Seidel sweeps 7 %, the banded LU 7 % (its band 2 %),
copies and zeroing of vectors 5 %, the figures after the solve 4 %, explicit residuals 4 %.
Before (3.2 ms a configuration): BiCGSTAB 47 %, building the chain 29 % (walking the
streaks 14 %, numbering the states by balance and their rows 12 %, sorting 2 %),
Gauss-Seidel 5 %, the banded LU 5 %. What paid: the sweeps and BiCGSTAB started from the
visits of the run searched before (in blocks of eight, the same whatever the jobs): 866
of the 1,478 runs that needed BiCGSTAB converge by sweeps alone; the landings numbered by
a slot on the lattice of the streak's moves in place of a hash and a sort; the bet guard
as one window of balances per spin; the factorisation at once where it costs fewer steps
than BiCGSTAB ever takes here; BiCGSTAB's products after its preconditioner formed from the
downward edges alone; a stalled BiCGSTAB within the rounding allowance taken in
place of a factorisation; the explored lists reserved for the span of balances."""

import json
import time
from pathlib import Path

from parallel_solves import SEARCH

import corvane_exact

REPEATS = 3  # the faster of these, the less disturbed by other work on the machine
GOAL = 5000
GRID = 2145  # the grid's configurations as counted when the goal was set
KEPT = Path(__file__).resolve().parent / "search_ranking.json"
# The grid's configurations a second, measured here (load about 2 to 3) with the build
# before the repeats were found, the bet windows, the lattice slots and the warm starts.
BEFORE = {1: 308, 8: 2143}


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
    as_kept = rankings[1] == json.loads(KEPT.read_text())
    print(
        f"goal {'met' if grid[8] >= GOAL else 'NOT met'}: the grid on 8 jobs at {grid[8]:,.0f} "
        f"configurations a second, goal {GOAL:,}; ranking {'identical' if same else 'DIFFERENT'} on 1 and 8 "
        f"jobs, {'identical to' if as_kept else 'DIFFERENT from'} the kept one"
    )
    return 0 if same and as_kept else 1


if __name__ == "__main__":
    raise SystemExit(main())
