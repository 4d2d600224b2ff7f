#!/usr/bin/python3
"""A time-stamping server on the loopback for the signing test: answers each
RFC 3161 query posted to it with `openssl ts -reply`, for at most 10 minutes.

Usage: tsa_server.py OPENSSL_TS_CONFIG PORT_FILE
"""

import http.server
import os
import subprocess
import sys
import tempfile
import time

LIFETIME = 600  # seconds; the test ends it long before


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with tempfile.TemporaryDirectory() as scratch:
            query_file = os.path.join(scratch, "query.tsq")
            reply_file = os.path.join(scratch, "reply.tsr")
            with open(query_file, "wb") as fh:
                fh.write(query)
            done = subprocess.run(
                ["openssl", "ts", "-reply", "-config", sys.argv[1],
                 "-queryfile", query_file, "-out", reply_file],
                capture_output=True)
            if done.returncode != 0:
                self.send_error(500, done.stderr.decode(errors="replace"))
                return
            with open(reply_file, "rb") as fh:
                reply = fh.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


def main():
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    server.timeout = 1
    with open(sys.argv[2] + ".new", "w") as fh:
        fh.write(str(server.server_port))
    os.replace(sys.argv[2] + ".new", sys.argv[2])  # whole, or not there yet
    end = time.monotonic() + LIFETIME
    while time.monotonic() < end:
        server.handle_request()


if __name__ == "__main__":
    main()
