#!/usr/bin/env python3
"""A loopback HTTP server standing in for the company-data services in the CNPJ lookup tests.

Listens on 127.0.0.1 on a free port and prints "READY <port>" once it accepts connections.
Stops when its standard input closes or on SIGTERM.

Each GET is answered from the routes file given with --routes, read again for every request
so a test can change the answers between cases. The file is a JSON object:
  { "/api/cnpj/v1/11222333000181": {"status": 200, "body": "...", "delay": 0}, ... }
"body" is sent as it is (UTF-8), with Content-Type application/json; "delay" holds the answer
back that many seconds. A path without a route gets 404 with an HTML page.
Every request's path is appended, one per line, to the file given with --log.
"""
import argparse
import json
import signal
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def make_handler(routes_path, log_path, lock):
    class Handler(BaseHTTPRequestHandler):
        def log_message(self, fmt, *args):
            pass

        def do_GET(self):
            with lock:
                with open(log_path, "a", encoding="utf-8") as log:
                    log.write(self.path + "\n")
            try:
                with open(routes_path, encoding="utf-8") as f:
                    routes = json.load(f)
            except (OSError, ValueError):
                routes = {}
            route = routes.get(self.path)
            if route is None:
                self.answer(404, b"<html><body>Not Found</body></html>", "text/html")
                return
            delay = float(route.get("delay", 0))
            if delay > 0:
                time.sleep(delay)
            self.answer(int(route.get("status", 200)), route.get("body", "").encode("utf-8"), "application/json")

        def answer(self, status, body, content_type):
            try:
                self.send_response(status)
                self.send_header("Content-Type", content_type + "; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
            except (BrokenPipeError, ConnectionResetError):
                pass  # the client gave up waiting

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    server = ThreadingHTTPServer(("127.0.0.1", 0), make_handler(args.routes, args.log, threading.Lock()))
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("READY %d" % server.server_address[1], flush=True)

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        sys.stdin.read()  # until the test closes our standard input
    finally:
        server.shutdown()


if __name__ == "__main__":
    main()
