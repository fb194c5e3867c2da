"""A scriptable stand-in for the host: records every call in order and answers from scripts."""

from collections import deque

# What an unscripted call answers: a table that always accepts bets and always settles.
DEFAULT_ANSWERS = {
    "can_I_bet": True,
    "bet_time_closed": True,
    "is_there_a_difference": True,
    "is_light": False,
    "max_bets": [100.0],
    "get_base_units": [0.1, 0.5, 1],
    "format_time": "0:00:00",
}


class Call(tuple):
    """(name, args, kwargs) with readable access."""

    name = property(lambda self: self[0])
    args = property(lambda self: self[1])
    kwargs = property(lambda self: self[2])


class FakeHost:
    """Module-like object for ``Mossgate``, plus fake ``time`` and ``Live_Graph``."""

    def __init__(self):
        self.calls = []
        self._scripts = {}
        self.now = 1000.0
        self.clock_readings = deque()  # time.time() answers, before falling back to `now`
        self.time = _FakeTime(self)
        self.Live_Graph = _FakeGraphModule(self)

    def script(self, name, *answers):
        """Queue answers for ``name``; once used up, the default answer applies again.
        An answer that is an exception instance is raised instead."""
        self._scripts.setdefault(name, deque()).extend(answers)
        return self

    def record(self, name, args, kwargs):
        self.calls.append(Call((name, args, kwargs)))

    def answer(self, name, args):
        queue = self._scripts.get(name)
        if queue:
            value = queue.popleft()
            if isinstance(value, BaseException):
                raise value
            return value
        if name == "find_best_combination":
            return {}
        if name == "result_check":
            raise AssertionError("result_check called with no scripted result")
        return DEFAULT_ANSWERS.get(name)

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)

        def host_function(*args, **kwargs):
            self.record(name, args, kwargs)
            return self.answer(name, args)

        return host_function

    # Views of the log.
    def names(self, *only):
        return [call.name for call in self.calls if not only or call.name in only]

    def of(self, name):
        return [call for call in self.calls if call.name == name]

    def args_of(self, name):
        return [call.args for call in self.of(name)]


class _FakeTime:
    def __init__(self, host):
        self._host = host

    def sleep(self, seconds):
        self._host.record("sleep", (seconds,), {})
        self._host.now += seconds

    def time(self):
        readings = self._host.clock_readings
        return readings.popleft() if readings else self._host.now


class _FakeGraphModule:
    def __init__(self, host):
        self._host = host

    def LiveGraph(self, *args):
        self._host.record("LiveGraph", args, {})
        return _FakeGraph(self._host)


class _FakeGraph:
    def __init__(self, host):
        self._host = host

    def update_graph(self, *args):
        # Copies: the run keeps appending to the lists it passes.
        self._host.record("update_graph", tuple(list(a) if isinstance(a, list) else a for a in args), {})

    def keep_alive(self):
        self._host.record("keep_alive", (), {})

    def run(self):
        self._host.record("graph.run", (), {})
