"""The offline estimates written out in plain Python: the yardstick for the native module.

The functions carry the module's names and read their globals (``random``, ``Mossgate``,
each other) at call time, as the module's functions do; a run itself is the shared
rendering in ``reference_run``. Amounts are held as floats,
converted on entry; a base unit not above zero is refused before any draw.
"""

import random

from corvane_tools.host import mossgate as Mossgate
from support.reference_run import simulated_run


def as_amount(value):
    """``value`` as a float the way float arithmetic takes it; text is never parsed."""
    if isinstance(value, (str, bytes, bytearray)):
        raise TypeError(f"must be real number, not {type(value).__name__}")
    return float(value)


def Corvane_Simulator(base_unit, initial_balance, goal, max_loss):
    base_unit = as_amount(base_unit)
    initial_balance = as_amount(initial_balance)
    goal = as_amount(goal)
    max_loss = as_amount(max_loss)
    if not base_unit > 0:
        raise ValueError(f"base_unit must be greater than zero, got {base_unit!r}")
    return simulated_run(base_unit, initial_balance, goal, max_loss, rng=random)


def Corvane_Percentage(base_unit, initial_balance, goal, max_loss, username, already_checked):
    if not already_checked:
        print("Please wait while calculating the probability ...")
    result = 0
    repetition = 1000
    for _ in range(repetition):
        if Corvane_Simulator(base_unit, initial_balance, goal, max_loss) == "yes":
            result += 1
    return round((result * 100) / repetition, 2)


def Corvane_Optimal_Base_Unit(casino, table, currency, initial_balance, goal, max_loss, username):
    print("Please wait while calculating the optimal base unit ...")
    percentages = []
    base_units = Mossgate.get_base_units(casino, table, currency)
    for base_unit in base_units:
        if base_unit <= goal and base_unit <= initial_balance and base_unit <= max_loss and base_unit > 0:
            percentages.append(Corvane_Percentage(base_unit, initial_balance, goal, max_loss, username, True))
        else:
            percentages.append(0.0)
    max_percentage = max(percentages)
    index = percentages.index(max_percentage)
    return base_units[index], max_percentage
