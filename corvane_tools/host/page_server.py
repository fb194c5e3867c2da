"""The stand-in host's page server.

It serves the host page (``index.html``, ``scripts.js``, ``style.css`` of one folder) on
127.0.0.1 and keeps the form that the page's Save button posts as the options file that
the strategy reads: a JSON object of the form's fields in
``%APPDATA%/Ostrel_Roulette/form_data.txt``.
"""

import json
import os
import socket
import tempfile
import threading
import time
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import urlsplit

OPTIONS_FOLDER = "Ostrel_Roulette"
OPTIONS_FILE = "form_data.txt"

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
# A client that goes quiet (announces a form and never sends it, or sends nothing at all)
# is given up after this many seconds instead of holding its thread for ever.
READ_TIMEOUT_S = 10.0
# Connections the system keeps waiting while the server is busy: the page's files and a
# save arrive together when it is (re)loaded, often from several tabs.
LISTEN_BACKLOG = 128
# On Windows a file that another process holds open cannot be replaced (PermissionError),
# and the strategy opens the options file again and again while it waits for a form: a
# save tries again for this long before it reports the error.
REPLACE_RETRY_S = 2.0 if os.name == "nt" else 0.0
REPLACE_PAUSE_S = 0.01


class FormError(ValueError):
    """A saved form that is not a small JSON object of text fields."""


def options_file_path(environ=None) -> Path:
    """Where the host keeps the saved form: under the folder named by APPDATA."""
    environ = os.environ if environ is None else environ
    appdata = environ.get("APPDATA")
    if not appdata:
        raise RuntimeError("APPDATA is not set: it names the folder that holds "
                           f"{OPTIONS_FOLDER}/{OPTIONS_FILE}, the saved options")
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
    """Writes ``fields`` as the options file in one step: a reader sees the old or the new."""
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    # Same text rules as the strategy's reader (default encoding); ASCII-escaped JSON
    # keeps any value readable under every encoding.
    handle, temporary = tempfile.mkstemp(prefix=f".{path.name}.", suffix=".tmp", dir=path.parent)
    try:
        with open(handle, "w") as file:
            json.dump(fields, file)
        _replace(temporary, path)
    except BaseException:
        Path(temporary).unlink(missing_ok=True)
        raise


def _replace(source, target):
    deadline = time.monotonic() + REPLACE_RETRY_S
    while True:
        try:
            os.replace(source, target)
            return
        except PermissionError:
            if time.monotonic() >= deadline:
                raise
            time.sleep(REPLACE_PAUSE_S)


class _PageHandler(BaseHTTPRequestHandler):
    server: "_PageHTTPServer"

    def setup(self):
        # Every read and write on the connection: a read that times out ends it.
        self.timeout = self.server.read_timeout
        super().setup()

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
            self._reply(HTTPStatus.INTERNAL_SERVER_ERROR,
                        f"could not save the form: {error.strerror or error}")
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

    def __init__(self, page_dir: Path, options_file: Path, port: int, read_timeout: float):
        super().__init__(("127.0.0.1", port), _PageHandler)
        self.page_dir = page_dir
        self.options_file = options_file
        self.read_timeout = read_timeout
        self.origin = f"http://127.0.0.1:{self.server_address[1]}"


class PageServer:
    """Serves ``page_dir`` on 127.0.0.1 in a background thread; use as a context manager.

    ``options_file`` defaults to the host's place for it under APPDATA, read when the
    server is made, so a missing APPDATA is reported before the page is shown. A client
    that sends nothing for ``read_timeout`` seconds is given up.
    """

    def __init__(self, page_dir, options_file=None, port: int = 0,
                 read_timeout: float = READ_TIMEOUT_S):
        self.page_dir = Path(page_dir)
        self.options_file = Path(options_file) if options_file is not None else options_file_path()
        self._server = _PageHTTPServer(self.page_dir, self.options_file, port, read_timeout)
        # A short poll keeps stopping the server quick.
        self._thread = threading.Thread(target=self._server.serve_forever, args=(0.05,),
                                        daemon=True)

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
