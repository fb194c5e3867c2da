"""The plain-Python renderings the benchmarks measure the modules against.

They are the test suite's yardsticks and have their one home in ``tests/support`` (they
are not part of the shipped package); this helper is the one place where a benchmark
reaches them. It loads that folder as the package ``support``, as the suite names it, from
its path, leaving ``sys.path`` as it is, so the benchmarks import only the package and
their own helpers.
"""

import importlib
import importlib.util
import sys
from pathlib import Path

SUPPORT = Path(__file__).resolve().parents[1] / "tests" / "support"


def _support_package():
    if "support" in sys.modules:
        return sys.modules["support"]
    location = importlib.util.spec_from_file_location(
        "support", SUPPORT / "__init__.py", submodule_search_locations=[str(SUPPORT)]
    )
    package = importlib.util.module_from_spec(location)
    sys.modules["support"] = package
    location.loader.exec_module(package)
    return package


_support_package()
estimates = importlib.import_module("support.reference_estimates")

__all__ = ["estimates"]
