"""Runs that can never bet, found before they start.

The strategy's loop guard, with its own rounding, before the first bet: the whole first
bet must fit above the loss floor and its stake per number within the table limit. A run
that fails it plays no spin and ends as "Tied"; the strategy's own function still plays it
so when called directly, but the command line refuses it with the reason."""


def why_never_bets(base_unit, initial_balance, max_loss, first_multiplier, table_limit=None):
    """The reason the run can never place its first bet, or None."""
    bet = round((13 * base_unit) * first_multiplier, 2)
    initial = round(initial_balance, 2)
    floor = initial - round(max_loss, 2)
    if not initial >= floor + round(bet, 2):
        return (
            f"the run can never bet: its first bet, 13 x base unit {base_unit:g} x first "
            f"multiplier {first_multiplier} = {bet:.2f}, is above the loss limit "
            f"{round(max_loss, 2):.2f}"
        )
    per_number = round(bet / 13, 2)
    if table_limit is not None and per_number > table_limit:
        return (
            f"the run can never bet: its first stake per number, {per_number:.2f}, is above "
            f"the table limit {table_limit:g}"
        )
    return None
