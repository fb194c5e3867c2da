"""The stand-in host's page server.

It serves the host page (``index.html``, ``scripts.js``, ``style.css`` of one folder) on
127.0.0.1 and keeps the form that the page's Save button posts as the options file that
the strategy reads: a JSON object of the form's fields in
``%APPDATA%/Ostrel_Roulette/form_data.txt``.
"""

import json
import socket
import sys
import threading
from http import HTTPStatus
from pathlib import Path

from corvane_tools.host import regular_files
from corvane_tools.host.hostenv import options_file_path
from corvane_tools.run import write_form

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
# The connections are bounded by waitress, which watches them all from one thread of its
# own and hands a request on only once it has arrived whole, so a client that keeps a
# connection idle, or sends half a request, holds no answering thread and keeps no one
# waiting.
# A connection on which nothing arrives for IDLE_TIMEOUT_S seconds is closed.
IDLE_TIMEOUT_S = 10
# Connections kept open at once; more wait in the system's listen queue until a place is
# free. With the listening socket and the wake-up socket waitress adds, below 512, the
# most sockets that select() watches on Windows.
MAX_CONNECTIONS = 500
# Threads that answer requests once they have arrived whole: reading a page file or saving
# a form is quick, and a reply is sent by the waiting thread, not by these.
THREADS = 8
# Connections the system keeps waiting while all places are taken: the page's files and a
# save arrive together when it is (re)loaded, often from several tabs.
LISTEN_BACKLOG = 128
# A request's line and headers; a browser's are a few kilobytes.
MAX_HEADER_BYTES = 64 * 1024
PLAIN_TEXT = "text/plain; charset=utf-8"


class FormError(ValueError):
    """A saved form that is not a small JSON object of text fields."""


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


def _reply(start_response, status, body, content_type=PLAIN_TEXT):
    data = body.encode("utf-8") if isinstance(body, str) else body
    start_response(
        f"{status.value} {status.phrase}",
        [("Content-Type", content_type), ("Content-Length", str(len(data))), ("Cache-Control", "no-store")],
    )
    return [data]


def page_application(page_dir: Path, options_file: Path, origins):
    """The page as a WSGI application: the page's files on GET, the form's Save on POST.
    ``origins`` are the page's own origins, the only ones whose Save is kept."""

    def application(environ, start_response):
        method = environ["REQUEST_METHOD"]
        if method == "GET":
            return _get(page_dir, environ["PATH_INFO"], start_response)
        if method == "POST":
            return _post(options_file, origins, environ, start_response)
        return _reply(start_response, HTTPStatus.NOT_IMPLEMENTED, "only GET and POST are served")

    return application


def _get(page_dir, path, start_response):
    entry = PAGE_FILES.get(path)
    if entry is None:
        return _reply(start_response, HTTPStatus.NOT_FOUND, "not a file of the page")
    name, content_type = entry
    try:
        body = (page_dir / name).read_bytes()
    except FileNotFoundError:
        return _reply(start_response, HTTPStatus.NOT_FOUND, f"{name} is missing from the page folder")
    return _reply(start_response, HTTPStatus.OK, body, content_type)


def _post(options_file, origins, environ, start_response):
    if environ["PATH_INFO"] != SAVE_PATH:
        return _reply(start_response, HTTPStatus.NOT_FOUND, "only the form can be saved")
    # A JSON content type and our own origin keep other web pages from posting a form.
    origin = environ.get("HTTP_ORIGIN")
    if origin is not None and origin not in origins:
        return _reply(start_response, HTTPStatus.FORBIDDEN, "form posted from another origin")
    content_type = environ.get("CONTENT_TYPE", "").partition(";")[0].strip().lower()
    if content_type != "application/json":
        return _reply(start_response, HTTPStatus.UNSUPPORTED_MEDIA_TYPE, "form must be sent as application/json")
    try:
        length = int(environ.get("CONTENT_LENGTH", ""))
    except ValueError:
        return _reply(start_response, HTTPStatus.LENGTH_REQUIRED, "Content-Length required")
    if not 0 <= length <= MAX_FORM_BYTES:
        return _reply(start_response, HTTPStatus.REQUEST_ENTITY_TOO_LARGE, f"form larger than {MAX_FORM_BYTES} bytes")
    try:
        fields = parse_form(environ["wsgi.input"].read(length))
    except FormError as error:
        return _reply(start_response, HTTPStatus.BAD_REQUEST, str(error))
    try:
        save_options(fields, options_file)
    except OSError as error:
        return _reply(
            start_response, HTTPStatus.INTERNAL_SERVER_ERROR, f"could not save the form: {error.strerror or error}"
        )
    except regular_files.NotARegularFile as error:  # replaced meanwhile by a pipe or a device
        return _reply(start_response, HTTPStatus.INTERNAL_SERVER_ERROR, f"could not save the form: {error}")
    return _reply(start_response, HTTPStatus.OK, "saved")


def listening_socket(port: int) -> socket.socket:
    """A socket listening on 127.0.0.1 ``port`` (0: any free one), claimed for this process.

    On Windows SO_REUSEADDR lets a second socket bind a port that is in use and take its
    connections (the saved forms among them); there the port is claimed exclusively, so a
    port in use is refused as elsewhere. Elsewhere SO_REUSEADDR only lets a restarted
    server bind again while the old connections linger, and is set.
    """
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        if sys.platform == "win32":
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_EXCLUSIVEADDRUSE, 1)
        else:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind(("127.0.0.1", port))
        sock.listen(LISTEN_BACKLOG)
    except BaseException:
        sock.close()
        raise
    return sock


class PageServer:
    """Serves ``page_dir`` on 127.0.0.1 in a background thread; use as a context manager.

    ``options_file`` defaults to the host's place for it under APPDATA, read when the
    server is made, so a missing APPDATA is reported before the page is shown. A
    connection on which nothing arrives for ``idle_timeout`` whole seconds is closed; at
    most ``max_connections`` are open at once, and more wait to be taken in.
    """

    def __init__(
        self,
        page_dir,
        options_file=None,
        port: int = 0,
        idle_timeout: int = IDLE_TIMEOUT_S,
        max_connections: int = MAX_CONNECTIONS,
    ):
        # Imported here: the commands that only read or write the options file through
        # this module need no server.
        import waitress

        self.page_dir = Path(page_dir)
        self.options_file = Path(options_file) if options_file is not None else options_file_path()
        sock = listening_socket(port)
        self.address = sock.getsockname()
        self.origin = f"http://127.0.0.1:{self.address[1]}"
        # The page is its own origin under either name of the loopback address.
        origins = {self.origin, f"http://localhost:{self.address[1]}"}
        try:
            self._server = waitress.create_server(
                page_application(self.page_dir, self.options_file, origins),
                sockets=[sock],
                threads=THREADS,
                # waitress counts its listening socket and its wake-up socket too.
                connection_limit=max_connections + 2,
                channel_timeout=idle_timeout,
                # Idle connections are looked for this often: waitress's own default
                # would let one stay up to 30 s past its timeout.
                cleanup_interval=1,
                backlog=LISTEN_BACKLOG,
                max_request_header_size=MAX_HEADER_BYTES,
                # waitress refuses a body of this size or more.
                max_request_body_size=MAX_FORM_BYTES + 1,
                # poll() where there is one: select() watches only 1024 sockets on Linux.
                asyncore_use_poll=True,
                # A client that goes away (a closed tab, a reload) ends its connection quietly.
                log_socket_errors=False,
                ident="Corvane page server",
            )
        except BaseException:
            sock.close()
            raise
        self._thread = threading.Thread(target=self._server.run, daemon=True)

    @property
    def url(self) -> str:
        return self.origin + "/"

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc_info):
        # Everything of the server's loop is closed on the loop's own thread, woken for it;
        # with nothing left to watch the loop ends, and the answering threads after it.
        self._server.trigger.pull_trigger(self._close_all)
        self._thread.join()
        self._server.task_dispatcher.shutdown()

    def _close_all(self):
        for channel in list(self._server.active_channels.values()):
            channel.handle_close()
        self._server.close()
