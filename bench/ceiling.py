"""The ceiling: the time of one solve as the balances grow (the chip made smaller), with
and without a table limit (a tight one makes the plan timid and its chain long), the
sweeps and policy rounds it took and the gap between the plan's chance and the upper
bound; then the stand-in host's EUR chips on one core against every core. Goal: the
README's amounts (700 balances) in well under a second, the gap below 1e-9 everywhere."""

import os
import time

import corvane_exact
from corvane_tools.host.chips import chip_values

AMOUNTS = (100, 20, 50)
CASES = [(0.1, None), (0.05, None), (0.02, None), (0.01, None), (0.1, 0.1), (0.05, 0.2)]
GAP_GOAL = 1e-9


def timed(chips, table_limit, jobs):
    started = time.perf_counter()
    found = corvane_exact.solve_ceilings(chips, *AMOUNTS, table_limit=table_limit, jobs=jobs)
    return found, time.perf_counter() - started


def main():
    worst = 0.0
    print(f"amounts {AMOUNTS}: chip, table limit, balances, seconds, sweeps, rounds, ceiling, gap to the bound")
    for chip, limit in CASES:
        (found,), seconds = timed([chip], limit, 1)
        gap = found.upper_bound - found.chance
        worst = max(worst, gap)
        print(
            f"  {chip:5g}  {limit!s:>5}  {found.states:7,}  {seconds:8.3f}  {found.sweeps:7,}  {found.rounds:3}"
            f"  {100 * found.chance:.9f} %  {gap:.1e}"
        )
    chips = chip_values("EUR")
    _, one = timed(chips, None, 1)
    _, every = timed(chips, None, 0)
    print(f"EUR chips {chips}: one core {one:.3f} s, every core ({os.cpu_count()}) {every:.3f} s")
    print(f"largest gap {worst:.1e} (goal below {GAP_GOAL:g}): {'met' if worst < GAP_GOAL else 'NOT met'}")
    return 0 if worst < GAP_GOAL else 1


if __name__ == "__main__":
    raise SystemExit(main())
