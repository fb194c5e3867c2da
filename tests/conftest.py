import pytest

from corvane_tools.hostenv import load_strategy


@pytest.fixture(scope="session")
def corvane():
    """The strategy module, loaded once per test process against the stand-in host."""
    return load_strategy()

# The installer, the stand-in page, its server and the browser.
pytest_plugins = ["page_fixtures"]
