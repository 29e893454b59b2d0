#!/usr/bin/python3
"""A stand-in for the maker's status endpoint on 127.0.0.1, over HTTPS.

    status_host.py CERT KEY LOG

Prints "port N" once it listens. The path chooses the answer: /ok, /notice
(long version and notice), /refuse, /refuse-bare, /503, /big (a JSON object
longer than 8192 bytes), /slow (no answer in time), /list, /garbage (not JSON), /empty,
/redirect-other (to the same port under another host name), /redirect-same,
/say?body=TEXT (TEXT, percent-encoded, as the whole body).
Every request appends one JSON line to LOG (path, headers, body).
"""

import json
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CERT, KEY, LOG = sys.argv[1], sys.argv[2], sys.argv[3]
lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body, headers=()):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace")
        with lock, open(LOG, "a", encoding="utf-8") as log:
            log.write(json.dumps({"path": self.path, "headers": dict(self.headers.items()), "body": body},
                                 ensure_ascii=False) + "\n")
        path, _, query = self.path.partition("?")
        port = self.server.server_address[1]
        if path == "/ok":
            self.reply(200, json.dumps({"ok": True}))
        elif path == "/notice":
            self.reply(200, json.dumps({"ok": "false", "latest": "9.9.9-" + "x" * 19, "skipped": "duplicate",
                                        "notice": "<b>تمدید</b> " + "ن" * 400}, ensure_ascii=False))
        elif path == "/refuse":
            self.reply(200, json.dumps({"ok": False, "error": "بسته قدیمی است"}, ensure_ascii=False))
        elif path == "/refuse-bare":
            self.reply(200, json.dumps({"ok": 0}))
        elif path == "/503":
            self.reply(503, json.dumps({"ok": True}))
        elif path == "/big":
            self.reply(200, json.dumps({"ok": True, "pad": "p" * 9000}))
        elif path == "/slow":
            time.sleep(6)
            self.reply(200, json.dumps({"ok": True}))
        elif path == "/list":
            self.reply(200, "[1, 2]")
        elif path == "/garbage":
            self.reply(200, "<html>login</html>")
        elif path == "/say":
            self.reply(200, urllib.parse.parse_qs(query, keep_blank_values=True)["body"][0])
        elif path == "/empty":
            self.reply(200, "")
        elif path == "/redirect-other":
            self.reply(307, "", [("Location", "https://localhost:%d/ok" % port)])
        elif path == "/redirect-same":
            self.reply(307, "", [("Location", "https://127.0.0.1:%d/ok" % port)])
        else:
            self.reply(404, "{}")


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
server.socket = context.wrap_socket(server.socket, server_side=True)
print("port %d" % server.server_address[1], flush=True)
server.serve_forever()
