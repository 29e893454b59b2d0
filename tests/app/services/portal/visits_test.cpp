// Visit counts: page names, the local copy, and the counter on a loopback host.
#include "fixture.h"

#include "app/core/webhost/webhost.h"
#include "support/ftp_host.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

using namespace portal_testing;
using testing_support::FtpHost;
using testing_support::PhpServer;

namespace {

// Takes away the record seam a test set, whatever ends the test.
struct RecordHookReset {
    RecordHookReset() = default;
    RecordHookReset(const RecordHookReset&) = delete;
    RecordHookReset& operator=(const RecordHookReset&) = delete;
    ~RecordHookReset() { portal::_set_record_hook({}); }
};

}  // namespace

class PortalVisitsTest : public PortalTest {
protected:
    QString slug_of(const QString& code) { return portal::view_slug(*ctx, {{"code", code}}); }
    void cache(const QString& json) { db.set_setting(portal::VIEWS_KEY, json); }
};

// A page name is 24 hexadecimal digits from the company's seed and the
// trimmed code; no code, no page and no seed.
TEST_F(PortalVisitsTest, PageNames)
{
    EXPECT_EQ(slug_of("  "), "");
    EXPECT_EQ(portal::view_slug(*ctx, {}), "");
    EXPECT_FALSE(db.get_setting(portal::SEED_KEY).isValid());
    const QString first = slug_of("0012345678");
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{24}$").match(first).hasMatch()) << first.toStdString();
    const QString seed = db.get_setting(portal::SEED_KEY).toString();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{16}$").match(seed).hasMatch()) << seed.toStdString();
    EXPECT_EQ(slug_of(" 0012345678 "), first);
    EXPECT_NE(slug_of("0012345679"), first);
    EXPECT_EQ(db.get_setting(portal::SEED_KEY).toString(), seed);
    EXPECT_FALSE(first.contains("0012345678"));
    // Another company's seed gives the same code another name.
    db.set_setting(portal::SEED_KEY, "00112233445566ff");
    EXPECT_NE(slug_of("0012345678"), first);
}

// Counts come from the local copy by customer key; customers without a valid
// code and pages of nobody are left out, but every page adds to the total.
TEST_F(PortalVisitsTest, CountsFromTheLocalCopy)
{
    add_company();
    EXPECT_TRUE(portal::view_counts(*ctx).isEmpty());
    EXPECT_EQ(portal::total_views(*ctx), 0);
    const QString a = slug_of("0012345678");
    const QString d = slug_of(QStringLiteral("۰۰۹۸۷۶۵۴۳۲"));
    const QString nine = slug_of("123456789");
    cache(QStringLiteral(R"({"%1": {"count": "7.9", "last": "1403/05/01 10:00"}, "%2": {"count": null},)"
                         R"( "%3": {"count": 5}, "ffffffffffffffffffffffff": {"count": 3}, "x": 4})")
              .arg(a, d, nine));
    const QVariantMap counts = portal::view_counts(*ctx);
    EXPECT_EQ(counts.size(), 2);
    EXPECT_EQ(counts.value("0012345678").toMap(),
              QVariantMap({{"count", qint64(7)}, {"last", "1403/05/01 10:00"}}));
    EXPECT_EQ(counts.value(QStringLiteral("۰۰۹۸۷۶۵۴۳۲")).toMap(), QVariantMap({{"count", qint64(0)}, {"last", ""}}));
    EXPECT_EQ(portal::total_views(*ctx), 7 + 0 + 5 + 3);
    cache("{broken");
    EXPECT_TRUE(portal::view_counts(*ctx).isEmpty());
    cache("[1]");
    EXPECT_EQ(portal::total_views(*ctx), 0);
}

// Without a host: no counter, an empty `host_php`, and the local copy.
TEST_F(PortalVisitsTest, NoHostKeepsTheLocalCopy)
{
    db.set_setting(portal::PHP_KEY, "yes");
    EXPECT_FALSE(portal::setup_counter(*ctx));
    EXPECT_EQ(db.get_setting(portal::PHP_KEY).toString(), "");
    EXPECT_FALSE(portal::php_ready(*ctx));
    cache(R"({"abc": {"count": 2}})");
    EXPECT_EQ(portal::refresh_views(*ctx).value("abc").toMap().value("count").toInt(), 2);
}

// The counter installed on a loopback host: visits read back, an empty answer
// keeps the copy, a newer map replaces it whole.
TEST_F(PortalVisitsTest, CounterOnTheHost)
{
    add_company();
    FtpHost host;
    ASSERT_TRUE(host.running());
    PhpServer php(host.root());
    ASSERT_TRUE(php.running());
    portal::save_host(*ctx, host.portal_fields("acme", php.url()));
    ASSERT_TRUE(portal::host_of(*ctx));
    ASSERT_TRUE(portal::setup_counter(*ctx)) << "counter not installed";
    EXPECT_EQ(db.get_setting(portal::PHP_KEY).toString(), "yes");

    // No visit yet: the host answers nothing and the old copy stays.
    cache(R"({"old": {"count": 9}})");
    EXPECT_EQ(portal::total_views(*ctx), 9);
    EXPECT_TRUE(portal::view_counts(*ctx, true).isEmpty());
    EXPECT_EQ(portal::total_views(*ctx), 9);

    const portal::WebHost saved = *portal::host_of(*ctx);
    const QString page = slug_of("0012345678");
    // The list of pages the publish puts beside the counter.
    host.put("acme/" + app::core::webhost::PAGES_FILE, ("<?php return array('" + page + "');\n").toLatin1());
    for (int i = 0; i < 3; ++i)
        app::core::webhost::_fetch(saved.url_of({app::core::webhost::COUNTER_NAME}) + "?p=" + page, 12);
    const QVariantMap counts = portal::view_counts(*ctx, true);
    EXPECT_EQ(counts.value("0012345678").toMap().value("count").toLongLong(), 3);
    EXPECT_EQ(portal::total_views(*ctx), 3);

    // With the counter marked missing the host is not asked.
    host.put("acme/bazdid.json", "{}");
    db.set_setting(portal::PHP_KEY, "no");
    EXPECT_EQ(portal::view_counts(*ctx, true).value("0012345678").toMap().value("count").toLongLong(), 3);
}

// A set-up that ends after the user saved another host keeps no answer: the
// new host was never asked whether it runs PHP.
TEST_F(PortalVisitsTest, AnswerOfAnotherHostIsNotKept)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    portal::save_host(*ctx, host.portal_fields("acme", host.web_url()));
    ASSERT_TRUE(portal::host_of(*ctx));
    // The probe is read back slowly: the set-up is still at it while the
    // settings change.
    host.set_faults(QJsonObject{{"web_delay", 2}});
    const app::core::db::Database worker_db = db;
    const std::optional<app::services::base::Session> session = ctx->session;
    std::thread worker([worker_db, session] {
        app::services::base::Context other(worker_db, session);
        portal::setup_counter(other);
    });
    QElapsedTimer waited;
    waited.start();
    while (host.web_requests().isEmpty() && waited.elapsed() < 20000)
        QThread::msleep(20);
    const bool asking = !host.web_requests().isEmpty();
    portal::save_host(*ctx, {{"slug", "beta"}});
    worker.join();
    ASSERT_TRUE(asking);
    EXPECT_EQ(db.get_setting(portal::PHP_KEY).toString().toStdString(), "");
}

// «توقف» heard only after the host's last answer, just before the set-up's
// write: it ends as stopped and records nothing, as every stop of the set-up.
TEST_F(PortalVisitsTest, StopBeforeTheCountersWriteRecordsNothing)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    const RecordHookReset reset;
    portal::save_host(*ctx, host.portal_fields("acme", host.web_url()));
    db.set_setting(portal::PHP_KEY, QString());
    // The stop comes between the host check and the write.
    const auto asked = std::make_shared<std::atomic_bool>(false);
    portal::_set_record_hook([asked] { *asked = true; });
    try {
        portal::setup_counter(*ctx, [asked] { return asked->load(); });
        ADD_FAILURE() << "not stopped";
    } catch (const app::core::webhost::FtpError& e) {
        EXPECT_EQ(e.kind(), app::core::webhost::FtpError::Kind::Stopped);
    }
    EXPECT_TRUE(asked->load());
    EXPECT_EQ(db.get_setting(portal::PHP_KEY).toString().toStdString(), "");
}

// What the counter's set-up and the visit counts' read keep is of the host
// they asked, decided inside the write that keeps it: a save of another host
// landing between that host's check and the write, or during the read,
// leaves `host_php` and the local copy of the counts as they were, and the
// read gives the local copy.
TEST_F(PortalVisitsTest, SaveOfAnotherHostDuringTheWorkKeepsNothing)
{
    FtpHost host;
    ASSERT_TRUE(host.running());
    const RecordHookReset reset;
    const app::core::db::Database worker_db = db;
    const std::optional<app::services::base::Session> session = ctx->session;
    const auto save_other = [worker_db, session] {
        app::services::base::Context other(worker_db, session);
        portal::save_host(other, {{"slug", "beta"}});
    };
    const QString kept = R"({"old": {"count": 9}})";
    for (const bool during_the_read : {false, true}) {
        SCOPED_TRACE(during_the_read ? "during the read" : "between the check and the write");
        portal::save_host(*ctx, host.portal_fields("acme", host.web_url()));
        ASSERT_TRUE(portal::host_of(*ctx));
        db.set_setting(portal::PHP_KEY, "yes");
        cache(kept);
        host.put("acme/" + app::core::webhost::HITS_FILE, R"({"new": {"count": 3}})");
        if (during_the_read) {
            // The counts are read back slowly: the read is still at it while
            // the settings change.
            host.set_faults(QJsonObject{{"web_delay", 2}});
            host.clear_commands();
            std::thread saver([&host, save_other] {
                QElapsedTimer waited;
                waited.start();
                while (host.web_requests().isEmpty() && waited.elapsed() < 20000)
                    QThread::msleep(20);
                save_other();
            });
            const QVariantMap read = portal::refresh_views(*ctx);
            saver.join();
            host.set_faults({});
            EXPECT_EQ(read.keys(), QStringList{"old"});
        } else {
            portal::_set_record_hook([save_other] {
                portal::_set_record_hook({});
                save_other();
            });
            EXPECT_FALSE(portal::setup_counter(*ctx));  // no PHP on this host
            EXPECT_EQ(db.get_setting(portal::PHP_KEY).toString().toStdString(), "yes");
            portal::save_host(*ctx, {{"slug", "acme"}});
            portal::_set_record_hook([save_other] {
                portal::_set_record_hook({});
                save_other();
            });
            EXPECT_EQ(portal::refresh_views(*ctx).keys(), QStringList{"old"});
            portal::_set_record_hook({});
        }
        EXPECT_EQ(db.get_setting(portal::VIEWS_KEY).toString(), kept);
    }
}
