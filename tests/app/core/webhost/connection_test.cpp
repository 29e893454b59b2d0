#include "app/core/webhost/webhost.h"
#include "support/ftp_host.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace wh = app::core::webhost;
using testing_support::FtpHost;
using testing_support::HostCert;
using testing_support::HostOptions;

struct RootCase {
    const char* base;
    const char* slug;
    const char* root;
};

// The company folder is the base folder plus the trimmed company folder name.
TEST(WebHostRecord, RemoteRootTable)
{
    const RootCase cases[] = {
        {"/", "", "/"},          {"", "", "/"},          {"public_html/", "acme", "/public_html/acme"},
        {"//a//b/", "", "/a/b"}, {"/", "acme", "/acme"}, {"/", "  acme  ", "/acme"},
        {"/x", "   ", "/x"},
    };
    for (const RootCase& c : cases) {
        wh::WebHost cfg;
        cfg.base_path = QString::fromUtf8(c.base);
        cfg.company_slug = QString::fromUtf8(c.slug);
        EXPECT_EQ(cfg.remote_root(), QString::fromUtf8(c.root)) << c.base << " | " << c.slug;
    }
}

// Public addresses: the company folder as typed, each segment encoded alone.
TEST(WebHostRecord, UrlOfTable)
{
    wh::WebHost cfg;
    cfg.public_url = QStringLiteral(" https://r.example.com// ");
    cfg.company_slug = QStringLiteral("acme");
    EXPECT_EQ(cfg.url_of(), QStringLiteral("https://r.example.com/acme/"));
    EXPECT_EQ(cfg.url_of({QStringLiteral("a b.txt")}), QStringLiteral("https://r.example.com/acme/a%20b.txt"));
    EXPECT_EQ(cfg.url_of({QStringLiteral("x/y")}), QStringLiteral("https://r.example.com/acme/x%2Fy"));
    EXPECT_EQ(cfg.url_of({QString(), QStringLiteral("d"), QString(), QStringLiteral("p.json")}),
              QStringLiteral("https://r.example.com/acme/d/p.json"));
    EXPECT_EQ(cfg.url_of({QStringLiteral("گزارش")}),
              QStringLiteral("https://r.example.com/acme/%DA%AF%D8%B2%D8%A7%D8%B1%D8%B4"));
    // The company folder is encoded as one segment too: a blank, "%", "#" or
    // "?" typed in it stays part of the folder's name.
    const QPair<QString, QString> folders[] = {
        {QStringLiteral("a b"), QStringLiteral("https://r.example.com/a%20b/")},
        {QStringLiteral(" 100% "), QStringLiteral("https://r.example.com/100%25/")},
        {QStringLiteral("x#y"), QStringLiteral("https://r.example.com/x%23y/")},
        {QStringLiteral("q?a"), QStringLiteral("https://r.example.com/q%3Fa/")},
        {QStringLiteral("%2e%2e"), QStringLiteral("https://r.example.com/%252e%252e/")},
        {QStringLiteral("شرکت"), QStringLiteral("https://r.example.com/%D8%B4%D8%B1%DA%A9%D8%AA/")},
        {QStringLiteral("acme-2_x.y~z"), QStringLiteral("https://r.example.com/acme-2_x.y~z/")},
    };
    for (const auto& [folder, address] : folders) {
        cfg.company_slug = folder;
        EXPECT_EQ(cfg.url_of(), address) << folder.toStdString();
    }
    cfg.company_slug = QStringLiteral("a b");
    EXPECT_EQ(cfg.url_of({QStringLiteral("d"), QStringLiteral("p.json")}),
              QStringLiteral("https://r.example.com/a%20b/d/p.json"));
}

// Only the unreserved characters stay plain; "/" is encoded too.
TEST(WebHostRecord, QuoteTable)
{
    const QPair<QString, QString> cases[] = {
        {QStringLiteral("aZ09_.-~"), QStringLiteral("aZ09_.-~")},
        {QStringLiteral("a/b"), QStringLiteral("a%2Fb")},
        {QStringLiteral("a b+c"), QStringLiteral("a%20b%2Bc")},
        {QStringLiteral("?#%&="), QStringLiteral("%3F%23%25%26%3D")},
        {QStringLiteral("ی"), QStringLiteral("%DB%8C")},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(wh::_quote(in), out) << in.toStdString();
}

TEST(WebHostRecord, ConfiguredNeedsServerUserAndAddressOnly)
{
    wh::WebHost cfg;
    cfg.host = QStringLiteral("ftp.example.com");
    cfg.user = QStringLiteral("u");
    cfg.public_url = QStringLiteral("https://r.example.com");
    EXPECT_TRUE(cfg.configured());
    cfg.user = QStringLiteral("  ");
    EXPECT_FALSE(cfg.configured());
}

// Nothing touches the network before the server name and the password are
// there.
TEST(WebHostConnect, BlankServerAndEmptyPasswordFailBeforeConnecting)
{
    wh::WebHost cfg;
    cfg.host = QStringLiteral("   ");
    cfg.password = QString();
    try {
        wh::connect(cfg);
        FAIL();
    } catch (const wh::WebHostError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("آدرس سرور هاست وارد نشده است."));
    }
    cfg.host = QStringLiteral("ftp.invalid");
    try {
        wh::connect(cfg);
        FAIL();
    } catch (const wh::WebHostError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("رمز هاست خالی است")));
    }
}

struct CertCase {
    HostCert cert;
    bool verify_name;
    bool connects;
    const char* begins;  // the advice's first words, when refused
    const char* best;  // the proposed server name, when listed
};

class WebHostCertificates : public ::testing::TestWithParam<CertCase> { };

// The failure table on a real FTPS server, one certificate at a time; the name
// check can be dropped, the chain check never.
TEST_P(WebHostCertificates, AdviceFollowsTheCertificate)
{
    const CertCase c = GetParam();
    HostOptions options;
    options.cert = c.cert;
    FtpHost host(options);
    ASSERT_TRUE(host.running());
    wh::WebHost cfg = host.settings();
    cfg.verify_cert = c.verify_name;
    try {
        wh::ConnectionPtr ftp = wh::connect(cfg, 10);
        EXPECT_TRUE(c.connects);
        ftp->quit();
    } catch (const wh::WebHostError& e) {
        ASSERT_FALSE(c.connects) << e.message().toStdString();
        EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.begins))) << e.message().toStdString();
        if (c.best) {
            EXPECT_TRUE(
                e.message().contains(QStringLiteral("«") + QString::fromUtf8(c.best) + QStringLiteral("» را بگذارید")))
                << e.message().toStdString();
        }
        EXPECT_FALSE(e.message().contains(cfg.password));
        // A refused certificate never reaches the login.
        EXPECT_TRUE(host.commands_of(QStringLiteral("USER")).isEmpty());
    }
}

const char* const SELF = "گواهی این سرور از هیچ مرجع معتبری صادر نشده است";
const char* const NAMES = "اتصال امن برقرار شد ولی گواهی سرور";
const char* const ACCEPT = "گواهی این سرور از مرجعی معتبر است ولی به نام آدرسی";

INSTANTIATE_TEST_SUITE_P(Table, WebHostCertificates,
                         ::testing::Values(CertCase{HostCert::Good, true, true, "", nullptr},
                                           CertCase{HostCert::SelfSigned, true, false, SELF, nullptr},
                                           CertCase{HostCert::SelfSigned, false, false, SELF, nullptr},
                                           CertCase{HostCert::UnknownIssuer, false, false, SELF, nullptr},
                                           CertCase{HostCert::Expired, false, false, NAMES, nullptr},
                                           CertCase{HostCert::SevenNames, true, false, NAMES, "ftp.host.example"},
                                           CertCase{HostCert::WildcardsOnly, true, false, NAMES, "*.one.example"},
                                           CertCase{HostCert::SevenNames, false, false, ACCEPT, nullptr},
                                           CertCase{HostCert::Good, false, true, "", nullptr}),
                         [](const ::testing::TestParamInfo<CertCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// With the name check off, a certificate for other names is taken only with
// the key the user accepted for this server: the first contact shows the names
// and the key's fingerprint and logs in nowhere; the accepted key connects; a
// server with another key is refused, both fingerprints shown, no login.
TEST(WebHostConnect, NameCheckOffTakesOnlyTheAcceptedKey)
{
    HostOptions options;
    options.cert = HostCert::SevenNames;
    FtpHost host(options);
    ASSERT_TRUE(host.running());
    wh::WebHost cfg = host.settings();
    cfg.verify_cert = false;
    QString offered;
    try {
        wh::connect(cfg, 10);
        FAIL();
    } catch (const wh::WebHostError& e) {
        offered = e.offered_key();
        ASSERT_TRUE(offered.startsWith(QStringLiteral("sha256//"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("  • *.a.example"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(wh::key_fingerprint(offered))) << e.message().toStdString();
        EXPECT_EQ(wh::key_fingerprint(offered).size(), 32 * 3 - 1);
        EXPECT_FALSE(e.message().contains(QStringLiteral("فقط تطبیق نام کنار می‌رود")));
    }
    EXPECT_TRUE(host.commands_of(QStringLiteral("USER")).isEmpty());
    EXPECT_EQ(wh::_peer_certificate(QStringLiteral("127.0.0.1"), host.ftp_port()).key, offered);

    cfg.pinned_key = offered;
    wh::ConnectionPtr ftp = wh::connect(cfg, 10);
    ftp->mkd(QStringLiteral("/pinned"));
    ftp->quit();
    EXPECT_TRUE(host.exists(QStringLiteral("pinned")));

    FtpHost other(options);
    ASSERT_TRUE(other.running());
    wh::WebHost impostor = other.settings();
    impostor.verify_cert = false;
    impostor.pinned_key = offered;
    try {
        wh::connect(impostor, 10);
        FAIL();
    } catch (const wh::WebHostError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("کلید گواهی این سرور با کلیدی که برای آن پذیرفته بودید")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(wh::key_fingerprint(offered)));
        const QString now = wh::_peer_certificate(QStringLiteral("127.0.0.1"), other.ftp_port()).key;
        EXPECT_NE(now, offered);
        EXPECT_TRUE(e.message().contains(wh::key_fingerprint(now)));
        // Its chain holds (a renewed certificate): the new key is offered, and
        // nothing is sent until it is accepted.
        EXPECT_EQ(e.offered_key(), now);
    }
    EXPECT_TRUE(other.commands_of(QStringLiteral("USER")).isEmpty());
    EXPECT_TRUE(other.commands_of(QStringLiteral("PASS")).isEmpty());
    impostor.pinned_key = wh::_peer_certificate(QStringLiteral("127.0.0.1"), other.ftp_port()).key;
    wh::connect(impostor, 10)->quit();
    EXPECT_EQ(other.commands_of(QStringLiteral("USER")).size(), 1);
}

// The key offered for acceptance is the key of the handshake whose chain was
// verified, not one read over another connection: a server that presents
// another certificate to any later connection (one in the middle of an
// unverified handshake) changes nothing that is offered; one that presents it
// to the verified handshake itself is refused as self-signed, with no key.
TEST(WebHostConnect, OfferedKeyIsTheKeyOfTheVerifiedHandshake)
{
    HostOptions options;
    options.cert = HostCert::SevenNames;
    FtpHost host(options);
    ASSERT_TRUE(host.running());
    const QString genuine = wh::_certificate_of_pem(host.certificate_pem()).key;
    const QString impostor = wh::_certificate_of_pem(host.impostor_pem()).key;
    ASSERT_TRUE(genuine.startsWith(QStringLiteral("sha256//")));
    ASSERT_TRUE(impostor.startsWith(QStringLiteral("sha256//")));
    ASSERT_NE(genuine, impostor);
    wh::WebHost cfg = host.settings();
    cfg.verify_cert = false;

    // The first two handshakes are those of `connect`; every later one
    // meets the impostor.
    host.set_faults({{QStringLiteral("impostor_auths"), QJsonArray{3, 4, 5, 6}}});
    try {
        wh::connect(cfg, 10);
        FAIL();
    } catch (const wh::WebHostError& e) {
        EXPECT_EQ(e.offered_key(), genuine) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(wh::key_fingerprint(genuine))) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(wh::key_fingerprint(impostor))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("  • *.a.example"))) << e.message().toStdString();
    }
    EXPECT_TRUE(host.commands_of(QStringLiteral("USER")).isEmpty());

    // The impostor at the handshake that verifies the chain (the second of
    // the next connect): refused as self-signed, nothing offered.
    host.clear_commands();
    host.set_faults({{QStringLiteral("impostor_auths"), QJsonArray{2}}});
    try {
        wh::connect(cfg, 10);
        FAIL();
    } catch (const wh::WebHostError& e) {
        EXPECT_TRUE(e.offered_key().isEmpty()) << e.message().toStdString();
        EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(SELF))) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(wh::key_fingerprint(impostor))) << e.message().toStdString();
    }
    EXPECT_TRUE(host.commands_of(QStringLiteral("USER")).isEmpty());

    // A key accepted before, and a server with a renewed certificate: the new
    // key offered is the one of the pinned handshake, not of a later one.
    FtpHost renewed(options);
    ASSERT_TRUE(renewed.running());
    const QString now = wh::_certificate_of_pem(renewed.certificate_pem()).key;
    ASSERT_FALSE(renewed.impostor_pem().isEmpty());
    wh::WebHost pinned = renewed.settings();
    pinned.verify_cert = false;
    pinned.pinned_key = genuine;
    renewed.set_faults({{QStringLiteral("impostor_auths"), QJsonArray{2, 3, 4}}});
    try {
        wh::connect(pinned, 10);
        FAIL();
    } catch (const wh::WebHostError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("کلید گواهی این سرور با کلیدی که برای آن پذیرفته بودید")))
            << e.message().toStdString();
        EXPECT_EQ(e.offered_key(), now) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(wh::key_fingerprint(now))) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(wh::key_fingerprint(wh::_certificate_of_pem(renewed.impostor_pem()).key)));
    }
    EXPECT_TRUE(renewed.commands_of(QStringLiteral("USER")).isEmpty());
}

// The listing shows the first six names; the best is the first without "*".
TEST(WebHostConnect, PeerNamesInCertificateOrder)
{
    HostOptions options;
    options.cert = HostCert::SevenNames;
    FtpHost host(options);
    ASSERT_TRUE(host.running());
    const QStringList names = wh::_peer_names(QStringLiteral("127.0.0.1"), host.ftp_port());
    ASSERT_EQ(names.size(), 7);
    EXPECT_EQ(names.first(), QStringLiteral("*.a.example"));
    EXPECT_EQ(names.last(), QStringLiteral("ftp.host.example"));
    EXPECT_TRUE(wh::_peer_names(QStringLiteral("127.0.0.1"), testing_support::free_port(), 2).isEmpty());
    try {
        wh::connect(host.settings(), 10);
        FAIL();
    } catch (const wh::WebHostError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("  • *.f.example\n\n")));
        // A plain-text box: no markup markers shown as they are.
        EXPECT_FALSE(e.message().contains(QStringLiteral("**"))) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(QStringLiteral("  • ftp.host.example")));
    }
}

// A refused login, a server without FTPS, an absent server and a busy one.
TEST(WebHostConnect, LoginNetworkAndTemporaryReplies)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    wh::WebHost cfg = host.settings();
    cfg.password = QStringLiteral("wrong password");
    try {
        wh::connect(cfg, 10);
        FAIL();
    } catch (const wh::WebHostError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("نام کاربری یا رمز هاست پذیرفته نشد.\n530")))
            << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(QStringLiteral("wrong password")));
    }
    cfg = host.settings();
    cfg.port = testing_support::free_port();
    try {
        wh::connect(cfg, 5);
        FAIL();
    } catch (const wh::WebHostError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("به سرور هاست وصل نشد.")));
    }
    // A port or a path typed after the name stays part of it.
    for (const QString& typed :
         {QStringLiteral("127.0.0.1:%1").arg(host.ftp_port()), QStringLiteral("127.0.0.1/ftp")}) {
        cfg = host.settings();
        cfg.host = typed;
        try {
            wh::connect(cfg, 5);
            FAIL() << typed.toStdString();
        } catch (const wh::WebHostError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("به سرور هاست وصل نشد."))) << e.message().toStdString();
        }
    }
    // Too many connections is the FTP client's own failure, not advice.
    host.set_faults({{QStringLiteral("greeting_421"), true}});
    try {
        wh::connect(host.settings(), 10);
        FAIL();
    } catch (const wh::FtpError& e) {
        EXPECT_EQ(e.kind(), wh::FtpError::Kind::Temporary);
        EXPECT_EQ(e.code(), 421);
    } catch (const wh::WebHostError& e) {
        FAIL() << e.message().toStdString();
    }
}

// TLS is never given up for plain FTP: a server without AUTH TLS gets no login,
// and the advice says the server offers no FTPS (not that the login failed).
TEST(WebHostConnect, PlainServerRefusesTlsAndPlainWorksOnlyWhenChosen)
{
    HostOptions options;
    options.plain = true;
    FtpHost host(options);
    ASSERT_TRUE(host.running());
    try {
        wh::connect(host.settings(), 10);
        FAIL();
    } catch (const wh::WebHostError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("این سرور اتصال امن (FTPS) ندارد")))
            << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(QStringLiteral("نام کاربری یا رمز"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("\n5"))) << e.message().toStdString();
    }
    EXPECT_TRUE(host.commands_of(QStringLiteral("USER")).isEmpty());
    EXPECT_TRUE(host.commands_of(QStringLiteral("PASS")).isEmpty());
    wh::WebHost cfg = host.settings();
    cfg.use_tls = false;
    wh::ConnectionPtr ftp = wh::connect(cfg, 10);
    ftp->mkd(QStringLiteral("/plain"));
    ftp->quit();
    EXPECT_TRUE(host.exists(QStringLiteral("plain")));
}

// One object, one control connection: every command runs on the login's
// session.
TEST(WebHostConnect, OneControlConnectionUntilQuit)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    wh::WebHost cfg = host.settings();
    cfg.host = QStringLiteral("FTPS://127.0.0.1/");
    wh::ConnectionPtr ftp = wh::connect(cfg, 10);
    ftp->mkd(QStringLiteral("/a"));
    ftp->stor_bytes(QStringLiteral("/a/f.txt"), "hello");
    EXPECT_EQ(ftp->size(QStringLiteral("/a/f.txt")), 5);
    ftp->rename(QStringLiteral("/a/f.txt"), QStringLiteral("/a/g.txt"));
    EXPECT_EQ(ftp->mlsd(QStringLiteral("/a")).size(), 1);
    ftp->dele(QStringLiteral("/a/g.txt"));
    ftp->rmd(QStringLiteral("/a"));
    ftp->quit();
    EXPECT_EQ(host.sessions(), 1);
    EXPECT_EQ(host.commands_of(QStringLiteral("QUIT")).size(), 1);
    EXPECT_EQ(host.commands_of(QStringLiteral("AUTH")), QStringList{QStringLiteral("AUTH TLS")});
    EXPECT_EQ(host.commands_of(QStringLiteral("PROT")), QStringList{QStringLiteral("PROT P")});
    for (const QString& line : host.commands())
        EXPECT_FALSE(line.contains(cfg.password));
}

// A path is one argument: a line break in it would smuggle in a second command.
TEST(WebHostConnect, PathsWithLineBreaksAreRefused)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    wh::ConnectionPtr ftp = wh::connect(host.settings(), 10);
    EXPECT_THROW(ftp->dele(QStringLiteral("/x\r\nRMD /")), wh::FtpError);
    EXPECT_THROW(ftp->stor_bytes(QStringLiteral("/a\nb.txt"), "x"), wh::FtpError);
    ftp->quit();
    EXPECT_TRUE(host.commands_of(QStringLiteral("RMD")).isEmpty());
}

// The stop test ends a call at once.
TEST(WebHostConnect, StopTestEndsTheCall)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    bool stop = false;
    wh::ConnectionPtr ftp = wh::connect(host.settings(), 10, [&] { return stop; });
    stop = true;
    try {
        ftp->mkd(QStringLiteral("/never"));
        FAIL();
    } catch (const wh::FtpError& e) {
        EXPECT_EQ(e.kind(), wh::FtpError::Kind::Stopped);
    }
    EXPECT_FALSE(host.exists(QStringLiteral("never")));
}

// The end of a session: the files are in place by then, so a server that
// holds its reply to QUIT is waited for a few seconds at most, and a stop is
// heard meanwhile. Saying goodbye never logs in again.
TEST(WebHostConnect, QuitWaitsBrieflyAndHearsTheStop)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    struct Case {
        const char* name;
        bool stop;  // «توقف» once the host holds the QUIT
        qint64 within_ms;  // from the QUIT held, or from the stop
    };
    for (const Case& c : {Case{"unanswered", false, 6000}, Case{"unanswered and stopped", true, 1800}}) {
        SCOPED_TRACE(c.name);
        std::atomic_bool stop{false};
        wh::ConnectionPtr ftp = wh::connect(host.settings(), 20, [&] { return stop.load(); });
        ftp->mkd(QStringLiteral("/") + QString::fromLatin1(c.stop ? "stopped" : "unanswered"));
        host.clear_commands();
        host.set_faults(QJsonObject{{"hold", QJsonObject{{"match", "QUIT"}, {"round", c.name}}}});
        QElapsedTimer since;
        std::atomic_bool held{false};
        std::thread watcher([&] {
            QElapsedTimer waited;
            waited.start();
            while (host.held().isEmpty() && waited.elapsed() < 30000)
                QThread::msleep(10);
            since.start();
            held = true;
            if (c.stop)
                stop = true;
        });
        ftp->quit();
        const qint64 after = held ? since.elapsed() : -1;
        watcher.join();
        EXPECT_TRUE(held);
        EXPECT_GE(after, 0);
        EXPECT_LT(after, c.within_ms);
        EXPECT_EQ(host.commands_of(QStringLiteral("QUIT")).size(), 1);
        EXPECT_TRUE(host.commands_of(QStringLiteral("USER")).isEmpty()) << host.commands().join(u'\n').toStdString();
        host.set_faults({});
    }
    // A server that answers: one QUIT, and no login for it.
    wh::ConnectionPtr ftp = wh::connect(host.settings(), 20);
    ftp->mkd(QStringLiteral("/answered"));
    host.clear_commands();
    QElapsedTimer quick;
    quick.start();
    ftp->quit();
    EXPECT_LT(quick.elapsed(), 2000);
    EXPECT_EQ(host.commands(), QStringList{host.commands().value(0).section(u' ', 0, 0) + QStringLiteral(" QUIT")});
}

// The names of a certificate are read for advice only: a server that takes
// the connection and never greets is left as soon as the stop is asked.
TEST(WebHostConnect, PeerNamesHearTheStop)
{
    // Listening, never accepting: the kernel completes the connection and
    // nothing is ever said on it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&at), len), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len), 0);
    QElapsedTimer clock;
    clock.start();
    const QStringList names
        = wh::_peer_names(QStringLiteral("127.0.0.1"), ntohs(at.sin_port), 10, [&] { return clock.elapsed() > 300; });
    const qint64 took = clock.elapsed();
    ::close(fd);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_LT(took, 1500);
}

// A name server that takes three seconds to answer.
int slow_lookup(const char* node, const char* service, const addrinfo* hints, addrinfo** found)
{
    std::this_thread::sleep_for(std::chrono::seconds(3));
    return ::getaddrinfo(node, service, hints, found);
}

// The lookup of the server's name is a wait on the host too: a slow one is
// left behind at the stop, and at the time-out without one.
TEST(WebHostConnect, PeerNamesLeaveASlowLookup)
{
    struct Restore {
        ~Restore() { wh::_set_name_lookup(nullptr); }
    } restore;
    wh::_set_name_lookup(slow_lookup);
    const int port = testing_support::free_port();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(wh::_peer_names(QStringLiteral("127.0.0.1"), port, 10, [&] { return clock.elapsed() > 300; })
                    .isEmpty());
    EXPECT_LT(clock.elapsed(), 1500);
    clock.restart();
    EXPECT_TRUE(wh::_peer_names(QStringLiteral("127.0.0.1"), port, 1).isEmpty());
    EXPECT_LT(clock.elapsed(), 2500);
}

// A listener on loopback that counts the connections it gets and closes each
// one unanswered; it stands for a proxy that must never be reached.
class RecordingListener {
public:
    RecordingListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof at;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&at), len) != 0 || ::listen(fd_, 8) != 0
            || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &len) != 0)
            return;
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this] {
            while (!done_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) == 1) {
                    const int client = ::accept(fd_, nullptr, nullptr);
                    if (client >= 0) {
                        ++count_;
                        ::close(client);
                    }
                }
            }
        });
    }
    ~RecordingListener()
    {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    RecordingListener(const RecordingListener&) = delete;
    RecordingListener& operator=(const RecordingListener&) = delete;
    int port() const { return port_; }
    int count() const { return count_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> done_{false};
    std::atomic<int> count_{0};
    std::thread thread_;
};

// A proxy in the environment is never used for the host: through an HTTP proxy
// the FTP login would travel without TLS, the password in the request.
TEST(WebHostConnect, NoProxyFromTheEnvironment)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    RecordingListener proxy;
    ASSERT_GT(proxy.port(), 0);
    testing_support::EnvGuard env;
    for (const char* name : {"ftp_proxy", "FTP_PROXY", "all_proxy", "ALL_PROXY"})
        env.set(name, QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()));
    wh::ConnectionPtr ftp = wh::connect(host.settings(), 5);
    ftp->mkd(QStringLiteral("/through"));
    ftp->stor_bytes(QStringLiteral("/through/f.txt"), "hello");
    ftp->quit();
    EXPECT_EQ(host.read(QStringLiteral("through/f.txt")), QByteArray("hello"));
    EXPECT_EQ(proxy.count(), 0);
}

}  // namespace
