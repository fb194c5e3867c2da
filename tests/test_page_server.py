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
        try:
            while chunk := client.recv(4096):
                received += chunk
        except ConnectionResetError:
            pass  # closed with some of the request unread, after the reply
        return received, time.monotonic() - started


def held_connections(address, count, data=b""):
    """``count`` connections to ``address``, each having sent ``data`` and then nothing."""
    clients = []
    try:
        for _ in range(count):
            client = socket.create_connection(address, timeout=10)
            client.sendall(data)
            clients.append(client)
    except BaseException:
        for client in clients:
            client.close()
        raise
    return clients


def closed_by_server(client, wait_s=8):
    """Whether the server closes ``client`` within ``wait_s`` seconds, sending nothing."""
    client.settimeout(wait_s)
    try:
        return client.recv(4096) == b""
    except TimeoutError:
        return False
    except ConnectionResetError:
        return True


QUIET_CLIENTS = [
    pytest.param(b"", id="nothing-sent"),
    pytest.param(b"GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: s", id="headers-cut-off"),
    pytest.param(
        b"POST /save HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 10\r\n\r\n{", id="form-cut-off"
    ),
]


@pytest.mark.parametrize("data", QUIET_CLIENTS)
def test_clients_that_go_quiet_keep_no_one_waiting_and_are_closed(tmp_path, appdata, data):
    (tmp_path / "index.html").write_text("<page>")
    with PageServer(tmp_path, idle_timeout=1) as running:
        quiet = held_connections(running.address, 40, data)
        try:
            assert exchange(running.address, b"GET /index.html HTTP/1.0\r\n\r\n")[0].endswith(b"<page>")
            assert all(closed_by_server(client) for client in quiet)
        finally:
            for client in quiet:
                client.close()
    assert not running.options_file.exists()


def test_hundreds_of_idle_connections_keep_no_one_waiting(tmp_path, appdata):
    (tmp_path / "index.html").write_text("<page>")
    with PageServer(tmp_path) as running:
        idle = held_connections(running.address, 300)
        try:
            assert exchange(running.address, b"GET /index.html HTTP/1.0\r\n\r\n", wait_s=10)[0].endswith(b"<page>")
        finally:
            for client in idle:
                client.close()


def test_connections_beyond_the_bound_wait_for_a_place(tmp_path, appdata):
    (tmp_path / "index.html").write_text("<page>")
    with PageServer(tmp_path, max_connections=2) as running:
        holding = held_connections(running.address, 2)
        try:
            waiting = socket.create_connection(running.address, timeout=10)
            waiting.sendall(b"GET /index.html HTTP/1.0\r\n\r\n")
            # Not taken in while both places are held ...
            assert select.select([waiting], [], [], 1.5)[0] == []
            holding.pop().close()
            # ... and answered, not refused, once one is free.
            assert waiting.makefile("rb").read().endswith(b"<page>")
            waiting.close()
        finally:
            for client in holding:
                client.close()


@pytest.mark.parametrize(
    "request_head, body, status",
    [
        # The largest form there may be is kept.
        (b"Content-Length: %d\r\n" % MAX_FORM_BYTES, b"{}" + b" " * (MAX_FORM_BYTES - 2), b"200"),
        (b"Content-Length: %d\r\n" % (MAX_FORM_BYTES + 1), b"{}" + b" " * (MAX_FORM_BYTES - 1), b"413"),
        # A size announced and never sent is refused before a byte of it is read.
        (b"Content-Length: %d\r\n" % 10**12, b"", b"413"),
        # Sent in chunks, with no size given ahead: refused as it passes the bound.
        (
            b"Transfer-Encoding: chunked\r\n",
            b"%x\r\n{}%s\r\n0\r\n\r\n" % (MAX_FORM_BYTES + 1, b" " * (MAX_FORM_BYTES - 1)),
            b"413",
        ),
    ],
    ids=["largest", "one-more", "announced", "chunked"],
)
def test_a_form_is_bounded_in_size(server, request_head, body, status):
    head = b"POST /save HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nConnection: close\r\n"
    received, _ = exchange(server.address, head + request_head + b"\r\n" + body)
    assert received.startswith(b"HTTP/1.1 " + status + b" ")
    assert server.options_file.exists() == (status == b"200")


def test_stopping_closes_every_connection_and_frees_the_port(tmp_path, appdata, capfd):
    (tmp_path / "index.html").write_text("<page>")
    running = PageServer(tmp_path)
    with running:
        clients = held_connections(running.address, 5) + held_connections(running.address, 2, b"GET / HTTP/1.1\r\n")
        assert exchange(running.address, b"GET /index.html HTTP/1.0\r\n\r\n")[0].endswith(b"<page>")
    try:
        assert not running._thread.is_alive()
        assert all(closed_by_server(client, wait_s=2) for client in clients)
    finally:
        for client in clients:
            client.close()
    with PageServer(tmp_path, port=running.address[1]) as again:
        assert exchange(again.address, b"GET /index.html HTTP/1.0\r\n\r\n")[0].endswith(b"<page>")
    assert capfd.readouterr() == ("", "")


@pytest.mark.parametrize(
    "data",
    [
        b"GET /index.html HTTP/" + b"x" * 60000 + b"\r\n\r\n",
        b"G" * 60000 + b" /index.html HTTP/1.0\r\n\r\n",
    ],
    ids=["version", "method"],
)
def test_a_long_bad_request_line_is_not_echoed(server, data):
    received, _ = exchange(server.address, data)
    assert received.split(b" ")[1] in (b"400", b"501") and len(received) < 1000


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
