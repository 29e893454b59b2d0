#pragma once
// A web host on 127.0.0.1 for the host client: tests/support/ftp_host.py
// (FTP with TLS required on both channels, or plain FTP, and a web server over
// the same files) with certificates made by openssl for the test, and PHP's
// own server over a folder for the visit counter. The host client trusts the
// test authority while a host runs.

#include "app/core/webhost/webhost.h"

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

namespace testing_support {

enum class HostCert {
    Good,  // from the test authority, for 127.0.0.1 and localhost
    SelfSigned,  // signed by itself
    UnknownIssuer,  // from an authority the client does not trust
    Expired,  // from the test authority, out of date
    SevenNames,  // from the test authority, six wildcards then ftp.host.example
    WildcardsOnly,  // from the test authority, *.one.example and *.two.example
};

struct HostOptions {
    HostCert cert = HostCert::Good;
    bool plain = false;  // plain FTP instead of FTP with TLS
    QString web_subdir;  // the folder below the FTP root the web server serves
    bool web_tls = false;  // https instead of http for the web server
};

class FtpHost {
public:
    explicit FtpHost(const HostOptions& options = {});
    ~FtpHost();
    FtpHost(const FtpHost&) = delete;
    FtpHost& operator=(const FtpHost&) = delete;

    bool running() const { return ftp_port_ > 0; }
    int ftp_port() const { return ftp_port_; }
    int web_port() const { return web_port_; }
    // The folder on disk the FTP login starts in.
    QString root() const;
    QString ca_file() const;
    // "http(s)://127.0.0.1:PORT" of the web server.
    QString web_url() const;
    // Settings for this host: the test user, the base path and company folder
    // given.
    app::core::webhost::WebHost settings(const QString& base_path = QStringLiteral("/"),
                                         const QString& slug = {}) const;
    // The sharing page's host fields for this host (base path "/", company
    // folder `slug`, public address `public_url`), as `portal::save_host` takes them.
    QVariantMap portal_fields(const QString& slug, const QString& public_url) const;

    // Faults for the next commands (see ftp_host.py); {} clears them. The
    // commands for "hold" and "drop" are counted from here.
    void set_faults(const QJsonObject& faults);
    // The command line a "hold" or "drop" fault stopped at; empty until then.
    QString held() const;
    // Every command received, oldest first, as "<session> <command line>".
    QStringList commands() const;
    // Commands of one kind ("STOR", "DELE"...), without the session number.
    QStringList commands_of(const QString& verb) const;
    int sessions() const;
    // Every web request, oldest first, as "GET /path?query"; cleared with the
    // commands.
    QStringList web_requests() const;
    void clear_commands();

    // The server's certificate (PEM), and a self-signed impostor for the same
    // names with a key of its own, made on the first call (for the fault
    // "impostor_auths"); empty when it could not be made.
    QByteArray certificate_pem() const;
    QByteArray impostor_pem() const;

    // Writes a file under the FTP root (folders made as needed).
    void put(const QString& rel, const QByteArray& bytes) const;
    QByteArray read(const QString& rel) const;
    bool exists(const QString& rel) const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    int ftp_port_ = 0;
    int web_port_ = 0;
    bool web_tls_ = false;
};

// vsftpd on a free port: anonymous logins (any password), uploads under
// /upload, TLS on both channels with session reuse required on data
// connections, no MLSD. Its system service is never touched.
class Vsftpd {
public:
    Vsftpd();
    ~Vsftpd();
    Vsftpd(const Vsftpd&) = delete;
    Vsftpd& operator=(const Vsftpd&) = delete;
    bool running() const { return port_ > 0; }
    // The folder on disk that is "/" for the anonymous login.
    QString root() const;
    app::core::webhost::WebHost settings(const QString& slug) const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

// PHP's built-in server (several workers) over `root` on a free port.
class PhpServer {
public:
    explicit PhpServer(const QString& root);
    ~PhpServer();
    PhpServer(const PhpServer&) = delete;
    PhpServer& operator=(const PhpServer&) = delete;
    bool running() const { return port_ > 0; }
    QString url() const;

private:
    QProcess process_;
    int port_ = 0;
};

// A free TCP port on 127.0.0.1, and a wait (10 s at most) until one accepts.
int free_port();
bool wait_port(int port, int seconds = 10);

}  // namespace testing_support
