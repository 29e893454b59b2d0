#pragma once
// The tests' scripted SMS panel (tests/support/sms_panel.py, named by
// VELCURIN_PANEL_SCRIPT) on 127.0.0.1 for the benchmarks that send, over HTTPS
// with a certificate for 127.0.0.1 from a fresh authority; the gateway trusts
// that authority while the panel runs.

#include "app/core/sms_gateway/sms_gateway.h"
#include "loopback_cert.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace bench_panel {

class Panel {
public:
    Panel()
    {
        const QString f = dir_.path();
        if (!make_loopback_certificate(f))
            return;
        process_.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(VELCURIN_PANEL_SCRIPT), f + QStringLiteral("/s.pem"), f + QStringLiteral("/s.key"),
                        QStringLiteral("/dev/null")});
        QByteArray line;
        while (!line.endsWith('\n') && process_.waitForReadyRead(10000))
            line += process_.readLine();
        if (line.startsWith("port "))
            port = line.mid(5).trimmed().toInt();
        ca = f + QStringLiteral("/ca.pem");
        app::core::sms_gateway::_set_ca_file(ca);
    }
    ~Panel()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }
    int port = 0;
    QString ca;

private:
    QTemporaryDir dir_;
    QProcess process_;
};

}  // namespace bench_panel
