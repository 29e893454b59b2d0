#!/usr/bin/python3
"""A stand-in for the maker's update server on 127.0.0.1, over HTTPS.

    update_host.py serve CERT KEY ROOT
        Prints "port N" once it listens. Paths:
        /files/NAME            the file ROOT/NAME (404 when missing)
        /slow/NAME             the first 300000 bytes of ROOT/NAME, then silence
        /drip/NAME             ROOT/NAME with its length, 2 bytes every 0.1 s
        /500                   HTTP 500
        /big-manifest          a 65537-byte body
        /huge                  401 MiB of zeros with their Content-Length
        /huge-unsized          401 MiB of zeros, chunked, no length declared
        /redirect-other/NAME   to the same port under the host name localhost
        /redirect-http/NAME    to http on the same host
        /redirect-same/NAME    to /files/NAME on the same host over https
        /hops/N/NAME           N redirects in a row (the last to /files/NAME)
        Every request appends "path<TAB>User-Agent" to ROOT/requests.log.
        Bodies are streamed, never built whole.

    update_host.py sign SEED_HEX PAYLOAD_JSON OUT
        Writes OUT: a manifest {"payload": ..., "sig": ...} whose signature is
        made over json.dumps(payload, sort_keys=True, separators=(",", ":"),
        ensure_ascii=False) in UTF-8, and OUT.canonical: those signed bytes.
"""

import base64
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HUGE = 401 * 1024 * 1024
BLOCK = b"\0" * 1048576


def sign(seed_hex, payload_path, out):
    from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey

    with open(payload_path, "rb") as f:
        payload = json.loads(f.read().decode("utf-8"))
    signed = json.dumps(payload, sort_keys=True, separators=(",", ":"), ensure_ascii=False).encode("utf-8")
    key = Ed25519PrivateKey.from_private_bytes(bytes.fromhex(seed_hex))
    sig = base64.b64encode(key.sign(signed)).decode("ascii")
    with open(out, "wb") as f:
        # Written loosely on purpose: the reader must rebuild the signed form.
        f.write(json.dumps({"sig": sig, "payload": payload}, ensure_ascii=False, indent=2).encode("utf-8"))
    with open(out + ".canonical", "wb") as f:
        f.write(signed)


def serve(cert, key, root):
    lock = threading.Lock()

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def head(self, status, length=None, headers=()):
            self.send_response(status)
            self.send_header("Content-Type", "application/octet-stream")
            if length is not None:
                self.send_header("Content-Length", str(length))
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()

        def send_file(self, name, limit=None):
            path = os.path.join(root, os.path.basename(name))
            if not os.path.isfile(path):
                self.head(404, 0)
                return
            size = os.path.getsize(path)
            self.head(200, size)
            sent = 0
            with open(path, "rb") as f:
                while True:
                    block = f.read(1048576 if limit is None else min(65536, limit - sent))
                    if not block:
                        break
                    self.wfile.write(block)
                    sent += len(block)
            if limit is not None:
                self.wfile.flush()
                time.sleep(60)

        def drip(self, name):
            path = os.path.join(root, os.path.basename(name))
            if not os.path.isfile(path):
                self.head(404, 0)
                return
            with open(path, "rb") as f:
                body = f.read()
            self.head(200, len(body))
            try:
                for at in range(0, len(body), 2):
                    self.wfile.write(body[at : at + 2])
                    self.wfile.flush()
                    time.sleep(0.1)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                pass

        def redirect(self, location):
            self.head(302, 0, [("Location", location)])

        def do_GET(self):
            with lock, open(os.path.join(root, "requests.log"), "a", encoding="utf-8") as log:
                log.write("%s\t%s\n" % (self.path, self.headers.get("User-Agent", "")))
            path = self.path.split("?")[0]
            port = self.server.server_address[1]
            parts = path.strip("/").split("/")
            if parts[0] == "files" and len(parts) == 2:
                self.send_file(parts[1])
            elif parts[0] == "slow" and len(parts) == 2:
                self.send_file(parts[1], limit=300000)
            elif parts[0] == "drip" and len(parts) == 2:
                self.drip(parts[1])
            elif path == "/500":
                self.head(500, 0)
            elif path == "/big-manifest":
                body = b"{" + b" " * 65535 + b"}"
                self.head(200, len(body))
                self.wfile.write(body)
            elif path == "/huge":
                self.head(200, HUGE)
                self.stream_zeros(chunked=False)
            elif path == "/huge-unsized":
                self.head(200, None, [("Transfer-Encoding", "chunked")])
                self.stream_zeros(chunked=True)
            elif parts[0] == "redirect-other" and len(parts) == 2:
                self.redirect("https://localhost:%d/files/%s" % (port, parts[1]))
            elif parts[0] == "redirect-http" and len(parts) == 2:
                self.redirect("http://127.0.0.1:%d/files/%s" % (port, parts[1]))
            elif parts[0] == "redirect-same" and len(parts) == 2:
                self.redirect("/files/%s" % parts[1])
            elif parts[0] == "hops" and len(parts) == 3:
                n = int(parts[1])
                self.redirect("/hops/%d/%s" % (n - 1, parts[2]) if n > 1 else "/files/%s" % parts[2])
            else:
                self.head(404, 0)

        def stream_zeros(self, chunked):
            left = HUGE
            try:
                while left > 0:
                    block = BLOCK[: min(len(BLOCK), left)]
                    if chunked:
                        self.wfile.write(b"%x\r\n" % len(block) + block + b"\r\n")
                    else:
                        self.wfile.write(block)
                    left -= len(block)
                if chunked:
                    self.wfile.write(b"0\r\n\r\n")
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                pass

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    if sys.argv[1] == "sign":
        sign(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        serve(sys.argv[2], sys.argv[3], sys.argv[4])
