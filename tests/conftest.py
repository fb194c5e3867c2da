"""Fixtures the whole suite shares: the strategy module and a scriptable host bound into it."""

import signal

import pytest

from corvane_tools.host.hostenv import load_strategy

# The installer, the stand-in page, its server and the browser.
pytest_plugins = ["support.page_fixtures"]


def pytest_configure(config):
    # A shell without job control starts a background job with Ctrl-C ignored, and a child
    # inherits that: the tests that interrupt a command would wait for it in vain. With a
    # handler of our own here, every child the suite starts begins with Ctrl-C's default.
    if signal.getsignal(signal.SIGINT) == signal.SIG_IGN:
        signal.signal(signal.SIGINT, signal.default_int_handler)


@pytest.fixture(autouse=True)
def no_progress_bar_by_timing(monkeypatch):
    """A bar appears once a computation outlasts a delay, on standard error: on a loaded or
    sanitized build even a small solve can outlast it, and the bar would then stand before a
    refusal's text. Every test runs with a delay no computation here reaches; the tests of the
    bar set their own."""
    from corvane_tools.figures import exact_figures

    monkeypatch.setattr(exact_figures, "BAR_DELAY_S", 3600.0)


@pytest.fixture(scope="session")
def corvane():
    """The strategy module, loaded once per test process against the stand-in host."""
    return load_strategy()


@pytest.fixture
def host(corvane, monkeypatch):
    """A fresh scriptable host bound into the strategy's namespace for one test."""
    from support.fake_host import FakeHost

    fake = FakeHost()
    monkeypatch.setattr(corvane, "Mossgate", fake)
    monkeypatch.setattr(corvane, "time", fake.time)
    monkeypatch.setattr(corvane, "Live_Graph", fake.Live_Graph)
    return fake
