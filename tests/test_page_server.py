"""The stand-in host's page server: what it serves and how it keeps the saved form."""

import http.client
import json
import os
import select
import socket
import time

import pytest

from corvane_tools.host import page_server
from corvane_tools.host.page_server import MAX_FORM_BYTES, PageServer, options_file_path, save_options


@pytest.fixture
def server(tmp_path, appdata):
    page = tmp_path / "page"
    page.mkdir()
    for name in ("index.html", "scripts.js", "style.css"):
        (page / name).write_text(f"<{name}>")
    (tmp_path / "secret.txt").write_text("not part of the page")
    with PageServer(page) as running:
        yield running


def request(server, method, path, body=None, headers=None):
    host, port = server.url.removeprefix("http://").rstrip("/").split(":")
    connection = http.client.HTTPConnection(host, int(port), timeout=10)
    try:
        connection.request(method, path, body=body, headers=headers or {})
        response = connection.getresponse()
        return response.status, response.read()
    finally:
        connection.close()


def post_form(server, body, content_type="application/json", **headers):
    data = body if isinstance(body, bytes) else json.dumps(body).encode()
    return request(server, "POST", "/save", data, {"Content-Type": content_type, **headers})


def test_listens_on_loopback_only(server):
    assert server.url.startswith("http://127.0.0.1:")


@pytest.mark.parametrize("path, body", [
    ("/", b"<index.html>"), ("/index.html", b"<index.html>"), ("/scripts.js?v=2", b"<scripts.js>"),
    ("/style.css", b"<style.css>"),
])
def test_serves_the_page_files(server, path, body):
    assert request(server, "GET", path) == (200, body)


@pytest.mark.parametrize("path", [
    "/../secret.txt", "/%2e%2e/secret.txt", "/scripts.js/../../secret.txt", "//etc/passwd",
    "/page_server.py", "/index.html/",
])
def test_serves_nothing_else(server, path):
    status, body = request(server, "GET", path)
    assert status == 404 and b"not part of the page" not in body


def test_save_writes_the_form_as_the_options_file(server, appdata, corvane):
    form = {"strategy": "Corvane", "corvane_prog": "1,2,3", "corvane_center": "17",
            "wait": "2", "corvane_options": "Fix Section", "corvane_reset": "5", "note": "é"}
    assert post_form(server, form, Origin=server.url.rstrip("/")) == (200, b"saved")
    path = appdata / "Ostrel_Roulette" / "form_data.txt"
    assert path == server.options_file
    assert corvane.read_data_from_file(str(path)) == form
    assert corvane.process_data(corvane.read_data_from_file(str(path))) == (
        "1,2,3", "17", "2", "Fix Section", "5")
    assert os.listdir(path.parent) == ["form_data.txt"]


@pytest.mark.parametrize("body, content_type, headers, status", [
    ([1, 2], "application/json", {}, 400),
    ({"wait": 3}, "application/json", {}, 400),
    ({"wait": None}, "application/json", {}, 400),
    ({f"field{n}": "" for n in range(201)}, "application/json", {}, 400),
    (b"{not json", "application/json", {}, 400),
    (b'{"wait": "\xff"}', "application/json", {}, 400),
    (b'{"a":' * 10000 + b'""' + b"}" * 10000, "application/json", {}, 400),  # too deep to decode
    ({"wait": "1"}, "text/plain", {}, 415),
    ({"wait": "1"}, "application/json", {"Origin": "http://evil.example"}, 403),
    (b"{}" + b" " * MAX_FORM_BYTES, "application/json", {}, 413),
])
def test_save_refuses_anything_but_a_small_object_of_texts(server, body, content_type, headers, status):
    assert post_form(server, body, content_type, **headers)[0] == status
    assert not server.options_file.exists()


def test_post_elsewhere_is_refused(server):
    assert request(server, "POST", "/index.html", b"{}", {"Content-Type": "application/json"})[0] == 404


def test_missing_appdata_is_a_clear_error(tmp_path, monkeypatch):
    monkeypatch.delenv("APPDATA", raising=False)
    with pytest.raises(RuntimeError, match="APPDATA is not set"):
        PageServer(tmp_path)
    assert options_file_path({"APPDATA": "C:/Users/u/AppData/Roaming"}).parts[-2:] == (
        "Ostrel_Roulette", "form_data.txt")


def test_failed_save_keeps_the_previous_options(tmp_path):
    path = tmp_path / "Ostrel_Roulette" / "form_data.txt"
    save_options({"wait": "1"}, path)
    with pytest.raises(TypeError):
        save_options({"wait": object()}, path)
    assert json.loads(path.read_text()) == {"wait": "1"}
    assert os.listdir(path.parent) == ["form_data.txt"]


@pytest.mark.parametrize("retry_s, status", [(2.0, 200), (0.0, 500)], ids=["retried", "given-up"])
def test_a_save_that_meets_the_options_file_held_open_as_on_windows(server, monkeypatch, retry_s, status):
    replace, refusals = os.replace, [3]

    def held_open(source, target):
        if refusals[0]:
            refusals[0] -= 1
            raise PermissionError(13, "The process cannot access the file because it is being "
                                      "used by another process", str(target))
        replace(source, target)

    monkeypatch.setattr(os, "replace", held_open)
    monkeypatch.setattr(page_server, "REPLACE_RETRY_S", retry_s)
    saved, body = post_form(server, {"wait": "1"})
    assert saved == status
    if status == 200:
        assert json.loads(server.options_file.read_text()) == {"wait": "1"}
    else:
        assert body.startswith(b"could not save the form: The process cannot access the file")
        assert not server.options_file.exists()
    assert os.listdir(server.options_file.parent) == (["form_data.txt"] if status == 200 else [])


def test_nested_form_is_refused_with_its_reason(server):
    assert post_form(server, b"[" * 30000 + b"]" * 30000) == (400, b"form is nested too deeply")


def exchange(address, data, wait_s=5):
    """Sends ``data`` and returns all the server sends back before it closes, and when."""
    with socket.create_connection(address, timeout=wait_s) as client:
        client.sendall(data)
        started, received = time.monotonic(), b""
        while chunk := client.recv(4096):
            received += chunk
        return received, time.monotonic() - started


@pytest.mark.parametrize("data, reply", [
    # A form announced and never sent.
    (b"POST /save HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 10\r\n\r\n",
     b"HTTP/1.0 408 "),
    # Nothing at all.
    (b"", b""),
])
def test_a_client_that_goes_quiet_is_given_up(tmp_path, appdata, data, reply):
    with PageServer(tmp_path, read_timeout=0.2) as quick:
        address = quick._server.server_address
        received, waited = exchange(address, data)
        assert received.startswith(reply) if reply else received == b""
        assert waited < 4
        assert exchange(address, b"GET /nothing HTTP/1.0\r\n\r\n")[0].startswith(b"HTTP/1.0 404")
    assert not quick.options_file.exists()


BURST = 64


def test_a_burst_of_connections_waits_for_a_busy_server(tmp_path, appdata):
    (tmp_path / "index.html").write_text("<page>")
    server = PageServer(tmp_path)
    address = server._server.server_address
    # Nothing accepts yet: every connection must find room in the listen queue.
    clients = []
    for _ in range(BURST):
        client = socket.socket()
        client.setblocking(False)
        client.connect_ex(address)
        clients.append(client)
    deadline = time.monotonic() + 0.5
    pending = list(clients)
    while pending and time.monotonic() < deadline:
        _, writable, _ = select.select([], pending, [], 0.05)
        pending = [client for client in pending if client not in writable]
    try:
        assert not pending, f"{len(pending)} of {BURST} connections found no room"
        with server:
            for client in clients:
                client.setblocking(True)
                client.settimeout(10)
                client.sendall(b"GET /index.html HTTP/1.0\r\n\r\n")
            for client in clients:
                assert client.makefile("rb").read().endswith(b"<page>")
    finally:
        for client in clients:
            client.close()
