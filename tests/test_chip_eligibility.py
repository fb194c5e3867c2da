"""Which chips the optimal-base-unit search estimates: the command line's rule against the
strategy module's own decision."""

import contextlib
import io
import math
import types

import pytest

from corvane_tools.host.chips import eligible

CHIPS = [0, -0.5, 0.1, 5, 20, 50, 100, 100.01, math.nan]


class LoggingChip(float):
    """A chip value that notes every comparison made with it."""

    def __new__(cls, value, log):
        chip = super().__new__(cls, value)
        chip.log = log
        return chip

    def __le__(self, other):
        self.log.append((repr(float(self)), "<=", other))
        return float(self) <= other

    def __gt__(self, other):
        self.log.append((repr(float(self)), ">", other))
        return float(self) > other


@pytest.mark.parametrize(
    "initial_balance, goal, max_loss",
    [
        (100, 20, 50),
        (100, 0, 50),
        (10, 20, 5),
        (100, 20, -1),
        (100.01, 100.01, 100.01),
    ],
)
def test_the_rule_is_the_modules(corvane, monkeypatch, initial_balance, goal, max_loss):
    log = []
    chips = [LoggingChip(value, log) for value in CHIPS]
    estimated = []
    monkeypatch.setattr(corvane, "Mossgate", types.SimpleNamespace(get_base_units=lambda *args: chips))
    monkeypatch.setattr(corvane, "Corvane_Percentage", lambda chip, *args: estimated.append(chip) or 1.0)
    with contextlib.redirect_stdout(io.StringIO()):
        corvane.Corvane_Optimal_Base_Unit("c", "t", "EUR", initial_balance, goal, max_loss, "me")
    modules_comparisons = list(log)
    log.clear()
    assert [chip for chip in chips if eligible(chip, initial_balance, goal, max_loss)] == estimated
    assert log == modules_comparisons
