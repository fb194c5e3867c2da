"""The live run's chain written out plainly, for the tests: every (balance, index) state
with the live run's own amounts and comparisons, solved in rational arithmetic."""

from fractions import Fraction

WIN = Fraction(13, 37)
LOSS = Fraction(24, 37)
NO_RESET = 99999999999999


def fibonacci(length=50):
    values = [1, 1]
    while len(values) < length:
        values.append(values[-1] + values[-2])
    return values


class LiveRules:
    """The guard, stake, payout, restart and outcome of the live run, with its floats."""

    def __init__(self, base_unit, initial_balance, goal, max_loss, progression=None, reset=None, table_limit=None):
        self.base_unit = base_unit
        self.progression = fibonacci() if progression is None else list(progression)
        self.reset = NO_RESET if reset is None else reset
        self.table_limit = table_limit
        self.start = round(initial_balance, 2)
        self.floor = self.start - round(max_loss, 2)
        self.target = self.start + round(goal, 2)

    def stake(self, index):
        return round((13 * self.progression[index]) * self.base_unit, 2)

    def may_bet(self, balance, index):
        stake = self.stake(index)
        return (
            balance >= self.floor + round(stake, 2)
            and balance < self.target
            and (self.table_limit is None or round(stake / 13, 2) <= self.table_limit)
        )

    def after_win(self, balance, index):
        staked = round(balance - round(self.stake(index), 2), 2)
        return round(staked + (36 * self.progression[index]) * round(self.base_unit, 2), 2), 0

    def after_loss(self, balance, index):
        staked = round(balance - round(self.stake(index), 2), 2)
        index += 1
        if index == self.reset or index >= len(self.progression):
            index = 0
        return staked, index

    def outcome(self, balance, index):
        s = round(self.progression[index] * self.base_unit, 2)
        if balance >= self.target:
            return "Won"
        if balance < self.floor + s and balance != self.start:
            return "Lost"
        if self.table_limit is not None and s > self.table_limit:
            return "Table Limit"
        return "Tied"


def solve_by_fractions(rules):
    """(chance of each final (balance, index) state, expected bets, reachable states) from
    the start, by Gauss-Jordan elimination of (I - P) X = [C | 1] over the transient states."""
    start = (rules.start, 0)
    transient, final, seen, todo = [], [], {start}, [start]
    while todo:
        state = todo.pop()
        if rules.may_bet(*state):
            transient.append(state)
            for nxt in (rules.after_win(*state), rules.after_loss(*state)):
                if nxt not in seen:
                    seen.add(nxt)
                    todo.append(nxt)
        else:
            final.append(state)
    if not transient:
        return {start: Fraction(1)}, Fraction(0), len(seen)
    row_of = {state: n for n, state in enumerate(transient)}
    col_of = {state: n for n, state in enumerate(final)}
    size, width = len(transient), len(transient) + len(final) + 1
    matrix = [[Fraction(0)] * width for _ in range(size)]
    for n, state in enumerate(transient):
        matrix[n][n] += 1
        matrix[n][-1] = Fraction(1)  # one bet from here
        for chance, nxt in ((WIN, rules.after_win(*state)), (LOSS, rules.after_loss(*state))):
            if nxt in row_of:
                matrix[n][row_of[nxt]] -= chance
            else:
                matrix[n][size + col_of[nxt]] += chance
    for pivot in range(size):
        lead = next(r for r in range(pivot, size) if matrix[r][pivot] != 0)
        matrix[pivot], matrix[lead] = matrix[lead], matrix[pivot]
        scale = matrix[pivot][pivot]
        matrix[pivot] = [value / scale for value in matrix[pivot]]
        for r in range(size):
            if r != pivot and matrix[r][pivot] != 0:
                factor = matrix[r][pivot]
                matrix[r] = [a - factor * b for a, b in zip(matrix[r], matrix[pivot], strict=True)]
    row = matrix[row_of[start]]
    chances = {state: row[size + col_of[state]] for state in final if row[size + col_of[state]]}
    return chances, row[-1], len(seen)
