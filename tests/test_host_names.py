"""The host's names and the saved form's keys, defined once in C++ (core/corvane/host_names.h)
and handed to Python by corvane_exact: tied to the strings the host uses, and to what the
strategy and the installed page do with them."""

import re

import pytest

import corvane_exact

HOST_NAMES = {
    "refused_casino": "Stake_us",
    "moving_section": "FTW Section",
    "fixed_section": "Fix Section",
    "user_data_variable": "APPDATA",
    "host_folder": "Ostrel_Roulette",
    "options_file": "form_data.txt",
    "strategy_name": "Corvane",
    "live_stats_title": "Live Stats",
}
FORM_KEYS = {
    "progression": "corvane_prog",
    "center": "corvane_center",
    "wait": "wait",
    "section_mode": "corvane_options",
    "reset": "corvane_reset",
}


@pytest.mark.parametrize(
    "exported, expected",
    [
        (corvane_exact.HOST_NAMES, HOST_NAMES),
        (corvane_exact.FORM_KEYS, FORM_KEYS),
    ],
)
def test_exported_names_are_the_hosts_and_read_only(exported, expected):
    assert dict(exported) == expected
    assert list(exported) == list(expected)
    with pytest.raises(TypeError):
        exported["refused_casino"] = "elsewhere"


def test_the_options_reader_asks_the_form_keys_in_the_runs_order(corvane):
    keys = corvane_exact.FORM_KEYS
    saved = {keys[field]: f"saved {field}" for field in reversed(list(keys))}
    assert corvane.process_data(saved) == tuple(
        f"saved {field}" for field in ("progression", "center", "wait", "section_mode", "reset")
    )


def test_the_installed_page_saves_under_the_form_keys_and_section_modes(installer):
    fields = re.findall(r'name="([a-z_]+)"', installer.code2)
    # "wait" is the host's own field, already on its page.
    assert sorted(fields) == sorted(key for key in corvane_exact.FORM_KEYS.values() if key != "wait")
    modes = re.findall(r'<option value="([^"]+)"', installer.code2)
    assert modes == [corvane_exact.HOST_NAMES["moving_section"], corvane_exact.HOST_NAMES["fixed_section"]]
    assert f'<option value="{corvane_exact.HOST_NAMES["strategy_name"]}">' in installer.code1
