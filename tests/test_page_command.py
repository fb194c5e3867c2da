"""``page --page DIR``: a host page folder served for the player, and the README's way from a
page copy through Save to a live run and back to the original page."""

import csv
import json
import os
import signal
import socket
import subprocess
import sys
import urllib.request
from contextlib import ExitStack

import pytest
from support.command_line import refusal
from support.page_fixtures import save_form

from corvane_tools.host.page_install import STAND_IN_PAGE, copy_stand_in_page

ORIGINAL = {name: (STAND_IN_PAGE / name).read_bytes() for name in ("index.html", "scripts.js")}
SAVED = dict(corvane_prog="1,2,4,8,16", corvane_options="Fix Section", corvane_center="26", corvane_reset="5", wait="2")


def command(*argv, env=None):
    return subprocess.run(
        [sys.executable, "-m", "corvane_tools", *argv], capture_output=True, text=True, env=env, timeout=120
    )


def start_page_server(*argv, env=None, **popen):
    """``page`` in its own process, and the address it says it serves."""
    server = subprocess.Popen(
        [sys.executable, "-m", "corvane_tools", "page", *argv],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        env=env,
        **popen,
    )
    first = server.stdout.readline()
    if " at http://127.0.0.1:" not in first:
        server.kill()
        raise AssertionError(f"page did not start: {first!r} {server.communicate()}")
    return server, first.split(" at ")[-1].strip()


def stop(server):
    if server.poll() is None:
        server.kill()
    server.communicate()


def test_the_readme_way_from_a_page_copy_through_save_to_a_live_run_and_back(browser, tmp_path):
    host = copy_stand_in_page(tmp_path / "host")
    env = {**os.environ, "APPDATA": str(tmp_path / "appdata")}
    installed = command("install", "--page", str(host), env=env)
    assert installed.returncode == 0, installed.stderr

    server, url = start_page_server("--page", str(host), "--port", "0", env=env)
    try:
        browser.get(url)
        save_form(browser, SAVED)
    finally:
        stop(server)
    saved = tmp_path / "appdata" / "Ostrel_Roulette" / "form_data.txt"
    assert {name: json.loads(saved.read_text())[name] for name in SAVED} == SAVED

    played = command("live", "--options-file", "--out", str(tmp_path / "live"), env=env)
    assert played.returncode == 0, played.stderr
    assert "Outcome: " in played.stdout and saved.read_text() == ""
    with (tmp_path / "live" / "data" / "results.csv").open(newline="", encoding="utf-8") as file:
        row = next(csv.DictReader(file))
    assert (row["progression"], row["section"], row["center"], row["reset"], row["scan"]) == (
        "1,2,4,8,16",
        "fixed",
        "26",
        "5",
        "2",
    )

    removed = command("uninstall", "--page", str(host), env=env)
    assert removed.returncode == 0, removed.stderr
    for name, original in ORIGINAL.items():
        assert (host / name).read_bytes() == original


@pytest.mark.skipif(os.name == "nt", reason="Windows cannot send Ctrl-C or SIGTERM to one child process of a console")
@pytest.mark.parametrize("stop_signal", ["SIGINT", "SIGTERM"])
def test_the_server_shows_the_page_keeps_the_save_and_ends_cleanly(tmp_path, stop_signal):
    host = copy_stand_in_page(tmp_path / "host")
    form = tmp_path / "form.txt"
    # As from a terminal: Ctrl-C is not ignored, whatever the test runner's parent set.
    server, url = start_page_server(
        "--page",
        str(host),
        "--port",
        "0",
        "--options-file",
        str(form),
        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL),
    )
    try:
        with urllib.request.urlopen(url, timeout=10) as response:
            assert response.read() == ORIGINAL["index.html"]
        save = urllib.request.Request(
            url + "save", data=json.dumps(SAVED).encode(), headers={"Content-Type": "application/json"}
        )
        with urllib.request.urlopen(save, timeout=10) as response:
            assert response.status == 200
        assert json.loads(form.read_text()) == SAVED
        server.send_signal(getattr(signal, stop_signal))
        out, err = server.communicate(timeout=10)
    finally:
        stop(server)
    assert server.returncode == 0
    assert out.splitlines()[-1] == "Page server stopped." and "Traceback" not in err
    # The copy holds no strategy yet: the player is told what to run first.
    assert f"run install --page {host} first" in err


def no_appdata(tmp_path, monkeypatch, stack):
    monkeypatch.delenv("APPDATA", raising=False)
    return []


def folder_as_file(tmp_path, monkeypatch, stack):
    return ["--options-file", str(tmp_path)]


def port_out_of_range(tmp_path, monkeypatch, stack):
    return ["--port", "65536"]


def busy_port(tmp_path, monkeypatch, stack):
    taken = stack.enter_context(socket.socket())
    taken.bind(("127.0.0.1", 0))
    taken.listen()
    return ["--port", str(taken.getsockname()[1]), "--options-file", str(tmp_path / "form.txt")]


@pytest.mark.parametrize(
    "given, reason",
    [
        (no_appdata, "APPDATA is not set"),
        (folder_as_file, "is a folder, not a regular file"),
        (port_out_of_range, "argument --port: must be at most 65535"),
        (busy_port, "choose another with --port"),
    ],
)
def test_what_the_server_cannot_do_is_refused(tmp_path, monkeypatch, capsys, given, reason):
    host = copy_stand_in_page(tmp_path / "host")
    with ExitStack() as stack:
        out, error = refusal(capsys, ["page", "--page", str(host), *given(tmp_path, monkeypatch, stack)])
    assert reason in error and "Serving" not in out
