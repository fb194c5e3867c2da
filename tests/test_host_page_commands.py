"""``install --page DIR`` and ``uninstall --page DIR``: the strategy into a page folder by
hand and out again, a copy kept of each file changed."""

import os

import pytest
from test_installer_import import QUENNET_ENTRY, TESSIT_CALL, patched_html, patched_js

from corvane_tools.cli import main
from corvane_tools.host.page_install import STAND_IN_PAGE, copy_stand_in_page

ORIGINAL = {name: (STAND_IN_PAGE / name).read_bytes() for name in ("index.html", "scripts.js")}


def contents(folder):
    return {path.name: path.read_bytes() for path in sorted(folder.iterdir())}


def test_install_then_uninstall_gives_back_the_original_page(installer, tmp_path, capsys):
    page = copy_stand_in_page(tmp_path / "page")
    assert main(["install", "--page", str(page)]) == 0
    assert (page / "index.html").read_text() == patched_html(installer)
    assert (page / "scripts.js").read_text() == patched_js(installer)
    for name, original in ORIGINAL.items():
        assert (page / f"{name}.bak").read_bytes() == original
    installed = contents(page)

    assert main(["install", "--page", str(page)]) == 0  # already there: nothing changes
    assert contents(page) == installed
    assert main(["uninstall", "--page", str(page)]) == 0
    for name, original in ORIGINAL.items():
        assert (page / name).read_bytes() == original
        assert (page / f"{name}.bak").read_bytes() == original  # the copies stay as they were
    # The folder's own files and the backups: no lock file, no temporary file.
    assert sorted(os.listdir(page)) == [
        "index.html",
        "index.html.bak",
        "scripts.js",
        "scripts.js.bak",
        "style.css",
    ]
    out = capsys.readouterr().out
    assert f"{page / 'index.html'}: strategy installed (the page before is in index.html.bak)" in out
    assert f"{page / 'scripts.js'}: already holds the strategy, left unchanged" in out
    assert f"{page / 'scripts.js'}: strategy taken out\n" in out
    assert main(["uninstall", "--page", str(page)]) == 0
    assert f"{page / 'index.html'}: holds no strategy, left unchanged" in capsys.readouterr().out


def test_a_backup_is_only_ever_the_page_without_the_strategy(installer, tmp_path, capsys):
    page = copy_stand_in_page(tmp_path / "page")
    assert main(["install", "--page", str(page)]) == 0
    # Half patched (one fragment of each file taken out by hand): install completes it, and
    # the copies of the original stay, not the half-patched page.
    for name in ORIGINAL:
        (page / name).write_bytes(
            (page / name)
            .read_bytes()
            .replace(b'<option value="Corvane">', b"")
            .replace(b"toggleCorvaneOptions();", b"", 1)
        )
    (page / "index.html.bak").unlink()
    half = (page / "index.html").read_bytes()
    assert main(["install", "--page", str(page)]) == 0
    assert (page / "scripts.js.bak").read_bytes() == ORIGINAL["scripts.js"]
    assert not (page / "index.html.bak").exists()  # no copy is made from a patched page
    assert (page / "index.html").read_bytes() != half
    assert f"{page / 'index.html'}: strategy installed\n" in capsys.readouterr().out


def without(*names):
    def make(page):
        for name in names:
            (page / name).unlink()
        return page

    return make


@pytest.mark.parametrize("command", ["install", "uninstall"])
@pytest.mark.parametrize(
    "given, reason",
    [
        (without("index.html", "scripts.js"), "holds no host page: index.html and scripts.js are missing"),
        (without("scripts.js"), "holds no host page: scripts.js is missing"),
        (lambda page: page / "index.html", "is not a folder"),
    ],
)
def test_a_folder_without_the_page_files_is_refused_and_left_alone(installer, tmp_path, capsys, command, given, reason):
    page = copy_stand_in_page(tmp_path / "page")
    folder = given(page)
    before = contents(page)
    with pytest.raises(SystemExit) as stopped:
        main([command, "--page", str(folder)])
    assert stopped.value.code == 2
    assert capsys.readouterr().err.endswith(f"error: argument --page: {str(folder)!r} {reason}\n")
    assert contents(page) == before


def test_an_install_that_cannot_patch_everything_says_so_and_backs_up_only_changes(installer, tmp_path, capsys):
    page = copy_stand_in_page(tmp_path / "page")
    script = ORIGINAL["scripts.js"].replace(TESSIT_CALL.encode(), b"").replace(b'brennalInput.value = "";', b"")
    (page / "scripts.js").write_bytes(script)
    (page / "index.html").write_bytes(ORIGINAL["index.html"].replace(QUENNET_ENTRY.encode(), b""))
    assert main(["install", "--page", str(page)]) == 1
    captured = capsys.readouterr()
    assert captured.out.startswith(f"Target line '{QUENNET_ENTRY}' not found in file.")
    assert "could not patch everything" in captured.err
    assert (page / "scripts.js").read_bytes() == script
    assert (page / "index.html.bak").exists() and not (page / "scripts.js.bak").exists()
    assert not [name for name in os.listdir(page) if name.endswith(".tmp")]
