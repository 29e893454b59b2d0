/*
 * Runs a python SMS panel on the loopback, over plain HTTP or over TLS with a certificate made for
 * the case under test. The constructor makes the certificates, starts the server and only then
 * hands the test CA to the gateway code; the destructor takes the CA back before it stops the
 * server. Test and server share one temporary folder, where the request log is read and inbox
 * files are written.
 */
#include "support/sms_panel.h"

#include "app/core/sms_gateway/sms_gateway.h"
#include "support/python_server.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace testing_support {

namespace {

bool run_openssl(const QStringList& args, const QString& folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    // An exit code means something only after a normal exit, so a crash, a failed start and a run
    // over 30 seconds are ruled out first.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QStringList new_key(const QString& key, const QString& csr_or_cert, const QString& subject)
{
    // Makes a signing request as it stands; a caller that appends -x509 gets a self-signed
    // certificate instead. The key has no passphrase, so openssl does not stop to ask for one.
    return {QStringLiteral("req"),    QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
            QStringLiteral("-out"),   csr_or_cert, QStringLiteral("-subj"), subject};
}

// Makes ca.pem and server.pem/server.key of the kind asked for in `folder`.
bool make_certificates(const QString& folder, PanelCert kind)
{
    // The CA is made for every kind, SelfSigned too, because the constructor hands over ca.pem
    // whichever kind was asked for.
    QStringList ca = new_key(QStringLiteral("ca.key"), QStringLiteral("ca.pem"), QStringLiteral("/CN=Velcurin Test CA"));
    ca << QStringLiteral("-x509") << QStringLiteral("-days") << QStringLiteral("2");
    if (!run_openssl(ca, folder))
        return false;
    // The panel is reached by its IP address, so a certificate that names only another host fails
    // the host check.
    const QString san = kind == PanelCert::WrongHost ? QStringLiteral("subjectAltName=DNS:panel.invalid")
                                                      : QStringLiteral("subjectAltName=IP:127.0.0.1");
    QFile ext(folder + QStringLiteral("/ext.cnf"));
    if (!ext.open(QIODevice::WriteOnly) || ext.write(san.toUtf8() + '\n') < 0)
        return false;
    // Closing writes the buffered text to disk before openssl reads the file.
    ext.close();
    // Signed with its own key, so ca.pem does not vouch for it although the address matches.
    if (kind == PanelCert::SelfSigned) {
        QStringList self = new_key(QStringLiteral("server.key"), QStringLiteral("server.pem"), QStringLiteral("/CN=127.0.0.1"));
        self << QStringLiteral("-x509") << QStringLiteral("-days") << QStringLiteral("2") << QStringLiteral("-addext") << san;
        return run_openssl(self, folder);
    }
    if (!run_openssl(new_key(QStringLiteral("server.key"), QStringLiteral("server.csr"), QStringLiteral("/CN=127.0.0.1")), folder))
        return false;
    // A lifetime of -1 days puts the end of validity a day before the moment of issue.
    const QString days = kind == PanelCert::Expired ? QStringLiteral("-1") : QStringLiteral("2");
    return run_openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                        QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                        QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                        QStringLiteral("-days"), days, QStringLiteral("-extfile"), QStringLiteral("ext.cnf")},
                       folder);
}

}  // namespace

SmsPanel::SmsPanel(PanelCert cert) : plain_(cert == PanelCert::Plain)
{
    const QString folder = dir_.path();
    if (!dir_.isValid() || (!plain_ && !make_certificates(folder, cert)))
        return;
    const QString script = QDir(test_data_dir()).absoluteFilePath(QStringLiteral("../support/sms_panel.py"));
    // Fills the certificate and key places for a plain panel, so the log path stays the last
    // argument in both cases.
    const QString none = QStringLiteral("-");
    port_ = start_python_server(process_, {script, plain_ ? none : folder + QStringLiteral("/server.pem"),
                                           plain_ ? none : folder + QStringLiteral("/server.key"),
                                           folder + QStringLiteral("/requests.log")});
    if (port_ == 0 || plain_)
        return;
    app::core::sms_gateway::_set_ca_file(ca_file());
}

SmsPanel::~SmsPanel()
{
    // Done for each TLS panel, even one whose constructor returned early.
    if (!plain_)
        app::core::sms_gateway::_set_ca_file({});
    stop_python_server(process_);
}

QString SmsPanel::url(const QString& path) const
{
    // The path goes in last, so a percent sign in it is not taken for a placeholder. It has to
    // bring its own slash: port 8080 and "/send" end in ":8080/send".
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(plain_ ? QStringLiteral("http") : QStringLiteral("https")).arg(port_).arg(path);
}

QString SmsPanel::ca_file() const
{
    return dir_.path() + QStringLiteral("/ca.pem");
}

QList<QJsonObject> SmsPanel::requests() const
{
    QList<QJsonObject> out;
    QFile log(dir_.path() + QStringLiteral("/requests.log"));
    if (!log.open(QIODevice::ReadOnly))
        return out;
    // One JSON object per line; the newline at the end of the log leaves an empty piece, which is
    // skipped. A line that does not parse still adds an empty object.
    for (const QByteArray& line : log.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            out.append(QJsonDocument::fromJson(line).object());
    return out;
}

bool SmsPanel::set_inbox(const QString& name, const QList<QJsonObject>& messages)
{
    QJsonArray list;
    for (const QJsonObject& m : messages)
        list.append(m);
    QFile out(dir_.path() + QStringLiteral("/inbox-") + name + QStringLiteral(".json"));
    // Replaces what an earlier call wrote under the same name; an empty list leaves "[]" in the
    // file.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return out.write(QJsonDocument(list).toJson(QJsonDocument::Compact)) >= 0;
}

int SmsPanel::count(const QString& number) const
{
    int n = 0;
    // Reads the log again at each call, so the count takes in requests logged since the last one;
    // with no log yet it is 0.
    for (const QJsonObject& r : requests())
        n += r.value(QStringLiteral("to")).toString() == number ? 1 : 0;
    return n;
}

}  // namespace testing_support
