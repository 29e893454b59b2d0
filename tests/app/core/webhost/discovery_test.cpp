#include "app/core/webhost/webhost.h"
#include "support/ftp_host.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <functional>

namespace {

namespace wh = app::core::webhost;
using testing_support::FtpHost;
using testing_support::HostOptions;

wh::WebHost with_address(const QString& address)
{
    wh::WebHost cfg;
    cfg.public_url = address;
    return cfg;
}

// «توقف» pressed once the host's web server has been asked for the probe: true
// from then on, the time of the first true kept in `since`.
std::function<bool()> stop_at_read_back(const FtpHost& host, QElapsedTimer& since)
{
    return [&host, &since] {
        if (host.web_requests().isEmpty())
            return false;
        if (!since.isValid())
            since.start();
        return true;
    };
}

// The folders worth trying, in order of likelihood, without repeats.
TEST(WebHostCandidates, Table)
{
    const QStringList fourteen{"/public_html/reports",
                               "/public_html/sub",
                               "/public_html/sub.acme.ir",
                               "/www/reports",
                               "/www/sub",
                               "/www/sub.acme.ir",
                               "/htdocs/reports",
                               "/htdocs/sub",
                               "/htdocs/sub.acme.ir",
                               "/reports",
                               "/sub",
                               "/sub.acme.ir",
                               "/public_html",
                               "/"};
    EXPECT_EQ(wh::_candidates(with_address(QStringLiteral(" https://Sub.Acme.ir/reports/ "))), fourteen);
    const QStringList ten{"/public_html/sub",
                          "/public_html/sub.acme.ir",
                          "/www/sub",
                          "/www/sub.acme.ir",
                          "/htdocs/sub",
                          "/htdocs/sub.acme.ir",
                          "/sub",
                          "/sub.acme.ir",
                          "/public_html",
                          "/"};
    EXPECT_EQ(wh::_candidates(with_address(QStringLiteral("https://sub.acme.ir"))), ten);
    EXPECT_EQ(wh::_candidates(with_address(QStringLiteral("https://www.acme.ir/"))),
              (QStringList{"/public_html", "/"}));
    // The path equal to the label: each folder once, at its first place.
    EXPECT_EQ(wh::_candidates(with_address(QStringLiteral("https://sub.acme.ir/sub"))).mid(0, 3),
              (QStringList{"/public_html/sub", "/public_html/sub.acme.ir", "/www/sub"}));
    // Without a scheme there is no host: the whole text is the path.
    EXPECT_EQ(wh::_candidates(with_address(QStringLiteral("sub.acme.ir"))),
              (QStringList{"/public_html/sub.acme.ir", "/www/sub.acme.ir", "/htdocs/sub.acme.ir", "/sub.acme.ir",
                           "/public_html", "/"}));
}

TEST(WebHostCandidates, UrlLabel)
{
    EXPECT_EQ(wh::_url_label(QStringLiteral("https://Reports.Acme.ir.")),
              qMakePair(QStringLiteral("reports"), QStringLiteral("reports.acme.ir")));
    EXPECT_EQ(wh::_url_label(QStringLiteral("https://www.acme.ir")),
              qMakePair(QString(), QStringLiteral("www.acme.ir")));
    EXPECT_EQ(wh::_url_label(QStringLiteral("acme.ir")), qMakePair(QString(), QString()));
}

// The dots around a host are no part of it, at either end: the host and its
// first piece survive them, and so does the address path behind them.
TEST(WebHostCandidates, HostDotsAtEitherEnd)
{
    struct Row {
        const char* address;
        const char* label;
        const char* host;
    };
    const Row rows[] = {
        {"https://.dot.example", "dot", "dot.example"},
        {"https://dot.example.", "dot", "dot.example"},
        {"https://.dot.example.", "dot", "dot.example"},
        {"https://..Dot.Example../reports/", "dot", "dot.example"},
        {"https://user@.dot.example.:8443/reports", "dot", "dot.example"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        const auto [label, host] = wh::_url_label(QString::fromUtf8(row.address));
        EXPECT_EQ(label.toStdString(), row.label);
        EXPECT_EQ(host.toStdString(), row.host);
    }
    EXPECT_EQ(wh::_candidates(with_address(QStringLiteral("https://.dot.example./reports/"))).mid(0, 4).join(u' ').toStdString(),
              "/public_html/reports /public_html/dot /public_html/dot.example /www/reports");
}

// One GET: statuses kept, bodies only for success and never beyond the limit.
TEST(WebHostFetch, StatusesLimitsAndFailures)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    host.put(QStringLiteral("big.txt"), QByteArray(10000, 'x'));
    const wh::FetchResult big = wh::_fetch(host.web_url() + QStringLiteral("/big.txt"), 5, 100);
    EXPECT_EQ(big.status, 200);
    EXPECT_EQ(big.body, QByteArray(100, 'x'));
    const wh::FetchResult missing = wh::_fetch(host.web_url() + QStringLiteral("/none.txt"), 5);
    EXPECT_EQ(missing.status, 404);
    EXPECT_TRUE(missing.body.isEmpty());
    const wh::FetchResult nobody = wh::_fetch(QStringLiteral("http://no-such-host.invalid/x"), 5);
    EXPECT_EQ(nobody.status, 0);
    EXPECT_FALSE(nobody.body.isEmpty());
    EXPECT_THROW(wh::_fetch(QStringLiteral("127.0.0.1/x")), std::invalid_argument);
}

// The probe is read back over the public address; the search stops at the
// folder that answers, and every probe written is removed again.
TEST(WebHostDiscovery, FindsTheServedFolderAndRemovesEveryProbe)
{
    HostOptions options;
    options.web_subdir = QStringLiteral("www/127.0.0.1");
    FtpHost host(options);
    ASSERT_TRUE(host.running());
    for (const char* folder : {"public_html/127", "www/127", "www/127.0.0.1", "htdocs/127"})
        QDir().mkpath(host.root() + QLatin1Char('/') + QLatin1String(folder));
    wh::WebHost cfg = host.settings();
    QStringList progress;
    const QVariantMap result = wh::discover_base_path(cfg, [&](const QString& p) { progress << p; });
    EXPECT_EQ(result.value("found").toString(), QStringLiteral("/www/127.0.0.1"));
    const QStringList tried = result.value("tried").toStringList();
    ASSERT_EQ(tried.size(), 4);
    EXPECT_EQ(tried[0], QStringLiteral("/public_html/127  (پاسخ سرور: 404)"));
    EXPECT_EQ(tried[1], QStringLiteral("/public_html/127.0.0.1  (روی هاست نیست)"));
    EXPECT_EQ(tried.last(), QStringLiteral("/www/127.0.0.1  ← همین است"));
    EXPECT_EQ(progress.size(), 4);
    EXPECT_TRUE(result.value("detail").toString().startsWith(QStringLiteral("مسیر درست پیدا شد:\n/www/127.0.0.1")));
    for (const char* folder : {"public_html/127", "www/127", "www/127.0.0.1"})
        EXPECT_FALSE(host.exists(QLatin1String(folder) + QStringLiteral("/velcurin_check.txt"))) << folder;
    EXPECT_EQ(host.sessions(), 1);
}

// «توقف» while a probe is read back ends the search at once, not after the
// read's time-out, and the probe goes all the same.
TEST(WebHostDiscovery, StopDuringTheReadBackEndsTheSearch)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    host.set_faults(QJsonObject{{"web_delay", 10}});
    QElapsedTimer since;
    const std::function<bool()> at_read_back = stop_at_read_back(host, since);
    try {
        wh::discover_base_path(host.settings(), {}, at_read_back);
        ADD_FAILURE() << "the search was not stopped";
    } catch (const wh::WebHostError& e) {
        EXPECT_TRUE(e.stopped());
        EXPECT_EQ(e.message(), wh::FINDING_STOPPED_TEXT);
    }
    ASSERT_TRUE(since.isValid());
    EXPECT_LT(since.elapsed(), 3000);
    EXPECT_EQ(host.web_requests().size(), 1);
    EXPECT_EQ(host.commands_of(QStringLiteral("DELE")).size(), 1);
    QDirIterator files(host.root(), {QStringLiteral("velcurin_check.txt")}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(files.hasNext()) << files.next().toStdString();
}

// A probe whose upload failed may stand, whole or in part: the host cut the
// transfer after its first bytes, or dropped the connection once the file was
// made. It goes with the others, whether the search goes on or ends there.
TEST(WebHostDiscovery, AFailedUploadLeavesNoProbe)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    QDir().mkpath(host.root() + QStringLiteral("/public_html"));
    struct Case {
        const char* name;
        QJsonObject faults;
    };
    const QList<Case> cases{
        {"cut", {{"cut", QJsonObject{{"match", wh::PROBE_NAME}, {"after", 1}}}}},
        {"dropped", {{"drop", QJsonObject{{"match", "STOR"}, {"done", true}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.set_faults(c.faults);
        try {
            wh::discover_base_path(host.settings());
        } catch (const std::exception&) {
            // The search may end with the host's failure; the probes go all the same.
        }
        host.set_faults({});
        EXPECT_FALSE(host.commands_of(QStringLiteral("STOR")).isEmpty());
        QStringList left;
        for (QDirIterator files(host.root(), {wh::PROBE_NAME}, QDir::Files, QDirIterator::Subdirectories);
             files.hasNext();)
            left << files.next();
        EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
        for (const QString& file : left)
            QFile::remove(file);
        host.clear_commands();
    }
}

// A catch-all page without the token, and a blank address that opens nothing.
TEST(WebHostDiscovery, CatchAllFindsNothingAndBlankAddressIsRefused)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    host.set_faults({{QStringLiteral("web"), QStringLiteral("catchall")}});
    const QVariantMap result = wh::discover_base_path(host.settings());
    EXPECT_EQ(result.value("found").toString(), QString());
    EXPECT_EQ(result.value("tried").toStringList().last(), QStringLiteral("/  (پاسخ سرور: 200)"));
    EXPECT_TRUE(result.value("detail").toString().contains(QStringLiteral("  • /  (پاسخ سرور: 200)")));
    EXPECT_FALSE(host.exists(QStringLiteral("velcurin_check.txt")));
    host.clear_commands();
    wh::WebHost blank = host.settings();
    blank.public_url = QStringLiteral("  ");
    try {
        wh::discover_base_path(blank);
        FAIL();
    } catch (const wh::WebHostError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("اول «آدرس عمومی» را وارد کنید."));
    }
    EXPECT_EQ(host.sessions(), 0);
}

// The end-to-end test passes, names a 404, and checks the address before
// writing.
TEST(WebHostTest, ReportsBothEndsAndChecksTheAddressFirst)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    const QString report = wh::test_connection(cfg);
    EXPECT_TRUE(report.startsWith(QStringLiteral("[۱] آپلود: فایل آزمایشی در «/acme» نوشته شد.\n[۲]")));
    EXPECT_FALSE(host.exists(QStringLiteral("acme/velcurin_check.txt")));

    host.set_faults({{QStringLiteral("web"), QStringLiteral("404")}});
    try {
        wh::test_connection(cfg);
        FAIL();
    } catch (const wh::WebHostError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("(۴۰۴)")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("الان مسیر: /acme")));
    }
    EXPECT_FALSE(host.exists(QStringLiteral("acme/velcurin_check.txt")));

    // An address without a scheme cannot be read back: nothing is uploaded.
    host.clear_commands();
    wh::WebHost bare = cfg;
    bare.public_url = QStringLiteral("reports.acme.ir");
    EXPECT_THROW(wh::test_connection(bare), wh::WebHostError);
    EXPECT_EQ(host.sessions(), 0);
}

// «توقف» while the probe is read back ends the test as stopped, and the probe
// goes all the same. A host that will not delete it, or that stops answering,
// has a few seconds, and the stop then says where the probe stays.
TEST(WebHostTest, StopAtTheReadBackTakesTheProbeAway)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    struct Case {
        const char* name;
        QJsonObject faults;  // beside the slow read-back
        bool left;  // the probe stays, and the stop says so
    };
    const QList<Case> cases{
        {"deleted", {}, false},
        {"deletion refused", {{"refuse", QJsonObject{{"DELE", QJsonArray{"*"}}}}}, true},
        // The deletion's session is the second to log in.
        {"host silent", {{"hold", QJsonObject{{"match", "PASS"}, {"nth", 2}}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject faults = c.faults;
        faults.insert("web_delay", 3);
        faults.insert("round", c.name);
        host.set_faults(faults);
        host.clear_commands();
        QElapsedTimer since;
        const std::function<bool()> at_read_back = stop_at_read_back(host, since);
        try {
            wh::test_connection(cfg, at_read_back);
            ADD_FAILURE() << "the test was not stopped";
        } catch (const wh::WebHostError& e) {
            EXPECT_TRUE(c.left) << e.message().toStdString();
            EXPECT_TRUE(e.stopped());
            EXPECT_EQ(e.message(), wh::PROBE_LEFT_TEXT.arg(QStringLiteral("/acme")));
        } catch (const wh::FtpError& e) {
            EXPECT_FALSE(c.left) << e.what();
            EXPECT_EQ(e.kind(), wh::FtpError::Kind::Stopped);
        }
        ASSERT_TRUE(since.isValid());
        EXPECT_LT(since.elapsed(), 6000);
        EXPECT_EQ(host.exists(QStringLiteral("acme/velcurin_check.txt")), c.left);
        host.set_faults({});
        QFile::remove(host.root() + QStringLiteral("/acme/velcurin_check.txt"));
    }
}

// A company folder with a blank, "%", "#" or "?" in its name, or one named
// "%2e%2e", is read back over the public address of that very folder: the
// name is encoded in the address, not read by the web server as another path.
TEST(WebHostTest, FolderNamesWithUrlCharactersAreReadBack)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    for (const QString& folder : {QStringLiteral("a b"), QStringLiteral("100%"), QStringLiteral("x#y"),
                                  QStringLiteral("q?a"), QStringLiteral("%2e%2e"), QStringLiteral("شرکت ۲")}) {
        const wh::WebHost cfg = host.settings(QStringLiteral("/"), folder);
        try {
            const QString report = wh::test_connection(cfg);
            EXPECT_TRUE(report.contains(QStringLiteral("[۲] آدرس عمومی: همان فایل از روی اینترنت خوانده شد.")))
                << folder.toStdString() << "\n" << report.toStdString();
        } catch (const wh::WebHostError& e) {
            ADD_FAILURE() << folder.toStdString() << "\n" << e.message().toStdString();
        }
        const QStringList asked = host.web_requests();
        EXPECT_TRUE(!asked.isEmpty() && asked.last().startsWith(QStringLiteral("GET /") + wh::_quote(folder) + u'/'))
            << folder.toStdString() << ": " << asked.join(u' ').toStdString();
        EXPECT_FALSE(host.exists(folder + QStringLiteral("/velcurin_check.txt")));
    }
}

}  // namespace
