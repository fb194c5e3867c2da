"""The installed page in headless Chromium: the Corvane fields appear, hide, require and
clear as the user chooses, and Save hands the options to the strategy."""

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select
from support.page_fixtures import save_form

FIELDS = {  # container id: field id
    "corvane_prog_container": "corvane_prog",
    "corvane_options_container": "corvane_options",
    "corvane_center_container": "corvane_center",
    "corvane_reset_container": "corvane_reset_center",
}


def choose(driver, select_id, value):
    Select(driver.find_element(By.ID, select_id)).select_by_value(value)


def shown(driver):
    return {container for container in FIELDS if driver.find_element(By.ID, container).is_displayed()}


def field(driver, container):
    return driver.find_element(By.ID, FIELDS[container])


def required(driver, container):
    return field(driver, container).get_dom_attribute("required") is not None


def test_choosing_corvane_shows_its_fields_but_not_the_centre(page):
    assert shown(page) == set()
    choose(page, "option_menu_strategy", "Corvane")
    assert shown(page) == {"corvane_prog_container", "corvane_options_container", "corvane_reset_container"}
    assert not any(required(page, container) for container in FIELDS)


def test_section_mode_shows_requires_and_clears_the_centre(page):
    choose(page, "option_menu_strategy", "Corvane")
    choose(page, "corvane_options", "Fix Section")
    assert "corvane_center_container" in shown(page) and required(page, "corvane_center_container")
    field(page, "corvane_center_container").send_keys("17")

    choose(page, "corvane_options", "FTW Section")
    assert "corvane_center_container" not in shown(page)
    assert not required(page, "corvane_center_container")
    assert field(page, "corvane_center_container").get_property("value") == ""
    # The empty first entry cannot be chosen again.
    assert not page.find_element(By.CSS_SELECTOR, '#corvane_options option[value=""]').is_enabled()


def test_centre_stays_hidden_when_corvane_is_chosen_again_with_a_fixed_section(page):
    choose(page, "option_menu_strategy", "Corvane")
    choose(page, "corvane_options", "Fix Section")
    choose(page, "option_menu_strategy", "Quennet")
    choose(page, "option_menu_strategy", "Corvane")
    assert "corvane_center_container" not in shown(page)


def test_another_strategy_hides_clears_and_frees_all_four(page):
    choose(page, "option_menu_strategy", "Corvane")
    field(page, "corvane_prog_container").send_keys("1,2,3")
    choose(page, "corvane_options", "Fix Section")
    field(page, "corvane_center_container").send_keys("17")
    field(page, "corvane_reset_container").send_keys("4")

    choose(page, "option_menu_strategy", "Tessit")
    assert shown(page) == set()
    for container in FIELDS:
        assert field(page, container).get_property("value") == ""
        assert not required(page, container)
    assert page.find_element(By.ID, "tessit_options_container").is_displayed()


def test_a_filled_field_keeps_its_hint_whole_above_it(page):
    choose(page, "option_menu_strategy", "Corvane")
    choose(page, "corvane_options", "Fix Section")
    for container in ("corvane_prog_container", "corvane_center_container", "corvane_reset_container"):
        field(page, container).send_keys("5")
        label = page.find_element(By.CSS_SELECTOR, f'label[for="{FIELDS[container]}"]')
        assert label.is_displayed() and label.text == field(page, container).get_dom_attribute("placeholder").strip()
        # nothing of the hint is cut off
        assert page.execute_script("return arguments[0].scrollWidth <= arguments[0].clientWidth", label)
    assert "Fibonacci by default" in page.find_element(By.CSS_SELECTOR, 'label[for="corvane_prog"]').text
    # The labels leave the hidden fields hidden.
    choose(page, "option_menu_strategy", "Tessit")
    assert shown(page) == set() and not page.find_element(By.ID, "brennal_center_container").is_displayed()


def test_patched_page_is_sound(page):
    choose(page, "option_menu_strategy", "Corvane")
    choose(page, "corvane_options", "Fix Section")
    choose(page, "option_menu_strategy", "Brennal")
    ids = page.execute_script("return Array.from(document.querySelectorAll('[id]'), e => e.id)")
    assert len(ids) == len(set(ids))
    assert set(FIELDS) | set(FIELDS.values()) <= set(ids)
    # The copied closing line closed the host's container: ours are its siblings.
    parents = page.execute_script(
        """
        return arguments[0].map(id => document.getElementById(id).parentElement.className)
        """,
        list(FIELDS) + ["brennal_center_container"],
    )
    assert set(parents) == {"strategy-fields"}
    assert page.find_element(By.ID, "brennal_center_container").is_displayed()
    assert page.execute_script("return typeof toggleCorvaneOptions") == "function"
    problems = [entry for entry in page.get_log("browser") if entry["level"] in ("SEVERE", "WARNING")]
    assert problems == []


@pytest.mark.parametrize(
    "fields, expected",
    [
        (
            {
                "corvane_prog": "2,4,6",
                "corvane_options": "Fix Section",
                "corvane_center": "17",
                "corvane_reset": "5",
                "wait": "3",
            },
            ("2,4,6", "17", "3", "Fix Section", "5"),
        ),
        ({"corvane_options": "FTW Section"}, ("", "", "0", "FTW Section", "")),
        ({}, ("", "", "0", None, "")),
    ],
)
def test_save_writes_the_fields_the_strategy_reads(page, appdata, corvane, fields, expected):
    save_form(page, fields)
    options = corvane.read_data_from_file(str(appdata / "Ostrel_Roulette" / "form_data.txt"))
    assert options["strategy"] == "Corvane"
    assert corvane.process_data(options) == expected


def test_fixed_section_cannot_be_saved_without_its_centre(page, appdata):
    choose(page, "option_menu_strategy", "Corvane")
    choose(page, "corvane_options", "Fix Section")
    page.find_element(By.ID, "save_button").click()
    assert page.find_element(By.ID, "save_status").text == ""
    assert not (appdata / "Ostrel_Roulette" / "form_data.txt").exists()


def test_saved_form_helper_returns_the_appdata_folder(save_form_through_page, corvane):
    appdata = save_form_through_page(corvane_prog="1,1,2", corvane_options="FTW Section", corvane_reset="3", wait="1")
    options = corvane.read_data_from_file(str(appdata / "Ostrel_Roulette" / "form_data.txt"))
    assert corvane.process_data(options) == ("1,1,2", "", "1", "FTW Section", "3")
