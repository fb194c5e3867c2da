"""The inverse solve over 2,000 candidates: the smallest loss limit for a chance of "Won" of
at least 60 %, every cent from 40.01 to 60.00 with a one-cent base unit (each cent a run of
its own), solved on one core and on every core; the time of each, the candidates per
second, and whether the answers are the same."""

import os
import time

from corvane_tools.figures import need_solve
from corvane_tools.run import Run

RUN = Run()  # the live run on its defaults


def question(jobs):
    return need_solve.Question(
        solve="max-loss",
        base_unit=1,
        balance=10_000,
        goal=2_000,
        max_loss=None,
        run=RUN,
        kind="chance",
        target=0.6,
        low=4_001,
        high=6_000,
        jobs=jobs,
    )


def main():
    cores = os.cpu_count() or 1
    answers = {}
    for label, jobs in (("one core", 1), (f"every core ({cores})", None)):
        asked = question(jobs)
        started = time.perf_counter()
        answer = need_solve.solve(asked)
        took = time.perf_counter() - started
        answers[label] = (answer.value, answer.figure.chance if answer.figure else None)
        print(
            f"need over {answer.candidates:,} candidates ({answer.solved:,} runs solved) on {label}: "
            f"{took:.2f} s, {answer.candidates / took:,.0f} candidates/s; answer {answer.value}"
        )
    same = len(set(answers.values())) == 1
    print(f"same answer on one core and on every core: {'yes' if same else 'NO'}")
    return 0 if same else 1


if __name__ == "__main__":
    raise SystemExit(main())
