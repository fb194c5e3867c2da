"""The plain-Python renderings the benchmarks measure the modules against.

They are the test suite's yardsticks and have their one home in ``tests/`` (they are not
part of the shipped package); this helper is the one place where a benchmark reaches
them, so the benchmarks themselves import only the package and their own helpers.
"""

import sys
from pathlib import Path

TESTS = Path(__file__).resolve().parents[1] / "tests"
if str(TESTS) not in sys.path:
    sys.path.insert(0, str(TESTS))

from support import reference_estimates as estimates  # noqa: E402

__all__ = ["estimates"]
