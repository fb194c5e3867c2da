"""Runs that can never bet, found before they start.

The strategy's loop guard, with its own rounding, before the first bet: the whole first
bet must fit above the loss floor and its stake per number within the table limit. A run
that fails it plays no spin and ends as "Tied"; the strategy's own function still plays it
so when called directly, but the command line refuses it with the reason.

Runs that bet in their books but can never place a chip at the table (every stake per
number below the smallest chip) are found here too: ``live`` refuses them, the offline
commands mark them unplayable."""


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


def reachable_multipliers(multipliers, reset=None, reach=None, table_limit=None, base_unit=None):
    """The multipliers a run can ever play, in order: those before its restart (after
    ``reset`` losses, or at the end of the list), up to the first whose losing streak from
    the start of the list costs more than ``reach`` (the most the books can lose from any
    balance, the goal plus the loss limit), and up to the first whose stake per number is
    above ``table_limit``, where the run stops."""
    played = list(multipliers if reset is None or reset < 1 else multipliers[:reset])
    reached, streak = [], 0  # in cents, so that a streak that just fits is not lost to rounding
    for multiplier in played:
        streak += round(100 * round((13 * base_unit) * multiplier, 2))
        if reach is not None and streak > round(100 * reach):
            break
        if table_limit is not None and per_number_stake(base_unit, multiplier) > table_limit:
            break
        reached.append(multiplier)
    return reached


def per_number_stake(base_unit, multiplier):
    """The stake per number as the run holds it: the whole bet at two decimals, split."""
    return round(round((13 * base_unit) * multiplier, 2) / 13, 2)


def why_never_places_a_chip(base_unit, multipliers, currency=None, *, reset=None, reach=None, table_limit=None):
    """The reason a run can never place a chip, or None: its stake per number is below the
    smallest chip of the table's ``currency`` (None: the stand-in table's) at every
    multiplier it can reach (see
    ``reachable_multipliers``). Such a run keeps its books as if it bet while the table
    never takes a chip. A run that can place chips at some multipliers is played."""
    reached = reachable_multipliers(multipliers, reset, reach, table_limit, base_unit)
    largest = max((per_number_stake(base_unit, m) for m in reached), default=None)
    chip = smallest_chip(currency)
    if largest is None or largest >= chip:
        return None
    return (
        f"the run can never place a chip: its largest stake per number, {largest:.2f} (base unit "
        f"{base_unit:g} x multiplier {max(reached)}), is below the smallest chip, {chip:g} "
        f"{table_currency(currency)}; choose a larger --base-unit or larger --progression multipliers"
    )


def table_currency(currency=None):
    """``currency``, or the stand-in table's own currency for None."""
    from corvane_tools.host.casino.table_settings import TableSettings

    return TableSettings.currency if currency is None else currency


def smallest_chip(currency=None):
    """The smallest chip of ``currency`` (None: the stand-in table's own currency)."""
    from corvane_tools.host.chips import chip_values

    return min(chip_values(table_currency(currency)))


def why_unplayable(base_unit, goal, max_loss, run, currency=None):
    """``why_never_places_a_chip`` for the configured run ``run`` (a ``RunConfig``) at the
    table of ``currency``, as the offline commands ask it."""
    return why_never_places_a_chip(
        base_unit,
        run.live_progression(),
        currency,
        reset=run.reset,
        reach=goal + max_loss,
        table_limit=run.table_limit,
    )
