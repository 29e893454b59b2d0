#pragma once
// A plain-HTTP SMS panel on loopback for the sending tests, run by python3
// with a free port. By the number's last two digits: 02 refused with the
// panel's words, 12 never answered, 03 held for a minute the first time only,
// 13 read and then dropped without a reply, 24 a login page, 25 an empty body
// and 26 a reply of a shape the gateway does not know (each with status 200),
// 27 accepted after 1.5 seconds, anything else accepted. The sending child reaches it without certificates.

#include "support/script_panel.h"

#include <QString>

namespace sms_send_testing {

// Every request's recipient is logged.
inline const char* SEND_PANEL = R"PY(
import json, sys, threading, time, urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
LOG = sys.argv[1]
lock = threading.Lock()
class Panel(BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_GET(self):
        to = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query).get("to", [""])[0]
        with lock:
            with open(LOG, "a") as f:
                f.write(to + "\n")
            with open(LOG) as f:
                seen = sum(1 for l in f if l.strip() == to)
        if to.endswith("12") or (to.endswith("03") and seen == 1):
            time.sleep(60)
            return
        if to.endswith("27"):
            time.sleep(1.5)
        if to.endswith("13"):
            self.close_connection = True
            return
        if to.endswith("02"):
            body = json.dumps({"status": 0, "message": "credit not enough"}).encode()
        elif to.endswith("24"):
            body = b"<html><body><form action='/login'>login</form></body></html>"
        elif to.endswith("25"):
            body = b""
        elif to.endswith("26"):
            body = json.dumps({"success": False, "message": "line is not active"}).encode()
        else:
            body = json.dumps({"return": {"status": 200, "message": "ok"}, "entries": [{"messageid": 100 + seen}]}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
class Server(ThreadingHTTPServer):
    daemon_threads = True
    def handle_error(self, *a): pass
server = Server(("127.0.0.1", 0), Panel)
print("port %d" % server.server_address[1], flush=True)
server.serve_forever()
)PY";

class SendPanel : public testing_support::ScriptPanel {
public:
    SendPanel() : ScriptPanel(SEND_PANEL) {}
    // The panel's send address with the gateway's placeholders.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/send?to={to}&text={text}").arg(port()); }
};

}  // namespace sms_send_testing
