"""One core against every core: a 20 x 20 sweep and a search of over 2,000 configurations,
each solved with one job and with all of them, the time per configuration, and whether the
figures are identical. Goal: the all-core run (at most 8 jobs for the ratio) at least
0.6 x min(cores, 8) times as fast as one core."""

import os
import time

import corvane_exact
from corvane_tools.figures.sweep_grid import sweep
from corvane_tools.run import Run

REPEATS = 3  # the fastest of these, the least disturbed by other work on the machine
GOAL_SHARE = 0.6
MOST_JOBS_FOR_GOAL = 8

SWEEP_RUN = Run(progression=(1, 2, 4, 8, 16, 32), reset=5, table_limit=20)
SWEEP_RANGES = {
    "base_unit": [0.1],
    "goal": [10.0 * n for n in range(1, 21)],
    "max_loss": [20.0 * n for n in range(1, 21)],
}
SWEEP_BALANCE = 400
SEARCH = dict(
    initial_balance=1000,
    goal=200,
    max_loss=900,
    chips=[round(0.1 * n, 1) for n in range(1, 26)],
    longest=100,
    table_limit=100,
)


def fastest(compute):
    times, result = [], None
    for _ in range(REPEATS):
        started = time.perf_counter()
        result = compute()
        times.append(time.perf_counter() - started)
    return min(times), result


def sweep_figures(jobs):
    _, _, grid = sweep(SWEEP_BALANCE, SWEEP_RANGES, SWEEP_RUN, progress_bar=False, jobs=jobs)
    return [cell.row(SWEEP_BALANCE) for row in grid for cell in row]


def search_figures(jobs):
    result = corvane_exact.search_runs(**SEARCH, jobs=jobs)
    rows = []
    for entry in result.entries:
        found = entry.figures
        rows.append(
            None
            if found is None
            else (
                tuple(found.outcomes.values()),
                found.below_start,
                found.expected_final_balance,
                found.expected_bets,
                found.error_bound,
            )
        )
    return rows, list(result.ranking)


def compare(name, count, compute, job_counts):
    timed = {jobs: fastest(lambda jobs=jobs: compute(jobs)) for jobs in job_counts}
    one, reference = timed[1]
    for jobs, (seconds, result) in timed.items():
        same = "identical" if result == reference else "DIFFERENT from one job"
        print(
            f"  {name:<8} {jobs:>3} job(s): {seconds:7.3f} s, {1000 * seconds / count:7.3f} ms a "
            f"configuration, {one / seconds:5.2f} x one job, figures {same}"
        )
    return {jobs: one / seconds for jobs, (seconds, _) in timed.items()}, all(
        result == reference for _, result in timed.values()
    )


def main():
    cores = os.cpu_count() or 1
    goal_jobs = min(cores, MOST_JOBS_FOR_GOAL)
    job_counts = sorted({1, goal_jobs, cores})
    goal = GOAL_SHARE * goal_jobs
    searched = len(corvane_exact.search_runs(**SEARCH, jobs=None).entries)
    print(f"{cores} cores; fastest of {REPEATS}; goal: {goal_jobs} jobs at least {goal:.1f} x one job")
    print(
        f"sweep: 20 x 20 (balance {SWEEP_BALANCE}, base unit 0.1, goal 10..200 by loss limit 20..400, "
        f"progression 1,2,4,8,16,32, reset 5, table limit 20)"
    )
    sweep_speed, sweep_same = compare("sweep", 400, sweep_figures, job_counts)
    print(
        f"search: {searched:,} configurations (balance 1000, goal 200, loss limit 900, chips 0.1..2.5, "
        f"families to length 100, table limit 100)"
    )
    search_speed, search_same = compare("search", searched, search_figures, job_counts)
    met = all(speed[goal_jobs] >= goal for speed in (sweep_speed, search_speed))
    print(
        f"goal {'met' if met else 'NOT met'}: {goal_jobs} jobs {sweep_speed[goal_jobs]:.2f} x (sweep), "
        f"{search_speed[goal_jobs]:.2f} x (search), goal {goal:.1f} x; results "
        f"{'identical' if sweep_same and search_same else 'DIFFERENT'}"
    )
    return 0 if sweep_same and search_same else 1


if __name__ == "__main__":
    raise SystemExit(main())
