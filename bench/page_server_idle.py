"""How long the stand-in host's page server takes to answer a page request while many
idle connections (connected, nothing sent) are open: each figure is the median of a few
requests, with that many idle connections held."""

import socket
import statistics
import tempfile
import time
from pathlib import Path

from corvane_tools.host.page_server import PageServer

IDLE_COUNTS = (0, 100, 300, 450)
REQUESTS = 5
REQUEST = b"GET /index.html HTTP/1.0\r\n\r\n"


def answer_time(address):
    started = time.perf_counter()
    with socket.create_connection(address, timeout=60) as client:
        client.sendall(REQUEST)
        while client.recv(65536):
            pass
    return time.perf_counter() - started


def main():
    with tempfile.TemporaryDirectory() as work:
        page = Path(work)
        (page / "index.html").write_text("<page>")
        print(f"{'idle connections':>16} | {'answer (ms)':>11}")
        for count in IDLE_COUNTS:
            with PageServer(page, options_file=page / "form_data.txt") as server:
                idle = [socket.create_connection(server.address, timeout=10) for _ in range(count)]
                try:
                    median = statistics.median(answer_time(server.address) for _ in range(REQUESTS))
                finally:
                    for client in idle:
                        client.close()
            print(f"{count:>16} | {median * 1000:>11.1f}")


if __name__ == "__main__":
    main()
