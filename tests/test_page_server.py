"""The stand-in host's page server: what it serves and how it keeps the saved form."""

import http.client
import json
import os

import pytest

from corvane_tools.page_server import MAX_FORM_BYTES, PageServer, options_file_path, save_options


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
