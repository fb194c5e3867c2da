"""Headless Chromium for looking at the host page, from Debian's packages only.

The browser and its driver are Debian's ``chromium`` and ``chromium-driver``; the paths
are given explicitly so Selenium never goes looking for (or downloading) others.
``CORVANE_CHROMIUM`` and ``CORVANE_CHROMEDRIVER`` name other paths, and
``CORVANE_NO_BROWSER=1`` hides the browser (as ``tools/provide browser`` honours them).
"""

import os
from pathlib import Path

CHROMIUM = Path("/usr/bin/chromium")
CHROMEDRIVER = Path("/usr/bin/chromedriver")
INSTALL_HINT = "apt-get install chromium chromium-driver (make demo and make test do so as root or with sudo)"


def browser_paths():
    """(browser, driver): Debian's paths unless the environment names others."""
    return (
        Path(os.environ.get("CORVANE_CHROMIUM") or CHROMIUM),
        Path(os.environ.get("CORVANE_CHROMEDRIVER") or CHROMEDRIVER),
    )


def browser_hidden() -> bool:
    """Whether the browser is hidden on purpose, to try the machine without it."""
    return os.environ.get("CORVANE_NO_BROWSER", "") not in ("", "0")


def unavailable_reason():
    """Why no page can be shown here, in one line, or None when the browser is there."""
    if browser_hidden():
        return "no browser: CORVANE_NO_BROWSER is set"
    missing = [str(path) for path in browser_paths() if not path.is_file()]
    if missing:
        return f"no browser: {' and '.join(missing)} missing; {INSTALL_HINT}"
    return None


def browser_available() -> bool:
    return unavailable_reason() is None


def headless_chromium(width: int = 1100, height: int = 900):
    """A Selenium driver for a headless Chromium that records the console at every level."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    if reason := unavailable_reason():
        raise FileNotFoundError(reason)
    chromium, driver = browser_paths()
    options = webdriver.ChromeOptions()
    options.binary_location = str(chromium)
    options.add_argument("--headless=new")
    options.add_argument(f"--window-size={width},{height}")
    options.add_argument("--disable-gpu")
    options.add_argument("--disable-dev-shm-usage")
    options.add_argument("--no-first-run")
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        # Chromium's sandbox refuses to run as root (as in CI containers).
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    # A sanitizer runtime preloaded into the test run is not for the browser or its driver.
    environment = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}
    service = Service(executable_path=str(driver), env=environment)
    return webdriver.Chrome(options=options, service=service)
