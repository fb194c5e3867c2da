"""The simulated run in plain Python, step for step and in the same floating-point order
as the strategy module's simulator: the yardstick the exact figures are sampled against
when that simulator is not at hand, a second opinion when it is, and the run inside the
tests' plain-Python estimates."""

import random


def simulated_run(base_unit, initial_balance, goal, max_loss, *, rng=random):
    """One run against ``rng.randint(0, 36)``; "yes" when it ends at or above the target."""
    balance = initial_balance
    fibonacci = [1, 1]
    bet_sequence_index = 0
    while (
        balance >= (initial_balance - max_loss) + (13 * base_unit) * fibonacci[bet_sequence_index]
        and balance < initial_balance + goal
    ):
        multiplier = fibonacci[bet_sequence_index]
        result = rng.randint(0, 36)
        balance = balance - (multiplier * base_unit) * 13
        if 1 <= result <= 13:
            balance = balance + round((36 * multiplier) * base_unit, 2)
            fibonacci = [1, 1]
            bet_sequence_index = 0
        else:
            if bet_sequence_index + 1 >= len(fibonacci):
                fibonacci.append(fibonacci[-1] + fibonacci[-2])
            bet_sequence_index += 1
    return "yes" if balance >= initial_balance + goal else "no"


def count_reached(amounts, runs, rng, strategy=None):
    """How many of ``runs`` runs for ``amounts`` (base unit, balance, goal, loss limit)
    reach the target, drawing from ``rng``: played by the strategy module's simulator when
    ``strategy`` offers one (it reads the module's ``random`` when it runs, so ``rng``
    stands in for it meanwhile), else by the rendering above."""
    native = getattr(strategy, "Corvane_Simulator", None)
    if native is None:
        return sum(simulated_run(*amounts, rng=rng) == "yes" for _ in range(runs))
    saved = strategy.random
    strategy.random = rng
    try:
        return sum(native(*amounts) == "yes" for _ in range(runs))
    finally:
        strategy.random = saved
