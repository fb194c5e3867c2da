"""A run of the strategy: one frozen value holding everything that decides how it plays.

Every command, the figures, the stand-in host and its runner take a ``Run`` and read what
they need from it; nothing else describes a run's options.

``Run``
    Frozen. Fields: ``currency``, ``base_unit``, ``balance`` (the starting balance),
    ``goal``, ``max_loss`` (the loss limit), ``progression`` (a tuple, the multipliers
    the run plays), ``reset`` (the losses in a row that restart the progression; None:
    never), ``table_limit`` (the largest stake per number; None: no limit), ``moving``
    (the section follows the results; False: fixed around ``center``), ``center``,
    ``scan`` (misses in a row waited for before betting), ``simulator`` (True: the
    strategy's offline simulation of the run, whose rules know no reset, table limit,
    section or wait) and ``source`` (where the options came from, for the report; not
    compared). ``Run()`` is the live run on the live run's defaults (``DEFAULTS``).
    ``run.replace(**fields)`` is a copy with other fields.

Reading runs
    ``parse_progression(text)``: the one progression parser (page field and command line);
    ``from_form(fields)``: a saved page form's five fields as the strategy picks them out;
    ``read_form(path)``: the form in an options file, read with the strategy's own reader
    once the path is checked to be a regular file (``host.regular_files``).
    All three raise ValueError naming what they refuse and return ``Run`` field values.

Writing runs
    ``form_of(run)``: the page form that plays ``run``'s options; ``write_form(fields,
    path)``: an options file written in one step (the page server, ``search --save-form``).

Checking and showing runs
    ``refusals(run)``: every reason the run is refused, an empty list when it plays (with
    ``chips``, at a live table, also a run that can never place a chip); the bounds of
    what any run plays (``MOST_MULTIPLIERS``, ``MOST_MULTIPLIER``, ``MOST_SCAN``,
    ``progression_within_bounds``), which the parsers and the form reader apply too;
    ``why_never_bets(run)``: why its first bet can never be made, or None;
    ``why_never_places_a_chip(run)``: why the table never takes one of its chips, or None;
    ``run.describe()``: the one line naming the run that heads every report;
    ``run.amounts_line()``: its amounts with the target and the loss floor;
    ``run.record_parameters()``: its values of the results record's parameter columns;
    ``run.odds_note()``: what waiting for misses changes, or None.

Handing runs on
    ``run.engine_kwargs()``: the keyword arguments of ``corvane_exact.analyse_run`` and
    the other chain solvers (the caller adds ``max_states`` and the like);
    ``run.sample_kwargs()``: those of ``corvane_exact.sample_runs`` and ``replay_runs``;
    ``run.amounts_kwargs()``: its amounts under the engine's names, for a run as a mapping;
    ``run.number()``: the strategy's ``number`` argument;
    ``run.strategy_arguments()``: the arguments of ``Corvane_Strategy`` that the run sets
    (currency, base unit, balance, goal, loss limit, number), as the runner passes them.
"""

from __future__ import annotations

import math
import os

import corvane_exact
from corvane_tools.excerpt import excerpt

# Names the checker alone needs (it takes this name as true): every command imports this
# module at start, which ``typing`` would slow.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from collections.abc import Mapping, Sequence
    from typing import Any

# The section modes as the host's form saves them and the strategy's options list names them.
# The extension module's stubs type its name tables loosely; these are their values' types.
MOVING: str = corvane_exact.HOST_NAMES["moving_section"]
FIXED: str = corvane_exact.HOST_NAMES["fixed_section"]
FORM_KEYS: Mapping[str, str] = corvane_exact.FORM_KEYS
# The reset count of a form that leaves it empty: in effect never.
NO_RESET = corvane_exact.NO_RESET
# The wheel as the core defines it: its pockets, the numbers of a bet, what a hit pays back.
POCKETS: int = corvane_exact.WHEEL["pockets"]
SECTION_LENGTH: int = corvane_exact.WHEEL["section_length"]
PAID_BACK: int = corvane_exact.WHEEL["paid_back"]
HIGHEST_NUMBER = POCKETS - 1

# The progression a player gets who leaves the field as it starts: the first 50 Fibonacci
# numbers, as the strategy module defines them.
FIBONACCI: tuple[int, ...] = tuple(corvane_exact.DEFAULT_PROGRESSION)
# The host takes the table limit from the table: the stand-in table's largest stake per number.
DEFAULT_TABLE_LIMIT = 100.0
# Stakes and payouts are counted in cents: a base unit below one cent cannot be placed.
SMALLEST_BASE_UNIT = 0.01
# The largest amount the exact figures hold in whole cents; no table takes more.
LARGEST_AMOUNT = corvane_exact.LARGEST_AMOUNT
# A run loses 1,000 bets in a row with a chance of (24/37)**1000, about 1e-188: no
# multiplier past the 1,000th is ever played, and no wait for more misses ever ends.
MOST_MULTIPLIERS = 1000
MOST_SCAN = MOST_MULTIPLIERS
# Beyond this, even at the smallest base unit, a stake exceeds the largest amount.
MOST_MULTIPLIER = round(LARGEST_AMOUNT / SMALLEST_BASE_UNIT)


# The engines' keyword arguments, named for the checker alone (as above).
if TYPE_CHECKING:
    from typing import TypedDict

    class EngineKwargs(TypedDict):
        """``Run.engine_kwargs()``: the run's configuration as the chain solvers take it."""

        progression: list[int] | None
        reset: int | None
        table_limit: float | None

    class SampleKwargs(EngineKwargs):
        """``Run.sample_kwargs()``: with the section's play, as the samplers take it."""

        moving: bool
        center: int
        scan: int


class Run:
    # A plain class rather than a frozen dataclass: ``dataclasses`` imports ``inspect`` and
    # ``ast``, which take longer than the interpreter's own start, and every command imports
    # this module. It behaves as the frozen dataclass would: fields by name or in this
    # order, compared and hashed by every field but ``source``, assignment refused.
    __slots__ = (
        "currency",
        "base_unit",
        "balance",
        "goal",
        "max_loss",
        "progression",
        "reset",
        "table_limit",
        "moving",
        "center",
        "scan",
        "simulator",
        "source",
    )
    currency: str
    base_unit: float
    balance: float
    goal: float
    max_loss: float
    progression: tuple[int, ...]
    reset: int | None
    table_limit: float | None
    moving: bool
    center: int
    scan: int
    simulator: bool
    source: str

    def __init__(
        self,
        currency: str = "EUR",
        base_unit: float = 0.1,
        balance: float = 100.0,
        goal: float = 10.0,
        max_loss: float = 30.0,
        progression: Sequence[int] = FIBONACCI,
        reset: int | None = None,
        table_limit: float | None = DEFAULT_TABLE_LIMIT,
        moving: bool = False,
        center: int = 0,
        scan: int = 0,
        simulator: bool = False,
        source: str = "",
    ) -> None:
        # A list given for the progression is kept as the tuple it plays, so runs compare.
        values = (
            currency,
            base_unit,
            balance,
            goal,
            max_loss,
            tuple(progression),
            reset,
            table_limit,
            moving,
            center,
            scan,
            simulator,
            source,
        )
        for name, value in zip(Run.__slots__, values, strict=True):
            object.__setattr__(self, name, value)

    # Any: the fields' values differ in type.
    def _fields(self) -> dict[str, Any]:
        return {name: getattr(self, name) for name in Run.__slots__}

    def _compared(self) -> tuple[object, ...]:
        # ``source`` only says where the options came from: the same run from two places is equal.
        return tuple(value for name, value in self._fields().items() if name != "source")

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Run):
            return NotImplemented
        return self._compared() == other._compared()

    def __hash__(self) -> int:
        return hash(self._compared())

    def __repr__(self) -> str:
        return f"Run({', '.join(f'{name}={value!r}' for name, value in self._fields().items())})"

    def __setattr__(self, name: str, value: object) -> None:
        raise AttributeError(f"cannot assign to field {name!r}: a Run is frozen (run.replace makes a copy)")

    def __delattr__(self, name: str) -> None:
        raise AttributeError(f"cannot delete field {name!r}: a Run is frozen")

    # Copies and pickles are made through ``__init__``, as ``__setattr__`` refuses.
    def __reduce__(self) -> tuple[type[Run], tuple[object, ...]]:
        return (Run, tuple(self._fields().values()))

    # Any: as above; ``__init__`` refuses a name it does not know.
    def replace(self, **fields: Any) -> Run:
        return Run(**(self._fields() | fields))

    @property
    def fibonacci(self) -> bool:
        return self.progression == FIBONACCI

    def progression_text(self) -> str:
        return "Fibonacci" if self.fibonacci else ",".join(map(str, self.progression))

    def reset_text(self) -> str:
        return "never" if self.reset is None else f"after {self.reset} losses"

    def describe(self) -> str:
        """Which run the figures are for, in one line."""
        if self.simulator:
            return "run: the simulator's run (Fibonacci multipliers, no reset, no table limit)"
        limit = "none" if self.table_limit is None else f"{self.table_limit:g} per number"
        section = "moving section" if self.moving else f"fixed section around {self.center}"
        wait = f", waiting for {self.scan} misses" if self.scan else ""
        source = f" ({self.source})" if self.source else ""
        return (
            f"run: the live run as configured{source}: progression {self.progression_text()}, "
            f"reset {self.reset_text()}, table limit {limit}, {section}{wait}"
        )

    def amounts_line(self) -> str:
        return (
            f"base unit {self.base_unit:.2f}, balance {self.balance:.2f}, goal {self.goal:.2f}, "
            f"loss limit {self.max_loss:.2f} (target {self.balance + self.goal:.2f}, "
            f"loss floor {self.balance - self.max_loss:.2f})"
        )

    def odds_note(self) -> str | None:
        """What waiting for misses does and does not change, when the run waits."""
        if not self.scan:
            return None
        return (
            f"note: waiting for {self.scan} misses changes when the run bets, not its odds: "
            f"every settled spin wins with probability {SECTION_LENGTH}/{POCKETS}"
        )

    def record_parameters(self) -> dict[str, str | int | float | None]:
        """The run's values of the results record's parameter columns that the run sets."""
        return {
            "currency": self.currency,
            "max_loss": self.max_loss,
            "progression": "fibonacci" if self.fibonacci else ",".join(map(str, self.progression)),
            "section": "moving" if self.moving else "fixed",
            "center": "" if self.moving else self.center,
            "scan": self.scan,
            "reset": NO_RESET if self.reset is None else self.reset,
            "table_limit": self.table_limit,
        }

    def amounts_kwargs(self) -> dict[str, float]:
        """The amounts as ``corvane_exact``'s functions name them (before ``engine_kwargs``
        or ``sample_kwargs`` where a call takes a whole run as one mapping)."""
        return dict(base_unit=self.base_unit, initial_balance=self.balance, goal=self.goal, max_loss=self.max_loss)

    def engine_kwargs(self) -> EngineKwargs:
        """Keyword arguments of ``corvane_exact.analyse_run`` and the other chain solvers."""
        return {
            "progression": None if self.fibonacci else list(self.progression),
            "reset": self.reset,
            "table_limit": self.table_limit,
        }

    def sample_kwargs(self) -> SampleKwargs:
        """Keyword arguments of ``corvane_exact.sample_runs`` and ``replay_runs``."""
        return {**self.engine_kwargs(), "moving": self.moving, "center": self.center, "scan": self.scan}

    def number(self) -> list[list[int] | int | str]:
        """The options as the strategy's ``number`` argument."""
        reset = NO_RESET if self.reset is None else self.reset
        return [list(self.progression), self.center, self.scan, MOVING if self.moving else FIXED, reset]

    def strategy_arguments(self) -> tuple[str, float, float, float, float, list[list[int] | int | str]]:
        """``Corvane_Strategy``'s currency, base unit, balance, goal, loss limit and number."""
        return (self.currency, self.base_unit, self.balance, self.goal, self.max_loss, self.number())


DEFAULTS = Run()


# Any: the fields' values differ in type, and ``Run`` checks the names.
def simulator_run(**fields: Any) -> Run:
    """The strategy's offline simulation of the run: Fibonacci, no reset, no table limit."""
    return Run(simulator=True, table_limit=None, **fields)


def parse_progression(text: str) -> tuple[int, ...]:
    """A progression as the page's field and the command line take it: whole multipliers of
    at least 1 separated by commas, or "Fibonacci" (any case) for the default list."""
    if text.strip().lower() == "fibonacci":
        return FIBONACCI
    multipliers = []
    for number, piece in enumerate(text.split(","), 1):
        try:
            value = int(piece)
        except ValueError:
            raise ValueError(f"multiplier {number} ({excerpt(piece.strip())!r}) is not a whole number") from None
        if value < 1:
            raise ValueError(f"multiplier {number} ({value}) must be at least 1")
        multipliers.append(value)
    if reason := progression_within_bounds(multipliers):
        raise ValueError(reason)
    return tuple(multipliers)


def progression_within_bounds(values: Sequence[int]) -> str | None:
    """The reason a list of multipliers is longer or larger than any run plays, or None."""
    if len(values) > MOST_MULTIPLIERS:
        return f"at most {MOST_MULTIPLIERS:,} multipliers, got {len(values):,}"
    if max(values, default=0) > MOST_MULTIPLIER:
        return f"multipliers must be at most {MOST_MULTIPLIER:g}, got {max(values)}"
    return None


def refusals(run: Run, *, first_bet: bool = True, chips: bool = False) -> list[str]:
    """Every reason the run is refused, in the order a player would mend them; [] plays.
    Without ``first_bet``, a run whose base unit is still to be chosen: its first bet is
    not checked. With ``chips``, a run at a live table: one that can never place a chip
    (``why_never_places_a_chip``) is refused too; offline it is only marked."""
    reasons = []
    if not (math.isfinite(run.base_unit) and run.base_unit >= SMALLEST_BASE_UNIT):
        reasons.append(f"the base unit {run.base_unit:g} is below {SMALLEST_BASE_UNIT} (one cent)")
    for name, value in (("starting balance", run.balance), ("goal", run.goal), ("loss limit", run.max_loss)):
        if not (math.isfinite(value) and value > 0):
            reasons.append(f"the {name} {value:g} is not a finite amount above zero")
    if run.max_loss > run.balance:
        reasons.append(
            f"--max-loss {run.max_loss:g} is larger than the starting balance --balance "
            f"{run.balance:g}: a run cannot lose more than it starts with"
        )
    if not run.progression:
        reasons.append("the progression has no multiplier")
    elif any(multiplier < 1 for multiplier in run.progression):
        reasons.append("the progression has a multiplier below 1")
    elif reason := progression_within_bounds(run.progression):
        reasons.append(f"the progression: {reason}")
    if run.reset is not None and run.reset < 1:
        reasons.append(f"the reset {run.reset} is below 1")
    elif run.reset is not None and run.reset > MOST_MULTIPLIERS:
        reasons.append(f"the reset {run.reset} is more than {MOST_MULTIPLIERS:,} losses, which never come")
    if run.table_limit is not None and not (math.isfinite(run.table_limit) and run.table_limit > 0):
        reasons.append(f"the table limit {run.table_limit:g} is not a finite amount above zero")
    if not 0 <= run.center <= HIGHEST_NUMBER:
        reasons.append(f"the section centre {run.center} is not a wheel number 0 to {HIGHEST_NUMBER}")
    if run.scan < 0:
        reasons.append(f"the wait {run.scan} is below 0")
    elif run.scan > MOST_SCAN:
        reasons.append(f"the wait {run.scan} is more than {MOST_SCAN:,} misses, which never come")
    if first_bet and not reasons and (reason := why_never_bets(run)):
        reasons.append(reason)
    if chips and not reasons and (reason := why_never_places_a_chip(run)):
        reasons.append(reason)
    return reasons


def why_never_bets(run: Run) -> str | None:
    """The strategy's loop guard before the first bet, with its own rounding: the whole first
    bet must fit above the loss floor and its stake per number within the table limit. A
    run that fails it plays no spin and ends as "Tied"; None when it can bet."""
    first = 1 if run.simulator else run.progression[0]
    bet = round((SECTION_LENGTH * run.base_unit) * first, 2)
    initial = round(run.balance, 2)
    if not initial >= initial - round(run.max_loss, 2) + bet:
        return (
            f"the run can never bet: its first bet, {SECTION_LENGTH} x base unit {run.base_unit:g} x "
            f"first multiplier {first} = {bet:.2f}, is above the loss limit {round(run.max_loss, 2):.2f}"
        )
    per_number = round(bet / SECTION_LENGTH, 2)
    if run.table_limit is not None and per_number > run.table_limit:
        return (
            f"the run can never bet: its first stake per number, {per_number:.2f}, is above "
            f"the table limit {run.table_limit:g}"
        )
    return None


def per_number_stake(base_unit: float, multiplier: int) -> float:
    """The stake per number as the run holds it: the whole bet at two decimals, split."""
    return round(round((SECTION_LENGTH * base_unit) * multiplier, 2) / SECTION_LENGTH, 2)


def reachable_multipliers(run: Run) -> list[int]:
    """The multipliers the run can ever play, in order: those before its restart (after
    ``reset`` losses, or at the end of the list), up to the first whose losing streak from
    the start of the list costs more than the books can lose from any balance (the goal
    plus the loss limit), and up to the first whose stake per number is above the table
    limit, where the run stops."""
    played = run.progression if run.reset is None else run.progression[: run.reset]
    reach = round(100 * (run.goal + run.max_loss))
    reached, streak = [], 0  # in cents, so that a streak that just fits is not lost to rounding
    for multiplier in played:
        streak += round(100 * round((SECTION_LENGTH * run.base_unit) * multiplier, 2))
        if streak > reach:
            break
        if run.table_limit is not None and per_number_stake(run.base_unit, multiplier) > run.table_limit:
            break
        reached.append(multiplier)
    return reached


def smallest_chip(currency: str) -> float:
    """The smallest chip the stand-in casino's table takes in ``currency``."""
    from corvane_tools.host.chips import chip_values

    return min(chip_values(currency))


def why_never_places_a_chip(run: Run) -> str | None:
    """The reason the run can never place a chip, or None: its stake per number is below
    the smallest chip of its currency at every multiplier it can reach (see
    ``reachable_multipliers``). Such a run keeps its books as if it bet while the table
    never takes a chip: a live run refuses it, the offline figures mark it unplayable. A
    run that can place chips at some multipliers is played."""
    if run.simulator:
        return None
    reached = reachable_multipliers(run)
    largest = max((per_number_stake(run.base_unit, m) for m in reached), default=None)
    chip = smallest_chip(run.currency)
    if largest is None or largest >= chip:
        return None
    return (
        f"the run can never place a chip: its largest stake per number, {largest:.2f} (base unit "
        f"{run.base_unit:g} x multiplier {max(reached)}), is below the smallest chip, {chip:g} "
        f"{run.currency}; choose a larger --base-unit or larger --progression multipliers"
    )


# Any: a field of the saved form, whatever JSON value the page or a hand-written file holds.
def _left_empty(value: Any) -> bool:
    # Equality tests in this order, as the live run makes them.
    return value == False or value == " " or value == "" or value is None  # noqa: E711,E712


# Any: a form field as above.
def _whole_field(name: str, value: Any) -> int:
    try:
        return int(value)
    except (TypeError, ValueError, OverflowError):  # OverflowError: an infinite JSON number
        raise ValueError(f"the {name} {value!r} is not a whole number") from None


# Any: the form's JSON fields, and the ``Run`` field values of differing types made of them.
def from_form(fields: Sequence[Any]) -> dict[str, Any]:
    """The run-option fields of a saved form (the five that ``process_data`` picks out, in
    its order) as ``Run`` field values, interpreted as the live run interprets them;
    ValueError naming the field that the run would refuse."""
    prog, center, wait, option, reset = fields
    values: dict[str, Any] = {}
    if _left_empty(prog) or prog in ("Fibonacci", "fibonacci"):
        values["progression"] = FIBONACCI
    else:
        try:
            values["progression"] = tuple(int(piece) for piece in prog.split(","))
        except (ValueError, AttributeError):
            raise ValueError(f"the progression {prog!r} is not whole numbers separated by commas") from None
        if any(value < 1 for value in values["progression"]):
            raise ValueError(f"the progression {prog!r} has a multiplier below 1")
        if reason := progression_within_bounds(values["progression"]):
            raise ValueError(f"the progression: {reason}")
    values["moving"] = option == MOVING
    if not values["moving"]:
        values["center"] = _whole_field("section centre", center)
        if not 0 <= values["center"] <= HIGHEST_NUMBER:
            raise ValueError(f"the section centre {center!r} is not a wheel number 0 to {HIGHEST_NUMBER}")
    values["scan"] = 0 if _left_empty(wait) else _whole_field("wait", wait)
    if values["scan"] > MOST_SCAN:
        raise ValueError(f"the wait {wait!r} is more than {MOST_SCAN:,} misses, which never come")
    reset = None if _left_empty(reset) else _whole_field("reset", reset)
    # The live run never reaches a loss count below 1, nor the form's "never".
    values["reset"] = None if reset is None or reset < 1 or reset >= NO_RESET else reset
    return values


# Any: ``Run`` field values of differing types, as ``from_form`` gives them.
def read_form(path: str | os.PathLike[str]) -> dict[str, Any]:
    """The run options saved in ``path`` (``Run`` field values), read with the strategy's
    own reader. Reading leaves the file as it is: only a live run empties it."""
    from pathlib import Path

    from corvane_tools.host import regular_files
    from corvane_tools.host.hostenv import load_strategy

    corvane = load_strategy()
    path = Path(path)
    try:
        # Before the strategy's reader opens it: a pipe or a device would hold it for ever.
        regular_files.check(path, "options file")
        data = corvane.read_data_from_file(str(path))
    except FileNotFoundError:
        raise ValueError(f"no options file {path}") from None
    except OSError as error:
        raise ValueError(f"cannot read the options file {path}: {error.strerror}") from None
    except ValueError as error:  # not JSON, or not in the platform's encoding
        raise ValueError(f"the options file {path} is not a saved form: {error}") from None
    except RecursionError:
        raise ValueError(f"the options file {path} is not a saved form: nested too deeply") from None
    if data is None:
        if path.stat().st_size == 0:
            raise ValueError(
                f"no saved options in {path}: the file is empty (a live run has used it); "
                "save the form on the page first"
            )
        raise ValueError(f"the options file {path} holds no form (a JSON object), only null")
    if not isinstance(data, dict):
        raise ValueError(f"the options file {path} holds no form (a JSON object)")
    fields = corvane.process_data(data)
    try:
        return from_form(tuple(fields))
    except ValueError as error:
        raise ValueError(f"the options file {path}: {error}") from None


def form_of(run: Run) -> dict[str, str]:
    """The page form that plays ``run``'s options, as the page saves it."""
    return {
        "strategy": corvane_exact.HOST_NAMES["strategy_name"],
        FORM_KEYS["progression"]: ",".join(map(str, run.progression)),
        FORM_KEYS["center"]: str(run.center),
        FORM_KEYS["wait"]: str(run.scan),
        FORM_KEYS["section_mode"]: MOVING if run.moving else FIXED,
        FORM_KEYS["reset"]: "" if run.reset is None else str(run.reset),
    }


def write_form(fields: Mapping[str, object], path: str | os.PathLike[str]) -> None:
    """Writes the form's ``fields`` as the options file in one step: a reader sees the old
    file or the new one, never a part."""
    import json
    from pathlib import Path

    from corvane_tools.host import file_replace

    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    # ASCII-escaped JSON reads the same under every default encoding, the strategy's
    # reader's rule.
    data = json.dumps(fields, ensure_ascii=True).encode("ascii")
    file_replace.write_replacing(path, data, what="options file")
