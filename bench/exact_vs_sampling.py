"""Exact chance of reaching the target beside the mean of many seeded 1000-run estimates.

The estimates come from the strategy module's own Corvane_Percentage. "z" is the gap between the mean and the exact
value in standard errors of the mean: within about +-2 the two agree."""

import argparse
import math
import random
import statistics

import corvane_exact
from corvane_tools.host.hostenv import load_strategy

AMOUNT_SETS = [
    (1, 100, 20, 50),
    (0.5, 100, 20, 50),
    (2, 300, 100, 150),
    (0.2, 50, 12.4, 33.3),
    (0.1, 100, 20, 50),
    (0.1, 30, 5, 20),
]
RUNS = 1000


def estimates(strategy, amounts, count, seed):
    """``count`` 1000-run percentages for ``amounts``, reproducible from ``seed``."""
    rng = random.Random(seed)
    percentage = strategy.Corvane_Percentage
    saved = strategy.random
    strategy.random = rng
    try:
        return [percentage(*amounts, "bench", True) for _ in range(count)]
    finally:
        strategy.random = saved


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--estimates", type=int, default=100, help="1000-run estimates per set")
    parser.add_argument("--seed", type=int, default=2024)
    args = parser.parse_args(argv)
    strategy = load_strategy()
    print(f"{args.estimates} estimates of {RUNS} runs per set, from the Corvane_Percentage")
    print("| base unit | balance | goal | max loss | exact (%) | mean of estimates (%) | z |")
    print("|---:|---:|---:|---:|---:|---:|---:|")
    for n, amounts in enumerate(AMOUNT_SETS):
        exact = 100 * corvane_exact.analyse(*amounts).probability
        sampled = estimates(strategy, amounts, args.estimates, args.seed + n)
        mean = statistics.fmean(sampled)
        error = math.sqrt(exact * (100 - exact) / (RUNS * args.estimates))
        z = (mean - exact) / error if error else 0.0
        print("| " + " | ".join(f"{a:g}" for a in amounts) + f" | {exact:.4f} | {mean:.4f} | {z:+.2f} |")


if __name__ == "__main__":
    main()
