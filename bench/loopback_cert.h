/*
 * Builds a throwaway certificate chain by running the openssl command line three times: a
 * self-signed authority, a key with a signing request for the server, then the authority's
 * signature on that request. Each step reads files the earlier ones left in the folder, so their
 * order is fixed and the first failure stops the rest and returns false.
 */
#pragma once
// A certificate for the benchmarks' loopback servers over TLS.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace bench_panel {

// Makes in `folder` a fresh authority (ca.pem) and a certificate for 127.0.0.1
// signed by it (s.pem with its key s.key), for a loopback server over TLS.
inline bool make_loopback_certificate(const QString& folder)
{
    // The working directory lets the steps use bare file names. A step fails if it does not finish
    // within 30 seconds or exits with a non-zero code.
    const auto ssl = [&folder](const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral("openssl"), args);
        return p.waitForFinished(30000) && p.exitCode() == 0;
    };
    // -nodes leaves the keys unencrypted, so no step stops to ask for a passphrase.
    const QStringList key{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                          QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes")};
    QFile ext(folder + QStringLiteral("/ext.cnf"));
    // Clients connecting by IP address match it against the subjectAltName, so the signing step
    // takes this extension from the file.
    if (!ext.open(QIODevice::WriteOnly) || ext.write("subjectAltName=IP:127.0.0.1\n") < 0)
        return false;
    ext.close();
    return ssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + key
               + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                             QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                             QStringLiteral("-subj"), QStringLiteral("/CN=Bench CA")})
           && ssl(QStringList{QStringLiteral("req")} + key
                  + QStringList{QStringLiteral("-keyout"), QStringLiteral("s.key"), QStringLiteral("-out"),
                                QStringLiteral("s.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")})
           && ssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("s.csr"),
                   QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                   QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("s.pem"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("ext.cnf")});
}

}  // namespace bench_panel
