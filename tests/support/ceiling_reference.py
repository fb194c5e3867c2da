"""The best chance of "Won" written out plainly, for the tests: every balance in cents
with the live run's own float guard, solved by Jacobi value iteration from zero."""

from tests.support.live_rules_reference import LOSS, WIN, LiveRules

HIT = float(WIN)
MISS = float(LOSS)


def best_chance(chip, initial_balance, goal, max_loss, table_limit=None, *, change=1e-15, most=1_000_000):
    """{balance in cents: best chance of "Won"} over every balance between the floor and
    the target that the chip's steps reach from the start, and the start's chance."""
    chip_cents = round(chip * 100)
    start = round(initial_balance * 100)
    widest = round((goal + max_loss) * 100) // (13 * chip_cents) + 1
    rules = LiveRules(chip, initial_balance, goal, max_loss, progression=range(1, widest + 1), table_limit=table_limit)
    balances = range(
        start - round(max_loss * 100) // chip_cents * chip_cents, start + round(goal * 100) + chip_cents, chip_cents
    )
    open_ = [b for b in balances if rules.outcome(round(b / 100, 2), 0) != "Won"]
    stakes = {b: [k for k in range(1, widest + 1) if rules.may_bet(round(b / 100, 2), k - 1)] for b in open_}
    values = dict.fromkeys(open_, 0.0)

    def value(balance):
        if balance in values:
            return values[balance]
        return 1.0 if balance > max(open_, default=start - 1) else 0.0

    for _ in range(most):
        fresh = {
            b: max(
                (HIT * value(b + 23 * k * chip_cents) + MISS * value(b - 13 * k * chip_cents) for k in stakes[b]),
                default=0.0,
            )
            for b in open_
        }
        moved = max((abs(fresh[b] - values[b]) for b in open_), default=0.0)
        values = fresh
        if moved <= change:
            break
    return values, value(start)
