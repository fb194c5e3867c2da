"""How many joint states two runs on the same spins reach and how long their joint chain
takes: the README's demo pair (the search's best run by "Won" against its best by expected
profit, on the README's amounts), two harder pairs, and the sampled pairs' speed."""

import os
import time

import corvane_exact

AMOUNTS = dict(initial_balance=100, goal=20, max_loss=50, table_limit=100.0)
PAIRS = {
    # The README's demo pair: base unit 0.1, Fibonacci to 13, against a flat 2.
    "README demo pair": (
        dict(AMOUNTS, base_unit=0.1, progression=[1, 1, 2, 3, 5, 8, 13], center=0),
        dict(AMOUNTS, base_unit=2, progression=[1], center=0),
    ),
    "the simulator's run twice, centres 0 and 18": (
        dict(AMOUNTS, base_unit=0.1, table_limit=None, center=0),
        dict(AMOUNTS, base_unit=0.1, table_limit=None, center=18),
    ),
    "flat 0.5 against Fibonacci to 13, no overlap": (
        dict(AMOUNTS, base_unit=0.5, progression=[1], center=0),
        dict(AMOUNTS, base_unit=0.1, progression=[1, 1, 2, 3, 5, 8, 13], center=5),
    ),
}
SAMPLED_PAIRS = 200_000


def main():
    print(f"{'pair':>46} | {'states':>10} | {'sweeps':>6} | {'time (s)':>8} | {'bound':>7} | {'A ahead':>8}")
    for name, (a, b) in PAIRS.items():
        started = time.perf_counter()
        found = corvane_exact.analyse_pair(a, b)
        seconds = time.perf_counter() - started
        print(
            f"{name:>46} | {found['states']:>10,} | {found['sweeps']:>6} | {seconds:8.3f} | "
            f"{found['bound']:7.1e} | {100 * found['a_ahead']:7.3f}%"
        )
    a, b = PAIRS["README demo pair"]
    for jobs in (1, None):
        started = time.perf_counter()
        corvane_exact.sample_pairs(a, b, pairs=SAMPLED_PAIRS, jobs=jobs)
        seconds = time.perf_counter() - started
        cores = "1 core" if jobs == 1 else f"every core ({os.cpu_count()})"
        print(f"{SAMPLED_PAIRS:,} sampled pairs of the demo pair on {cores}: {seconds:.2f} s")


if __name__ == "__main__":
    main()
