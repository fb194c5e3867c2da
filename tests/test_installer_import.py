"""Installing the strategy by importing the installer in a new interpreter."""

import ast
import importlib.util
import os
import shutil

import pytest
from test_module_frame import run_python

from corvane_tools.host.page_install import STAND_IN_PAGE, copy_stand_in_page, install_strategy

QUENNET_ENTRY = '<option value="Quennet">Quennet</option> '
BRENNAL_INPUT = " " * 40 + (
    '<input type="number" id="brennal_center_input" name="brennal_center" placeholder="Tarrow" min="1" max="36">'
)
BRENNAL_CONTAINER_END = " " * 36 + "</div>\n"
TESSIT_CALL = "toggleTessitOptions();"
BRENNAL_CLEAR = '            brennalInput.value = "";\n'
BRENNAL_FUNCTION_END = "        }\n    });\n}\n"

ORIGINAL_HTML = (STAND_IN_PAGE / "index.html").read_text()
ORIGINAL_JS = (STAND_IN_PAGE / "scripts.js").read_text()


def replace_once(text, old, new):
    assert text.count(old) == 1, old
    return text.replace(old, new)


def patched_html(installer):
    html = replace_once(ORIGINAL_HTML, QUENNET_ENTRY + "\n", QUENNET_ENTRY + installer.code1)
    around = BRENNAL_INPUT + "\n" + BRENNAL_CONTAINER_END
    return replace_once(html, around, around + installer.code2 + BRENNAL_CONTAINER_END)


def patched_js(installer):
    js = replace_once(ORIGINAL_JS, TESSIT_CALL + "\n", TESSIT_CALL + installer.code3)
    around = BRENNAL_CLEAR + BRENNAL_FUNCTION_END
    return replace_once(js, around, around + installer.code4 + BRENNAL_FUNCTION_END)


def import_installer(meipass=None, pythonpath=None, then=""):
    setting = f"sys._MEIPASS = {str(meipass)!r}" if meipass is not None else "pass"
    return run_python(
        f"""
        import sys
        {setting}
        import Add_strategy_Corvane
        print("imported from", Add_strategy_Corvane.base_path)
        {then}
        """,
        env_extra={"PYTHONPATH": str(pythonpath)} if pythonpath else None,
    )


def test_fresh_page_is_patched_and_nothing_printed(installer, installed_page):
    assert (installed_page / "index.html").read_text() == patched_html(installer)
    assert (installed_page / "scripts.js").read_text() == patched_js(installer)
    html_lines = (installed_page / "index.html").read_text().splitlines()
    entry = next(i for i, line in enumerate(html_lines) if QUENNET_ENTRY in line)
    assert html_lines[entry + 1].strip() == '<option value="Corvane">Corvane</option>'


@pytest.mark.parametrize("bundled", [True, False])
def test_page_folder_is_the_bundle_else_the_module_folder(installer, tmp_path, bundled):
    module_folder = copy_stand_in_page(tmp_path / "module_folder")
    shutil.copy(importlib.util.find_spec("Add_strategy_Corvane").origin, module_folder)
    bundle = copy_stand_in_page(tmp_path / "bundle")
    result = import_installer(
        meipass=bundle if bundled else None, pythonpath=module_folder, then="print(Add_strategy_Corvane.__file__)"
    )
    patched, untouched = (bundle, module_folder) if bundled else (module_folder, bundle)
    printed = result.stdout.splitlines()
    assert printed[0] == f"imported from {patched}", result.stderr
    assert printed[1].startswith(str(module_folder))
    assert (patched / "index.html").read_text() == patched_html(installer)
    assert (patched / "scripts.js").read_text() == patched_js(installer)
    assert (untouched / "index.html").read_text() == ORIGINAL_HTML
    assert (untouched / "scripts.js").read_text() == ORIGINAL_JS


@pytest.mark.parametrize("missing", [["index.html", "scripts.js"], ["index.html"], ["scripts.js"]])
def test_missing_page_files_are_reported_and_the_import_succeeds(installer, tmp_path, missing):
    page = copy_stand_in_page(tmp_path / "page")
    for name in missing:
        (page / name).unlink()
    result = import_installer(meipass=page)
    expected = [
        f"An error occurred: [Errno 2] No such file or directory: '{page / name}'"
        for name in ("index.html", "index.html", "scripts.js", "scripts.js")
        if name in missing
    ]
    assert result.stdout.splitlines() == expected + [f"imported from {page}"], result.stderr
    if "scripts.js" not in missing:
        assert (page / "scripts.js").read_text() == patched_js(installer)
    if "index.html" not in missing:
        assert (page / "index.html").read_text() == patched_html(installer)


def test_missing_anchor_leaves_out_only_its_fragment(installer, tmp_path):
    page = copy_stand_in_page(tmp_path / "page")
    html = replace_once(ORIGINAL_HTML, QUENNET_ENTRY + "\n", QUENNET_ENTRY.rstrip() + "\n")
    (page / "index.html").write_text(html)
    result = import_installer(meipass=page)
    assert result.stdout.splitlines() == [
        f"Target line '{QUENNET_ENTRY}' not found in file. Code not added.",
        f"imported from {page}",
    ]
    around = BRENNAL_INPUT + "\n" + BRENNAL_CONTAINER_END
    assert (page / "index.html").read_text() == replace_once(
        html, around, around + installer.code2 + BRENNAL_CONTAINER_END
    )
    assert (page / "scripts.js").read_text() == patched_js(installer)


@pytest.mark.parametrize("restored", [None, "index.html", "scripts.js"])
def test_import_in_a_new_process_installs_only_what_is_missing(installer, installed_page, restored):
    if restored:
        shutil.copy(STAND_IN_PAGE / restored, installed_page / restored)
    assert install_strategy(installed_page) == ""
    assert (installed_page / "index.html").read_text() == patched_html(installer)
    assert (installed_page / "scripts.js").read_text() == patched_js(installer)


def test_second_import_in_the_same_process_changes_nothing(installer, tmp_path):
    page = copy_stand_in_page(tmp_path / "page")
    result = import_installer(
        meipass=page,
        then="""
        import importlib
        for page_file in (Add_strategy_Corvane.file_path_html, Add_strategy_Corvane.file_path_js):
            open(page_file, "w").close()
        again = importlib.import_module("Add_strategy_Corvane")
        print(again is Add_strategy_Corvane)
        try:
            importlib.reload(Add_strategy_Corvane)
        except ImportError:
            pass
        """,
    )
    assert result.stdout.splitlines() == [f"imported from {page}", "True"], result.stderr
    assert (page / "index.html").read_text() == (page / "scripts.js").read_text() == ""


def test_module_without_its_file_fails_even_in_a_bundle(tmp_path):
    page = copy_stand_in_page(tmp_path / "page")
    result = run_python(f"""
        import importlib.util, sys
        sys._MEIPASS = {str(page)!r}
        module_spec = importlib.util.find_spec("Add_strategy_Corvane")
        module_spec.has_location = False
        module = importlib.util.module_from_spec(module_spec)
        try:
            module_spec.loader.exec_module(module)
        except NameError as error:
            print("failed:", error)
        """)
    assert result.stdout == "failed: name '__file__' is not defined\n", result.stderr
    assert (page / "index.html").read_text() == ORIGINAL_HTML


def test_broken_bundle_attribute_fails_the_import(tmp_path):
    result = run_python("""
        import sys, types
        class BrokenBundle(types.ModuleType):
            @property
            def _MEIPASS(self):
                raise RuntimeError("bundle folder unreadable")
        real_sys = sys
        sys.modules["sys"] = BrokenBundle("sys")
        try:
            import Add_strategy_Corvane
        except RuntimeError as error:
            print("failed:", error)
        finally:
            real_sys.modules["sys"] = real_sys
        """)
    assert result.stdout == "failed: bundle folder unreadable\n", result.stderr


CONTAINERS = [
    "corvane_prog_container",
    "corvane_options_container",
    "corvane_center_container",
    "corvane_reset_container",
]


def test_removal_takes_out_what_the_installer_added(installer, installed_page):
    html, js = installed_page / "index.html", installed_page / "scripts.js"
    installer.delete_blocks_from_html_file(str(html), CONTAINERS)
    # One of the two equal closing lines went with the reset container; three blank lines stay.
    around = BRENNAL_INPUT + "\n" + BRENNAL_CONTAINER_END
    expected_html = replace_once(patched_html(installer), installer.code2 + BRENNAL_CONTAINER_END, "\n\n\n")
    assert html.read_text() == expected_html
    installer.delete_blocks_from_html_file(html, ['<option value="Corvane">'])
    assert html.read_text() == replace_once(ORIGINAL_HTML, around, around + "\n\n\n")

    installer.delete_blocks_from_js_file(js, ["function toggleCorvaneOptions", "toggleCorvaneOptions();"])
    # The copied closing lines stay in front and close the host's own function.
    around = BRENNAL_CLEAR + BRENNAL_FUNCTION_END
    assert js.read_text() == replace_once(ORIGINAL_JS, around, around + "\n")


INSTALL_WITH_LOGGING_OS = """
    import os, stat, sys, tempfile, types
    log = []

    class LoggingPath:
        def __getattr__(self, name):
            log.append(("fetch", name))
            function = getattr(os.path, name)
            def logged(*args):
                log.append((name, *(arg for arg in args if isinstance(arg, str))))
                return function(*args)
            return logged

    class LoggingOs(types.ModuleType):
        def __getattr__(self, name):
            if name == "path":
                log.append(("fetch", "os.path"))
                return LoggingPath()
            return getattr(os, name)

    sys._MEIPASS = {page!r}
    sys.modules["os"] = LoggingOs("os")
    try:
        import Add_strategy_Corvane
    finally:
        sys.modules["os"] = os
    print(repr(log))
    """


def test_installer_works_out_paths_in_the_written_order(installer, tmp_path):
    page = copy_stand_in_page(tmp_path / "page")
    result = run_python(INSTALL_WITH_LOGGING_OS.format(page=str(page)))
    assert result.returncode == 0, result.stderr
    log = ast.literal_eval(result.stdout)
    module_file = installer.__file__
    folder = str(page)
    # os.path.dirname(os.path.abspath(__file__)), then os.path.join once per page file.
    assert log[:12] == [
        ("fetch", "os.path"),
        ("fetch", "dirname"),
        ("fetch", "os.path"),
        ("fetch", "abspath"),
        ("abspath", module_file),
        ("dirname", os.path.abspath(module_file)),
        ("fetch", "os.path"),
        ("fetch", "join"),
        ("join", folder, "index.html"),
        ("fetch", "os.path"),
        ("fetch", "join"),
        ("join", folder, "scripts.js"),
    ]
    # Each file worked out beside a page file, the lock of each page file (one for its two
    # steps) and the rewrite's temporary file of each of the four steps, takes the page's
    # name first, then its folder.
    name_then_folder = [event[0] for event in log[12:] if event[0] in ("basename", "dirname")]
    assert name_then_folder == ["basename", "dirname"] * 6
    assert (page / "index.html").read_text() == patched_html(installer)
