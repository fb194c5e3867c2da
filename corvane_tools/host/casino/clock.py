"""Simulated time: the strategy's sleeps and the table's waits advance it at once."""

import time as _real_time


class SimulatedClock:
    """Offers ``time()`` and ``sleep()`` like the ``time`` module, so the runner can bind it
    as the strategy's ``time``. With ``real_time`` every advance also really waits."""

    def __init__(self, start=None, *, real_time=False):
        self._now = float(_real_time.time() if start is None else start)
        self.real_time = real_time

    def time(self):
        return self._now

    def sleep(self, seconds):
        if seconds < 0:
            raise ValueError("sleep length must be non-negative")
        self.advance(seconds)

    def advance(self, seconds):
        if seconds > 0:
            if self.real_time:
                _real_time.sleep(seconds)
            self._now += seconds

    def advance_to(self, moment):
        self.advance(moment - self._now)
