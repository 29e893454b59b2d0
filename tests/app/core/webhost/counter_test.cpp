#include "app/core/webhost/webhost.h"
#include "support/ftp_host.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <future>
#include <vector>

namespace {

namespace wh = app::core::webhost;
using testing_support::FtpHost;
using testing_support::PhpServer;

const QString PAGE = QStringLiteral("0123456789abcdef01234567");

// A host that serves the probe as text does not run PHP; nothing is installed
// and the probe is gone.
TEST(WebHostCounter, NoPhpNoCounter)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    EXPECT_FALSE(wh::install_counter(cfg));
    EXPECT_FALSE(host.exists(QStringLiteral("acme/_vc_php_test.php")));
    EXPECT_FALSE(host.exists(QStringLiteral("acme/bazdid.php")));
    EXPECT_EQ(host.sessions(), 1);
    EXPECT_TRUE(wh::fetch_hits(cfg).isEmpty());
    host.put(QStringLiteral("acme/bazdid.json"), "[]");
    EXPECT_TRUE(wh::fetch_hits(cfg).isEmpty());
}

// «توقف» while the PHP probe is read back: the check ends as stopped, and the
// probe is deleted all the same.
TEST(WebHostCounter, StopAtTheReadBackTakesTheProbeAway)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    host.set_faults(QJsonObject{{"web_delay", 3}});
    try {
        wh::check_php(cfg, [&] { return !host.web_requests().isEmpty(); });
        ADD_FAILURE() << "the check was not stopped";
    } catch (const wh::FtpError& e) {
        EXPECT_EQ(e.kind(), wh::FtpError::Kind::Stopped);
    }
    EXPECT_FALSE(host.exists(QStringLiteral("acme/_vc_php_test.php")));
}

// The counts are read for the list alone: a slow host is left as soon as the
// stop is asked, and nothing is taken from the read cut short.
TEST(WebHostCounter, ReadingTheCountsHearsTheStop)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    const wh::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
    host.put(QStringLiteral("acme/bazdid.json"), R"({"0123456789abcdef01234567": {"count": 3, "last": ""}})");
    ASSERT_FALSE(wh::fetch_hits(cfg).isEmpty());
    host.set_faults(QJsonObject{{"web_delay", 8}});
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(wh::fetch_hits(cfg, [&] { return clock.elapsed() > 200; }).isEmpty());
    EXPECT_LT(clock.elapsed(), 2000);
}

class WebHostCounterPhp : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.running());
        php = std::make_unique<PhpServer>(host.root());
        ASSERT_TRUE(php->running());
        cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
        cfg.public_url = php->url();
        ASSERT_TRUE(wh::install_counter(cfg));
        list_pages({PAGE});
    }
    // The list of pages a publish puts beside the counter.
    void list_pages(const QStringList& pages) const
    {
        host.put(QStringLiteral("acme/") + wh::PAGES_FILE,
                 ("<?php return array('" + pages.join(QStringLiteral("','")) + "');\n").toLatin1());
    }
    QByteArray visit(const QString& query) const { return wh::_fetch(cfg.url_of({wh::COUNTER_NAME}) + query, 12).body; }
    FtpHost host;
    std::unique_ptr<PhpServer> php;
    wh::WebHost cfg;
};

// Twenty visits at once are twenty counts.
TEST_F(WebHostCounterPhp, ParallelVisitsAreAllCounted)
{
    std::vector<std::future<QByteArray>> visits;
    for (int i = 0; i < 20; ++i)
        visits.push_back(std::async(std::launch::async, [&] { return visit(QStringLiteral("?p=") + PAGE); }));
    for (auto& v : visits)
        EXPECT_TRUE(v.get().startsWith("{\"ok\":true"));
    const QVariantMap hits = wh::fetch_hits(cfg);
    EXPECT_EQ(hits.value(PAGE).toMap().value("count").toInt(), 20);
    EXPECT_EQ(hits.value(PAGE).toMap().value("last").toString().size(), 16);
}

// Only the site's own page names count; a peek counts nothing and leaves a
// counted page's entry as it was.
TEST_F(WebHostCounterPhp, OnlyPageNamesCountAndPeekCountsNothing)
{
    for (const char* query : {"?p=a.b/c", "?p=", "", "?p=0123456789abcdef0123456", "?p=0123456789abcdef012345678",
                              "?p=zz23456789abcdef01234567", "?p[]=x"})
        EXPECT_EQ(visit(QString::fromLatin1(query)), QByteArray("{\"ok\":false}")) << query;
    EXPECT_FALSE(host.exists(QStringLiteral("acme/bazdid.json")));
    EXPECT_EQ(visit(QStringLiteral("?p=") + PAGE + QStringLiteral("&peek=1")), QByteArray("{\"ok\":true,\"count\":0}"));
    const QVariantMap peeked = wh::fetch_hits(cfg).value(PAGE).toMap();
    EXPECT_EQ(peeked.value("count"), 0);
    EXPECT_EQ(peeked.value("last"), QString());
    EXPECT_EQ(visit(QStringLiteral("?p=") + PAGE + QStringLiteral("&peek=0")), QByteArray("{\"ok\":true,\"count\":1}"));
    const QByteArray before = host.read(QStringLiteral("acme/bazdid.json"));
    EXPECT_EQ(visit(QStringLiteral("?p=") + PAGE + QStringLiteral("&peek=yes")),
              QByteArray("{\"ok\":true,\"count\":1}"));
    EXPECT_EQ(host.read(QStringLiteral("acme/bazdid.json")), before);
}

// A peek never counts, but it writes the count file all the same: a listed
// page not yet in it is added with no visit and no time, the pages already
// there are kept, and the answer is the stored count. A name the last publish
// did not list is still never written, not even by a peek.
TEST_F(WebHostCounterPhp, PeekAddsTheListedPageWithoutAVisit)
{
    const QString other = QStringLiteral("abcdef0123456789abcdef01");
    const QString stranger = QStringLiteral("fedcba9876543210fedcba98");
    list_pages({PAGE, other});
    const QByteArray stored = "\"" + other.toLatin1() + "\":{\"count\":3,\"last\":\"2024-08-01 10:15\"}";
    host.put(QStringLiteral("acme/bazdid.json"), "{" + stored + "}");
    const QByteArray peek_page = visit(QStringLiteral("?p=") + PAGE + QStringLiteral("&peek=1"));
    const QByteArray peek_other = visit(QStringLiteral("?p=") + other + QStringLiteral("&peek=1"));
    const QByteArray peek_stranger = visit(QStringLiteral("?p=") + stranger + QStringLiteral("&peek=1"));
    struct Case {
        const char* what;
        QByteArray answer;
        QByteArray expected;
    };
    for (const Case& c : {Case{"new page", peek_page, "{\"ok\":true,\"count\":0}"},
                          Case{"stored page", peek_other, "{\"ok\":true,\"count\":3}"},
                          Case{"unlisted page", peek_stranger, "{\"ok\":true,\"count\":0}"}})
        EXPECT_EQ(c.answer.toStdString(), c.expected.toStdString()) << c.what;
    EXPECT_EQ(host.read(QStringLiteral("acme/bazdid.json")).toStdString(),
              ("{" + stored + ",\"" + PAGE.toLatin1() + "\":{\"count\":0,\"last\":\"\"}}").toStdString());
    EXPECT_EQ(visit(QStringLiteral("?p=") + PAGE + QStringLiteral("&peek=")), QByteArray("{\"ok\":true,\"count\":1}"));
}

// Peeks rewrite the file under the same lock as the counts: twenty visits
// among twenty peeks at once are still twenty counts.
TEST_F(WebHostCounterPhp, PeeksAmongVisitsLoseNoCount)
{
    std::vector<std::future<QByteArray>> requests;
    for (int i = 0; i < 40; ++i)
        requests.push_back(std::async(std::launch::async, [this, i] {
            return visit(QStringLiteral("?p=") + PAGE + (i % 2 ? QStringLiteral("&peek=1") : QString()));
        }));
    for (auto& r : requests)
        EXPECT_TRUE(r.get().startsWith("{\"ok\":true")) << "a request was refused";
    EXPECT_EQ(wh::fetch_hits(cfg).value(PAGE).toMap().value("count").toInt(), 20);
}

// A page name with a line break after it, or in capitals, is no page name:
// neither fills the count file with twins of real pages.
TEST_F(WebHostCounterPhp, TrailingBreakAndCapitalTwinsAreRefused)
{
    for (const QString& query : {QStringLiteral("?p=") + PAGE + QStringLiteral("%0A"),
                                 QStringLiteral("?p=") + PAGE.toUpper(),
                                 QStringLiteral("?p=") + PAGE.left(23) + QStringLiteral("F")})
        EXPECT_EQ(visit(query), QByteArray("{\"ok\":false}")) << query.toStdString();
    EXPECT_FALSE(host.exists(QStringLiteral("acme/bazdid.json")));
    EXPECT_EQ(visit(QStringLiteral("?p=") + PAGE), QByteArray("{\"ok\":true,\"count\":1}"));
}

// With the publish's list of pages beside the counter, a well-formed name
// that is not in it is not counted; the listed ones are.
TEST_F(WebHostCounterPhp, OnlyPublishedPagesAreCounted)
{
    const QString stranger = QStringLiteral("abcdef0123456789abcdef01");
    EXPECT_EQ(visit(QStringLiteral("?p=") + stranger), QByteArray("{\"ok\":false}"));
    EXPECT_EQ(visit(QStringLiteral("?p=") + PAGE), QByteArray("{\"ok\":true,\"count\":1}"));
    const QVariantMap hits = wh::fetch_hits(cfg);
    EXPECT_EQ(hits.keys(), QStringList{PAGE});
    // The list is run by the web server, never shown.
    EXPECT_FALSE(wh::_fetch(cfg.url_of({wh::PAGES_FILE}), 12).body.contains(PAGE.toLatin1()));
}

// The count file holds at most MAX_COUNTED_PAGES pages; those in it still
// count.
TEST_F(WebHostCounterPhp, PageCapStopsNewPages)
{
    QJsonObject full;
    for (int i = 0; i < wh::MAX_COUNTED_PAGES; ++i)
        full.insert(QStringLiteral("%1").arg(i, 24, 16, QLatin1Char('0')),
                    QJsonObject{{QStringLiteral("count"), 1}, {QStringLiteral("last"), QString()}});
    host.put(QStringLiteral("acme/bazdid.json"), QJsonDocument(full).toJson(QJsonDocument::Compact));
    list_pages({PAGE, full.keys().first()});
    EXPECT_EQ(visit(QStringLiteral("?p=") + PAGE), QByteArray("{\"ok\":false}"));
    EXPECT_EQ(visit(QStringLiteral("?p=") + full.keys().first()), QByteArray("{\"ok\":true,\"count\":2}"));
}

// Set up and not yet published: no list of pages beside the counter, and no
// name is counted; a peek still reads.
TEST_F(WebHostCounterPhp, NothingCountsBeforeTheFirstList)
{
    QFile::remove(host.root() + QStringLiteral("/acme/") + wh::PAGES_FILE);
    EXPECT_EQ(visit(QStringLiteral("?p=") + PAGE), QByteArray("{\"ok\":false}"));
    EXPECT_FALSE(host.exists(QStringLiteral("acme/bazdid.json")));
    EXPECT_EQ(visit(QStringLiteral("?p=") + PAGE + QStringLiteral("&peek=1")), QByteArray("{\"ok\":true,\"count\":0}"));
    list_pages({PAGE});
    EXPECT_EQ(visit(QStringLiteral("?p=") + PAGE), QByteArray("{\"ok\":true,\"count\":1}"));
}

}  // namespace
