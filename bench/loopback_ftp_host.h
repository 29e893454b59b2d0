#pragma once
// The tests' scripted web host (tests/support/ftp_host.py) on 127.0.0.1 for
// the benchmarks: FTP with TLS required on the control and the data channel,
// and a plain web server over the same root, both on free ports. The host
// client trusts the host's fresh authority while it runs.
//
// The program using it defines VELCURIN_FTP_HOST_SCRIPT (the script's path)
// and links libcurl.

#include "app/core/webhost/webhost.h"
#include "loopback_cert.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <string>

namespace bench_panel {

class LoopbackFtpHost {
public:
    LoopbackFtpHost()
    {
        const QString f = dir_.path();
        if (!make_loopback_certificate(f))
            return;
        QDir(f).mkpath(QStringLiteral("root"));
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(VELCURIN_FTP_HOST_SCRIPT), f + QStringLiteral("/root"),
                        f + QStringLiteral("/s.pem"), f + QStringLiteral("/s.key"), QStringLiteral("bench"),
                        QStringLiteral("bench pass")});
        // "ftp N web M" once both listen.
        QByteArray line;
        while (!line.endsWith('\n') && process_.waitForReadyRead(10000))
            line += process_.readLine();
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 4) {
            port = parts[1].toInt();
            web_port = parts[3].toInt();
        }
        ca = f + QStringLiteral("/ca.pem");
        app::core::webhost::_set_ca_file(ca);
    }
    ~LoopbackFtpHost()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }
    LoopbackFtpHost(const LoopbackFtpHost&) = delete;
    LoopbackFtpHost& operator=(const LoopbackFtpHost&) = delete;

    bool running() const { return port > 0 && web_port > 0; }
    // The host's user with the company folder `slug`; the public address is
    // the web server over the FTP root.
    app::core::webhost::WebHost settings(const QString& slug) const
    {
        app::core::webhost::WebHost cfg;
        cfg.host = QStringLiteral("127.0.0.1");
        cfg.port = port;
        cfg.user = QStringLiteral("bench");
        cfg.password = QStringLiteral("bench pass");
        cfg.company_slug = slug;
        cfg.public_url = QStringLiteral("http://127.0.0.1:%1").arg(web_port);
        return cfg;
    }
    // The folder on disk the FTP login starts in.
    QString root() const { return dir_.path() + QStringLiteral("/root"); }

    int port = 0;
    int web_port = 0;
    QString ca;

private:
    QTemporaryDir dir_;
    QProcess process_;
};

// A libcurl handle logging in to `host` as the host client does (explicit TLS
// on both channels, TLS 1.2), trusting `ca`.
inline CURL* bare_handle(const LoopbackFtpHost& host, const std::string& ca)
{
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_USERNAME, "bench");
    curl_easy_setopt(c, CURLOPT_PASSWORD, "bench pass");
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
    // The same TLS as the client speaks (libcurl 7.88 stores uploads short over TLS 1.3).
    curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    (void)host;
    return c;
}

// One TLS login and QUIT on a bare handle: the least any upload pays.
inline bool bare_login(const LoopbackFtpHost& host)
{
    const std::string ca = host.ca.toStdString();
    CURL* c = bare_handle(host, ca);
    const std::string url = QStringLiteral("ftp://127.0.0.1:%1/").arg(host.port).toStdString();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    const bool ok = curl_easy_perform(c) == CURLE_OK;
    curl_easy_cleanup(c);
    return ok;
}

}  // namespace bench_panel
