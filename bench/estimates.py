"""Offline estimates: the native module against the plain Python rendering.

Both run in this process from the same seed; the benchmark checks that they give the same
results and leave the generator in the same state, then prints times, nanoseconds per
simulated spin and the ratio.
"""

import contextlib
import io
import random
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))

import reference_estimates as reference  # noqa: E402

from corvane_tools.hostenv import load_strategy  # noqa: E402

SEED = 2024
PERCENTAGE_CASES = [(0.1, 100, 20, 50), (0.1, 1000, 500, 900), (1, 100, 20, 50)]
OPTIMAL_CASE = ("casino", "table", "EUR", 100, 20, 50, "bench")  # the stand-in's 9 EUR chips


def seeded(function, args):
    random.seed(SEED)
    with contextlib.redirect_stdout(io.StringIO()):
        result = function(*args)
    return result, random.getstate()


def best_time(function, args, repeat):
    """The fastest of `repeat` seeded calls, in seconds, and what the calls gave."""
    times, outcomes = [], set()
    for _ in range(repeat):
        random.seed(SEED)
        with contextlib.redirect_stdout(io.StringIO()):
            start = time.perf_counter()
            result = function(*args)
            times.append(time.perf_counter() - start)
        outcomes.add((result, tuple(random.getstate()[1])))
    assert len(outcomes) == 1
    return min(times)


def spins_of(function, args):
    """How many spins the seeded call plays, counted on the Python rendering's draws."""
    counted = 0
    stock = random.randint

    def counting(a, b):
        nonlocal counted
        counted += 1
        return stock(a, b)

    random.randint = counting
    try:
        seeded(function, args)
    finally:
        random.randint = stock
    return counted


def measure(label, native, python, args):
    assert seeded(native, args) == seeded(python, args), f"{label}: results differ"
    spins = spins_of(python, args)
    native_time = best_time(native, args, repeat=20)
    python_time = best_time(python, args, repeat=3)
    print(f"{label:<34} {spins:>9} {native_time * 1e3:>10.2f} {python_time * 1e3:>10.1f} "
          f"{native_time / spins * 1e9:>9.1f} {python_time / spins * 1e9:>9.0f} "
          f"{python_time / native_time:>7.0f}x")
    return python_time / native_time


def main():
    corvane = load_strategy()
    print("Offline estimates, native module vs plain Python, seed", SEED)
    print(f"{'call':<34} {'spins':>9} {'native ms':>10} {'python ms':>10} "
          f"{'ns/spin':>9} {'ns/spin':>9} {'ratio':>8}")
    print(f"{'':<34} {'':>9} {'':>10} {'':>10} {'native':>9} {'python':>9}")
    ratios = []
    for amounts in PERCENTAGE_CASES:
        label = "Corvane_Percentage" + str(amounts).replace(" ", "")
        ratios.append(measure(label, corvane.Corvane_Percentage, reference.Corvane_Percentage,
                              (*amounts, "bench", True)))
    ratios.append(measure("Corvane_Optimal_Base_Unit(EUR,9)", corvane.Corvane_Optimal_Base_Unit,
                          reference.Corvane_Optimal_Base_Unit, OPTIMAL_CASE))
    print(f"results and generator states identical; smallest ratio {min(ratios):.0f}x (goal: 100x)")


if __name__ == "__main__":
    main()
