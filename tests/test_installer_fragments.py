"""The installer's namespace, documentation and the four page fragments byte for byte."""

import pytest

# Each fragment line as (indent, text, trailing spaces); None is an empty line.
CODE1 = [(44, '<option value="Corvane">Corvane</option>', 0)]
CODE2 = [
    (36, '<div id="corvane_prog_container" class="hidden">', 0),
    (40, '<div class="input-row">', 0),
    (
        42,
        '<input type="text" id="corvane_prog" name="corvane_prog" placeholder="Enter progressions '
        '(e.g. 2,4,6) || Fibonacci by default">',
        0,
    ),
    (40, "</div>", 0),
    (36, "</div>", 2),
    None,
    (36, '<div id="corvane_options_container" class="hidden">', 0),
    (40, '<select id="corvane_options" name="corvane_options">', 0),
    (44, '<option value="" disabled selected>Select an option:</option>', 0),
    (44, '<option value="FTW Section">FTW Neighbours</option>', 0),
    (44, '<option value="Fix Section">Choose Fix Neighbours </option>', 0),
    (40, "</select>", 0),
    (36, "</div>", 4),
    None,
    (36, '<div id="corvane_center_container" class="hidden">', 0),
    (
        40,
        '<input type="number" id="corvane_center" name="corvane_center" '
        'placeholder="Choose Section\'s Center " min="0" max="36">',
        0,
    ),
    (36, "</div>", 0),
    (36, '<div id="corvane_reset_container" class="hidden">', 0),
    (
        40,
        '<input type="number" id="corvane_reset_center" name="corvane_reset" '
        'placeholder="Reset after N consecutive losses " min="1">',
        0,
    ),
]
CODE3 = [(0, "toggleCorvaneOptions();", 0)]
CODE4 = [
    (0, "function toggleCorvaneOptions() {", 0),
    (4, "var strategyDropdown = document.getElementById('option_menu_strategy');", 0),
    (4, "var CVNProgOptions = document.getElementById('corvane_prog_container');", 1),
    (4, "var CVNProg = document.getElementById('corvane_prog');", 1),
    (4, "var CVNOptionsContainer = document.getElementById('corvane_options_container');", 1),
    (4, "var CVNOptions = document.getElementById('corvane_options');", 1),
    (4, "var CVNCenterOptions = document.getElementById('corvane_center_container');", 0),
    (4, "var CVNCenter = document.getElementById('corvane_center');", 0),
    (4, "var CVNResetOptions = document.getElementById('corvane_reset_container');", 0),
    (4, "var CVNReset = document.getElementById('corvane_reset_center');", 0),
    None,
    (4, "// Event listener for strategy selection", 0),
    (4, "strategyDropdown.addEventListener('change', function () {", 0),
    (8, "if (this.value === 'Corvane') {", 0),
    (12, "CVNProgOptions.classList.remove('hidden');", 1),
    (12, "CVNOptionsContainer.classList.remove('hidden');", 0),
    (12, "CVNResetOptions.classList.remove('hidden');", 0),
    (8, "} else {", 0),
    (12, "CVNProgOptions.classList.add('hidden');", 1),
    (12, "CVNProg.removeAttribute('required');", 1),
    (12, 'CVNProg.value = "";', 1),
    (12, "CVNOptionsContainer.classList.add('hidden');", 1),
    (12, "CVNOptions.removeAttribute('required');", 1),
    (12, 'CVNOptions.value = "";', 0),
    (12, "CVNCenterOptions.classList.add('hidden');", 1),
    (12, "CVNCenter.removeAttribute('required');", 1),
    (12, 'CVNCenter.value = "";', 0),
    (12, "CVNResetOptions.classList.add('hidden');", 0),
    (12, "CVNReset.removeAttribute('required');", 1),
    (12, 'CVNReset.value = "";', 0),
    (8, "}", 0),
    (4, "});", 0),
    None,
    (4, "CVNOptions.addEventListener('change', function () {", 0),
    (8, "if (this.value === 'Fix Section') {", 0),
    (12, "CVNCenterOptions.classList.remove('hidden');", 1),
    (12, "CVNCenter.setAttribute('required', 'required');", 0),
    (8, "} else {", 0),
    (12, "CVNCenterOptions.classList.add('hidden');", 1),
    (12, "CVNCenter.removeAttribute('required');", 1),
    (12, 'CVNCenter.value = "";', 2),
]


def rebuilt(listing):
    lines = ["" if line is None else " " * line[0] + line[1] + " " * line[2] for line in listing]
    return "\n" + "\n".join(lines) + "\n"


@pytest.mark.parametrize(
    "name, listing, count",
    [
        ("code1", CODE1, 1),
        ("code2", CODE2, 19),
        ("code3", CODE3, 1),
        ("code4", CODE4, 41),
    ],
)
def test_fragment_is_the_listing_byte_for_byte(installer, name, listing, count):
    assert len(listing) == count
    fragment = getattr(installer, name)
    assert type(fragment) is str
    assert fragment == rebuilt(listing)


def test_namespace_in_load_order(installer):
    assert [name for name in vars(installer) if not name.startswith("__")] == [
        "os",
        "sys",
        "add_code_after_line",
        "add_code_after_two_lines",
        "add_code_after_three_lines",
        "delete_blocks_from_html_file",
        "delete_blocks_from_js_file",
        "code1",
        "code2",
        "code3",
        "code4",
        "base_path",
        "file_path_html",
        "file_path_js",
    ]
    import os
    import sys

    assert installer.os is os and installer.sys is sys


REMOVAL_DOCS = {
    "delete_blocks_from_html_file": """
    Removes all blocks of code in an HTML file starting with any marker in start_markers
    until the corresponding closing tag.

    :param file_path: Path to the HTML file.
    :param start_markers: List of start markers that signify the beginning of a block to remove.
    """,
    "delete_blocks_from_js_file": """
    Removes all blocks of code in a file starting with any marker in start_markers until the next closing brace.

    :param file_path: Path to the JavaScript file.
    :param start_markers: List of start markers that signify the beginning of a block to remove.
    """,
}


@pytest.mark.parametrize("name", REMOVAL_DOCS)
def test_removal_documentation(installer, name):
    assert getattr(installer, name).__doc__ == REMOVAL_DOCS[name]
