"""Fixtures for the installer module, the stand-in host page and the browser that shows it.

``save_form_through_page`` is the way into a live run: it saves the strategy's options
through the real installed page and returns the APPDATA folder that now holds them.
"""

import os
import sys

import pytest

from corvane_tools.host.browser import browser_hidden, headless_chromium, unavailable_reason
from corvane_tools.host.page_install import copy_stand_in_page, install_strategy
from corvane_tools.host.page_server import PageServer


@pytest.fixture(scope="session")
def installer(tmp_path_factory):
    """The installer module, imported once in this process against a throwaway page copy."""
    page = copy_stand_in_page(tmp_path_factory.mktemp("page_of_test_process"))
    sys._MEIPASS = str(page)
    try:
        import Add_strategy_Corvane
    finally:
        del sys._MEIPASS
    return Add_strategy_Corvane


@pytest.fixture
def installed_page(tmp_path):
    """A copy of the stand-in page with the strategy installed by a real import."""
    page = copy_stand_in_page(tmp_path / "page")
    assert install_strategy(page) == ""
    return page


@pytest.fixture
def appdata(tmp_path, monkeypatch):
    """An empty APPDATA folder, named by the environment as on the host."""
    folder = tmp_path / "appdata"
    folder.mkdir()
    monkeypatch.setenv("APPDATA", str(folder))
    return folder


@pytest.fixture
def page_server(installed_page, appdata):
    with PageServer(installed_page) as server:
        yield server


@pytest.fixture(scope="session")
def browser():
    """One headless Chromium for the session; Selenium may not fetch drivers or browsers."""
    if reason := unavailable_reason():
        # Our CI installs the browser; a wheel's test run (cibuildwheel) on another system
        # cannot, and a browser hidden on purpose stays hidden.
        if os.environ.get("CI") == "true" and not browser_hidden() and not os.environ.get("CIBUILDWHEEL"):
            pytest.fail(reason)
        pytest.skip(reason)
    from selenium.webdriver.common.selenium_manager import SeleniumManager

    def refuse(*args, **kwargs):
        raise AssertionError("Selenium Manager must not run: the driver path is given")

    with pytest.MonkeyPatch.context() as patch:
        patch.setattr(SeleniumManager, "binary_paths", refuse)
        driver = headless_chromium()
    yield driver
    driver.quit()


@pytest.fixture
def page(browser, page_server):
    """The installed page, freshly loaded, with the console log emptied."""
    browser.get(page_server.url)
    browser.get_log("browser")
    return browser


def save_form(driver, fields):
    """Fills the Corvane fields given in ``fields`` (by field name) and presses Save."""
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select, WebDriverWait

    Select(driver.find_element(By.ID, "option_menu_strategy")).select_by_value("Corvane")
    if "corvane_options" in fields:
        Select(driver.find_element(By.ID, "corvane_options")).select_by_value(fields["corvane_options"])
    for name, value in fields.items():
        if name == "corvane_options":
            continue
        field = driver.find_element(By.NAME, name)
        field.clear()
        field.send_keys(value)
    driver.find_element(By.ID, "save_button").click()
    status = driver.find_element(By.ID, "save_status")
    WebDriverWait(driver, 10).until(lambda _: status.text not in ("", "Saving..."))
    assert status.text == "Saved"


@pytest.fixture
def save_form_through_page(page, appdata):
    """``save(**fields) -> APPDATA folder``: saves the options through the installed page.

    Field names are the form's: corvane_prog, corvane_options, corvane_center,
    corvane_reset and the host's wait.
    """

    def save(**fields):
        page.refresh()
        save_form(page, fields)
        return appdata

    return save
