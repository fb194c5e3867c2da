"""``install --page DIR`` and ``uninstall --page DIR``: the strategy into a page folder by
hand and out again, a copy kept of each file changed."""

import os

import pytest
from test_installer_import import QUENNET_ENTRY, TESSIT_CALL, patched_html, patched_js

from corvane_tools.cli import main
from corvane_tools.host.page_install import HTML_MARKERS, STAND_IN_PAGE, copy_stand_in_page, holds_strategy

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
    # Half patched (one fragment of each file taken out by hand): install completes it; the
    # copy of the original stays, and the missing one is made from the page with the
    # strategy taken out, never from a patched page.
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
    made = (page / "index.html.bak").read_bytes()
    assert not holds_strategy(made, HTML_MARKERS) and made.startswith(ORIGINAL["index.html"][:40])
    assert (page / "index.html").read_bytes() != half
    assert (
        f"{page / 'index.html'}: strategy installed (the page without the strategy is in index.html.bak, "
        "made by taking it out)\n"
    ) in capsys.readouterr().out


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


def with_line_ends(data, style):
    """``data`` (LF line ends) with the line ends of ``style``; "mixed" alternates them."""
    lines = data.split(b"\n")
    if style == "mixed":
        ends = [(b"\r\n", b"\n", b"\r")[number % 3] for number in range(len(lines) - 1)]
    else:
        ends = [style] * (len(lines) - 1)
    return b"".join(line + end for line, end in zip(lines, ends, strict=False)) + lines[-1]


LINE_ENDS = {"crlf": b"\r\n", "cr": b"\r", "lf": b"\n", "mixed": "mixed"}


@pytest.mark.parametrize("backup", ["kept", "lost"])
@pytest.mark.parametrize("style", LINE_ENDS)
def test_install_then_uninstall_gives_back_the_pages_own_line_ends(installer, tmp_path, style, backup):
    page = copy_stand_in_page(tmp_path / "page")
    own = {name: with_line_ends(data, LINE_ENDS[style]) for name, data in ORIGINAL.items()}
    for name, data in own.items():
        (page / name).write_bytes(data)
    assert main(["install", "--page", str(page)]) == 0
    if backup == "lost":  # the backup cannot serve: the page's own line ends are kept line by line
        for name in own:
            (page / f"{name}.bak").unlink()
    assert main(["uninstall", "--page", str(page)]) == 0
    assert {name: (page / name).read_bytes() for name in own} == own


def test_a_removal_that_writes_other_line_ends_gives_back_the_pages_own(tmp_path):
    """As on Windows, where the removal writes CRLF: an LF page stays LF."""
    from corvane_tools.options import page_folder

    page = tmp_path / "index.html"
    before = b'<html>\n\n<option value="Corvane">x</option>\n<body>\n'
    page.write_bytes(before)

    def remove_writing_crlf(path, markers):
        with open(path, "rb") as file:
            lines = [line for line in file.read().splitlines() if b"Corvane" not in line]
        with open(path, "wb") as file:
            file.write(b"".join(line + b"\r\n" for line in lines))

    assert page_folder.taken_out(page, before, remove_writing_crlf) == b"<html>\n<body>\n"
    assert sorted(os.listdir(tmp_path)) == ["index.html"]  # the work copy is gone
