"""What the offline estimates print: the strategy's simulated run, its 1000-run success
percentage and its chip choice, each beside the exact figures of the same run."""

from collections.abc import Sequence
from types import ModuleType

from corvane_tools.figures import chip_ranking, exact_figures
from corvane_tools.run import POCKETS, SECTION_LENGTH

USERNAME = "command line"  # the estimates accept a user name and do not use it
CASINO = "stand-in casino"
TABLE = "stand-in table"


# The simulator's answer, "yes" or "no", in the player's words.
SIMULATED_ANSWER = {"yes": "reached the target (yes)", "no": "did not reach the target (no)"}


# The spins that the strategy's own runs (one, then the 1000 of its percentage) may take
# on average in all: about a minute of the interpreter's generator.
MOST_SIMULATED_SPINS = 1e9


def refuse_long_simulations(
    base_unit: float, balance: float, goal: float, max_loss: float
) -> exact_figures.Figures | None:
    """The exact figures of the simulator's run where its chain can be solved (else None),
    found first because the run's expected spins bound the time its 1001 simulated runs
    take: ValueError when they would take more than MOST_SIMULATED_SPINS."""
    found: exact_figures.Figures | None
    try:
        found = exact_figures.figures(base_unit, balance, goal, max_loss, progress_bar=True)
    except (exact_figures.AmountError, exact_figures.StateSpaceTooLarge):
        found = None
    runs = exact_figures.SAMPLED_RUNS + 1
    per_run = most_expected_spins(base_unit, max_loss) if found is None else found.expected_spins
    if runs * per_run > MOST_SIMULATED_SPINS:
        reach = "up to " if found is None else ""
        raise ValueError(
            f"the simulator's {runs:,} runs would take {reach}{runs * per_run:.3g} spins on average "
            f"({reach}{per_run:.3g} a run), beyond the limit of {MOST_SIMULATED_SPINS:.3g}; choose a larger "
            "--base-unit or a smaller --max-loss"
        )
    return found


def most_expected_spins(base_unit: float, max_loss: float) -> float:
    """An upper bound of the spins a run takes on average, without solving it. Each spin
    loses a 37th of its stake on average, so (Wald) the expected sum of the stakes is 37
    times the expected loss, which the loss floor keeps within the loss limit; every stake
    is at least 13 base units."""
    return POCKETS * max_loss / (SECTION_LENGTH * base_unit)


def print_run_and_percentage(
    corvane: ModuleType,
    base_unit: float,
    balance: float,
    goal: float,
    max_loss: float,
    found: exact_figures.Figures | None = None,
) -> None:
    outcome = corvane.Corvane_Simulator(base_unit, balance, goal, max_loss)
    print(
        f"One simulated run (base unit {base_unit:g}, balance {balance:g}, goal {goal:g}, "
        f"max loss {max_loss:g}): {SIMULATED_ANSWER.get(outcome, outcome)}"
    )
    percentage = corvane.Corvane_Percentage(base_unit, balance, goal, max_loss, USERNAME, False)
    print(f"Success probability over 1000 simulated runs: {percentage}%")
    print(sampled_beside_exact(percentage, base_unit, balance, goal, max_loss, found))


def sampled_beside_exact(
    percentage: float,
    base_unit: float,
    balance: float,
    goal: float,
    max_loss: float,
    found: exact_figures.Figures | None = None,
) -> str:
    """The sampled percentage with its interval and the exact value (``found``, or solved
    here); amounts the exact analysis refuses still get the interval, with the reason in
    place of the exact value."""
    if found is not None:
        return exact_figures.estimate_line(percentage, found.probability)
    try:
        found = exact_figures.figures(base_unit, balance, goal, max_loss, progress_bar=True)
    except (exact_figures.AmountError, exact_figures.StateSpaceTooLarge) as error:
        return exact_figures.unsolved_line(percentage, exact_figures.at_the_fixed_limit(error))
    return exact_figures.estimate_line(percentage, found.probability)


def print_estimates(
    corvane: ModuleType, base_unit: float, balance: float, goal: float, max_loss: float, currency: str
) -> None:
    """The demo's offline part: a run, its success percentage and the best chip."""
    print_run_and_percentage(corvane, base_unit, balance, goal, max_loss)
    print_choice_and_ranking(corvane, currency, balance, goal, max_loss)


def print_optimal(
    corvane: ModuleType,
    currency: str,
    balance: float,
    goal: float,
    max_loss: float,
    casino: str = CASINO,
    table: str = TABLE,
) -> float:
    """The strategy's own choice, with the interval of its 1000-run estimate."""
    choice: tuple[float, float] = corvane.Corvane_Optimal_Base_Unit(
        casino, table, currency, balance, goal, max_loss, USERNAME
    )
    chip, percentage = choice
    low, high = exact_figures.sampled_interval(percentage)
    print(
        f"The strategy's own choice in {currency} ({exact_figures.SAMPLED_RUNS} simulated runs per "
        f"chip): {chip} (success probability {percentage}%, 95 % Wilson interval {low:.1f} % to {high:.1f} %)"
    )
    if percentage == 0:
        # The choice rule then falls back on the host's first chip, eligible or not.
        print(
            f"Note: no chip in {currency} has any chance by the 1000-run estimates, so {chip} is "
            f"only the host's first chip, not a recommendation"
        )
    return chip


def choice_lines(sampled_chip: float, rows: Sequence[chip_ranking.ChipRow]) -> list[str]:
    """How the strategy's choice sits beside the exact one, and which chips 1000 runs cannot
    tell apart."""
    best = rows[0]
    if best.percentage == 0:
        return ["No chip has any chance of reaching the target: no base unit to recommend."]
    tied = chip_ranking.within_sampling_error(rows)
    chosen = next(row for row in rows if row.chip == sampled_chip)
    lines = [f"Optimal base unit by the exact figures: {best.chip} ({best.percentage:.4f} %)"]
    if chosen is best:
        lines.append("The strategy's own choice is the same chip.")
    else:
        lines.append(
            f"The strategy's own choice {sampled_chip} differs: its exact chance is "
            f"{chosen.percentage:.4f} %, {best.percentage - chosen.percentage:.4f} points lower."
        )
    if len(tied) > 1:
        lines.append(
            f"Within the sampling error of the best (their {exact_figures.SAMPLED_RUNS}-run "
            f"intervals overlap): {', '.join(f'{chip:g}' for chip in tied)}; the strategy's "
            f"estimates cannot tell these apart, so its choice among them varies from seed to seed."
        )
    return lines


def print_choice_and_ranking(
    corvane: ModuleType,
    currency: str,
    balance: float,
    goal: float,
    max_loss: float,
    casino: str = CASINO,
    table: str = TABLE,
    *,
    require_exact: bool = False,
) -> None:
    """The strategy's choice, then the exact ranking of the host's chips beside it."""
    sampled_chip = print_optimal(corvane, currency, balance, goal, max_loss, casino, table)
    chips = list(corvane.Mossgate.get_base_units(casino, table, currency))
    try:
        rows = chip_ranking.rank_chips(chips, balance, goal, max_loss, progress_bar=True)
    except (exact_figures.AmountError, exact_figures.StateSpaceTooLarge) as error:
        reason = exact_figures.at_the_fixed_limit(error)
        if require_exact:
            raise ValueError(f"no exact ranking: {reason}") from None
        print(f"No exact ranking: {reason}")
        return
    print(
        f"Chips in {currency} ranked by the exact chance of reaching the target {balance + goal:.2f} "
        f"(balance {balance:g}, goal {goal:g}, loss limit {max_loss:g}):"
    )
    for line in [*chip_ranking.ranking_lines(rows, intervals=True), *choice_lines(sampled_chip, rows)]:
        print(line)
