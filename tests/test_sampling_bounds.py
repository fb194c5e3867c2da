"""Counts of sampled runs and of runs in a row: memory stays flat whatever the count, or the
count is refused before any work, naming its option; the sampled figures of a seed are the
same on any number of threads; Ctrl-C ends sampling on every thread at once."""

import os
import signal
import subprocess
import sys
import time

import pytest

import corvane_exact

# AddressSanitizer reserves terabytes of address space at start, so a capped child
# process cannot even start under the sanitizer build.
uncapped_only = pytest.mark.skipif(
    bool(os.environ.get("CORVANE_SANITIZED")), reason="AddressSanitizer cannot start under an address-space cap"
)

RUN = ["--base-unit", "0.1", "--balance", "100", "--goal", "20", "--max-loss", "50", "--progression", "1,2,4,8"]
CAP = 3 * 2**30  # bytes of address space the child may take

# The command line in a child whose address space is capped.
CAPPED = f"""
import resource, sys
resource.setrlimit(resource.RLIMIT_AS, ({CAP}, {CAP}))
from corvane_tools.cli import console
sys.argv = ["corvane", *sys.argv[1:]]
raise SystemExit(console())
"""


@uncapped_only
@pytest.mark.parametrize(
    "argv, option",
    [
        (["plan", *RUN, "--runs", "30", "--sample", str(10**9)], "--sample"),
        (["plan", *RUN, "--runs", "3", "--sample", str(10**12)], "--sample"),
        (["plan", *RUN, "--runs", str(10**9), "--mode", "same"], "--runs"),
        (["plan", *RUN, "--runs", str(10**12), "--mode", "carry"], "--runs"),
        (["plan", *RUN, "--runs", "1000", "--mode", "carry"], "--runs"),
        (["estimate", *RUN, "--runs", str(10**9)], "--runs"),
        (["estimate", *RUN, "--runs", str(10**12)], "--runs"),
    ],
)
def test_a_huge_count_is_refused_at_once_under_a_memory_cap(argv, option):
    result = subprocess.run(
        [sys.executable, "-c", CAPPED, *argv], capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL
    )
    assert result.returncode == 2, result.stderr
    errors = [line for line in result.stderr.splitlines() if line.startswith("corvane ")]
    assert len(errors) == 1 and ": error: " in errors[0] and option in errors[0]
    assert "Traceback" not in result.stderr and "Error:" not in result.stderr


@pytest.mark.parametrize("over", [0, 1])
def test_counts_are_refused_just_past_the_limit(over):
    most = corvane_exact.MAX_SAMPLED_RUNS
    calls = []

    def stop(done, total):
        calls.append(total)
        raise KeyboardInterrupt

    # At the limit the count passes its check and the work starts (and is stopped at once:
    # eight blocks on two threads report their progress); one more is refused before it.
    if over:
        with pytest.raises(corvane_exact.WorkTooLarge, match=r"\(--sample\) or plan fewer runs \(--runs\)"):
            corvane_exact.sample_plan(0.1, 100, 20, 50, runs=most // 2048 + 1, sequences=2048, progress=stop)
        with pytest.raises(corvane_exact.WorkTooLarge, match=r"sample fewer runs \(--runs\)"):
            corvane_exact.sample_runs(0.1, 100, 20, 50, runs=most + 1, progress=stop)
        assert calls == []
    else:
        with pytest.raises(KeyboardInterrupt):
            corvane_exact.sample_plan(0.1, 100, 20, 50, runs=most // 2048, sequences=2048, progress=stop, jobs=2)
        with pytest.raises(KeyboardInterrupt):
            corvane_exact.sample_runs(0.1, 100, 20, 50, runs=most, progress=stop, jobs=2)
        assert calls


@pytest.mark.parametrize(
    "options",
    [
        {"runs": 10_000, "seed": 3},  # the last of three blocks partly filled
        {"runs": 5_000, "seed": 9, "scan": 3, "moving": True},
        {"runs": 4_096, "seed": 1, "scan": 2, "center": 17},  # exactly one block
    ],
)
def test_sampled_runs_are_the_same_for_a_seed_on_any_number_of_threads(options):
    def figures(jobs=None):
        found = corvane_exact.sample_runs(0.1, 100, 20, 50, progression=[1, 2, 4, 8], **options, jobs=jobs)
        names = ("outcomes", "below_start", "mean_final_balance", "mean_bets", "mean_spins")
        quantiles = ("drawdown_median", "drawdown_p95", "spins_median", "spins_p95")
        return tuple(getattr(found, name) for name in names + quantiles)

    one = figures(jobs=1)
    assert one == figures(jobs=3) == figures()
    assert sum(one[0].values()) == options["runs"]


def test_ctrl_c_ends_sampling_on_every_thread_and_keeps_the_finished_plan():
    argv = ["plan", *RUN, "--runs", "2", "--mode", "same", "--sample", "90000000", "--jobs", "4"]
    child = subprocess.Popen(
        [sys.executable, "-m", "corvane_tools", *argv],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        stdin=subprocess.DEVNULL,
        text=True,
        # Ctrl-C as a terminal gives it, even where this process has set SIGINT aside.
        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL),
    )
    try:
        time.sleep(3)  # the exact plan is done in a moment; the sampling runs for minutes
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=30)
    finally:
        if child.poll() is None:
            child.kill()
            child.communicate()
    assert child.returncode == 130
    assert "chance of ending ahead" in out and "sampled sequences" not in out
    assert "sampling interrupted (Ctrl-C): the exact figures above are complete" in err
    assert "Traceback" not in err
