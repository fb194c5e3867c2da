"""How fast Ctrl-C ends a search of over 20,000 configurations on 8 jobs (goal: within 1 s,
with the bar already running), and the peak memory of a 4,500-cell sweep (goal: flat in the
number of cells, no distribution kept per cell). Each in a child process of its own."""

import os
import signal
import subprocess
import sys
import time
from pathlib import Path
from tempfile import TemporaryDirectory

ROOT = Path(__file__).resolve().parents[1]
GOAL_SECONDS = 1.0
ENV = dict(os.environ, PYTHONPATH=str(ROOT))


def search_command():
    progressions = []
    for first in range(1, 202):
        progressions += ["--progression", ",".join([str(first)] + ["1"] * 99)]
    return [
        *(sys.executable, "-m", "corvane_tools", "search", "--chips", "0.5"),
        *("--balance", "5000", "--goal", "10", "--max-loss", "4900", "--jobs", "8", *progressions),
    ]


def seconds_to_end_after_ctrl_c(wait):
    search = subprocess.Popen(
        search_command(), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, cwd=ROOT, env=ENV
    )
    seen = ""
    while "search:" not in seen:
        piece = search.stderr.read(1)
        if not piece:
            raise RuntimeError("the search ended before its bar showed")
        seen += piece
    time.sleep(wait)
    sent = time.perf_counter()
    search.send_signal(signal.SIGINT)
    err = search.communicate()[1]
    ended = time.perf_counter() - sent
    return ended, search.returncode, err.strip().splitlines()[-1]


# A sweep in a child of its own that prints its peak resident memory; with "kept", every
# cell's distribution is kept, as a sweep did before it dropped them.
SWEEP_CHILD = """
import resource, sys
from corvane_tools.cli import main
from corvane_tools.figures import exact_figures
if sys.argv[1] == "kept":
    solve = exact_figures.run_figures_of_each
    exact_figures.run_figures_of_each = lambda *a, **k: solve(*a, **dict(k, keep_distribution=True))
main(sys.argv[2:])
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""


def sweep_peak_mib(cells_per_axis, out, distributions):
    command = [
        *(
            sys.executable,
            "-c",
            SWEEP_CHILD,
            distributions,
            "sweep",
            "--base-unit",
            "0.1",
            "--balance",
            "500",
            "--jobs",
            "8",
        ),
        *("--goal", f"10:{10 + cells_per_axis - 1}:1", "--max-loss", f"100:{100 + cells_per_axis * 2 - 1}:1"),
        *("--out", str(out)),
    ]
    done = subprocess.run(command, check=True, capture_output=True, text=True, cwd=ROOT, env=ENV)
    return int(done.stdout.split()[-1]) / 1024


def main():
    print(f"Ctrl-C on a search of over 20,000 configurations with --jobs 8 (goal: ends within {GOAL_SECONDS} s)")
    for wait in (0.0, 1.0, 3.0):
        ended, status, last = seconds_to_end_after_ctrl_c(wait)
        verdict = "met" if ended <= GOAL_SECONDS else "MISSED"
        print(f"  {wait:.0f} s into the bar: ended in {ended:.3f} s, exit {status} ({verdict}): {last}")
    print("Peak memory of a sweep (goal: flat in the number of cells)")
    with TemporaryDirectory() as folder:
        for per_axis in (10, 47):
            for distributions in ("dropped", "kept"):
                peak = sweep_peak_mib(per_axis, Path(folder), distributions)
                print(f"  {per_axis * per_axis * 2:,} cells, distributions {distributions}: {peak:,.0f} MiB")


if __name__ == "__main__":
    main()
