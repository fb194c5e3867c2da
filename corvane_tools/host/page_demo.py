"""A picture of the host page with the strategy installed and its options shown."""

import tempfile
from pathlib import Path

from corvane_tools.host.browser import headless_chromium
from corvane_tools.host.page_install import copy_stand_in_page, install_strategy
from corvane_tools.host.page_server import PageServer

SCREENSHOT_NAME = "corvane_page.png"


def screenshot_installed_page(out_dir) -> Path:
    """Installs the strategy into a copy of the stand-in page, picks "Corvane" and the
    fixed section in a headless browser, and saves the page as ``out_dir/corvane_page.png``."""
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select

    out_dir = Path(out_dir)
    out_dir.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        page_dir = copy_stand_in_page(Path(work) / "page")
        install_strategy(page_dir)
        with PageServer(page_dir, options_file=Path(work) / "form_data.txt") as server:
            driver = headless_chromium()
            try:
                driver.get(server.url)
                Select(driver.find_element(By.ID, "option_menu_strategy")).select_by_value("Corvane")
                driver.find_element(By.ID, "corvane_prog").send_keys("1,1,2,3,5,8")
                Select(driver.find_element(By.ID, "corvane_options")).select_by_value("Fix Section")
                driver.find_element(By.ID, "corvane_center").send_keys("17")
                driver.find_element(By.ID, "corvane_reset_center").send_keys("6")
                path = out_dir / SCREENSHOT_NAME
                if not driver.save_screenshot(str(path)):
                    raise RuntimeError(f"the browser could not save {path}")
            finally:
                driver.quit()
    return path
