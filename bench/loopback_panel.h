#pragma once
// The tests' scripted SMS panel (tests/support/sms_panel.py, named by
// VELCURIN_PANEL_SCRIPT) on 127.0.0.1 for the benchmarks that send, over HTTPS
// with a certificate for 127.0.0.1 from a fresh authority; the gateway trusts
// that authority while the panel runs.

#include "app/core/sms_gateway.h"

#include <QByteArray>
#include <QFile>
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
        const auto ssl = [&f](const QStringList& args) {
            QProcess p;
            p.setWorkingDirectory(f);
            p.start(QStringLiteral("openssl"), args);
            return p.waitForFinished(30000) && p.exitCode() == 0;
        };
        const QStringList key{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                              QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes")};
        QFile ext(f + QStringLiteral("/ext.cnf"));
        if (!ext.open(QIODevice::WriteOnly) || ext.write("subjectAltName=IP:127.0.0.1\n") < 0)
            return;
        ext.close();
        if (!ssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + key
                 + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                               QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=Bench CA")})
            || !ssl(QStringList{QStringLiteral("req")} + key
                    + QStringList{QStringLiteral("-keyout"), QStringLiteral("s.key"), QStringLiteral("-out"),
                                  QStringLiteral("s.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")})
            || !ssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("s.csr"),
                     QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                     QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("s.pem"),
                     QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("ext.cnf")}))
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
