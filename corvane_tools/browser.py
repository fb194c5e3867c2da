"""Headless Chromium for looking at the host page, from Debian's packages only.

The browser and its driver are Debian's ``chromium`` and ``chromium-driver``; the paths
are given explicitly so Selenium never goes looking for (or downloading) others.
"""

import os
from pathlib import Path

CHROMIUM = Path("/usr/bin/chromium")
CHROMEDRIVER = Path("/usr/bin/chromedriver")


def browser_available() -> bool:
    return CHROMIUM.is_file() and CHROMEDRIVER.is_file()


def headless_chromium(width: int = 1100, height: int = 900):
    """A Selenium driver for a headless Chromium that records the console at every level."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    if not browser_available():
        raise FileNotFoundError(f"{CHROMIUM} and {CHROMEDRIVER} are needed: "
                                "apt-get install chromium chromium-driver")
    options = webdriver.ChromeOptions()
    options.binary_location = str(CHROMIUM)
    options.add_argument("--headless=new")
    options.add_argument(f"--window-size={width},{height}")
    options.add_argument("--disable-gpu")
    options.add_argument("--disable-dev-shm-usage")
    options.add_argument("--no-first-run")
    if os.geteuid() == 0:
        # Chromium's sandbox refuses to run as root (as in CI containers).
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    # A sanitizer runtime preloaded into the test run is not for the browser or its driver.
    environment = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}
    service = Service(executable_path=str(CHROMEDRIVER), env=environment)
    return webdriver.Chrome(options=options, service=service)
