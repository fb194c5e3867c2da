"""The course of a run written out plainly, for the tests: the probability mass pushed
forward spin by spin over (balance, index, running figure) states with the live run's own
amounts and comparisons (``LiveRules`` of the live-rules yardstick), or with the
simulator's whole-cent rules; and runs sampled with Python's own generator."""

import random

from support.live_rules_reference import LOSS, WIN, fibonacci

WIN_CHANCE, LOSS_CHANCE = float(WIN), float(LOSS)


class SimulatorRules:
    """The simulator's run in whole cents: Fibonacci stakes, never restarting, a bet while
    the stake fits above the floor and the balance is below the target."""

    def __init__(self, base_unit, initial_balance, goal, max_loss):
        self.unit = round(base_unit * 100)
        self.start = round(initial_balance * 100)
        self.floor = self.start - round(max_loss * 100)
        self.target = self.start + round(goal * 100)
        self.progression = fibonacci(80)

    def stake(self, index):
        return 13 * self.unit * self.progression[index]

    def may_bet(self, balance, index):
        return balance < self.target and balance - self.stake(index) >= self.floor

    def after_win(self, balance, index):
        return balance - self.stake(index) + 36 * self.unit * self.progression[index], 0

    def after_loss(self, balance, index):
        return balance - self.stake(index), index + 1


def cents(amount):
    return round(amount * 100)


def push(rules, measure, tolerance=1e-13):
    """{value: chance} of ``measure`` ("spins", "drawdown" or "peak_stake", money in cents)
    and the mass still under way when the push stopped. Amounts of ``LiveRules`` are in
    currency units, those of ``SimulatorRules`` in cents."""
    in_cents = isinstance(rules, SimulatorRules)
    to_cents = (lambda amount: amount) if in_cents else cents
    start = rules.start
    running = start if measure == "drawdown" else 0
    mass = {(start, 0, running): 1.0}
    ended, spin = {}, 0
    while sum(mass.values()) >= tolerance:
        coming = {}
        for (balance, index, low_or_peak), chance in mass.items():
            if not rules.may_bet(balance, index):
                value = {
                    "spins": spin,
                    "drawdown": max(0, to_cents(start) - to_cents(low_or_peak)),
                    "peak_stake": to_cents(low_or_peak),
                }[measure]
                ended[value] = ended.get(value, 0.0) + chance
                continue
            stake = rules.stake(index)
            for after, weight in ((rules.after_win, WIN_CHANCE), (rules.after_loss, LOSS_CHANCE)):
                next_balance, next_index = after(balance, index)
                figure = low_or_peak
                if measure == "drawdown":
                    figure = min(low_or_peak, next_balance)
                elif measure == "peak_stake":
                    figure = max(low_or_peak, stake)
                key = (next_balance, next_index, figure)
                coming[key] = coming.get(key, 0.0) + chance * weight
        mass, spin = coming, spin + 1
    return ended, sum(mass.values())


def sample(rules, runs, seed):
    """(spins, drawdown in cents, peak stake in cents) of each of ``runs`` sampled runs."""
    draw = random.Random(seed)
    in_cents = isinstance(rules, SimulatorRules)
    to_cents = (lambda amount: amount) if in_cents else cents
    samples = []
    for _ in range(runs):
        balance, index, spins, low, peak = rules.start, 0, 0, rules.start, 0
        while rules.may_bet(balance, index):
            peak = max(peak, rules.stake(index))
            won = draw.randrange(37) < 13
            balance, index = (rules.after_win if won else rules.after_loss)(balance, index)
            low = min(low, balance)
            spins += 1
        samples.append((spins, max(0, to_cents(rules.start) - to_cents(low)), to_cents(peak)))
    return samples
