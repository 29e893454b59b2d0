#pragma once
// The stand-in status endpoint (tests/support/status_host.py) on 127.0.0.1
// with a free port, over HTTPS with a certificate for 127.0.0.1 (and
// localhost) from a test authority. The HTTP client trusts that authority
// while the host runs, and the system roots again afterwards.

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

class StatusHost {
public:
    StatusHost();
    ~StatusHost();
    StatusHost(const StatusHost&) = delete;
    StatusHost& operator=(const StatusHost&) = delete;

    bool running() const { return port_ > 0; }
    // "https://127.0.0.1:PORT" followed by `path`.
    QString url(const QString& path) const;
    // Every request received so far: path, headers, body.
    QList<QJsonObject> requests() const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

}  // namespace testing_support
