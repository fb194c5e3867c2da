"""Counts the player gives, checked against what they need before any work starts.

The memory a count will take is estimated from the count and refused (a ValueError that
the commands print as one error line) when it would exceed a share of the memory this
process can still get: the machine's available memory, or less under an address-space
limit. Jobs are capped at the machine's cores.
"""

import os
import sys

# The share of the memory still available that one command may plan to take: the rest is
# left to the interpreter, the figures and whatever else runs on the machine.
MEMORY_SHARE = 0.5
# What one state of an exact chain takes at the most while it is built and solved,
# measured over runs of every solver: 32 to 55 bytes.
MOST_BYTES_PER_STATE = 56
# The /proc files read here are ASCII; the interpreter has UTF-8's codec loaded from its
# start, while ASCII's would be one more import for every command.
PROC_ENCODING = "utf-8"


def available_memory() -> int:
    """Bytes this process can still get: the machine's available memory, lowered to the
    room left under an address-space limit when one is set."""
    available = machine_available_memory()
    room = address_space_room()
    return available if room is None else min(available, room)


def machine_available_memory() -> int:
    if sys.platform == "win32":
        return windows_available_memory()
    try:
        with open("/proc/meminfo", encoding=PROC_ENCODING) as file:
            for line in file:
                if line.startswith("MemAvailable:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return os.sysconf("SC_AVPHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")


def windows_available_memory() -> int:
    import ctypes

    class MemoryStatus(ctypes.Structure):
        _fields_ = [
            ("length", ctypes.c_uint32),
            ("load", ctypes.c_uint32),
            ("total_physical", ctypes.c_uint64),
            ("available_physical", ctypes.c_uint64),
            ("total_page_file", ctypes.c_uint64),
            ("available_page_file", ctypes.c_uint64),
            ("total_virtual", ctypes.c_uint64),
            ("available_virtual", ctypes.c_uint64),
            ("available_extended_virtual", ctypes.c_uint64),
        ]

    status = MemoryStatus()
    status.length = ctypes.sizeof(MemoryStatus)
    ctypes.windll.kernel32.GlobalMemoryStatusEx(ctypes.byref(status))  # type: ignore[attr-defined]  # Windows only
    return int(min(status.available_physical, status.available_virtual))


def address_space_room() -> int | None:
    """The address space left under RLIMIT_AS, or None without such a limit (or on a
    system that has none)."""
    try:
        import resource
    except ImportError:
        return None
    limit, _ = resource.getrlimit(resource.RLIMIT_AS)
    if limit == resource.RLIM_INFINITY:
        return None
    try:
        with open("/proc/self/statm", encoding=PROC_ENCODING) as file:
            used = int(file.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
    except OSError:
        used = 0
    return max(0, limit - used)


def memory_bound() -> int:
    """The bytes one command may plan to take."""
    return int(MEMORY_SHARE * available_memory())


def mebibytes(size: float) -> str:
    return f"{size / 2**20:,.0f} MiB"


def refuse_beyond_memory(needed: int, what: str, remedy: str) -> None:
    """ValueError when ``needed`` bytes exceed the bound: "<what> needs about N MiB, more
    than the M MiB this command may take (half of the memory available); <remedy>"."""
    bound = memory_bound()
    if needed > bound:
        raise ValueError(
            f"{what} needs about {mebibytes(needed)}, more than the {mebibytes(bound)} this command may take "
            f"({MEMORY_SHARE:.0%} of the memory available); {remedy}"
        )


def out_of_memory(*remedies: str) -> str:
    """The refusal of work that ran out of memory all the same (the estimates above are
    made from the counts, not from the work itself), naming what to change."""
    return f"the work did not fit in the memory available; give {' or '.join(remedies)}"


def states_that_fit() -> int:
    """The most chain states that fit in the bound at once."""
    return memory_bound() // MOST_BYTES_PER_STATE


def check_max_states(max_states: int, flag: str = "--max-states") -> None:
    """Refuses a state limit whose chain could not be held in memory: the chain finds out
    only when it has taken that much."""
    refuse_beyond_memory(
        max_states * MOST_BYTES_PER_STATE,
        f"{flag} {max_states:,} (a chain of that many states at {MOST_BYTES_PER_STATE} bytes a state)",
        f"give {flag} at most {states_that_fit():,}",
    )


def note(text: str) -> None:
    print(f"note: {text}", file=sys.stderr)


def cores() -> int:
    return os.cpu_count() or 1


def capped_jobs(jobs: int | None, flag: str = "--jobs") -> int | None:
    """``jobs`` (None: one per core) at most the machine's cores, with a note when lowered:
    more threads than cores solve nothing sooner and each takes its own memory."""
    if jobs is None or jobs <= cores():
        return jobs
    note(f"{flag} {jobs:,} lowered to {cores()}, the machine's cores")
    return cores()


def jobs_within_memory(jobs: int | None, max_states: int, flag: str = "--jobs") -> int | None:
    """The number of solves to run at once so that each may reach ``max_states`` states
    within the bound: ``jobs`` (None: one per core) capped at the cores, lowered with a
    note where that many chains of the limit's size would not fit together."""
    jobs = capped_jobs(jobs, flag)
    wanted = jobs or cores()
    fitting = max(1, states_that_fit() // max(1, max_states))
    if fitting >= wanted:
        return jobs
    note(f"{wanted} chains of up to {max_states:,} states at once would not fit in memory: solving {fitting} at once")
    return fitting
