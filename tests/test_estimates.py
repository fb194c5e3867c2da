"""The offline estimates: seeded equality with the plain Python rendering, replaced
look-ups, output lines, refused amounts and the choice of the best base unit."""

import contextlib
import ctypes
import io
import itertools
import math
import random
import signal
import types
from fractions import Fraction

import pytest
from support import reference_estimates as reference

AMOUNTS = [
    pytest.param((0.1, 100, 20, 50), id="decimal"),
    pytest.param((1, 100, 20, 50), id="whole"),
    pytest.param((0.03125, 10, 2, 5), id="payout-halves"),  # 36 * m / 32 lands on .125, .375
    pytest.param((0.07, 33.3, 7.7, 21.1), id="odd-decimals"),
    pytest.param((0.1, 100, 0, 50), id="goal-zero"),
    pytest.param((0.1, 100, -5, 50), id="goal-negative"),
    pytest.param((5, 100, 20, 50), id="stake-above-max-loss"),
    pytest.param((0.1, 100, 20, 1e300), id="huge-max-loss"),  # multipliers as Python ints
    pytest.param((0.1, 100, math.inf, 50), id="infinite-goal"),
    pytest.param((1e-300, 100, 0, 1e300), id="tiny-unit-huge-loss"),
    pytest.param((0.5, 6.5, 13, 50), id="balance-through-zero"),  # a lost first spin leaves 0.0
    pytest.param((0.25, -100, 30, 40), id="negative-balance"),
    pytest.param((1e280, 1e290, 1e282, 1e282), id="huge-amounts"),
    pytest.param((1e297, 1e299, 1e299, 1e299), id="amounts-near-overflow"),
    # The first stakes vanish against the balance and the payouts round to 0.00, but the
    # stake of the sixth position moves it: the run ends and is not refused.
    pytest.param((1e-16, 100, 1e-13, 1e-13), id="balance-moved-by-later-stakes"),
]


def private_hook(corvane, name, wanted):
    """Calls one of the module's private hooks (reached through ctypes, not part of its
    namespace): asks for setting ``wanted`` (0 only asks) and answers the one in force."""
    hook = getattr(ctypes.PyDLL(corvane.__file__), name)
    hook.argtypes, hook.restype = [ctypes.c_int], ctypes.c_int
    return hook(wanted)


@contextlib.contextmanager
def hook_setting(corvane, name, wanted):
    before = private_hook(corvane, name, 0)
    try:
        yield private_hook(corvane, name, wanted) == wanted
    finally:
        private_hook(corvane, name, before)


@pytest.fixture(params=["portable", "vector"])
def generator_path(request, corvane):
    """Runs the test on each way the module makes generator words."""
    with hook_setting(corvane, "corvane_generator_path", 1 if request.param == "portable" else 2) as taken:
        if not taken:
            pytest.skip("this machine has no vector path")
        yield request.param


@pytest.fixture(params=["in-place", "state-tuple"])
def generator_access(request, corvane):
    """Runs the test with the draws working on the generator object's own memory, and
    through its state tuple, as where that memory's layout cannot be found."""
    with hook_setting(corvane, "corvane_generator_access", 1 if request.param == "in-place" else 2):
        yield request.param


def seeded(seed, function, *args):
    """What ``function(*args)`` returns after seeding, and the generator state after it."""
    random.seed(seed)
    result = function(*args)
    return result, random.getstate()


def simulated_runs(simulator, amounts, runs=200):
    return [simulator(*amounts) for _ in range(runs)]


@pytest.mark.parametrize("amounts", AMOUNTS)
def test_simulator_matches_the_python_rendering(corvane, generator_path, amounts):
    for seed in (0, 7):
        assert seeded(seed, simulated_runs, corvane.Corvane_Simulator, amounts) == seeded(
            seed, simulated_runs, reference.Corvane_Simulator, amounts
        )


@pytest.mark.parametrize("amounts", AMOUNTS)
def test_percentage_matches_the_python_rendering(corvane, generator_path, amounts):
    got, state = seeded(3, corvane.Corvane_Percentage, *amounts, "user", True)
    assert (got, state) == seeded(3, reference.Corvane_Percentage, *amounts, "user", True)
    assert type(got) is float


def at_word(seed, word):
    """The generator seeded with ``seed`` with its next word at ``word`` of its block
    (624: the block is used up), whatever word that is."""
    random.seed(seed)
    version, internal, gauss_next = random.getstate()
    random.setstate((version, internal[:624] + (word,), gauss_next))


@pytest.mark.parametrize("seed", [0, 5, 2**40 + 3])
@pytest.mark.parametrize("word", [0, 1, 7, 8, 200, 227, 396, 397, 616, 617, 623, 624])
def test_every_start_within_the_block_matches_the_python_rendering(
    corvane, generator_path, generator_access, seed, word
):
    """Short and long runs from every kind of starting word (the vector path takes eight
    words at a time, the twist changes its partner at 227 and 397), with a reseed
    between calls."""
    outcomes = []
    for module in (corvane, reference):
        at_word(seed, word)
        runs = [
            module.Corvane_Simulator(*amounts)
            for amounts in [(1, 100, 20, 50), (0.1, 100, 20, 50), (0.07, 33.3, 7.7, 21.1)] * 8
        ]
        after_runs = random.getstate()
        percentage = module.Corvane_Percentage(0.5, 100, 20, 50, "user", True)
        random.seed(seed + 1)
        runs_after_reseed = [module.Corvane_Simulator(0.1, 100, 20, 50) for _ in range(20)]
        outcomes.append((runs, after_runs, percentage, runs_after_reseed, random.getstate()))
    assert outcomes[0] == outcomes[1]


@pytest.mark.parametrize(
    "amounts, expected",
    [
        pytest.param((0.1, 100, 0, 50), 100.0, id="goal-zero"),
        pytest.param((5, 100, 20, 50), 0.0, id="stake-above-max-loss"),
    ],
)
def test_percentage_of_runs_decided_before_the_first_spin(corvane, amounts, expected):
    state = random.getstate()
    assert corvane.Corvane_Percentage(*amounts, "user", True) == expected
    assert random.getstate() == state


@pytest.mark.parametrize(
    "balance, goal, max_loss",
    [
        (100, 20, 50),
        (10, 2.5, 5),
        (1, 1, 1),  # chips equal to an amount are eligible
        (100, 0, 50),  # nothing eligible: the first chip with 0.0
    ],
)
def test_optimal_base_unit_matches_the_python_rendering(corvane, balance, goal, max_loss):
    arguments = ("casino", "table", "EUR", balance, goal, max_loss, "user")
    with contextlib.redirect_stdout(io.StringIO()):
        assert seeded(11, corvane.Corvane_Optimal_Base_Unit, *arguments) == seeded(
            11, reference.Corvane_Optimal_Base_Unit, *arguments
        )


def test_arguments_by_name(corvane):
    amounts = dict(base_unit=0.1, initial_balance=100, goal=20, max_loss=50)
    assert seeded(1, lambda: corvane.Corvane_Simulator(**amounts)) == seeded(
        1, lambda: reference.Corvane_Simulator(**amounts)
    )
    assert seeded(1, lambda: corvane.Corvane_Percentage(**amounts, username="u", already_checked=1)) == seeded(
        1, lambda: reference.Corvane_Percentage(**amounts, username="u", already_checked=1)
    )
    with contextlib.redirect_stdout(io.StringIO()):
        chosen = corvane.Corvane_Optimal_Base_Unit(
            casino="c", table="t", currency="EUR", initial_balance=100, goal=20, max_loss=50, username="u"
        )
    assert chosen[0] in (0.1, 0.2, 0.5, 1, 2)
    with pytest.raises(TypeError):
        corvane.Corvane_Simulator(0.1, 100, 20)


class Script:
    """A stand-in for one step of the generator: answers from a fixed cycle, counts calls."""

    def __init__(self, answers):
        self.answers = itertools.cycle(answers)
        self.calls = 0

    def __call__(self, *args):
        self.calls += 1
        return next(self.answers)


# Draws a replacement randint may return; wins are exactly those 1 <= x <= 13 holds for.
ODD_DRAWS = [20, 1.0, 0, 13.5, 5, 14, Fraction(27, 2), 13, 36, 0.5, True, 10**30, 7, -3, 2, 30]
BITS = [40, 5, 63, 20, 1, 13, 14, 0, 37, 36, 50, 9, 44, 2]  # 6-bit samples, retried from 37


def replace_randint(monkeypatch, corvane, script):
    monkeypatch.setattr(random, "randint", lambda a, b: script(a, b))


def replace_module(monkeypatch, corvane, script):
    fake = types.SimpleNamespace(randint=lambda a, b: script(a, b))
    monkeypatch.setattr(corvane, "random", fake)
    monkeypatch.setattr(reference, "random", fake)


def replace_randrange(monkeypatch, corvane, script):
    monkeypatch.setattr(random.Random, "randrange", lambda self, start, stop: script(start, stop))


def replace_randbelow(monkeypatch, corvane, script):
    monkeypatch.setattr(random.Random, "_randbelow", lambda self, n: script(n))


def replace_getrandbits_on_instance(monkeypatch, corvane, script):
    monkeypatch.setitem(vars(random._inst), "getrandbits", lambda k: script(k))


@pytest.mark.parametrize(
    "replace, answers",
    [
        (replace_randint, ODD_DRAWS),
        (replace_module, ODD_DRAWS),
        (replace_randrange, ODD_DRAWS),
        (replace_randbelow, ODD_DRAWS),
        (replace_getrandbits_on_instance, BITS),
    ],
)
def test_replaced_generator_steps_are_called(corvane, monkeypatch, replace, answers):
    outcomes = []
    for simulator in (corvane.Corvane_Simulator, reference.Corvane_Simulator):
        script = Script(answers)
        with monkeypatch.context() as patch:
            replace(patch, corvane, script)
            runs = simulated_runs(simulator, (0.1, 100, 20, 50), runs=30)
        outcomes.append((runs, script.calls))
    assert outcomes[0] == outcomes[1]
    assert outcomes[0][1] > 0


def test_multiplier_too_large_for_a_float_raises_like_python(corvane, monkeypatch):
    # Every spin lost and no loss limit: the progression grows until a multiplier no
    # longer converts to a float.
    outcomes = []
    for simulator in (corvane.Corvane_Simulator, reference.Corvane_Simulator):
        script = Script([20])
        monkeypatch.setattr(random, "randint", lambda a, b, script=script: script(a, b))
        with pytest.raises(OverflowError) as error:
            simulator(1e-300, 0, 1, math.inf)
        outcomes.append((str(error.value), script.calls))
    assert outcomes[0] == outcomes[1]


def test_percentage_calls_the_simulator_bound_now(corvane, monkeypatch):
    calls = []

    def simulator(*args):
        calls.append(args)
        return "yes" if len(calls) <= 427 else ("no" if len(calls) % 2 else 1)

    amounts = (object(), object(), object(), object())  # handed on untouched
    monkeypatch.setattr(corvane, "Corvane_Simulator", simulator)
    assert corvane.Corvane_Percentage(*amounts, "user", True) == 42.7
    assert len(calls) == 1000 and all(call == amounts for call in calls)


@pytest.mark.parametrize(
    "already_checked, lines",
    [
        (False, 1),
        (0, 1),
        (None, 1),
        ("", 1),
        ([], 1),
        (True, 0),
        (1, 0),
        ("x", 0),
    ],
)
def test_percentage_progress_line(corvane, capsys, already_checked, lines):
    corvane.Corvane_Percentage(0.1, 100, 20, 50, "user", already_checked)
    assert capsys.readouterr().out == "Please wait while calculating the probability ...\n" * lines


def test_optimal_base_unit_prints_through_the_current_stdout(corvane, monkeypatch):
    monkeypatch.setattr(corvane, "Corvane_Percentage", lambda *args: 1.0)
    with contextlib.redirect_stdout(io.StringIO()) as out:
        corvane.Corvane_Optimal_Base_Unit("c", "t", "EUR", 100, 20, 50, "user")
    assert out.getvalue() == "Please wait while calculating the optimal base unit ...\n"


@pytest.fixture
def host_offers(corvane, monkeypatch):
    """Makes the host's get_base_units answer with the given candidates, recording calls."""

    def offer(candidates):
        calls = []

        def get_base_units(*args, **kwargs):
            calls.append((args, kwargs))
            return candidates

        fake = types.SimpleNamespace(get_base_units=get_base_units)
        monkeypatch.setattr(corvane, "Mossgate", fake)
        monkeypatch.setattr(reference, "Mossgate", fake)
        return calls

    return offer


@pytest.fixture
def scripted_percentage(corvane, monkeypatch):
    """Replaces Corvane_Percentage by one answering from a list, recording its calls."""

    def script(answers):
        calls = []

        def percentage(*args):
            calls.append(args)
            return answers[len(calls) - 1]

        monkeypatch.setattr(corvane, "Corvane_Percentage", percentage)
        return calls

    return script


def test_optimal_base_unit_first_best_candidate_wins(corvane, host_offers, scripted_percentage):
    candidates = [1, Fraction(2), 3.0]
    host_calls = host_offers(candidates)
    calls = scripted_percentage([40.1, 55.3, 55.3])
    chosen, best = corvane.Corvane_Optimal_Base_Unit("casino", "table", "EUR", 100, 20, 50, "me")
    assert chosen is candidates[1] and best == 55.3
    assert host_calls == [(("casino", "table", "EUR"), {})]
    assert calls == [(c, 100, 20, 50, "me", True) for c in candidates]


def test_optimal_base_unit_skips_ineligible_candidates(corvane, host_offers, scripted_percentage):
    candidates = (0, -0.5, math.nan, 30, 0.5, 50.0)  # 30 and 50.0 exceed the goal of 20
    host_offers(candidates)
    calls = scripted_percentage([12.5])
    assert corvane.Corvane_Optimal_Base_Unit("c", "t", "EUR", 100, 20, 50, "me") == (0.5, 12.5)
    assert [call[0] for call in calls] == [0.5]


def test_optimal_base_unit_without_a_positive_score_returns_the_first(corvane, host_offers, scripted_percentage):
    candidates = [Fraction(1, 10), 30]
    host_offers(candidates)
    scripted_percentage([0.0])
    chosen, best = corvane.Corvane_Optimal_Base_Unit("c", "t", "EUR", 100, 20, 50, "me")
    assert chosen is candidates[0] and best == 0.0


def test_optimal_base_unit_over_a_host_list_matches_the_python_rendering(corvane, host_offers):
    host_offers((0.25, 1, 2.5, 0, 5))
    arguments = ("c", "t", "EUR", 100, 20, 50, "me")
    with contextlib.redirect_stdout(io.StringIO()):
        assert seeded(5, corvane.Corvane_Optimal_Base_Unit, *arguments) == seeded(
            5, reference.Corvane_Optimal_Base_Unit, *arguments
        )


def test_optimal_base_unit_with_no_candidates_fails_after_the_line(corvane, capsys, host_offers):
    host_offers([])
    with pytest.raises(ValueError, match="empty"):
        corvane.Corvane_Optimal_Base_Unit("c", "t", "EUR", 100, 20, 50, "me")
    assert capsys.readouterr().out == "Please wait while calculating the optimal base unit ...\n"


@pytest.mark.parametrize("position", range(4))
@pytest.mark.parametrize("bad", ["20", None])
def test_amounts_that_are_not_numbers_raise_type_error(corvane, capsys, position, bad):
    amounts = [0.1, 100, 20, 50]
    amounts[position] = bad
    state = random.getstate()
    with pytest.raises(TypeError):
        corvane.Corvane_Simulator(*amounts)
    with pytest.raises(TypeError):
        corvane.Corvane_Percentage(*amounts, "user", False)
    assert capsys.readouterr().out == "Please wait while calculating the probability ...\n"
    assert random.getstate() == state


def test_optimal_base_unit_compares_amounts_as_given(corvane):
    with contextlib.redirect_stdout(io.StringIO()), pytest.raises(TypeError):
        corvane.Corvane_Optimal_Base_Unit("c", "t", "EUR", 100, "20", 50, "me")


@pytest.mark.parametrize("base_unit", [0, 0.0, -0.0, -0.1, math.nan, -math.inf])
def test_base_unit_not_above_zero_is_refused_before_any_draw(corvane, base_unit):
    state = random.getstate()
    for goal in (20, 0):
        with pytest.raises(ValueError, match="base_unit must be greater than zero"):
            corvane.Corvane_Simulator(base_unit, 100, goal, 50)
        with pytest.raises(ValueError, match="base_unit must be greater than zero"):
            corvane.Corvane_Percentage(base_unit, 100, goal, 50, "user", True)
    assert random.getstate() == state


def unchanging_runs(corvane, monkeypatch, host_offers, path):
    """The estimates of a run whose stake leaves the balance unchanged, on ``path``:
    drawing natively, or through a replaced ``random`` (which must never be called)."""
    if path == "interpreter":

        def randint(low, high):
            raise AssertionError("drew a number for a run that never moves")

        monkeypatch.setattr(corvane, "random", types.SimpleNamespace(randint=randint))
    host_offers([1e-300])

    def optimal():
        with contextlib.redirect_stdout(io.StringIO()):
            corvane.Corvane_Optimal_Base_Unit("casino", "table", "EUR", 100, 20, 50, "me")

    return [
        lambda: corvane.Corvane_Simulator(1e-300, 100, 20, 50),
        lambda: corvane.Corvane_Percentage(1e-300, 100, 20, 50, "user", True),
        optimal,
    ]


@pytest.mark.parametrize("path", ["native", "interpreter"])
def test_a_stake_that_leaves_the_balance_unchanged_is_refused(corvane, monkeypatch, host_offers, path):
    """Such a run would spin for ever (a win pays 0.00, a loss takes nothing): refused
    before any draw, naming the amounts."""
    state = random.getstate()
    for estimate in unchanging_runs(corvane, monkeypatch, host_offers, path):
        with pytest.raises(
            ValueError,
            match=r"the stake 1\.3e-299 \(13 x 1e-300\) leaves the "
            r"balance 100\.0 unchanged.*would never end",
        ):
            estimate()
    assert random.getstate() == state


class Interrupted(Exception):
    pass


needs_interval_timer = pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="no interval timer on this platform")


def interrupted_long_estimate(corvane, handler, after):
    """Runs an estimate that would take minutes, with ``handler`` on an alarm ``after``
    seconds in; the handler ends it by raising Interrupted."""
    previous = signal.signal(signal.SIGALRM, handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, after)
        with pytest.raises(Interrupted):
            corvane.Corvane_Percentage(0.01, 1e7, 5e6, 9e6, "user", True)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


@needs_interval_timer
def test_a_signal_interrupts_a_long_native_estimate(corvane):
    """Ctrl-C (here an alarm whose handler raises) ends an estimate that would run for
    minutes, and the generator is left usable where the draws stopped."""

    def interrupt(signum, frame):
        raise Interrupted

    interrupted_long_estimate(corvane, interrupt, 0.2)
    state = random.getstate()
    assert random.randint(0, 36) in range(37)
    random.setstate(state)


def temper(word):
    word ^= word >> 11
    word ^= (word << 7) & 0x9D2C5680
    word ^= (word << 15) & 0xEFC60000
    return word ^ (word >> 18)


def reached_from(seed, state, most_blocks=10**6):
    """True when ``state`` is one that ``random.seed(seed)`` reaches by drawing numbers
    with randint(0, 36) only: its words are a block of that seed's stream, and its
    position is just after a word that such a draw keeps (one below 37 in its top 6 bits)."""
    version, internal, gauss_next = state
    words, position = internal[:624], internal[624]
    if not 1 <= position <= 624 or temper(words[position - 1]) >> 26 >= 37:
        return False
    stream = random.Random(seed)
    first_output = temper(words[0])
    for _ in range(most_blocks):
        # One whole block of output words; its lowest 32 bits come from its first word.
        if stream.getrandbits(624 * 32) & 0xFFFFFFFF == first_output and stream.getstate()[1][:624] == words:
            return True
    return False


@needs_interval_timer
def test_a_signal_handler_sees_and_reseeds_the_generator_of_a_native_estimate(corvane, generator_access):
    """A handler running inside a long native estimate finds the generator where the
    draws so far have left it, and a reseed it makes holds for the draws after it: the
    first alarm reads the state and reseeds, the second reads it again and ends the
    estimate, which would otherwise run for minutes."""
    seen = []

    def handler(signum, frame):
        seen.append(random.getstate())
        if len(seen) == 1:
            random.seed(2)
            signal.setitimer(signal.ITIMER_REAL, 0.05)
        else:
            raise Interrupted

    random.seed(1)
    start = random.getstate()
    interrupted_long_estimate(corvane, handler, 0.05)
    assert len(seen) == 2
    # Nothing is drawn after the handler's exception.
    assert random.getstate() == seen[1]
    assert seen[0] != start and reached_from(1, seen[0])
    random.seed(2)
    assert seen[1] != random.getstate() and reached_from(2, seen[1])


class Logged:
    """A value that records each comparison and truth test made on it in a shared log."""

    def __init__(self, name, log, truth=True):
        self.name, self.log, self.truth = name, log, truth

    def __le__(self, other):
        self.log.append((self.name, "<=", other))
        return self.truth

    def __gt__(self, other):
        self.log.append((self.name, ">", other))
        return self.truth

    def __bool__(self):
        self.log.append((self.name, "bool"))
        return self.truth

    def __repr__(self):
        return self.name


class LoggedHost:
    """Mossgate whose attribute look-ups and calls are logged."""

    def __init__(self, log, candidates):
        self.log, self.candidates = log, candidates

    def __getattr__(self, name):
        self.log.append(("Mossgate.", name))

        def call(*args):
            self.log.append((name, args))
            return LoggedSequence(self.candidates, self.log)

        return call


class LoggedSequence(list):
    def __iter__(self):
        self.log.append(("iter",))
        return super().__iter__()

    def __getitem__(self, index):
        self.log.append(("getitem", index))
        return super().__getitem__(index)

    def __init__(self, items, log):
        super().__init__(items)
        self.log = log


def logged_run(module, monkeypatch, log, function, callee, answer, *args):
    """What ``module.function(*args)`` returns, with print and ``callee`` logging their
    calls (the callee answers ``answer(log)``); the log is compared as text, since each
    module gets its own logged values."""
    with monkeypatch.context() as patch:
        patch.setattr(module, "print", lambda *line: log.append(("print", *line)), raising=False)
        patch.setattr(module, callee, lambda *call: log.append((callee, call)) or answer(log))
        return repr((getattr(module, function)(*args), log))


def test_optimal_base_unit_evaluates_in_the_written_order(corvane, monkeypatch):
    logs = []
    for module in (corvane, reference):
        log = []
        candidates = [Logged("a", log), Logged("b", log, truth=False), Logged("c", log)]
        monkeypatch.setattr(module, "Mossgate", LoggedHost(log, candidates))
        logs.append(
            logged_run(
                module,
                monkeypatch,
                log,
                "Corvane_Optimal_Base_Unit",
                "Corvane_Percentage",
                lambda log: 10.0 * len(log),
                "casino",
                "table",
                "EUR",
                100,
                20,
                50,
                "me",
            )
        )
        first_steps = log[:3]
    assert logs[0] == logs[1]
    assert first_steps == [
        ("print", "Please wait while calculating the optimal base unit ..."),
        ("Mossgate.", "get_base_units"),
        ("get_base_units", ("casino", "table", "EUR")),
    ]


def test_percentage_evaluates_in_the_written_order(corvane, monkeypatch):
    logs = []
    for module in (corvane, reference):
        log = []
        logs.append(
            logged_run(
                module,
                monkeypatch,
                log,
                "Corvane_Percentage",
                "Corvane_Simulator",
                lambda log: "yes" if len(log) % 3 else "no",
                0.1,
                100,
                20,
                50,
                "me",
                Logged("already_checked", log, truth=False),
            )
        )
        first_steps = log[:2]
    assert logs[0] == logs[1]
    assert first_steps == [("already_checked", "bool"), ("print", "Please wait while calculating the probability ...")]


@needs_interval_timer
def test_a_randint_replaced_by_a_signal_handler_draws_the_rest(corvane, monkeypatch):
    """What a handler replaces on the way to the generator takes effect at the next
    draw of the estimate running beneath it."""
    draws = []

    def replacement(a, b):
        draws.append((a, b))
        if len(draws) == 3:
            raise Interrupted
        return 20

    def handler(signum, frame):
        if random.randint is replacement:
            raise Interrupted  # a second alarm: the replacement was never called
        monkeypatch.setattr(random, "randint", replacement)
        signal.setitimer(signal.ITIMER_REAL, 5)

    interrupted_long_estimate(corvane, handler, 0.05)
    assert draws == [(0, 36)] * 3


def test_a_simulator_rebound_during_an_estimate_plays_the_runs_after_it(corvane, monkeypatch):
    """A replaced randint that rebinds Corvane_Simulator halfway through a run: the run
    under way ends as it started, every later run calls the new binding."""

    def played(module):
        calls = {"randint": 0, "rebound": 0}
        stock = random.randint

        def rebound(*amounts):
            calls["rebound"] += 1
            return "yes" if calls["rebound"] % 3 else "no"

        def randint(a, b):
            calls["randint"] += 1
            if calls["randint"] == 500:
                module.Corvane_Simulator = rebound
            return stock(a, b)

        with monkeypatch.context() as patch:
            patch.setattr(random, "randint", randint)
            patch.setattr(module, "Corvane_Simulator", module.Corvane_Simulator)
            return seeded(4, module.Corvane_Percentage, 0.1, 100, 20, 50, "user", True) + (calls,)

    outcomes = [played(module) for module in (corvane, reference)]
    assert outcomes[0] == outcomes[1]
    assert outcomes[0][2]["rebound"] > 900


@needs_interval_timer
def test_a_simulator_rebound_by_a_signal_handler_plays_the_runs_after_it(corvane, monkeypatch):
    """The same rebinding made by a signal handler inside a native estimate."""

    class TooLate(Exception):
        pass

    def rebound(*amounts):
        raise Interrupted

    def handler(signum, frame):
        if corvane.Corvane_Simulator is rebound:
            raise TooLate  # the runs after the handler did not call the new binding
        monkeypatch.setattr(corvane, "Corvane_Simulator", rebound)
        signal.setitimer(signal.ITIMER_REAL, 5)

    previous = signal.signal(signal.SIGALRM, handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.05)
        with pytest.raises(Interrupted):
            # Runs of about 650,000 spins each, 1000 of them.
            corvane.Corvane_Percentage(0.01, 1_000_000, 100_000, 900_000, "user", True)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
