"""The stand-in host's page server.

It serves the host page (``index.html``, ``scripts.js``, ``style.css`` of one folder) on
127.0.0.1 and keeps the form that the page's Save button posts as the options file that
the strategy reads: a JSON object of the form's fields in
``%APPDATA%/Ostrel_Roulette/form_data.txt``.
"""

import io
import json
import os
import socket
import sys
import threading
import time
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import urlsplit

import corvane_exact
from corvane_tools.excerpt import excerpt
from corvane_tools.run import write_form

# Where the host keeps the saved form, as the strategy module reads it: one definition in
# C++, handed on by corvane_exact.
OPTIONS_VARIABLE = corvane_exact.HOST_NAMES["user_data_variable"]
OPTIONS_FOLDER = corvane_exact.HOST_NAMES["host_folder"]
OPTIONS_FILE = corvane_exact.HOST_NAMES["options_file"]

# Only these files are served, whatever the request asks for.
PAGE_FILES = {
    "/": ("index.html", "text/html; charset=utf-8"),
    "/index.html": ("index.html", "text/html; charset=utf-8"),
    "/scripts.js": ("scripts.js", "text/javascript; charset=utf-8"),
    "/style.css": ("style.css", "text/css; charset=utf-8"),
}
SAVE_PATH = "/save"
MAX_FORM_BYTES = 64 * 1024
MAX_FORM_FIELDS = 200
# A whole request (its line, headers and form) must arrive within this many seconds: a
# client that goes quiet, or trickles its bytes, is given up instead of holding a thread.
REQUEST_DEADLINE_S = 10.0
# Connections served at once, each by a thread of its own. One beyond waits up to
# BUSY_WAIT_S for a free place and is then answered 503.
MAX_CONNECTIONS = 32
BUSY_WAIT_S = 2.0
# Connections the system keeps waiting while the server is busy: the page's files and a
# save arrive together when it is (re)loaded, often from several tabs.
LISTEN_BACKLOG = 128
BUSY_REPLY = (
    b"HTTP/1.0 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
    b"Content-Length: 16\r\nRetry-After: 1\r\nConnection: close\r\n\r\n"
    b"server too busy\n"
)


class FormError(ValueError):
    """A saved form that is not a small JSON object of text fields."""


def options_file_path(environ=None) -> Path:
    """Where the host keeps the saved form: under the folder named by APPDATA."""
    environ = os.environ if environ is None else environ
    appdata = environ.get(OPTIONS_VARIABLE)
    if not appdata:
        raise RuntimeError(
            f"{OPTIONS_VARIABLE} is not set: it names the folder that holds "
            f"{OPTIONS_FOLDER}/{OPTIONS_FILE}, the saved options"
        )
    return Path(appdata) / OPTIONS_FOLDER / OPTIONS_FILE


def parse_form(body: bytes) -> dict:
    """The form fields posted by the page; FormError for anything but an object of strings."""
    if len(body) > MAX_FORM_BYTES:
        raise FormError(f"form larger than {MAX_FORM_BYTES} bytes")
    try:
        fields = json.loads(body.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError) as error:
        raise FormError(f"form is not JSON: {error}") from None
    except RecursionError:
        raise FormError("form is nested too deeply") from None
    if not isinstance(fields, dict):
        raise FormError("form must be a JSON object")
    if len(fields) > MAX_FORM_FIELDS:
        raise FormError(f"form has more than {MAX_FORM_FIELDS} fields")
    for name, value in fields.items():
        if not isinstance(value, str):
            raise FormError(f"field {name!r} must be text, not {type(value).__name__}")
    return fields


def save_options(fields: dict, path: Path) -> None:
    """Writes ``fields`` as the options file in one step (``run.write_form``)."""
    write_form(fields, path)


class _DeadlineReader(io.RawIOBase):
    """The connection's incoming bytes; each read gets only what is left of the request's
    time, so that a request trickled a byte at a time still ends at its deadline."""

    def __init__(self, connection, timeout):
        self.connection, self.timeout = connection, timeout
        self.deadline = time.monotonic() + timeout

    def readable(self):
        return True

    def readinto(self, buffer):
        left = self.deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError("the request did not arrive in time")
        self.connection.settimeout(left)
        try:
            return self.connection.recv_into(buffer)
        finally:
            self.connection.settimeout(self.timeout)  # the replies' own bound


class _PageHandler(BaseHTTPRequestHandler):
    server: "_PageHTTPServer"

    def setup(self):
        # Each write on the connection; the reads are bounded by the request's deadline.
        self.timeout = self.server.request_deadline
        super().setup()
        self.rfile.close()  # the socket stays open: its writer and the new reader use it
        self._reader = _DeadlineReader(self.connection, self.timeout)
        self.rfile = io.BufferedReader(self._reader)

    def handle_one_request(self):
        self._reader.deadline = time.monotonic() + self.server.request_deadline
        super().handle_one_request()

    def send_error(self, code, message=None, explain=None):
        # The base class quotes a bad request line whole (up to 64 KiB) in its reply.
        super().send_error(code, None if message is None else excerpt(message), explain)

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def do_GET(self):
        entry = PAGE_FILES.get(urlsplit(self.path).path)
        if entry is None:
            self._reply(HTTPStatus.NOT_FOUND, "not a file of the page")
            return
        name, content_type = entry
        try:
            body = (self.server.page_dir / name).read_bytes()
        except FileNotFoundError:
            self._reply(HTTPStatus.NOT_FOUND, f"{name} is missing from the page folder")
            return
        self._reply(HTTPStatus.OK, body, content_type)

    def do_POST(self):
        if urlsplit(self.path).path != SAVE_PATH:
            self._reply(HTTPStatus.NOT_FOUND, "only the form can be saved")
            return
        # A JSON content type and our own origin keep other web pages from posting a form.
        origin = self.headers.get("Origin")
        if origin is not None and origin != self.server.origin:
            self._reply(HTTPStatus.FORBIDDEN, "form posted from another origin")
            return
        if self.headers.get_content_type() != "application/json":
            self._reply(HTTPStatus.UNSUPPORTED_MEDIA_TYPE, "form must be sent as application/json")
            return
        try:
            length = int(self.headers.get("Content-Length", ""))
        except ValueError:
            self._reply(HTTPStatus.LENGTH_REQUIRED, "Content-Length required")
            return
        if not 0 <= length <= MAX_FORM_BYTES:
            self._reply(HTTPStatus.REQUEST_ENTITY_TOO_LARGE, f"form larger than {MAX_FORM_BYTES} bytes")
            return
        try:
            body = self.rfile.read(length)
        except TimeoutError:
            self.close_connection = True
            self._reply(HTTPStatus.REQUEST_TIMEOUT, "the form did not arrive in time")
            return
        try:
            fields = parse_form(body)
        except FormError as error:
            self._reply(HTTPStatus.BAD_REQUEST, str(error))
            return
        try:
            save_options(fields, self.server.options_file)
        except OSError as error:
            self._reply(HTTPStatus.INTERNAL_SERVER_ERROR, f"could not save the form: {error.strerror or error}")
            return
        self._reply(HTTPStatus.OK, "saved")

    def _reply(self, status, body, content_type="text/plain; charset=utf-8"):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(data)


class _PageHTTPServer(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = LISTEN_BACKLOG
    # On Windows SO_REUSEADDR lets a second socket bind a port that is in use and take its
    # connections (the saved forms among them); there the port is claimed exclusively, so
    # a port in use is refused as elsewhere.
    allow_reuse_address = os.name != "nt"

    def server_bind(self):
        if os.name == "nt":
            self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_EXCLUSIVEADDRUSE, 1)
        super().server_bind()

    def __init__(
        self,
        page_dir: Path,
        options_file: Path,
        port: int,
        request_deadline: float,
        max_connections: int,
        busy_wait: float,
    ):
        super().__init__(("127.0.0.1", port), _PageHandler)
        self.page_dir = page_dir
        self.options_file = options_file
        self.request_deadline = request_deadline
        self.busy_wait = busy_wait
        self._places = threading.BoundedSemaphore(max_connections)
        self.origin = f"http://127.0.0.1:{self.server_address[1]}"

    def process_request(self, request, client_address):
        if not self._places.acquire(timeout=self.busy_wait):
            self._refuse_busy(request)
            return
        try:
            super().process_request(request, client_address)
        except BaseException:
            self._places.release()
            raise

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self._places.release()

    def _refuse_busy(self, request):
        try:
            request.settimeout(1.0)
            request.sendall(BUSY_REPLY)
        except OSError:
            pass  # gone already
        self.shutdown_request(request)

    def handle_error(self, request, client_address):
        # A client that goes away (a closed tab, a reload) ends its connection quietly.
        if isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            return
        super().handle_error(request, client_address)


class PageServer:
    """Serves ``page_dir`` on 127.0.0.1 in a background thread; use as a context manager.

    ``options_file`` defaults to the host's place for it under APPDATA, read when the
    server is made, so a missing APPDATA is reported before the page is shown. A request
    that has not all arrived within ``request_deadline`` seconds is given up; at most
    ``max_connections`` are served at once, and one beyond that waits up to ``busy_wait``
    seconds for a place before it is answered 503.
    """

    def __init__(
        self,
        page_dir,
        options_file=None,
        port: int = 0,
        request_deadline: float = REQUEST_DEADLINE_S,
        max_connections: int = MAX_CONNECTIONS,
        busy_wait: float = BUSY_WAIT_S,
    ):
        self.page_dir = Path(page_dir)
        self.options_file = Path(options_file) if options_file is not None else options_file_path()
        self._server = _PageHTTPServer(
            self.page_dir, self.options_file, port, request_deadline, max_connections, busy_wait
        )
        # A short poll keeps stopping the server quick.
        self._thread = threading.Thread(target=self._server.serve_forever, args=(0.05,), daemon=True)

    @property
    def url(self) -> str:
        return self._server.origin + "/"

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc_info):
        self._server.shutdown()
        self._server.server_close()
        self._thread.join()
