#!/usr/bin/env python3
"""A stand-in for the national NF-e distribution service, for the tests: HTTPS on loopback that
requires a client certificate signed by the test's authority, and answers each POST with the next
file of DIR/queue (by name), moved to DIR/served once sent. Each request is kept as
DIR/requests/NNNN.xml, with its Content-Type in NNNN.type. A queued file holding only CLOSE
makes the server drop the connection without answering; none queued gives HTTP 500.

Usage: dfe_server.py --dir DIR --cert CERT --key KEY --ca CA
Prints "READY <port>" once listening; stops when its standard input closes.
"""

import argparse
import http.server
import os
import ssl
import sys
import threading


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--ca", required=True)
    args = parser.parse_args()
    for sub in ("queue", "served", "requests"):
        os.makedirs(os.path.join(args.dir, sub), exist_ok=True)
    counter = [0]

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *values):
            pass

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            counter[0] += 1
            base = os.path.join(args.dir, "requests", "%04d" % counter[0])
            with open(base + ".type", "w") as f:
                f.write(self.headers.get("Content-Type", ""))
            with open(base + ".xml", "wb") as f:
                f.write(body)
            queue = os.path.join(args.dir, "queue")
            names = sorted(os.listdir(queue))
            if not names:
                self.answer(500, b"<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
                                 b"<soap:Fault><soap:Reason><soap:Text>sem resposta preparada</soap:Text></soap:Reason>"
                                 b"</soap:Fault></soap:Body></soap:Envelope>")
                return
            path = os.path.join(queue, names[0])
            with open(path, "rb") as f:
                data = f.read()
            os.replace(path, os.path.join(args.dir, "served", names[0]))
            if data.strip() == b"CLOSE":
                self.close_connection = True
                self.connection.shutdown(2)
                return
            self.answer(200, data)

        def answer(self, status, data):
            self.send_response(status)
            self.send_header("Content-Type", "application/soap+xml; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    context.load_verify_locations(args.ca)
    context.verify_mode = ssl.CERT_REQUIRED
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("READY %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
