#!/usr/bin/python3
"""A time-stamping server on the loopback for the signing tests: answers each
RFC 3161 query posted to it with `openssl ts -reply`, and each request of
the older Authenticode form (base64, application/octet-stream) with a
countersignature made by `openssl cms -sign` over the signature it names,
for at most 10 minutes. The authority is tsa.crt and tsa.key, of ca.crt,
beside the configuration.

Usage: tsa_server.py OPENSSL_TS_CONFIG PORT_FILE
"""

import base64
import http.server
import os
import subprocess
import sys
import tempfile
import time

LIFETIME = 600  # seconds; the test ends it long before


def value(der, at):
    """The start and end of the contents of the DER value at offset at."""
    length, start = der[at + 1], at + 2
    if length & 0x80:
        n = length & 0x7F
        length, start = int.from_bytes(der[start:start + n], "big"), start + n
    return start, start + length


def signature_of(request):
    """The signature an Authenticode time-stamp request names: SEQUENCE {
    OID, SEQUENCE { OID data, [0] { OCTET STRING } } }."""
    outer, _ = value(request, 0)
    _, oid_end = value(request, outer)
    inner, _ = value(request, oid_end)
    _, data_end = value(request, inner)
    explicit, _ = value(request, data_end)
    start, end = value(request, explicit)
    return request[start:end]


def rfc3161(scratch, query):
    """An RFC 3161 reply to the query, by `openssl ts -reply`."""
    query_file = os.path.join(scratch, "query.tsq")
    reply = os.path.join(scratch, "reply.tsr")
    with open(query_file, "wb") as fh:
        fh.write(query)
    return subprocess.run(
        ["openssl", "ts", "-reply", "-config", sys.argv[1],
         "-queryfile", query_file, "-out", reply],
        capture_output=True), reply


def countersign(scratch, signature):
    """A countersignature over the signature, by `openssl cms -sign`."""
    folder = os.path.dirname(os.path.abspath(sys.argv[1]))
    data = os.path.join(scratch, "signature.bin")
    reply = os.path.join(scratch, "reply.der")
    with open(data, "wb") as fh:
        fh.write(signature)
    return subprocess.run(
        ["openssl", "cms", "-sign", "-binary", "-nodetach", "-nosmimecap",
         "-md", "sha256", "-in", data, "-outform", "DER", "-out", reply,
         "-signer", os.path.join(folder, "tsa.crt"),
         "-inkey", os.path.join(folder, "tsa.key"),
         "-certfile", os.path.join(folder, "ca.crt")],
        capture_output=True), reply


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        legacy = self.headers.get("Content-Type") == "application/octet-stream"
        with tempfile.TemporaryDirectory() as scratch:
            if legacy:
                done, reply_file = countersign(
                    scratch, signature_of(base64.b64decode(query)))
            else:
                done, reply_file = rfc3161(scratch, query)
            if done.returncode != 0:
                self.send_error(500, done.stderr.decode(errors="replace"))
                return
            with open(reply_file, "rb") as fh:
                reply = fh.read()
        if legacy:
            reply = base64.b64encode(reply)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream" if legacy
                         else "application/timestamp-reply")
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
