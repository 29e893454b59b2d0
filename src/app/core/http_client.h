#pragma once
// One HTTP(S) exchange on libcurl for the program's calls to outside web
// services: a new handle for every call, the server certificate and host name
// always checked, a limit on connecting and on waiting for data, a cap on the
// body read, redirects only within the first host over https, and a caller's
// test that can end the transfer at any moment.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace app::core::http_client {

// Runs curl_global_init once; the answer of the first call (empty when the
// library is ready) is returned by every later call.
QString global_init();

// Trust only the PEM certificates in `path`; empty restores the system roots.
// Meant for tests that run their own servers.
void set_ca_file(const QString& path);

inline constexpr int MAX_REDIRECTS = 3;

struct Request {
    QByteArray url;
    bool post = false;  // POST with `body`; otherwise GET without a body
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // How many redirects are followed at most (always within the first host over https).
    int max_redirects = MAX_REDIRECTS;
    // When set, the body of a 2xx reply is handed here as it arrives instead of
    // being kept in Reply::body, with the reply's declared Content-Length (-1
    // when none). Answering false ends the transfer (error_kind "Stopped").
    std::function<bool(const char* data, qsizetype size, qint64 content_length)> sink;
    // libcurl's receive buffer in bytes (the most handed over at once); 0 keeps its default.
    long buffer_size = 0;
    // Seconds the whole call may take, redirects included (error_kind "Timeout"
    // when it passes); 0: no limit beyond `timeout`'s.
    int total_timeout = 0;
};

struct Reply {
    bool exchanged = false;  // a final reply arrived (any status)
    int status = 0;
    QString reason;          // the status line's reason phrase, trimmed
    QByteArray body;         // at most the cap given
    QString error_kind;      // when !exchanged: Timeout, ConnectionError, SSLError, ...
    QString error_message;
    // Bytes of the final request went out: a failure after that leaves the
    // server's handling of it unknown.
    bool request_sent = false;
};

// `timeout` (seconds) bounds connecting and each stall of the transfer;
// `body_cap` is how many body bytes are kept (the rest is not read);
// `abort` answering true ends the transfer (error_kind "Aborted").
Reply perform(const Request& request, int timeout, qsizetype body_cap, const std::function<bool()>& abort = {});

}  // namespace app::core::http_client
