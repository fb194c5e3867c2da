"""How long the exact figures of configured live runs take, how many states they reach, and
how long a 10 x 10 sweep takes; plus the native sampler's speed."""

import statistics
import time
from functools import partial

import corvane_exact
from corvane_tools.figures.sweep_grid import sweep
from corvane_tools.run import Run

CONFIGURED_RUNS = [
    ((0.1, 100, 20, 50), dict(progression=[1, 2, 4, 8, 16], reset=5)),
    ((0.1, 1000, 500, 900), dict(reset=8, table_limit=50)),
    ((0.01, 1000, 500, 900), {}),
    # BiCGSTAB stalls at the rounding of the visits; the band is too wide to factorise
    ((0.1, 1000, 500, 900), dict(progression=list(range(1, 51)))),
]
REPEATS = 5
GOAL_MS = 100
SWEEP_GOAL_S = 2
SAMPLED_RUNS = 200_000


def median_seconds(compute):
    times = []
    for _ in range(REPEATS):
        started = time.perf_counter()
        result = compute()
        times.append(time.perf_counter() - started)
    return statistics.median(times), result


def describe(options):
    def short(value):
        if isinstance(value, list) and len(value) > 6:
            return f"[{value[0]}, {value[1]}, ..., {value[-1]}]"
        return value

    return ", ".join(f"{k} {short(v)}" for k, v in options.items()) or "defaults"


def main():
    print(f"exact figures of a configured live run: median of {REPEATS} (goal {GOAL_MS} ms each)")
    print(
        f"{'amounts':>22} {'options':>38} | {'states':>9} {'index 0':>7} | {'method':>12} | "
        f"{'time (ms)':>9} | {'P(Won)':>8} | {'bound':>7}"
    )
    for amounts, options in CONFIGURED_RUNS:
        seconds, found = median_seconds(partial(corvane_exact.analyse_run, *amounts, **options))
        print(
            f"{str(amounts):>22} {describe(options):>38} | {found.states:>9,} {found.streak_starts:>7,} | "
            f"{found.method:>12} | {1000 * seconds:>9.1f} | {found.probability:>8.5f} | "
            f"{found.error_bound:>7.1e}"
        )

    run = Run(progression=(1, 2, 4, 8, 16), reset=5)
    ranges = {"base_unit": [0.1], "goal": [5.0 * n for n in range(1, 11)], "max_loss": [10.0 * n for n in range(1, 11)]}
    seconds, _ = median_seconds(lambda: sweep(100, ranges, run, progress_bar=False))
    print(
        f"10 x 10 sweep (0.1, 100, goal 5..50 by loss limit 10..100, progression 1,2,4,8,16, "
        f"reset 5): {seconds:.3f} s (goal {SWEEP_GOAL_S} s)"
    )

    amounts, options = CONFIGURED_RUNS[0]
    for scan, moving in ((0, False), (2, False), (2, True)):
        seconds, sampled = median_seconds(
            partial(corvane_exact.sample_runs, *amounts, **options, runs=SAMPLED_RUNS, seed=1, scan=scan, moving=moving)
        )
        print(
            f"{SAMPLED_RUNS:,} sampled runs of {amounts}, {describe(options)}, scan {scan}, "
            f"{'moving' if moving else 'fixed'}: {seconds:.3f} s "
            f"({sampled.mean_spins:.1f} spins a run)"
        )


if __name__ == "__main__":
    main()
