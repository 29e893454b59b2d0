#pragma once
// The scripted SMS panel (tests/support/sms_panel.py) on 127.0.0.1 with a
// free port, over HTTPS with certificates made by openssl for the test: a good
// one for 127.0.0.1 from a test authority, one for another host name, an
// expired one and a self-signed one. The gateway is pointed at the test
// authority while the panel runs, and back at the system roots afterwards.
// `Plain` serves plain HTTP, for the real sending child (another process,
// which trusts only the system's roots); the gateway's roots are left alone.

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

enum class PanelCert { Good, WrongHost, Expired, SelfSigned, Plain };

class SmsPanel {
public:
    explicit SmsPanel(PanelCert cert = PanelCert::Good);
    ~SmsPanel();
    SmsPanel(const SmsPanel&) = delete;
    SmsPanel& operator=(const SmsPanel&) = delete;

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    // "https://127.0.0.1:PORT" (with `Plain` "http://…") followed by `path`.
    QString url(const QString& path) const;
    // Every request the panel received so far, oldest first.
    QList<QJsonObject> requests() const;
    // How many requests named `number` as recipient.
    int count(const QString& number) const;
    QString ca_file() const;
    // Writes the messages /inbox/file/<name> and /inbox/once/<name> serve
    // (each an object the gateway reads: from, message, messageid).
    bool set_inbox(const QString& name, const QList<QJsonObject>& messages);

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    bool plain_ = false;
};

}  // namespace testing_support
