"""The stand-in host's page server: what it serves and how it keeps the saved form."""

import http.client
import json
import os
import select
import socket
import time
from urllib.parse import urlsplit

import pytest

from corvane_tools.host import file_replace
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


@pytest.mark.parametrize(
    "path, body",
    [
        ("/", b"<index.html>"),
        ("/index.html", b"<index.html>"),
        ("/scripts.js?v=2", b"<scripts.js>"),
        ("/style.css", b"<style.css>"),
    ],
)
def test_serves_the_page_files(server, path, body):
    assert request(server, "GET", path) == (200, body)


@pytest.mark.parametrize(
    "path",
    [
        "/../secret.txt",
        "/%2e%2e/secret.txt",
        "/scripts.js/../../secret.txt",
        "//etc/passwd",
        "/page_server.py",
        "/index.html/",
    ],
)
def test_serves_nothing_else(server, path):
    status, body = request(server, "GET", path)
    assert status == 404 and b"not part of the page" not in body


def test_save_writes_the_form_as_the_options_file(server, appdata, corvane):
    form = {
        "strategy": "Corvane",
        "corvane_prog": "1,2,3",
        "corvane_center": "17",
        "wait": "2",
        "corvane_options": "Fix Section",
        "corvane_reset": "5",
        "note": "é",
    }
    assert post_form(server, form, Origin=server.url.rstrip("/")) == (200, b"saved")
    path = appdata / "Ostrel_Roulette" / "form_data.txt"
    assert path == server.options_file
    assert corvane.read_data_from_file(str(path)) == form
    assert corvane.process_data(corvane.read_data_from_file(str(path))) == ("1,2,3", "17", "2", "Fix Section", "5")
    assert os.listdir(path.parent) == ["form_data.txt"]


@pytest.mark.parametrize(
    "body, content_type, headers, status",
    [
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
    ],
)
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
        "Ostrel_Roulette",
        "form_data.txt",
    )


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
            raise PermissionError(
                13, "The process cannot access the file because it is being used by another process", str(target)
            )
        replace(source, target)

    monkeypatch.setattr(os, "replace", held_open)
    monkeypatch.setattr(file_replace, "REPLACE_RETRY_S", retry_s)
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


@pytest.mark.parametrize(
    "data, reply",
    [
        # A form announced and never sent.
        (b"POST /save HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 10\r\n\r\n", b"HTTP/1.0 408 "),
        # Nothing at all.
        (b"", b""),
    ],
)
def test_a_client_that_goes_quiet_is_given_up(tmp_path, appdata, data, reply):
    with PageServer(tmp_path, request_deadline=0.2) as quick:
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


def test_clients_that_go_away_mid_reply_end_quietly(tmp_path, appdata, capfd):
    (tmp_path / "index.html").write_bytes(b"<page>" * 2_000_000)  # more than the buffers hold
    with PageServer(tmp_path) as running:
        address = running._server.server_address
        for _ in range(8):
            with socket.create_connection(address, timeout=5) as client:
                client.sendall(b"GET /index.html HTTP/1.0\r\n\r\n")
                client.recv(1)
                # Gone with a reset, as a closed tab or a reload does.
                client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\1\0\0\0\0\0\0\0")
        assert exchange(address, b"GET /nothing HTTP/1.0\r\n\r\n")[0].startswith(b"HTTP/1.0 404")
    assert capfd.readouterr().err == ""


def test_connections_beyond_the_bound_wait_and_then_get_503(tmp_path, appdata):
    (tmp_path / "index.html").write_text("<page>")
    with PageServer(tmp_path, max_connections=2, busy_wait=0.2) as running:
        address = running._server.server_address
        # Taken in as they came: each holds a place, sending nothing.
        holding = [socket.create_connection(address, timeout=5) for _ in range(2)]
        try:
            received, waited = exchange(address, b"GET /index.html HTTP/1.0\r\n\r\n")
            assert received.startswith(b"HTTP/1.0 503 ") and received.endswith(b"server too busy\n")
            assert 0.1 < waited < 4
        finally:
            for client in holding:
                client.close()
        # The places are free again.
        assert exchange(address, b"GET /index.html HTTP/1.0\r\n\r\n")[0].endswith(b"<page>")


def trickle(address, head, tail, pause_s=0.05):
    """Sends ``head``, then ``tail`` a byte at a time; returns what came back and when."""
    with socket.create_connection(address, timeout=5) as client:
        started = time.monotonic()
        client.sendall(head)
        for byte in tail:
            if select.select([client], [], [], pause_s)[0]:
                break
            try:
                client.send(bytes([byte]))
            except OSError:
                break
        received = b""
        while chunk := client.recv(4096):
            received += chunk
        return received, time.monotonic() - started


@pytest.mark.parametrize(
    "head, tail, reply",
    [
        # The headers, a byte every 50 ms.
        (b"GET /index.html HTTP/1.0\r\n", b"X-Slow: " + b"s" * 100 + b"\r\n\r\n", b""),
        # The form, a byte every 50 ms.
        (
            b"POST /save HTTP/1.0\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n",
            b'{"wait": "' + b"1" * 88 + b'"}',
            b"HTTP/1.0 408 ",
        ),
    ],
)
def test_a_request_must_arrive_whole_within_its_deadline(tmp_path, appdata, head, tail, reply):
    (tmp_path / "index.html").write_text("<page>")
    with PageServer(tmp_path, request_deadline=0.5) as running:
        received, waited = trickle(running._server.server_address, head, tail)
    assert received.startswith(reply) if reply else received == b""
    assert 0.4 < waited < 2.5  # each byte came well within any per-read bound
    assert not running.options_file.exists()


def test_a_long_bad_request_line_is_cut_in_the_reply(server):
    line = b"GET /index.html HTTP/" + b"x" * 60000 + b"\r\n\r\n"
    received, _ = exchange(server._server.server_address, line)
    # Answered as HTTP/0.9, which such a line may be: the page alone, with the line cut.
    assert b"<p>Message: Bad request version ('HTTP/xxx" in received
    assert b"xxx....</p>" in received and len(received) < 1000


@pytest.mark.parametrize(
    "origin, status",
    [
        ("http://127.0.0.1:{port}", 200),
        ("http://localhost:{port}", 200),  # the page opened under the loopback's name
        ("http://localhost:{other}", 403),
        ("https://localhost:{port}", 403),
        ("http://localhost.evil.example:{port}", 403),
    ],
)
def test_save_accepts_the_page_under_either_loopback_name_only(server, origin, status):
    port = urlsplit(server.url).port
    given = origin.format(port=port, other=port + 1 if port < 65535 else port - 1)
    assert post_form(server, {"wait": "1"}, Origin=given)[0] == status
    assert server.options_file.exists() == (status == 200)
