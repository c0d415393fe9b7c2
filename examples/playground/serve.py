#!/usr/bin/env python3
"""Serves the playground on loopback, as the site would: the page at /chat (the entry page the
window opens), its files, the site helper /orvanel-client.js, the contract /ipc.json and two
sample files to download (a short note, and a larger one sent slowly enough for its progress bar
to be seen), every answer with the policy a site needs in the window.

    serve.py [--tour STATE] PORT [ADDRESS...]   (addresses default to 127.0.0.1; loopback only)

--tour asks the page for its first-use walk (scripts/make-screenshot): the page then posts what
it shows to /tour, written to the file STATE.
"""
import argparse
import json
import os
import http.server
import ipaddress
import socket
import sys
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent

# The calls are no requests of the page, so connect-src needs nothing for them; frame-ancestors
# keeps other sites from framing these pages (a frame of this origin can reach top.__ovIpc).
POLICY = ("default-src 'self'; connect-src 'self'; img-src 'self' data:; "
          "object-src 'none'; base-uri 'none'; frame-ancestors 'self'")

FILES = {
    "/": (HERE / "index.html", "text/html; charset=utf-8"),
    "/chat": (HERE / "index.html", "text/html; charset=utf-8"),
    "/playground.js": (HERE / "playground.js", "text/javascript; charset=utf-8"),
    "/playground.css": (HERE / "playground.css", "text/css; charset=utf-8"),
    "/orvanel-client.js": (ROOT / "docs" / "orvanel-client.js", "text/javascript; charset=utf-8"),
    "/ipc.json": (ROOT / "contract" / "ipc.json", "application/json"),
    "/sample/hello.md": (HERE / "sample" / "hello.md", "text/markdown; charset=utf-8"),
}

# The larger sample: 2 MiB of Markdown in pieces of 64 KiB, one every 30 ms (about a second).
LARGER_PATH = "/sample/larger.md"
LARGER_SIZE = 2 * 1024 * 1024
PIECE = 64 * 1024
PIECE_PAUSE = 0.03


def larger_sample():
    paragraph = (HERE / "sample" / "hello.md").read_bytes()
    body = bytearray(b"# A larger sample\n\n")
    while len(body) < LARGER_SIZE:
        body += paragraph + b"\n"
    return bytes(body[:LARGER_SIZE])


class Handler(http.server.BaseHTTPRequestHandler):
    tour_state = None  # where the page's state goes after its walk; None: no walk

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path == "/tour":
            self.send_body(b"", "text/plain", 0, 200 if self.tour_state else 404)
            return
        if path == LARGER_PATH:
            self.send_body(larger_sample(), "text/markdown; charset=utf-8", PIECE_PAUSE)
            return
        found = FILES.get(path)
        if found is None:
            self.send_error(404)
            return
        self.send_body(found[0].read_bytes(), found[1], 0)

    def do_POST(self):
        if self.path != "/tour" or not self.tour_state:
            self.send_error(404)
            return
        state = json.loads(self.rfile.read(int(self.headers.get("Content-Length", "0"))))
        # Whole or not at all: the waiting script takes the picture once the file is there.
        part = Path(str(self.tour_state) + ".part")
        part.write_text(json.dumps(state, indent=2, ensure_ascii=False) + "\n", encoding="utf-8")
        os.replace(part, self.tour_state)
        self.send_body(b"", "text/plain", 0)

    def send_body(self, body, content_type, pause, status=200):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Content-Security-Policy", POLICY)
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        for start in range(0, len(body), PIECE):
            self.wfile.write(body[start:start + PIECE])
            if pause and start + PIECE < len(body):
                self.wfile.flush()
                time.sleep(pause)

    def log_message(self, format, *args):
        sys.stderr.write("playground: " + (format % args) + "\n")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def serve(address, port):
    if not ipaddress.ip_address(address).is_loopback:
        sys.exit(f"playground: {address} is not a loopback address")
    server_class = Server
    if ":" in address:
        server_class = type("Server6", (Server,), {"address_family": socket.AF_INET6})
    return server_class((address, port), Handler)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tour", type=Path, metavar="STATE")
    parser.add_argument("port", type=int)
    parser.add_argument("addresses", nargs="*", default=["127.0.0.1"])
    arguments = parser.parse_args(argv[1:])
    Handler.tour_state = arguments.tour
    port = arguments.port
    servers = [serve(address, port) for address in arguments.addresses]
    sys.stderr.write(f"playground: serving on port {port}\n")
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        servers[0].serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main(sys.argv)
