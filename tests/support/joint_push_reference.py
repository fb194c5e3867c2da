"""Two live runs on the same spins written out plainly, for the tests: the pair of their
(balance, index) states pushed forward spin by spin over all 37 wheel numbers, one by one,
with the live run's own amounts and comparisons (``live_rules_reference.LiveRules``)."""

from support.live_rules_reference import LiveRules

# The single-zero wheel in ring order; a section is the centre and six numbers either side.
RING = (0, 32, 15, 19, 4, 21, 2, 25, 17, 34, 6, 27, 13, 36, 11, 30, 8, 23, 10, 5, 24, 16, 33, 1, 20, 14, 31, 9, 22, 18,
        29, 7, 28, 12, 35, 3, 26)  # fmt: skip


def section(centre):
    at = RING.index(centre)
    return {RING[(at + k) % len(RING)] for k in range(-6, 7)}


def rules_of(side):
    """The plain rules of a side given as ``corvane_exact.analyse_pair`` takes it."""
    return LiveRules(
        side["base_unit"],
        side["initial_balance"],
        side["goal"],
        side["max_loss"],
        progression=side.get("progression"),
        reset=side.get("reset"),
        table_limit=side.get("table_limit"),
    )


def push_pair(a, b, tolerance=1e-15, most_spins=100_000):
    """(chance of each (A's final state, B's final state), mass left unstopped): the
    distribution moved one spin at a time until less than ``tolerance`` is still betting."""
    rules = (rules_of(a), rules_of(b))
    sections = (section(a.get("center", 0)), section(b.get("center", 0)))
    betting = {((rules[0].start, 0), (rules[1].start, 0)): 1.0}
    stopped = {}
    for _ in range(most_spins):
        moved = {}
        for pair, mass in betting.items():
            bets = [r.may_bet(*state) for r, state in zip(rules, pair, strict=True)]
            if not any(bets):
                stopped[pair] = stopped.get(pair, 0.0) + mass
                continue
            for number in range(37):
                nxt = tuple(
                    (r.after_win(*state) if number in s else r.after_loss(*state)) if bet else state
                    for r, state, s, bet in zip(rules, pair, sections, bets, strict=True)
                )
                moved[nxt] = moved.get(nxt, 0.0) + mass / 37
        betting = moved
        if sum(betting.values()) < tolerance:
            break
    for pair, mass in betting.items():
        if not any(r.may_bet(*state) for r, state in zip(rules, pair, strict=True)):
            stopped[pair] = stopped.get(pair, 0.0) + mass
    left = sum(m for p, m in betting.items() if any(r.may_bet(*s) for r, s in zip(rules, p, strict=True)))
    return rules, stopped, left


def joint_words(a, b, **push):
    """The joint table {A's word: {B's word: chance}}, the chances that A ends with more,
    equal and less profit than B, and the mass left unstopped."""
    rules, stopped, left = push_pair(a, b, **push)
    words = ("Won", "Lost", "Table Limit", "Tied")
    joint = {w: dict.fromkeys(words, 0.0) for w in words}
    ahead = {"a_ahead": 0.0, "equal": 0.0, "b_ahead": 0.0}
    for (sa, sb), mass in stopped.items():
        joint[rules[0].outcome(*sa)][rules[1].outcome(*sb)] += mass
        d = round((sa[0] - rules[0].start) - (sb[0] - rules[1].start), 2)
        ahead["a_ahead" if d > 0 else "b_ahead" if d < 0 else "equal"] += mass
    return joint, ahead, left
