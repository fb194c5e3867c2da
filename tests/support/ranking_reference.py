"""The search's ranking rule in plain Python, by its definition and without a heap: each
score stands for the interval of its width either side, and the next configuration is the
first searched among those that no configuration still unranked lies wholly above."""


def score_width(found, objective, resolution):
    """How far the objective's value may lie from the truth: the proven bound widened to
    the resolution, for the expected final balance times its largest final balance."""
    bound = max(found.error_bound, resolution)
    if objective == "won":
        return bound
    return bound * max(abs(balance) for balance, _ in found.distribution)


def ranked(scores, widths):
    """The indices of ``scores``, best first, by the rule above."""
    low = [score - width for score, width in zip(scores, widths, strict=True)]
    high = [score + width for score, width in zip(scores, widths, strict=True)]
    left, order = set(range(len(scores))), []
    while left:
        ready = [i for i in left if not any(low[j] > high[i] for j in left)]
        order.append(min(ready))
        left.remove(order[-1])
    return order
