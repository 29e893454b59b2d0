#!/usr/bin/python3
"""A scripted SMS panel on 127.0.0.1 for the gateway tests and benchmark.

    sms_panel.py CERT KEY LOG

Serves HTTPS on a free port (plain HTTP when CERT and KEY are "-", for the
sending child, which trusts only the system's roots) and prints "port N" once
it listens. Each send
request is answered by the script of its recipient (the "to" value of the
query, the form body or the JSON body; "mobiles"[0] also counts), keyed by the
number's last two digits; /inbox/<name> serves inbox replies (/inbox/file/<name>
the messages a test wrote to inbox-<name>.json beside LOG, /inbox/once/<name>
the same but each message only once, /inbox/slow a reply that never comes in
time, /inbox/drip one that trickles in for half a minute). Every request
appends one JSON line to LOG (recipient, Host, path, method, headers, body),
so a test can count the requests a number received.
"""

import json
import os
import re
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CERT, KEY, LOG = sys.argv[1], sys.argv[2], sys.argv[3]
log_lock = threading.Lock()
served_lock = threading.Lock()
served = {}  # inbox name -> indexes already handed out by /inbox/once/

SHAPE1 = {"return": {"status": 200, "message": "تایید شد"}, "entries": [{"messageid": 8792343}]}
INBOX_LIST = {
    "status": 1,
    "message": "ok",
    "data": {"items": [
        {"Sender_Number": "+98 912 555 1234", "MSG_BODY": " کارت 6037991234567890 ", "ID": 77, "Received_At": 1613388346},
        {"number": "30001234", "mobile": "09125551234", "text": "line number first"},
        {"from": "09351112233", "message": "سلام", "messageid": "m-2", "date": "2024-02-15 10:30"},
    ]},
}


def recipient(query, form, body):
    for source in (query, form):
        if source.get("to"):
            return source["to"][0]
    try:
        data = json.loads(body or b"null")
    except ValueError:
        return ""
    if isinstance(data, dict):
        if data.get("to"):
            return str(data["to"])
        mobiles = data.get("mobiles")
        if isinstance(mobiles, list) and mobiles:
            return str(mobiles[0])
    return ""


class Panel(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, code, body, reason=None, content_type="text/plain; charset=utf-8", headers=()):
        if isinstance(body, str):
            body = body.encode("utf-8")
        elif not isinstance(body, bytes):
            body = json.dumps(body, ensure_ascii=False).encode("utf-8")
        self.send_response(code, reason)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location, code=302):
        self.reply(code, "moved", headers=[("Location", location)])

    def handle_any(self, method):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        parts = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(parts.query)
        form = {}
        if (self.headers.get("Content-Type") or "").startswith("application/x-www-form-urlencoded"):
            form = urllib.parse.parse_qs(body.decode("utf-8", "replace"))
        to = recipient(query, form, body)
        host = self.headers.get("Host", "")
        with log_lock, open(LOG, "a", encoding="utf-8") as out:
            out.write(json.dumps({"to": to, "host": host, "path": self.path, "method": method,
                                  "headers": dict(self.headers.items()),
                                  "body": body.decode("utf-8", "replace")}, ensure_ascii=False) + "\n")
        if parts.path.startswith("/inbox/"):
            return self.inbox(parts.path[len("/inbox/"):])
        self.send_script(to[-2:], query, host)

    def stored_inbox(self, name):
        if not re.fullmatch(r"[A-Za-z0-9_-]+", name):
            return None
        try:
            with open(os.path.join(os.path.dirname(LOG), "inbox-" + name + ".json"), encoding="utf-8") as f:
                return json.load(f)
        except OSError:
            return None

    def inbox(self, name):
        if name.startswith("file/") or name.startswith("once/"):
            messages = self.stored_inbox(name[5:])
            if messages is None:
                return self.reply(404, "no such inbox", reason="Not Found")
            if name.startswith("once/"):
                with served_lock:
                    given = served.setdefault(name[5:], set())
                    fresh = [m for i, m in enumerate(messages) if i not in given]
                    given.update(range(len(messages)))
                messages = fresh
            return self.reply(200, messages, content_type="application/json")
        if name == "slow":
            time.sleep(20)
            return self.reply(200, "[]", content_type="application/json")
        if name == "drip":
            return self.drip(b"[" + b" " * 58 + b"]")
        if name == "list":
            return self.reply(200, INBOX_LIST, content_type="application/json")
        if name == "empty":
            return self.reply(200, "[]", content_type="application/json")
        if name == "notjson":
            return self.reply(200, "<html>login</html>")
        if name == "missing":
            return self.reply(404, "no such inbox", reason="Not Found")
        return self.reply(500, "unknown inbox script")

    def send_script(self, key, query, host):
        base = "https://" + host + "/send?to=0912000"
        if key == "01":    # first known shape, accepted
            return self.reply(200, SHAPE1, content_type="application/json")
        if key == "02":    # second shape, refused with the panel's words
            return self.reply(200, {"status": 0, "message": "credit not enough"})
        if key == "03":    # third shape, accepted
            return self.reply(200, {"RetStatus": 1, "StrRetStatus": "Ok", "Value": "5550001"})
        if key == "04":    # bare message number
            return self.reply(200, "12345678\n")
        if key == "05":    # bare code 8: the web service is not enabled
            return self.reply(200, "8")
        if key == "06":
            return self.reply(401, "invalid api key", reason="Unauthorized")
        if key == "07":
            return self.reply(404, "<h1>not found</h1>", reason="Not Found")
        if key == "08":
            return self.reply(503, "maintenance", reason="Service Unavailable")
        if key == "09":    # not UTF-8
            return self.reply(200, b"\xff\xfe queued \xc3")
        if key == "10":    # far longer than what is read, a letter cut at the limit
            return self.reply(200, b"a" * 3999 + "ب".encode() + b"z" * 6000)
        if key == "11":    # one byte every 1.5 seconds
            self.send_response(200)
            self.send_header("Content-Length", "40")
            self.end_headers()
            for _ in range(40):
                self.wfile.write(b"1")
                self.wfile.flush()
                time.sleep(1.5)
            return
        if key == "12":    # never answers
            time.sleep(60)
            return
        if key == "13":    # takes the request and drops the connection
            self.close_connection = True
            return
        if key == "14":    # same host
            return self.redirect(base + "0001")
        if key == "15":    # another host name
            return self.redirect("https://localhost:" + host.rsplit(":", 1)[1] + "/send?to=09120000001")
        if key == "16":    # to plain http
            return self.redirect("http://" + host + "/send?to=09120000001")
        if key == "17":    # for ever
            return self.redirect(base + "0017", 307)
        if key == "18":    # three hops, then the reply
            hop = int(query.get("hop", ["0"])[0])
            if hop < 3:
                return self.redirect(base + "0018&hop=%d" % (hop + 1))
            return self.reply(200, SHAPE1, content_type="application/json")
        if key == "19":    # success status, unknown words
            return self.reply(200, "queued for delivery")
        if key == "20":    # success status, error words
            return self.reply(200, "Error: line blocked")
        if key == "21":    # the panel repeats the credentials it was given
            return self.reply(200, "Error: bad login for " + urllib.parse.unquote(self.path))
        if key == "22":    # accepts, but only after the gateway's limit
            time.sleep(5)
            return self.reply(200, SHAPE1, content_type="application/json")
        if key == "23":    # two bytes a second for half a minute
            return self.drip(b"1" * 60)
        if key == "24":    # a login page instead of the web service
            return self.reply(200, "<html><body><form action='/login'>login</form></body></html>",
                              content_type="text/html")
        if key == "25":    # no body at all
            return self.reply(200, b"")
        if key == "26":    # a shape the verdict does not know
            return self.reply(200, {"success": False, "message": "line is not active"})
        return self.reply(200, SHAPE1, content_type="application/json")

    def drip(self, body):
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        for i in range(0, len(body), 2):
            self.wfile.write(body[i:i + 2])
            self.wfile.flush()
            time.sleep(1)

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # Clients that give up on a slow or hung script are expected here.
        pass


def main():
    server = Server(("127.0.0.1", 0), Panel)
    if CERT != "-":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(CERT, KEY)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
