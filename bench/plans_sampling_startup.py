"""Runs in a row, sampling and start-up, each against its plain counterpart:
- plan K = 10, 100, 1000, the same amounts and carried over, by powering and grouping
  against the plain method (every run summed directly, every starting balance solved) on
  the same input, the plain one only where it finishes in about a minute (the same-amount
  plan of 1000 runs took 119 s that way here); goals: the same amounts of 1000 runs under
  1 s, the carried ones answered or refused within 10 s;
- sampling on 1 and 8 jobs, identical figures; goal: 8 jobs at least 5 x one;
- start-up of ``corvane --help`` and of a quick ``corvane exact`` (the simulator's run and
  a configured one) against a bare ``python -c pass``; goal: ``exact`` within 3 x the bare
  start. Each child runs the installed ``corvane`` from an empty temporary folder, with
  PYTHONDONTWRITEBYTECODE removed: in the repository's folder ``python -c`` would import the
  package's sources, and without bytecode caches every start compiles them again. The
  commands take turns, the fastest of each counted.

``python bench/plans_sampling_startup.py start-up`` runs one part alone (plan, sampling,
start-up); without a name, all three."""

import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import corvane_exact

AMOUNTS = (0.1, 100, 20, 50)
RUN = {"progression": [1, 2, 4, 8]}
PLAIN_UP_TO = {"same": 100, "carry": 50}  # the plain method beyond these takes minutes
SAMPLED = dict(progression=[1, 2, 4, 8], runs=2_000_000, seed=1, scan=2)
STARTS = 15  # the fastest of these start-ups
CORVANE = str(Path(sys.executable).with_name("corvane"))
EXACT = ["exact", "--base-unit", "1", "--balance", "100", "--goal", "20", "--max-loss", "50"]
CONFIGURED = [*EXACT, "--progression", "1,2,4,8"]
# The children's environment: caches written and read as a user's installed package has them.
CHILD_ENV = {name: value for name, value in os.environ.items() if name != "PYTHONDONTWRITEBYTECODE"}


def timed(compute):
    started = time.perf_counter()
    try:
        result = compute()
    except corvane_exact.StateSpaceTooLarge as refusal:
        result = refusal
    return time.perf_counter() - started, result


def plan_line(runs, mode):
    fast_s, fast = timed(lambda: corvane_exact.plan_runs(*AMOUNTS, runs=runs, mode=mode, **RUN))
    if isinstance(fast, Exception):
        return f"  K {runs:>5} {mode:<5}  refused in {fast_s:.3f} s: {str(fast)[:90]}"
    line = f"  K {runs:>5} {mode:<5}  {fast_s:8.3f} s, bound {fast.error_bound:.1e}, {fast.chains} chains"
    if runs > PLAIN_UP_TO[mode]:
        return line + "; plain: not run (minutes)"
    plain_s, plain = timed(lambda: corvane_exact.plan_runs(*AMOUNTS, runs=runs, mode=mode, **RUN, one_by_one=True))
    if isinstance(plain, Exception):
        return line + f"; plain refused: {str(plain)[:60]}"
    gap = abs(fast.ahead - plain.ahead)
    return (
        line + f"; plain {plain_s:8.3f} s ({plain_s / fast_s:6.1f} x), {plain.chains} chains, "
        f"P(ahead) apart {gap:.1e} (within the bounds: {gap <= fast.error_bound + plain.error_bound})"
    )


def sampling_lines():
    fields = ("outcomes", "mean_final_balance", "drawdown_median", "drawdown_p95", "spins_median", "spins_p95")
    found = {}
    for jobs in (1, 8):
        seconds, figures = timed(lambda jobs=jobs: corvane_exact.sample_runs(*AMOUNTS, **SAMPLED, jobs=jobs))
        found[jobs] = (seconds, tuple(getattr(figures, name) for name in fields))
    (one_s, one), (eight_s, eight) = found[1], found[8]
    runs = SAMPLED["runs"]
    return [
        f"  {runs:,} runs: 1 job {one_s:.2f} s ({1e6 * one_s / runs:.2f} us a run), 8 jobs {eight_s:.2f} s: "
        f"{one_s / eight_s:.1f} x (goal 5 x), identical figures: {one == eight}"
    ]


def start_ups(commands):
    """The fastest start of each command line, in seconds, the commands taken in turns so
    that a change in the machine's load falls on all of them alike."""
    best = {label: float("inf") for label, _ in commands}
    with tempfile.TemporaryDirectory() as folder:
        for _ in range(STARTS):
            for label, argv in commands:
                started = time.perf_counter()
                subprocess.run(argv, stdout=subprocess.DEVNULL, check=True, cwd=folder, env=CHILD_ENV)
                best[label] = min(best[label], time.perf_counter() - started)
    return best


def start_lines():
    best = start_ups(
        [
            ("python -c pass", [sys.executable, "-c", "pass"]),
            ("corvane --help", [CORVANE, "--help"]),
            ("corvane exact ...", [CORVANE, *EXACT]),
            ("  ... --progression", [CORVANE, *CONFIGURED]),
        ]
    )
    bare = best.pop("python -c pass")
    lines = [f"  python -c pass          {1000 * bare:6.1f} ms"]
    for label, seconds in best.items():
        lines.append(f"  {label:<22}  {1000 * seconds:6.1f} ms ({seconds / bare:.2f} x the bare start; goal 3 x)")
    return lines


def plan_part():
    print("plan, powering and grouping against the plain method:")
    for mode in ("same", "carry"):
        for runs in (10, 100, 1000):
            print(plan_line(runs, mode), flush=True)


def sampling_part():
    print("sampling:")
    for line in sampling_lines():
        print(line, flush=True)


def start_up_part():
    print(f"start-up (fastest of {STARTS}):")
    for line in start_lines():
        print(line, flush=True)


PARTS = {"plan": plan_part, "sampling": sampling_part, "start-up": start_up_part}


def main(names):
    unknown = [name for name in names if name not in PARTS]
    if unknown:
        print(f"error: no part {unknown[0]!r}; the parts: {', '.join(PARTS)}", file=sys.stderr)
        return 2
    for name in names or PARTS:
        PARTS[name]()
    return 0


if __name__ == "__main__":
    raise SystemExit(main(sys.argv[1:]))
