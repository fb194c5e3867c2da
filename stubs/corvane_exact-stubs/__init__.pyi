"""
Exact success probability and risk figures of a simulated Corvane run.
"""
from __future__ import annotations
import collections.abc
import types
import typing
__all__: list[str] = ['AmountError', 'Ceiling', 'ConfigError', 'DEFAULT_MAX_CHAINS', 'DEFAULT_MAX_JOINT_STATES', 'DEFAULT_MAX_STATES', 'DEFAULT_MAX_SUPPORT', 'DEFAULT_MAX_WORK', 'DEFAULT_PROGRESSION', 'DEFAULT_TOLERANCE', 'FORM_KEYS', 'Figures', 'HOST_NAMES', 'LARGEST_AMOUNT', 'LONGEST_SEARCHED', 'MAX_SAMPLED_RUNS', 'MAX_SAMPLED_SPINS', 'MEASURES', 'NO_RESET', 'OUTCOMES', 'PLAN_MODES', 'PLAN_QUANTILES', 'PLAN_SPIN_QUANTILES', 'PlanFigures', 'RANKING_RESOLUTION', 'RunFigures', 'SHOWN_HISTORY', 'SampleFigures', 'SearchEntry', 'SearchResult', 'Solved', 'Spread', 'StateSpaceTooLarge', 'ThreadsUnavailable', 'WHEEL', 'WorkTooLarge', 'analyse', 'analyse_pair', 'analyse_run', 'analyse_runs', 'overlap_classes', 'plan_runs', 'replay_pairs', 'replay_runs', 'run_spread', 'sample_pairs', 'sample_plan', 'sample_runs', 'search_runs', 'solve_ceilings']
class AmountError(ValueError):
    pass
class StateSpaceTooLarge(ValueError):
    pass
class ConfigError(ValueError):
    pass
class WorkTooLarge(ValueError):
    pass
class ThreadsUnavailable(ValueError):
    pass
class Figures:
    """
    Exact figures of one run; money in currency units.
    """
    def __repr__(self) -> str:
        ...
    @property
    def distribution(self) -> list[tuple[float, float]]:
        """
        (final balance, probability) pairs in increasing balance order
        """
    @property
    def error_bound(self) -> float:
        """
        a priori bound on the rounding error of either probability
        """
    @property
    def expected_final_balance(self) -> float:
        ...
    @property
    def expected_spins(self) -> float:
        ...
    @property
    def probability(self) -> float:
        """
        chance that the run ends at or above the target
        """
    @property
    def probability_forward(self) -> float:
        """
        the same chance, computed independently by the forward pass
        """
    @property
    def states(self) -> int:
        """
        reachable (balance, progression index) states
        """
    @property
    def streak_starts(self) -> int:
        """
        reachable states at the first multiplier below the target
        """
class RunFigures:
    """
    Exact figures of a configured live run; money in currency units.
    """
    def __repr__(self) -> str:
        ...
    @property
    def below_start(self) -> float:
        """
        chance that the run ends below its starting balance
        """
    @property
    def distribution(self) -> list[tuple[float, float]]:
        """
        (final balance, probability) pairs in increasing balance order
        """
    @property
    def error_bound(self) -> float:
        """
        proven bound on the error of every probability above
        """
    @property
    def expected_bets(self) -> float:
        """
        expected number of settled spins with a bet
        """
    @property
    def expected_final_balance(self) -> float:
        ...
    @property
    def method(self) -> str:
        """
        how the chain was solved
        """
    @property
    def outcomes(self) -> dict[str, float]:
        """
        chance of each outcome word the live run names at its end
        """
    @property
    def probability(self) -> float:
        """
        chance of "Won"
        """
    @property
    def states(self) -> int:
        """
        reachable (balance, progression index) states
        """
    @property
    def streak_starts(self) -> int:
        """
        reachable states at the first multiplier
        """
    @property
    def sweeps(self) -> int:
        ...
class SampleFigures:
    """
    Figures of sampled live runs; money in currency units.
    """
    @property
    def below_start(self) -> int:
        """
        runs that ended below the starting balance
        """
    @property
    def drawdown_median(self) -> float:
        ...
    @property
    def drawdown_p95(self) -> float:
        ...
    @property
    def mean_bets(self) -> float:
        ...
    @property
    def mean_final_balance(self) -> float:
        ...
    @property
    def mean_spins(self) -> float:
        """
        spins at the table per run, the waited ones included
        """
    @property
    def outcomes(self) -> dict[str, int]:
        """
        runs that ended with each outcome word
        """
    @property
    def runs(self) -> int:
        ...
    @property
    def spins_median(self) -> int:
        ...
    @property
    def spins_p95(self) -> int:
        ...
class PlanFigures:
    """
    Exact figures of a configured run played several times in a row; money in currency units.
    """
    @property
    def ahead(self) -> float:
        """
        chance that the bankroll ends above the starting balance
        """
    @property
    def chains(self) -> int:
        """
        run chains solved: distinct up to a shift
        """
    @property
    def distribution(self) -> list[tuple[float, float]]:
        """
        (bankroll after the runs, probability) pairs in increasing order
        """
    @property
    def error_bound(self) -> float:
        """
        proven bound on the error of every probability above
        """
    @property
    def expected_balance_error(self) -> float:
        ...
    @property
    def expected_final_balance(self) -> float:
        ...
    @property
    def expected_runs(self) -> float:
        ...
    @property
    def expected_runs_error(self) -> float:
        ...
    @property
    def mode(self) -> str:
        ...
    @property
    def quantiles(self) -> list:
        """
        dicts of share, value and the range [low, high] the true quantile lies in
        """
    @property
    def ruined_by(self) -> list[float]:
        """
        [k - 1]: chance of being ruined by the end of run k
        """
    @property
    def run_error_bound(self) -> float:
        """
        largest error bound of one run's chain
        """
    @property
    def runs(self) -> int:
        ...
    @property
    def spins(self) -> dict:
        """
        the settled spins of all the runs: dict of mean and mean_error (the error the plan
        adds to the runs' expected spins), and with the same amounts each run the
        distribution as (spins, probability) pairs, quantiles (dicts of share, value, low,
        high; None beyond the spins pushed) and error_bound on the chance of every set;
        carried over those are empty
        """
    @property
    def starts(self) -> int:
        """
        distinct starting balances the runs start from
        """
class Solved:
    """
    One run of a batch: its figures, or why not.
    """
    @property
    def figures(self) -> RunFigures | None:
        """
        RunFigures, or None when refused
        """
    @property
    def reason(self) -> str:
        """
        the refusal's full reason (empty when solved)
        """
    @property
    def refusal(self) -> str | None:
        """
        why the run was not solved, in a few words (None: solved)
        """
class SearchEntry:
    """
    One configuration of a search and its figures.
    """
    @property
    def admitted(self) -> bool:
        """
        solved and within the bounds
        """
    @property
    def chip(self) -> float:
        """
        base unit
        """
    @property
    def family(self) -> str:
        """
        the progression's family: Fibonacci, doubling, flat, +1 steps or own
        """
    @property
    def figures(self) -> RunFigures | None:
        """
        RunFigures (without the distribution), or None when refused
        """
    @property
    def progression(self) -> list[int]:
        ...
    @property
    def reason(self) -> str:
        ...
    @property
    def refusal(self) -> str | None:
        ...
    @property
    def reset(self) -> int | None:
        """
        losses in a row that restart (None: never)
        """
class SearchResult:
    """
    Every configuration searched, and the ranking.
    """
    @property
    def entries(self) -> list[SearchEntry]:
        """
        every configuration, in search order
        """
    @property
    def ranking(self) -> list[int]:
        """
        indices of the admitted entries, best first (ties in search order)
        """
    @property
    def repeated(self) -> int:
        """
        configurations not searched: the same run as an entry (a reset of r
        plays the first r multipliers; a cut past the table limit's reach
        plays as the shortest such cut)
        """
class Ceiling:
    """
    The best chance of "Won" any staking of the bet reaches, with its plan.
    """
    def __repr__(self) -> str:
        ...
    @property
    def chance(self) -> float:
        """
        chance of "Won" of the plan found
        """
    @property
    def error_bound(self) -> float:
        """
        proven bound on the error of `chance` as the plan's exact chance
        """
    @property
    def policy_cents(self) -> list[tuple[int, int]]:
        """
        (balance, stake per number) in cents at every balance where a stake fits
        """
    @property
    def rounds(self) -> int:
        ...
    @property
    def states(self) -> int:
        ...
    @property
    def sweeps(self) -> int:
        ...
    @property
    def upper_bound(self) -> float:
        """
        proven bound no plan exceeds
        """
class Spread:
    """
    One measure of a run's course as an exact distribution.
    """
    def __repr__(self) -> str:
        ...
    @property
    def distribution(self) -> list[tuple[int, float]]:
        """
        (value, probability) pairs in increasing order: spins, or cents
        """
    @property
    def error_bound(self) -> float:
        """
        proven bound on the error of the chance of any set of values
        """
    @property
    def measure(self) -> str:
        ...
    @property
    def spins(self) -> int:
        """
        spins pushed
        """
    @property
    def states(self) -> int:
        """
        states reached, the running figure included
        """
    @property
    def under_way(self) -> float:
        """
        chance not yet ended when the push stopped
        """
def analyse(base_unit: typing.SupportsFloat | typing.SupportsIndex, initial_balance: typing.SupportsFloat | typing.SupportsIndex, goal: typing.SupportsFloat | typing.SupportsIndex, max_loss: typing.SupportsFloat | typing.SupportsIndex, *, max_states: typing.SupportsInt | typing.SupportsIndex = 20000000, progress: collections.abc.Callable[[int, int], typing.Any] | None = None) -> Figures:
    """
    Exact figures of the run for the amounts (whole cents). `progress`, when given, is
    called now and then with (done, total). Raises AmountError for amounts that are
    not whole cents or a base unit <= 0, StateSpaceTooLarge when more than
    `max_states` states are reachable.
    """
def analyse_pair(a: collections.abc.Mapping[str, typing.Any], b: collections.abc.Mapping[str, typing.Any], *, max_states: typing.SupportsInt | typing.SupportsIndex = 5000000, progress: collections.abc.Callable[[int, int], typing.Any] | None = None) -> dict:
    """
    Two runs (mappings with analyse_run's arguments by name and "center") with fixed
    sections and no waits, played on the same results, solved by their joint chain: a
    dict with "joint" ({A's word: {B's word: chance}}), "a_ahead", "equal",
    "b_ahead" (A's profit above, equal to, below B's), "mean_difference" and
    "difference" (A's profit minus B's), "sides" (each run's own outcomes and
    expected final balance), "states", "sweeps", "bound" (on every chance) and
    "mean_bound" (on every mean). Raises StateSpaceTooLarge beyond `max_states`.
    """
def analyse_run(base_unit: typing.SupportsFloat | typing.SupportsIndex, initial_balance: typing.SupportsFloat | typing.SupportsIndex, goal: typing.SupportsFloat | typing.SupportsIndex, max_loss: typing.SupportsFloat | typing.SupportsIndex, *, progression: collections.abc.Sequence[int] | None = None, reset: int | None = None, table_limit: typing.SupportsFloat | typing.SupportsIndex | None = None, max_states: typing.SupportsInt | typing.SupportsIndex = 20000000, progress: collections.abc.Callable[[int, int], typing.Any] | None = None) -> RunFigures:
    """
    Exact figures of the live run as configured: `progression` a list of whole
    multipliers >= 1 (None: 50 Fibonacci numbers), `reset` the consecutive losses that
    restart it (None: never), `table_limit` the largest stake per number (None: no
    limit). Amounts in whole cents. Raises AmountError, ConfigError, StateSpaceTooLarge.
    """
def analyse_runs(runs: collections.abc.Iterable[collections.abc.Mapping[str, typing.Any]], *, max_states: typing.SupportsInt | typing.SupportsIndex = 20000000, jobs: int | None = None, keep_distribution: bool = True, progress: collections.abc.Callable[[int, int], typing.Any] | None = None) -> list[Solved]:
    """
    Every run of `runs` (mappings with analyse_run's arguments by name) solved exactly,
    `jobs` at a time (None: every core) without the interpreter lock: a list of Solved
    in the order given, the same for every number of jobs. A run that cannot be solved
    is refused on its own with the reason; `progress(done, total)` runs on the calling
    thread, and Ctrl-C stops the batch. Without `keep_distribution` each run's final
    balance distribution is dropped as soon as it is solved (a batch's memory).
    """
def overlap_classes(center_a: typing.SupportsInt | typing.SupportsIndex, center_b: typing.SupportsInt | typing.SupportsIndex) -> tuple[int, int, int, int]:
    """
    Wheel numbers hit by both sections, by A's alone, by B's alone, by neither.
    """
def plan_runs(base_unit: typing.SupportsFloat | typing.SupportsIndex, initial_balance: typing.SupportsFloat | typing.SupportsIndex, goal: typing.SupportsFloat | typing.SupportsIndex, max_loss: typing.SupportsFloat | typing.SupportsIndex, *, runs: int, mode: str = 'same', progression: collections.abc.Sequence[int] | None = None, reset: int | None = None, table_limit: typing.SupportsFloat | typing.SupportsIndex | None = None, max_states: typing.SupportsInt | typing.SupportsIndex = 20000000, max_support: typing.SupportsInt | typing.SupportsIndex = 2000000, max_chains: typing.SupportsInt | typing.SupportsIndex = 20000, max_work: typing.SupportsFloat | typing.SupportsIndex = 4000000000.0, jobs: int | None = None, one_by_one: bool = False, progress: collections.abc.Callable[[int, int], typing.Any] | None = None) -> PlanFigures:
    """
    Exact figures of the configured run (as analyse_run takes it) played `runs` times in
    a row: mode "same", the same amounts each run; "carry", each run from the balance
    the last ended at while it covers the loss limit. The chains are solved on `jobs`
    threads (None: one per core) without the interpreter lock; the figures are the same
    for every number of jobs. one_by_one: every run summed directly and every start
    solved, the plain method (slow). Raises ConfigError, AmountError, StateSpaceTooLarge.
    """
def replay_pairs(a: collections.abc.Mapping[str, typing.Any], b: collections.abc.Mapping[str, typing.Any], numbers: collections.abc.Sequence[int]) -> list:
    """
    Pairs of runs on recorded winning numbers, both runs of a pair from the same spin
    (shown the 30 before it), the next pair from where the later run ended: a list of
    (A's row, B's row); the last pair is unfinished when the numbers run out.
    """
def replay_runs(base_unit: typing.SupportsFloat | typing.SupportsIndex, initial_balance: typing.SupportsFloat | typing.SupportsIndex, goal: typing.SupportsFloat | typing.SupportsIndex, max_loss: typing.SupportsFloat | typing.SupportsIndex, numbers: collections.abc.Sequence[int], *, progression: collections.abc.Sequence[int] | None = None, reset: int | None = None, table_limit: typing.SupportsFloat | typing.SupportsIndex | None = None, moving: bool = False, center: typing.SupportsInt | typing.SupportsIndex = 0, scan: typing.SupportsInt | typing.SupportsIndex = 0) -> list:
    """
    Run after run on recorded winning numbers (the first 30 are the history the table
    shows): one dict per run; the last one is unfinished when the numbers run out.
    """
def run_spread(base_unit: typing.SupportsFloat | typing.SupportsIndex, initial_balance: typing.SupportsFloat | typing.SupportsIndex, goal: typing.SupportsFloat | typing.SupportsIndex, max_loss: typing.SupportsFloat | typing.SupportsIndex, *, progression: collections.abc.Sequence[int] | None = None, reset: int | None = None, table_limit: typing.SupportsFloat | typing.SupportsIndex | None = None, simulator: bool = False, measures: collections.abc.Iterable[str] = ('spins', 'drawdown', 'peak_stake'), max_states: typing.SupportsInt | typing.SupportsIndex = 20000000, tolerance: typing.SupportsFloat | typing.SupportsIndex = 1e-12, max_work: typing.SupportsInt | typing.SupportsIndex = 4750679015621132288, jobs: int | None = None, progress: collections.abc.Callable[[int, int], typing.Any] | None = None) -> dict[str, Spread]:
    """
    The distributions of the run's `measures` ("spins": settled spins with a bet;
    "drawdown": the start minus the lowest balance after a settled spin, in cents;
    "peak_stake": the largest total stake of one spin, in cents) as a dict of Spread by
    measure: the live run as analyse_run takes it, or with `simulator` the simulator's
    run. Found by pushing the probability mass spin by spin until less than `tolerance`
    is under way (or `max_work` state-spins are done: the rest is in the bound), the measures on `jobs` threads (None: every core) without the
    interpreter lock. Raises AmountError, ConfigError, StateSpaceTooLarge.
    """
def sample_pairs(a: collections.abc.Mapping[str, typing.Any], b: collections.abc.Mapping[str, typing.Any], *, pairs: typing.SupportsInt | typing.SupportsIndex = 100000, seed: typing.SupportsInt | typing.SupportsIndex = 1, jobs: int | None = None, max_spins: typing.SupportsFloat | typing.SupportsIndex = 20000000000.0) -> dict:
    """
    `pairs` pairs of runs, both runs of a pair on the same seeded spins (each side's
    mapping may also give "moving" and "scan"), on `jobs` threads (None: every
    core) with the same figures for any number: counts by outcome words and by who
    ends ahead, the mean and variance of A's profit minus B's.
    """
def sample_plan(base_unit: typing.SupportsFloat | typing.SupportsIndex, initial_balance: typing.SupportsFloat | typing.SupportsIndex, goal: typing.SupportsFloat | typing.SupportsIndex, max_loss: typing.SupportsFloat | typing.SupportsIndex, *, runs: int, mode: str = 'same', progression: collections.abc.Sequence[int] | None = None, reset: int | None = None, table_limit: typing.SupportsFloat | typing.SupportsIndex | None = None, sequences: typing.SupportsInt | typing.SupportsIndex = 100000, seed: typing.SupportsInt | typing.SupportsIndex = 1, jobs: int | None = None, progress: collections.abc.Callable[[int, int], typing.Any] | None = None) -> dict:
    """
    `sequences` sampled sequences of up to `runs` live runs, played as plan_runs plays
    them, in blocks each on its own wheel seeded from `seed` (the same figures on any
    number of `jobs`): a dict of two dicts, how many sequences ended at each final
    bankroll and how many played each number of runs. Raises WorkTooLarge, before any
    run, past MAX_SAMPLED_RUNS runs in all.
    """
def sample_runs(base_unit: typing.SupportsFloat | typing.SupportsIndex, initial_balance: typing.SupportsFloat | typing.SupportsIndex, goal: typing.SupportsFloat | typing.SupportsIndex, max_loss: typing.SupportsFloat | typing.SupportsIndex, *, progression: collections.abc.Sequence[int] | None = None, reset: int | None = None, table_limit: typing.SupportsFloat | typing.SupportsIndex | None = None, moving: bool = False, center: typing.SupportsInt | typing.SupportsIndex = 0, scan: typing.SupportsInt | typing.SupportsIndex = 0, runs: typing.SupportsInt | typing.SupportsIndex = 100000, seed: typing.SupportsInt | typing.SupportsIndex = 1, progress: collections.abc.Callable[[int, int], typing.Any] | None = None, max_spins: typing.SupportsFloat | typing.SupportsIndex = 20000000000.0, jobs: int | None = None) -> SampleFigures:
    """
    `runs` live runs in blocks, each on its own wheel seeded from `seed` (the same seed
    gives the same figures on every platform and any number of `jobs`, None: one per
    core): outcome counts, the largest fall from a peak, and the spins at the table
    with the waits for `scan` consecutive misses of a fixed or `moving` section. Raises
    WorkTooLarge, before any run, when the runs' expected spins (the first wait of each,
    at least) are above `max_spins` (MAX_SAMPLED_SPINS) or the runs above
    MAX_SAMPLED_RUNS.
    """
def search_runs(initial_balance: typing.SupportsFloat | typing.SupportsIndex, goal: typing.SupportsFloat | typing.SupportsIndex, max_loss: typing.SupportsFloat | typing.SupportsIndex, *, chips: collections.abc.Iterable[float], progressions: collections.abc.Sequence[collections.abc.Sequence[int]] | None = None, longest: typing.SupportsInt | typing.SupportsIndex = 20, table_limit: typing.SupportsFloat | typing.SupportsIndex | None = None, objective: str = 'won', max_below_start: typing.SupportsFloat | typing.SupportsIndex | None = None, max_lost: typing.SupportsFloat | typing.SupportsIndex | None = None, max_states: typing.SupportsInt | typing.SupportsIndex = 20000000, jobs: int | None = None, progress: collections.abc.Callable[[int, int], typing.Any] | None = None, reset: typing.SupportsInt | typing.SupportsIndex | None = None) -> SearchResult:
    """
    The configured live runs for the amounts over `chips`, the `progressions` (None:
    the Fibonacci, doubling, flat and +1 steps families cut at every length up to
    `longest`) and every reset, each run once (see SearchResult.repeated), solved
    exactly, `jobs` at a time (None: every core) without the interpreter lock, and
    ranked by `objective` ("won": the chance of "Won"; "profit": the expected
    profit) among those whose chance of ending below the start and of "Lost" are at
    most `max_below_start` and `max_lost` (chances 0 to 1; None: no bound). A run whose
    first bet cannot be placed, or whose chain is too large, is refused with the reason.
    With `reset` (at least 1) only that reset is searched, kept as given for a list no
    longer than it (such a list restarts at its end).
    """
def solve_ceilings(chips: collections.abc.Sequence[float], initial_balance: typing.SupportsFloat | typing.SupportsIndex, goal: typing.SupportsFloat | typing.SupportsIndex, max_loss: typing.SupportsFloat | typing.SupportsIndex, *, table_limit: typing.SupportsFloat | typing.SupportsIndex | None = None, max_states: typing.SupportsInt | typing.SupportsIndex = 20000000, jobs: typing.SupportsInt | typing.SupportsIndex = 0, progress: collections.abc.Callable[[int, int], typing.Any] | None = None) -> list[Ceiling]:
    """
    The ceiling of each chip (a list of Ceiling, in the chips' order), on up to `jobs`
    threads (0: one per core): the best chance of "Won" of any plan staking whole
    chips per number within the live run's guard and `table_limit` (None: no limit),
    stopping only at "Won" or where no stake fits. Raises AmountError and
    StateSpaceTooLarge (more balances than `max_states`).
    """
DEFAULT_MAX_CHAINS: int = 20000
DEFAULT_MAX_JOINT_STATES: int = 5000000
DEFAULT_MAX_STATES: int = 20000000
DEFAULT_MAX_SUPPORT: int = 2000000
DEFAULT_MAX_WORK: int = 4750679015621132288
DEFAULT_PROGRESSION: tuple = (1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597, 2584, 4181, 6765, 10946, 17711, 28657, 46368, 75025, 121393, 196418, 317811, 514229, 832040, 1346269, 2178309, 3524578, 5702887, 9227465, 14930352, 24157817, 39088169, 63245986, 102334155, 165580141, 267914296, 433494437, 701408733, 1134903170, 1836311903, 2971215073, 4807526976, 7778742049, 12586269025)
DEFAULT_TOLERANCE: float = 1e-12
FORM_KEYS: types.MappingProxyType
HOST_NAMES: types.MappingProxyType
LARGEST_AMOUNT: float = 10000000000000.0
LONGEST_SEARCHED: int = 100
MAX_SAMPLED_RUNS: int = 200000000
MAX_SAMPLED_SPINS: float = 20000000000.0
MEASURES: tuple = ('spins', 'drawdown', 'peak_stake')
NO_RESET: int = 99999999999999
OUTCOMES: tuple = ('Won', 'Lost', 'Table Limit', 'Tied')
PLAN_MODES: tuple = ('same', 'carry')
PLAN_QUANTILES: tuple = (0.05, 0.25, 0.5, 0.75, 0.95)
PLAN_SPIN_QUANTILES: tuple = (0.5, 0.9, 0.99)
RANKING_RESOLUTION: float = 1e-10
SHOWN_HISTORY: int = 30
WHEEL: types.MappingProxyType
