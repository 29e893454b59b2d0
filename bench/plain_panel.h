/*
 * Runs a small Python HTTP server as a child process and hands its address to the sending code as
 * a settings map. The constructor starts the script and reads the port from its first output line.
 * config() puts that port into the URL, so it is useful only once the port is known, and the
 * destructor ends the child.
 */
#pragma once
// A plain-HTTP SMS panel on loopback that accepts every message, for the
// benchmarks that measure the sending itself rather than TLS.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace bench_panel {

// Port 0 lets the system pick a free port; the flush matters because Python buffers output to a
// pipe.
inline const char* PLAIN_PANEL = R"PY(
import json
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
BODY = json.dumps({"return": {"status": 200, "message": "ok"}, "entries": [{"messageid": 1}]}).encode()
class Panel(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a): pass
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(BODY)))
        self.end_headers()
        self.wfile.write(BODY)
class Server(ThreadingHTTPServer):
    daemon_threads = True
server = Server(("127.0.0.1", 0), Panel)
print("port %d" % server.server_address[1], flush=True)
server.serve_forever()
)PY";

class PlainPanel {
public:
    PlainPanel()
    {
        process_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(PLAIN_PANEL)});
        // Waits up to ten seconds; without a "port N" line the port stays 0.
        if (process_.waitForReadyRead(10000)) {
            const QByteArray line = process_.readLine().trimmed();
            if (line.startsWith("port "))
                port = line.mid(5).toInt();
        }
    }
    ~PlainPanel()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }
    QVariantMap config() const
    {
        // arg() fills only %1; {to} and {text} stay in the URL as they are.
        return {{QStringLiteral("url"), QStringLiteral("http://127.0.0.1:%1/send?to={to}&text={text}").arg(port)}};
    }
    int port = 0;

private:
    QProcess process_;
};

}  // namespace bench_panel
