"""``install --page``, ``uninstall --page`` and the installer's import on one page at once,
and processes killed midway: each page file is always the original or patched once, each
backup the original, and the next run clears what a killed one left."""

import os
import random
import shutil
import signal
import subprocess
import sys
import time

import pytest
from test_installer_import import ORIGINAL_HTML, ORIGINAL_JS, patched_html, patched_js
from test_installer_lock import IMPORT_ON_GO

from corvane_tools.host.page_install import MARKERS, copy_stand_in_page, holds_strategy

pytestmark = pytest.mark.skipif(os.name == "nt", reason="sends SIGKILL and runs POSIX pages")

# A long page keeps each read and rewrite busy long enough for the processes to overlap,
# and a kill to land inside a rewrite.
TAILS = {"index.html": "<!-- host page -->\n" * 100_000, "scripts.js": "// host script\n" * 100_000}
PAGE_FILES = ("index.html", "scripts.js")

COMMAND_ON_GO = """
import sys
from corvane_tools.cli import main
print("ready", flush=True)
sys.stdin.readline()
sys.exit(main(sys.argv[1:]))
"""


def long_page(folder):
    page = copy_stand_in_page(folder)
    for name, tail in TAILS.items():
        with open(page / name, "a") as file:
            file.write(tail)
    return page


@pytest.fixture(scope="module")
def forms(installer):
    """Each page file's two whole forms: the original and the patched one."""
    return {
        "index.html": (ORIGINAL_HTML + TAILS["index.html"], patched_html(installer) + TAILS["index.html"]),
        "scripts.js": (ORIGINAL_JS + TAILS["scripts.js"], patched_js(installer) + TAILS["scripts.js"]),
    }


def damage(page, forms):
    """What in ``page`` is neither the original nor patched once, and backups that are not
    the original."""
    found = []
    for name in PAGE_FILES:
        text = (page / name).read_text()
        if text not in forms[name]:
            found.append(f"{name}: {len(text)} characters, neither original nor patched")
        backup = page / f"{name}.bak"
        if backup.exists() and backup.read_text() != forms[name][0]:
            found.append(f"{name}.bak is not the original")
    return found


def started(argv):
    return subprocess.Popen(
        [sys.executable, "-c", *argv], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True
    )


def command(name, page):
    return [COMMAND_ON_GO, name, "--page", str(page)]


ROUNDS = 4
MIX = ["install", "uninstall", "import"] * 2 + ["install", "uninstall"]  # 8 processes


def test_install_uninstall_and_imports_together_leave_each_page_whole(installer, forms, tmp_path):
    pauses = random.Random(17)
    for number in range(ROUNDS):
        page = long_page(tmp_path / f"page{number}")
        order = pauses.sample(MIX, len(MIX))
        processes = [
            started([IMPORT_ON_GO, str(page)]) if kind == "import" else started(command(kind, page)) for kind in order
        ]
        for process in processes:
            assert process.stdout.readline() == "ready\n"
        for process in processes:
            process.stdin.write("go\n")
            process.stdin.flush()
            time.sleep(pauses.uniform(0, 0.02))
        for kind, process in zip(order, processes, strict=True):
            out, err = process.communicate(timeout=60)
            assert (process.returncode, err) == (0, ""), (kind, out)
        assert damage(page, forms) == [], f"round {number}: {order}"
        left = {name for name in os.listdir(page) if name.endswith(".tmp")}
        assert not left, f"round {number}: {left}"


KILLS = 8


def first_temporary_file(page, within_s):
    deadline = time.monotonic() + within_s
    while time.monotonic() < deadline:
        if any(name.endswith(".tmp") for name in os.listdir(page)):
            return True
        time.sleep(0.0005)
    return False


def run_again(command_name, page, forms, form):
    """The command ``command_name`` run on ``page`` after a killed one: it succeeds and leaves each
    page file in its whole form ``form`` (0 the original, 1 patched)."""
    again = subprocess.run(
        [sys.executable, "-m", "corvane_tools", command_name, "--page", str(page)],
        capture_output=True,
        text=True,
        timeout=60,
    )
    assert again.returncode == 0, again.stderr
    assert [(page / name).read_text() for name in PAGE_FILES] == [forms[name][form] for name in PAGE_FILES]


def test_uninstall_killed_anywhere_leaves_each_page_whole_and_the_next_one_cleans_up(installer, forms, tmp_path):
    patched = long_page(tmp_path / "patched")
    subprocess.run(
        [sys.executable, "-m", "corvane_tools", "install", "--page", str(patched)], check=True, capture_output=True
    )
    assert damage(patched, forms) == []
    timer = random.Random(9)
    rounds_with_litter = 0
    for number in range(KILLS):
        page = tmp_path / f"page{number}"
        shutil.copytree(patched, page)
        process = started(command("uninstall", page))
        assert process.stdout.readline() == "ready\n"
        process.stdin.write("go\n")
        process.stdin.flush()
        # Half the kills at any moment of the run, half inside a rewrite.
        if number % 2 or not first_temporary_file(page, within_s=10):
            time.sleep(timer.uniform(0, 0.3))
        else:
            time.sleep(timer.uniform(0, 0.02))
        process.send_signal(signal.SIGKILL)
        process.communicate(timeout=60)
        assert damage(page, forms) == [], f"kill {number}"
        rounds_with_litter += any(name.endswith(".tmp") for name in os.listdir(page))

        run_again("uninstall", page, forms, 0)
        assert sorted(os.listdir(page)) == [
            "index.html",
            "index.html.bak",
            "scripts.js",
            "scripts.js.bak",
            "style.css",
        ]
    assert rounds_with_litter  # the kills did land inside rewrites


# Temporary files of each page's rewrites and its backup's, as a killed run leaves them, and
# files of other names that must stay.
LITTER = [".index.html.k3j9x0ab.tmp", ".index.html.bak.q8w7e6r5.tmp", ".scripts.js.a1b2c3d4.tmp", ".index.html.bak.tmp"]
WORK_COPY_LITTER = ["..index.html.k3j9x0ab.tmp.zz99yy88.tmp"]  # the commands' own naming
KEPT = [".style.css.a1b2c3d4.tmp", "index.html.old.tmp", "notes.tmp"]


@pytest.mark.parametrize(
    "next_run, clears",
    [
        (lambda page: [IMPORT_ON_GO, str(page)], LITTER),
        (lambda page: command("install", page), LITTER + WORK_COPY_LITTER),
        (lambda page: command("uninstall", page), LITTER + WORK_COPY_LITTER),
    ],
    ids=["installer-import", "install", "uninstall"],
)
def test_the_next_run_removes_the_temporary_files_a_killed_one_left(installer, tmp_path, next_run, clears):
    page = copy_stand_in_page(tmp_path / "page")
    for name in LITTER + WORK_COPY_LITTER + KEPT:
        (page / name).write_text("left by a killed run")
    process = started(next_run(page))
    assert process.stdout.readline() == "ready\n"
    out, err = process.communicate("go\n", timeout=60)
    assert (process.returncode, err) == (0, ""), out
    left = set(os.listdir(page))
    assert not left & set(clears)
    assert set(KEPT) <= left


INSTALL_KILLS = 40


def test_install_killed_anywhere_leaves_every_patched_page_with_its_backup(installer, forms, tmp_path):
    """The command and the installer's import it runs are killed together, as a stop of the
    whole program kills them: a page the import patched (wholly, or up to a step) has its
    backup, and the next install completes the page."""
    timer = random.Random(23)
    patched_rounds = 0
    for number in range(INSTALL_KILLS):
        page = long_page(tmp_path / f"page{number}")
        process = subprocess.Popen(
            [sys.executable, "-c", *command("install", page)],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
            start_new_session=True,
        )
        assert process.stdout.readline() == "ready\n"
        process.stdin.write("go\n")
        process.stdin.flush()
        time.sleep(timer.uniform(0, 0.8))
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate(timeout=60)
        for name in PAGE_FILES:
            if holds_strategy((page / name).read_bytes(), MARKERS[name]):
                patched_rounds += 1
                assert (page / f"{name}.bak").read_text() == forms[name][0], f"kill {number}: {name}"
        run_again("install", page, forms, 1)
        assert damage(page, forms) == [], f"kill {number}"
    assert patched_rounds  # some kills came after a patch
