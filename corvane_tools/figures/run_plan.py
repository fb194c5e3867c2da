"""The configured run played several times in a row: the exact plan, its sampled check,
the lines and the JSON that ``plan`` prints, and the plot of the chance of ruin.

``corvane_exact.plan_runs`` computes the plan; ``corvane_exact.sample_plan`` samples
sequences of runs played the same way."""

import math
import textwrap
from collections.abc import Mapping, Sequence
from dataclasses import asdict, dataclass
from pathlib import Path
from typing import Any

import corvane_exact
from corvane_exact import PlanFigures
from corvane_tools.figures import exact_figures, run_course
from corvane_tools.figures.run_course import Amounts
from corvane_tools.run import Run

MODES = {
    "same": "the same amounts each run (each run starts at the balance given; the bankroll is "
    "the start plus the runs' profits)",
    "carry": "each run from the balance the last ended at, while it covers the loss limit "
    "(otherwise ruined: no further run)",
}
DEFAULT_SEED = 1


def plan(
    base_unit: float,
    balance: float,
    goal: float,
    max_loss: float,
    run: Run,
    *,
    runs: int,
    mode: str,
    jobs: int | None = None,
    max_states: int = exact_figures.DEFAULT_MAX_STATES,
    progress_bar: bool = False,
) -> PlanFigures:
    """The exact plan of ``runs`` runs of the configured run ``run`` (a ``Run``)."""
    exact_figures.refuse_if_too_large(exact_figures.least_states(base_unit, balance, goal, max_loss, run), max_states)
    return exact_figures.with_bar(
        lambda progress: corvane_exact.plan_runs(
            base_unit,
            balance,
            goal,
            max_loss,
            runs=runs,
            mode=mode,
            **run.engine_kwargs(),
            max_states=max_states,
            jobs=jobs,
            progress=progress,
        ),
        "plan",
        progress_bar,
    )


@dataclass
class SampledPlan:
    """Figures of sampled sequences of runs, each share with its 95 % Wilson interval and
    each mean with its 95 % normal interval."""

    sequences: int
    seed: int
    ahead: float
    ahead_interval: tuple[float, float]
    ruined: float
    ruined_interval: tuple[float, float]
    mean_final_balance: float
    mean_final_balance_interval: tuple[float, float]
    mean_runs: float
    mean_runs_interval: tuple[float, float]
    quantiles: dict[float, float]


def mean_interval(counts: Mapping[float, int]) -> tuple[float, tuple[float, float]]:
    """The mean of the values counted in ``counts`` (value -> how many) and its interval."""
    n = sum(counts.values())
    mean = sum(value * count for value, count in counts.items()) / n
    if n < 2:
        return mean, (mean, mean)
    variance = sum(count * (value - mean) ** 2 for value, count in counts.items()) / (n - 1)
    half = exact_figures.Z_95 * math.sqrt(variance) / math.sqrt(n)
    return mean, (mean - half, mean + half)


def sample_quantile(counts: Mapping[float, int], share: float) -> float:
    """The smallest sampled bankroll with at least ``share`` of the samples at or below it,
    as the exact quantiles are defined; ``counts``: bankroll -> how many."""
    n = sum(counts.values())
    wanted = max(1, math.ceil(share * n))
    seen = 0
    for value in sorted(counts):
        seen += counts[value]
        if seen >= wanted:
            return value
    return max(counts)


def sampled(
    base_unit: float,
    balance: float,
    goal: float,
    max_loss: float,
    run: Run,
    *,
    runs: int,
    mode: str,
    sequences: int,
    seed: int = DEFAULT_SEED,
    jobs: int | None = None,
    progress_bar: bool = False,
) -> SampledPlan:
    """``sequences`` sampled sequences of runs, summed up as the exact plan is reported."""
    found: dict[str, dict[float, int]] = exact_figures.with_bar(
        lambda progress: corvane_exact.sample_plan(
            base_unit,
            balance,
            goal,
            max_loss,
            runs=runs,
            mode=mode,
            **run.engine_kwargs(),
            sequences=sequences,
            seed=seed % 2**64,
            jobs=jobs,
            progress=progress,
        ),
        "sampled runs",
        progress_bar,
    )
    finals, played = found["final_balance"], found["played"]
    ahead = sum(count for final, count in finals.items() if final > balance)
    # A sequence that stopped early ended below the loss limit, as one ruined by its last run.
    ruined = sum(count for final, count in finals.items() if final < max_loss) if mode == "carry" else 0
    mean_balance, balance_interval = mean_interval(finals)
    mean_runs, runs_interval = mean_interval(played)
    return SampledPlan(
        sequences=sequences,
        seed=seed,
        ahead=ahead / sequences,
        ahead_interval=exact_figures.wilson_interval(ahead, sequences),
        ruined=ruined / sequences,
        ruined_interval=exact_figures.wilson_interval(ruined, sequences),
        mean_final_balance=mean_balance,
        mean_final_balance_interval=balance_interval,
        mean_runs=mean_runs,
        mean_runs_interval=runs_interval,
        quantiles={share: sample_quantile(finals, share) for share in corvane_exact.PLAN_QUANTILES},
    )


def quantile_text(row: Mapping[str, float]) -> str:
    if row["low"] == row["high"]:
        return f"{row['value']:.2f}"
    return f"{row['value']:.2f} (between {row['low']:.2f} and {row['high']:.2f})"


def spin_quantile_text(row: Mapping[str, Any]) -> str:
    value = "beyond the push" if row["value"] is None else f"{row['value']}"
    label = "median" if row["share"] == 0.5 else f"{100 * row['share']:g} %"
    return f"{label} {value}"


def spins_lines(found: PlanFigures, spin_seconds: float = run_course.SPIN_SECONDS) -> list[str]:
    """The total settled spins of all the runs, and their time at the table's pace."""
    spins = found.spins
    pace = f"{run_course.clock(spins['mean'] * spin_seconds)} at {spin_seconds:g} s a spin"
    mean = f"mean {spins['mean']:.4f} (bound {spins['mean_error']:.1e}), {pace}"
    if found.mode == "carry":
        return [f"  spins with a bet, all runs     {mean}; distribution with --mode same"]
    quantiles = ", ".join(spin_quantile_text(row) for row in spins["quantiles"])
    median = spins["quantiles"][0]["value"]
    at_median = "" if median is None else f"; median {run_course.clock(median * spin_seconds)}"
    return [
        f"  spins with a bet, all runs     {quantiles} (bound {spins['error_bound']:.1e}){at_median}",
        f"                                 {mean}",
    ]


def spins_json(found: PlanFigures, spin_seconds: float = run_course.SPIN_SECONDS) -> dict[str, Any]:
    """The total settled spins as plain data; the distribution and quantiles with the same
    amounts each run only (None when carried over)."""
    spins = found.spins
    same = found.mode == "same"
    return {
        "mean": spins["mean"],
        "mean_bound": spins["mean_error"],
        "quantiles": spins["quantiles"] if same else None,
        "distribution": {str(count): chance for count, chance in spins["distribution"]} if same else None,
        "bound": spins["error_bound"] if same else None,
        "spin_seconds": spin_seconds,
        "mean_seconds": spins["mean"] * spin_seconds,
    }


def report(
    amounts: Amounts,
    description: str,
    found: PlanFigures,
    sample: SampledPlan | None = None,
    spin_seconds: float = run_course.SPIN_SECONDS,
) -> str:
    """The plan as ``plan`` prints it; ``amounts`` (base unit, balance, goal, loss limit)."""
    base_unit, balance, goal, max_loss = amounts
    lines = [
        description,
        f"base unit {base_unit:.2f}, balance {balance:.2f}, goal {goal:.2f}, loss limit {max_loss:.2f}, "
        f"{found.runs} runs: {MODES[found.mode]}",
        f"  bankroll after the runs: {len(found.distribution):,} possible amounts; quantiles",
        *(f"    {100 * row['share']:4.0f} %  {quantile_text(row)}" for row in found.quantiles),
        f"  chance of ending ahead (above {balance:.2f})  {100 * found.ahead:.6f} %",
        f"  expected final bankroll        {found.expected_final_balance:.4f} "
        f"(expected profit {found.expected_final_balance - balance:+.4f})",
    ]
    if found.mode == "carry":
        lines += [
            f"  chance of ruin (bankroll below the loss limit {max_loss:.2f}) by run k",
            *ruin_lines(found.ruined_by),
            f"  expected number of runs played {found.expected_runs:.4f} of {found.runs}",
        ]
    lines += spins_lines(found, spin_seconds)
    lines.append(
        f"  chains solved                  {found.chains:,} (for {found.starts:,} starting "
        f"balance{'s' if found.starts != 1 else ''}, one per chain up to a shift)"
    )
    lines.append(
        f"  error bound                    {found.error_bound:.1e} (proven, on every "
        f"probability; one run's {found.run_error_bound:.1e})"
    )
    if sample is not None:
        lines += sample_lines(found, sample)
    return "\n".join(lines)


def ruin_lines(ruined_by: Sequence[float], most: int = 12) -> list[str]:
    """Run by run, at most about ``most`` lines: every run when there are few, else evenly
    spaced runs and the last."""
    count = len(ruined_by)
    step = max(1, math.ceil(count / most))
    shown = sorted({*range(step, count + 1, step), 1, count})
    return [f"    by run {k:>4}  {100 * ruined_by[k - 1]:10.6f} %" for k in shown]


def sample_lines(found: PlanFigures, sample: SampledPlan) -> list[str]:
    def share(label: str, value: float, interval: tuple[float, float], exact: float) -> str:
        low, high = interval
        return (
            f"    {label:<26} {100 * value:9.4f} % ({100 * low:.4f} % to {100 * high:.4f} %); exact {100 * exact:.4f} %"
        )

    def mean(label: str, value: float, interval: tuple[float, float], exact: float) -> str:
        low, high = interval
        return f"    {label:<26} {value:11.4f} ({low:.4f} to {high:.4f}); exact {exact:.4f}"

    lines = [
        f"  {sample.sequences:,} sampled sequences of runs (seed {sample.seed}), 95 % intervals:",
        share("ending ahead", sample.ahead, sample.ahead_interval, found.ahead),
    ]
    if found.mode == "carry":
        lines.append(share(f"ruined by run {found.runs}", sample.ruined, sample.ruined_interval, found.ruined_by[-1]))
        lines.append(mean("runs played", sample.mean_runs, sample.mean_runs_interval, found.expected_runs))
    lines.append(
        mean(
            "final bankroll",
            sample.mean_final_balance,
            sample.mean_final_balance_interval,
            found.expected_final_balance,
        )
    )
    lines.append(
        "    quantiles " + ", ".join(f"{100 * share_:.0f} % {value:.2f}" for share_, value in sample.quantiles.items())
    )
    return lines


def as_json(
    amounts: Amounts,
    description: str,
    found: PlanFigures,
    sample: SampledPlan | None = None,
    spin_seconds: float = run_course.SPIN_SECONDS,
) -> dict[str, Any]:
    """Everything the plan found, and the sampled check when there is one, as plain data."""
    base_unit, balance, goal, max_loss = amounts
    data: dict[str, Any] = {
        "run": description,
        "amounts": {"base_unit": base_unit, "initial_balance": balance, "goal": goal, "max_loss": max_loss},
        "runs": found.runs,
        "mode": found.mode,
        "distribution": [[bankroll, chance] for bankroll, chance in found.distribution],
        "quantiles": found.quantiles,
        "ahead": found.ahead,
        "ruined_by": found.ruined_by,
        "expected_runs": found.expected_runs,
        "expected_runs_error": found.expected_runs_error,
        "expected_final_balance": found.expected_final_balance,
        "expected_balance_error": found.expected_balance_error,
        "error_bound": found.error_bound,
        "run_error_bound": found.run_error_bound,
        "chains": found.chains,
        "starts": found.starts,
        "spins": spins_json(found, spin_seconds),
    }
    if sample is not None:
        data["sampled"] = dict(asdict(sample), quantiles=[[share, value] for share, value in sample.quantiles.items()])
    return data


TAIL = 0.0005  # share of the chance left out of the plot at either end


def plot_ruin(path: str | Path, amounts: Amounts, description: str, found: PlanFigures) -> None:
    """A PNG of the chance of ruin by each run (carried over) above the cumulative chance of
    the bankroll after the runs, under a title naming the run."""
    from itertools import accumulate

    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    base_unit, balance, goal, max_loss = amounts
    carried = found.mode == "carry"
    figure = Figure(figsize=(10, 8 if carried else 5), layout="constrained")
    FigureCanvasAgg(figure)
    panels = figure.subplots(2 if carried else 1, 1, squeeze=False)[:, 0]
    if carried:
        ruin = panels[0]
        runs = range(1, found.runs + 1)
        ruin.bar(runs, [100 * chance for chance in found.ruined_by], width=0.8, color="tab:red")
        ruin.set_xlim(0.5, found.runs + 0.5)
        ruin.set_ylim(0, max(1.0, 105 * max(found.ruined_by)))
        ruin.set_xlabel("run k")
        ruin.set_ylabel(f"chance of ruin by run k (%)\n(bankroll below the loss limit {max_loss:g})")
        ruin.grid(alpha=0.3)
    bankroll = panels[-1]
    amounts_after = [amount for amount, _ in found.distribution]
    cumulative = list(accumulate(chance for _, chance in found.distribution))
    bankroll.step(
        amounts_after, cumulative, where="post", color="tab:blue", label=f"P(bankroll after {found.runs} runs <= x)"
    )
    # The far tails hold next to nothing and would squeeze the rest: shown is the range from
    # the 0.05 % to the 99.95 % point, the starting balance included.
    lowest = next(amount for amount, total in zip(amounts_after, cumulative, strict=True) if total >= TAIL)
    highest = next(
        (amount for amount, total in zip(amounts_after, cumulative, strict=True) if total >= 1 - TAIL),
        amounts_after[-1],
    )
    lowest, highest = min(lowest, balance), max(highest, balance)
    margin = 0.03 * (highest - lowest) or 1.0
    bankroll.set_xlim(lowest - margin, highest + margin)
    bankroll.axvline(balance, color="grey", linestyle=":", label=f"starting balance {balance:g}")
    if carried:
        bankroll.axvline(max_loss, color="tab:red", linestyle=":", label=f"loss limit {max_loss:g} (ruined below)")
    median = found.quantiles[2]["value"]
    bankroll.axvline(median, color="tab:blue", linestyle="--", linewidth=1, label=f"median {median:g}")
    bankroll.set_ylim(0, 1.02)
    bankroll.set_xlabel(
        f"bankroll after {found.runs} runs (from its {100 * TAIL:g} % to its {100 * (1 - TAIL):g} % point)"
    )
    bankroll.set_ylabel("cumulative chance")
    bankroll.grid(alpha=0.3)
    bankroll.legend(loc="lower right", fontsize=8)
    how = "balance carried over" if carried else "the same amounts each run"
    named = textwrap.fill(f"{found.runs} runs in a row, {how}: {description.removeprefix('run: ')}", 110)
    figure.suptitle(
        f"{named}\n"
        f"base unit {base_unit:g}, balance {balance:g}, goal {goal:g}, loss limit {max_loss:g}: "
        f"P(ahead) = {100 * found.ahead:.2f} %, mean final bankroll "
        f"{found.expected_final_balance:.2f}"
        + (f", P(ruined by run {found.runs}) = {100 * found.ruined_by[-1]:.2f} %" if carried else ""),
        fontsize=10,
    )
    figure.savefig(path, dpi=100, format="png")
