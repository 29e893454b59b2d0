/*
 * Runs a Python HTTPS server as a child process for tests, with certificates that openssl makes in
 * a temporary folder. The constructor creates the certificates, starts the script and only then
 * points the HTTP client at the new authority; an early return leaves port_ at 0, so running() is
 * false. The log path handed to the script is the one requests() parses afresh on each call.
 */
#include "support/status_host.h"

#include "app/core/http_client.h"
#include "support/python_server.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace testing_support {

namespace {

bool openssl(const QStringList& args, const QString& folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    // waitForFinished is also false when openssl cannot be started, so that case ends like a
    // timeout or a non-zero exit.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool certificates(const QString& folder)
{
    const auto key = [](const QString& k, const QString& out, const QString& subject) {
        return QStringList{"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", k, "-out", out,
                           "-subj", subject};
    };
    QStringList ca = key("ca.key", "ca.pem", "/CN=Velcurin Status Test CA");
    // With -x509 the request becomes a self-signed certificate, which the last step needs as
    // issuer; server.csr stays a plain request.
    ca << "-x509" << "-days" << "2";
    QFile ext(folder + QStringLiteral("/ext.cnf"));
    if (!ext.open(QIODevice::WriteOnly) || ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n") < 0)
        return false;
    // Closing flushes the buffered text, which openssl reads from another process.
    ext.close();
    return openssl(ca, folder) && openssl(key("server.key", "server.csr", "/CN=127.0.0.1"), folder)
           && openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                       "server.pem", "-days", "2", "-extfile", "ext.cnf"},
                      folder);
}

}  // namespace

StatusHost::StatusHost()
{
    const QString folder = dir_.path();
    if (!dir_.isValid() || !certificates(folder))
        return;
    const QString script = QDir(test_data_dir()).absoluteFilePath(QStringLiteral("../support/status_host.py"));
    port_ = start_python_server(process_, {script, folder + QStringLiteral("/server.pem"),
                                           folder + QStringLiteral("/server.key"), folder + QStringLiteral("/requests.log")});
    if (port_ == 0)
        return;
    app::core::http_client::set_ca_file(folder + QStringLiteral("/ca.pem"));
}

StatusHost::~StatusHost()
{
    app::core::http_client::set_ca_file({});
    stop_python_server(process_);
}

// The path goes in last, so a percent sequence in it, as in "/a%20b", is not taken for a
// placeholder.
QString StatusHost::url(const QString& path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(port_).arg(path); }

QList<QJsonObject> StatusHost::requests() const
{
    QList<QJsonObject> out;
    QFile log(dir_.path() + QStringLiteral("/requests.log"));
    if (!log.open(QIODevice::ReadOnly))
        return out;
    // The piece after the final newline is empty and skipped; a line that is not a JSON object
    // yields an empty object.
    for (const QByteArray& line : log.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            out.append(QJsonDocument::fromJson(line).object());
    return out;
}

}  // namespace testing_support
