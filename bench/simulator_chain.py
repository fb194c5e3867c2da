"""How long the exact figures take on the standard amounts, and how many states they visit."""

import statistics
import time

import corvane_exact

STANDARD_AMOUNTS = [
    (0.1, 100, 20, 50),
    (0.1, 1000, 500, 900),
    (1, 100, 20, 50),
    (0.01, 1000, 500, 900),
]
REPEATS = 5


def main():
    print("exact figures of a run: median of", REPEATS, "computations")
    print(
        f"{'base unit':>9} {'balance':>8} {'goal':>6} {'max loss':>8} | {'states':>10} "
        f"{'at index 0':>10} | {'time (ms)':>9} | {'P(target)':>12}"
    )
    for amounts in STANDARD_AMOUNTS:
        times = []
        for _ in range(REPEATS):
            started = time.perf_counter()
            found = corvane_exact.analyse(*amounts)
            times.append(time.perf_counter() - started)
        print(
            f"{amounts[0]:>9} {amounts[1]:>8} {amounts[2]:>6} {amounts[3]:>8} | {found.states:>10,} "
            f"{found.streak_starts:>10,} | {1000 * statistics.median(times):>9.2f} | "
            f"{found.probability:>12.10f}"
        )


if __name__ == "__main__":
    main()
