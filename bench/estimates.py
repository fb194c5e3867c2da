"""Offline estimates: the native module against the plain Python rendering.

Both run in this process from the same seed; the benchmark checks that they give the same
results and leave the generator in the same state, then prints median times, nanoseconds
per simulated spin and the ratio, for each way the module makes generator words (the
vector path only where the machine runs it), the fixed cost of a call whose run ends
before its first spin, and the cost per spin of one long run, where no run ends: the
floor that the balance's dependent additions and the generator words leave.
"""

import contextlib
import ctypes
import io
import random
import statistics
import time

from _yardsticks import estimates as reference

from corvane_tools.host.hostenv import load_strategy

SEED = 2024
# (amounts, smallest ratio asked of the vector path, of the portable path or None)
PERCENTAGE_CASES = [((0.1, 100, 20, 50), 250, 120), ((0.1, 1000, 500, 900), 300, 120), ((1, 100, 20, 50), 80, None)]
OPTIMAL_CASE = ("casino", "table", "EUR", 100, 20, 50, "bench")  # the stand-in's 9 EUR chips
OPTIMAL_GOAL = 200
EMPTY_RUN = (0.1, 100, 0, 50)  # no goal to reach: the run ends before its first spin
EMPTY_GOAL_NS = 1000
LONG_RUN = (0.01, 1_000_000, 100_000, 900_000)  # one run of about a million spins
PATHS = {1: "portable", 2: "vector"}


def seeded(function, args):
    random.seed(SEED)
    with contextlib.redirect_stdout(io.StringIO()):
        result = function(*args)
    return result, random.getstate()


def median_time(function, args, repeat):
    """The median of `repeat` seeded calls, in seconds; every call gives the same."""
    times, outcomes = [], set()
    for _ in range(repeat):
        random.seed(SEED)
        with contextlib.redirect_stdout(io.StringIO()):
            start = time.perf_counter()
            result = function(*args)
            times.append(time.perf_counter() - start)
        outcomes.add((result, tuple(random.getstate()[1])))
    assert len(outcomes) == 1
    return statistics.median(times)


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


def call_time(function, args, calls=20_000, repeat=15):
    """Median time of one call, over `repeat` batches of `calls` warm calls."""
    for _ in range(calls):
        function(*args)
    batches = []
    for _ in range(repeat):
        start = time.perf_counter()
        for _ in range(calls):
            function(*args)
        batches.append((time.perf_counter() - start) / calls)
    return statistics.median(batches)


def path_hook(corvane):
    hook = ctypes.PyDLL(corvane.__file__).corvane_generator_path
    hook.argtypes, hook.restype = [ctypes.c_int], ctypes.c_int
    return hook


def verdict(ratio, goal):
    return "" if goal is None else f"{'ok' if ratio >= goal else 'BELOW'} (goal {goal}x)"


def main():
    corvane = load_strategy()
    hook = path_hook(corvane)
    default_path = hook(0)
    paths = [2, 1] if hook(2) == 2 else [1]
    hook(default_path)
    print(f"Offline estimates, native module vs plain Python, seed {SEED}, median times")
    print(
        f"generator path in force by default: {PATHS[default_path]}"
        f"{'' if 2 in paths else ' (this machine has no vector path)'}"
    )

    cases = [
        (
            "Corvane_Percentage" + str(amounts).replace(" ", ""),
            corvane.Corvane_Percentage,
            reference.Corvane_Percentage,
            (*amounts, "bench", True),
            goal,
            portable_goal,
        )
        for amounts, goal, portable_goal in PERCENTAGE_CASES
    ]
    cases.append(
        (
            "Corvane_Optimal_Base_Unit(EUR,9)",
            corvane.Corvane_Optimal_Base_Unit,
            reference.Corvane_Optimal_Base_Unit,
            OPTIMAL_CASE,
            OPTIMAL_GOAL,
            None,
        )
    )
    python = {}
    for label, _native, plain, args, _, _ in cases:
        python[label] = (spins_of(plain, args), median_time(plain, args, repeat=5))

    print(
        f"{'call':<36} {'path':<9} {'spins':>7} {'native ms':>10} {'python ms':>10} "
        f"{'ns/spin':>8} {'ns/spin':>8} {'ratio':>7}"
    )
    print(f"{'':<36} {'':<9} {'':>7} {'':>10} {'':>10} {'native':>8} {'python':>8}")
    for path in paths:
        hook(path)
        for label, native, plain, args, goal, portable_goal in cases:
            assert seeded(native, args) == seeded(plain, args), f"{label}: results differ"
            spins, python_time = python[label]
            native_time = median_time(native, args, repeat=21)
            ratio = python_time / native_time
            print(
                f"{label:<36} {PATHS[path]:<9} {spins:>7} {native_time * 1e3:>10.3f} "
                f"{python_time * 1e3:>10.1f} {native_time / spins * 1e9:>8.2f} "
                f"{python_time / spins * 1e9:>8.0f} {ratio:>6.0f}x  "
                f"{verdict(ratio, goal if path == 2 else portable_goal)}"
            )
    hook(default_path)
    print("results and generator states identical to the Python rendering on every path")

    empty_native = call_time(corvane.Corvane_Simulator, EMPTY_RUN)
    empty_python = call_time(reference.Corvane_Simulator, EMPTY_RUN)
    print(
        f"empty Corvane_Simulator call (run ends before its first spin): "
        f"native {empty_native * 1e9:.0f} ns, python {empty_python * 1e9:.0f} ns  "
        f"{'ok' if empty_native * 1e9 < EMPTY_GOAL_NS else 'ABOVE'} (goal < {EMPTY_GOAL_NS} ns)"
    )

    assert seeded(corvane.Corvane_Simulator, LONG_RUN) == seeded(reference.Corvane_Simulator, LONG_RUN)
    long_spins = spins_of(reference.Corvane_Simulator, LONG_RUN)
    for path in paths:
        hook(path)
        long_time = median_time(corvane.Corvane_Simulator, LONG_RUN, repeat=11)
        print(
            f"floor, one run of {long_spins} spins, {PATHS[path]} path: {long_time / long_spins * 1e9:.2f} ns per spin"
        )
    hook(default_path)


if __name__ == "__main__":
    main()
