// The manager packages of the site build and the change stamp behind them. A
// build with nothing changed gives every manager the cached package back
// without running a report; every change the reports can see (a row of any
// table they read, one of their settings, the user's rights, the range, the
// day, a company file put back from an older copy) builds them again, and the
// stamped build then publishes what a build without a cache would.
#include "app/core/clock.h"
#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "app/core/db/stamp.h"
#include "app/core/jalali.h"
#include "app/core/json.h"
#include "app/services/base/base.h"
#include "app/services/demo/demo.h"
#include "app/services/invoices.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/share.h"
#include "app/services/portal/site/site.h"
#include "support/company.h"
#include "support/temp_env.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

namespace site = app::services::portal_site;
namespace portal = app::services::portal;
namespace share = app::services::share;
namespace stamp_db = app::core::db;
using app::core::json::OrderedMap;
using app::services::base::Context;
using testing_support::TempEnv;
using testing_support::TestCompany;

const QString BOSS = QStringLiteral("boss");
const QString BOSS_PW = QStringLiteral("boss-pass-0001");
const QString CLIENT = QStringLiteral("client");
const QString CLIENT_PW = QStringLiteral("client-pass-01");

// The day the tests sit at the desk: late enough in its month that one month
// of the demo company has done everything once (a payment with an offset, a
// receipt of a debt), which it has not early in a month.
QDateTime sitting()
{
    return QDateTime(app::core::jalali::to_gregorian(QStringLiteral("1405/08/20")), QTime(11, 0));
}

class ManagerStampTest : public ::testing::Test {
protected:
    // One month of the demo company: a row in every table the reports read.
    static void SetUpTestSuite()
    {
        const app::core::clock::FixedClock at(sitting());
        suite_env = new TempEnv;
        demo_path = new QString(app::services::demo::build(suite_env->root() + QStringLiteral("/demo.db"), 1, 7));
    }
    static void TearDownTestSuite()
    {
        delete demo_path;
        delete suite_env;
    }

    TempEnv env;
    QString path = env.root() + QStringLiteral("/company.db");
    QTemporaryDir cache;
    std::unique_ptr<stamp_db::Database> db;
    std::unique_ptr<Context> ctx;

    // The clock moves on between builds, as between two sittings at the desk,
    // so that the customers' packages keep their stamps too.
    QDateTime moment = sitting();
    void later(qint64 seconds = 5)
    {
        moment = moment.addSecs(seconds);
        app::core::clock::set_fixed(moment);
    }

    void SetUp() override
    {
        app::core::clock::set_fixed(moment);
        ASSERT_TRUE(QFile::copy(*demo_path, path));
        open();
        site::save_account(*ctx, BOSS, BOSS_PW, site::KIND_MANAGER);
    }
    void TearDown() override
    {
        close();
        app::core::clock::reset();
    }

    void open()
    {
        db = std::make_unique<stamp_db::Database>(path);
        db->initialize();
        ctx = std::make_unique<Context>(*db, TestCompany::session(QStringLiteral("admin")));
    }
    void close()
    {
        ctx.reset();
        if (db)
            db->dispose();
        db.reset();
    }
    // The company file replaced by an older copy, as a restore does.
    void put_back(const QString& copy)
    {
        close();
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(path + suffix);
        ASSERT_TRUE(QFile::copy(copy, path));
        open();
    }
    QString stamp()
    {
        stamp_db::Lease lease = db->connect();
        return stamp_db::report_stamp(lease.conn()).value_or(QString());
    }
    int run(const QString& sql)
    {
        return db->write([&](stamp_db::Connection& c) { return c.execute(sql); });
    }

    // The reports' titles the build announced: one per report it ran.
    QStringList reports_run;
    site::BuildResult stamped(const QVariant& from = {}, const QVariant& to = {})
    {
        later();
        reports_run.clear();
        return site::build_site(*ctx, from, to, cache.path(), [&](int, int, const QString& what) {
            if (what.startsWith(QStringLiteral("ساخت گزارش «%1»: ").arg(BOSS)))
                reports_run << what;
        });
    }
    site::BuildResult cleared(const QVariant& from = {}, const QVariant& to = {})
    {
        QTemporaryDir empty;
        return site::build_site(*ctx, from, to, empty.path());
    }
    QString package_text(const site::BuildResult& r, const QString& user)
    {
        const QString name = QStringLiteral("d/%1.json").arg(site::account_key(site::doc_salt(*ctx), user));
        for (qsizetype i = 0; i < r.packages.size(); ++i)
            if (r.packages[i].first == name)
                return r.package_text(i);
        return {};
    }
    // The manager's payload less its time stamp.
    QString opened(const site::BuildResult& r)
    {
        const QString text = package_text(r, BOSS);
        EXPECT_FALSE(text.isEmpty());
        const QVariantMap blob = QJsonDocument::fromJson(text.toUtf8()).object().toVariantMap();
        OrderedMap payload = site::unseal(blob, BOSS_PW).value<OrderedMap>();
        payload.pairs.removeIf([](const auto& pair) { return pair.first == QStringLiteral("built"); });
        return app::core::json::dumps(QVariant::fromValue(payload));
    }
    // After a change: the reports ran again and the package holds what a
    // build without a cache gives; the build after it runs none.
    void expect_rebuilt(const QVariant& from = {}, const QVariant& to = {})
    {
        const auto ours = stamped(from, to);
        EXPECT_EQ(ours.made, 1);
        EXPECT_FALSE(reports_run.isEmpty());
        EXPECT_EQ(opened(ours), opened(cleared(from, to)));
        const auto again = stamped(from, to);
        EXPECT_EQ(again.made, 0);
        EXPECT_TRUE(reports_run.isEmpty());
        EXPECT_EQ(package_text(again, BOSS), package_text(ours, BOSS));
    }

    static TempEnv* suite_env;
    static QString* demo_path;
};

TempEnv* ManagerStampTest::suite_env = nullptr;
QString* ManagerStampTest::demo_path = nullptr;

// Nothing changed: the manager's package comes back byte for byte, no report
// runs and nothing is sealed; the publishing road's own writes (the site
// folder, the host's outcome) leave the stamp alone.
TEST_F(ManagerStampTest, UnchangedBuildRunsNoReport)
{
    site::save_account(*ctx, CLIENT, CLIENT_PW, site::KIND_CUSTOMER, QStringLiteral("0012345678"));
    // A host saved, whose results are then recorded.
    portal::save_host(*ctx, {{"server", "ftp.example.ir"}, {"user", "office"}, {"url", "https://r.example.ir"}});
    const auto first = stamped();
    EXPECT_EQ(first.made, 2);
    EXPECT_FALSE(reports_run.isEmpty());
    const QString before = stamp();
    ASSERT_EQ(before.size(), 16);

    later();
    share::build(*ctx);
    for (const bool ok : {true, false}) {
        portal::HostResultMark mark = portal::mark_host_result(*ctx, *portal::host_of(*ctx));
        ASSERT_EQ(portal::note_host_result(*ctx, mark, ok, ok ? QString() : QStringLiteral("قطع شد")),
                  portal::HostNoted::Recorded);
    }
    share::build(*ctx);
    EXPECT_EQ(stamp(), before);

    const auto idle = stamped();
    EXPECT_EQ(idle.made, 0);
    EXPECT_EQ(idle.sealed, 0);
    EXPECT_TRUE(reports_run.isEmpty());
    EXPECT_EQ(package_text(idle, BOSS), package_text(first, BOSS));
    EXPECT_EQ(opened(idle), opened(cleared()));
}

// Every table the reports read: an insert, an update and a delete each draw
// a new token, in the writing transaction.
TEST_F(ManagerStampTest, EveryWriteOnACoveredTableDrawsANewToken)
{
    app::services::invoices::issue(*ctx, db->scalar(QStringLiteral("SELECT MIN(id) FROM bills")).toLongLong());
    for (const QString& table : stamp_db::REPORT_STAMP_TABLES()) {
        SCOPED_TRACE(table.toStdString());
        stamp_db::Transaction tx = db->begin();
        stamp_db::Connection& c = tx.conn();
        // Table names come from the program's own list.
        c.execute(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
        const QString last = QStringLiteral("(SELECT MAX(rowid) FROM %1)").arg(table);
        ASSERT_GT(c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 0);
        const auto token = [&] { return stamp_db::report_stamp(c).value_or(QString()); };
        const QString start = token();
        c.execute(QStringLiteral("CREATE TEMP TABLE kept AS SELECT * FROM %1 WHERE rowid = %2").arg(table, last));
        c.execute(QStringLiteral("DELETE FROM %1 WHERE rowid = %2").arg(table, last));
        const QString deleted = token();
        c.execute(QStringLiteral("INSERT INTO %1 SELECT * FROM temp.kept").arg(table));
        const QString inserted = token();
        c.execute(QStringLiteral("UPDATE %1 SET rowid = rowid WHERE rowid = %2").arg(table, last));
        const QString updated = token();
        EXPECT_EQ(QSet<QString>({start, deleted, inserted, updated}).size(), 4);
        c.execute(QStringLiteral("DROP TABLE temp.kept"));
        tx.rollback();
    }
    // A write elsewhere (the audit, the settings) keeps the token.
    const QString before = stamp();
    db->set_setting(QStringLiteral("portal_views_cache"), QStringLiteral("{}"));
    run(QStringLiteral("INSERT INTO audit_log (ts, action) VALUES ('1403/01/01 10:00:00', 'test')"));
    EXPECT_EQ(stamp(), before);
}

// A change of each kind the reports show, made through SQL as any writer
// would, builds them again.
TEST_F(ManagerStampTest, EachKindOfChangeRebuilds)
{
    stamped();
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const QList<Change> changes{
        {"a bill's freight", [&] { run(QStringLiteral("UPDATE bills SET freight_amount = freight_amount + 10000 WHERE id = (SELECT MAX(id) FROM bills)")); }},
        {"a bill deleted", [&] { run(QStringLiteral("DELETE FROM bills WHERE id = (SELECT MAX(id) FROM bills WHERE id NOT IN (SELECT bill_id FROM debts WHERE bill_id IS NOT NULL) AND id NOT IN (SELECT bill_id FROM invoices))")); }},
        {"an expense", [&] { run(QStringLiteral("UPDATE expenses SET amount = amount + 1000 WHERE id = (SELECT MIN(id) FROM expenses)")); }},
        {"a debt payment", [&] { run(QStringLiteral("UPDATE debt_payments SET amount = amount + 1 WHERE id = (SELECT MIN(id) FROM debt_payments)")); }},
        {"a driver's name", [&] { run(QStringLiteral("UPDATE drivers SET full_name = full_name || ' دوم' WHERE id = (SELECT MIN(id) FROM drivers)")); }},
        {"the company profile", [&] { run(QStringLiteral("UPDATE company SET manager_name = 'مدیر تازه'")); }},
        {"a payslip", [&] { run(QStringLiteral("UPDATE payroll SET base_salary = base_salary + 1 WHERE id = (SELECT MIN(id) FROM payroll)")); }},
        {"a partner", [&] { run(QStringLiteral("UPDATE partners SET full_name = full_name || ' ب' WHERE id = (SELECT MIN(id) FROM partners)")); }},
        {"a share setting", [&] { db->set_setting(QStringLiteral("company_share_pct"), 7.5); }},
        {"a report layout setting", [&] { db->set_setting(QStringLiteral("report_signatures"), QStringLiteral("مدیر|حسابدار")); }},
        {"the manager period", [&] { db->set_setting(portal::MANAGER_RANGE_KEY, QStringLiteral("m12")); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.apply();
        expect_rebuilt();
    }
}

// A change committed while the reports are being built may or may not be in
// them: the package is then kept unstamped, so that not even the file put back
// to the token read before the build passes for it.
TEST_F(ManagerStampTest, ChangeWhileTheReportsAreBuiltIsSeen)
{
    stamped();  // the company's document salt is drawn before the copy
    run(QStringLiteral("UPDATE bills SET freight_amount = freight_amount + 10000 WHERE id = (SELECT MAX(id) FROM bills)"));
    const QString copy = env.root() + QStringLiteral("/older.db");
    db->backup_to(copy);
    bool changed = false;
    later();
    site::build_site(*ctx, {}, {}, cache.path(), [&](int, int, const QString& what) {
        if (!changed && what.startsWith(QStringLiteral("ساخت گزارش «%1»: ").arg(BOSS))) {
            run(QStringLiteral("UPDATE expenses SET amount = amount + 1000 WHERE id = (SELECT MIN(id) FROM expenses)"));
            changed = true;
        }
    });
    ASSERT_TRUE(changed);
    put_back(copy);
    expect_rebuilt();
}

// The key follows what the caller may see, the day (an open end is today)
// and the dates asked for; a new password of the manager reseals.
TEST_F(ManagerStampTest, RightsDayAndRangeRebuild)
{
    stamped();
    ctx = std::make_unique<Context>(*db, TestCompany::session(QStringLiteral("operator")));
    const auto narrower = stamped();
    EXPECT_EQ(narrower.made, 1);
    EXPECT_EQ(opened(narrower), opened(cleared()));
    ctx = std::make_unique<Context>(*db, TestCompany::session(QStringLiteral("admin")));
    expect_rebuilt();

    // With the period "all" both ends are open: only the day tells.
    db->set_setting(portal::MANAGER_RANGE_KEY, QStringLiteral("all"));
    expect_rebuilt();
    later(24 * 3600);
    expect_rebuilt();
    expect_rebuilt(QStringLiteral("1300/01/01"), QVariant());
    expect_rebuilt(QStringLiteral("1300/01/01"), app::core::jalali::today());

    site::save_account(*ctx, BOSS, QStringLiteral("boss-pass-0002"), site::KIND_MANAGER);
    const auto resealed = stamped();
    EXPECT_EQ(resealed.made, 1);
    EXPECT_EQ(resealed.sealed, 1);
}

// A company file put back from an older copy has the token of its own time,
// which no later build was stamped with, even after as many changes as were
// made since the copy.
TEST_F(ManagerStampTest, FilePutBackFromAnOlderCopyRebuilds)
{
    stamped();  // the company's document salt is drawn before the copy
    const QString copy = env.root() + QStringLiteral("/older.db");
    db->backup_to(copy);
    run(QStringLiteral("UPDATE bills SET freight_amount = freight_amount + 10000 WHERE id = (SELECT MAX(id) FROM bills)"));
    stamped();
    ASSERT_EQ(stamped().made, 0);

    put_back(copy);
    expect_rebuilt();

    // The same number of changes since the copy as before it was put back.
    put_back(copy);
    run(QStringLiteral("UPDATE expenses SET amount = amount + 1000 WHERE id = (SELECT MIN(id) FROM expenses)"));
    expect_rebuilt();
}

// A file from before the stamp has none until its next opening: each build
// runs the reports; once opened, the stamp is kept and trusted.
TEST_F(ManagerStampTest, OlderFileGetsTheStampAtOpening)
{
    const auto drop_stamp = [&] {
        db->write([&](stamp_db::Connection& c) {
            for (const stamp_db::Row& r : c.fetchall(QStringLiteral(
                     "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'data\\_stamp\\_%' ESCAPE '\\'")))
                c.execute(QStringLiteral("DROP TRIGGER \"%1\"").arg(r.value(QStringLiteral("name")).toString()));
            c.execute(QStringLiteral("DROP TABLE data_stamps"));
        });
    };
    drop_stamp();
    EXPECT_EQ(stamped().made, 1);
    EXPECT_EQ(stamped().made, 1);
    EXPECT_FALSE(reports_run.isEmpty());

    close();
    open();
    EXPECT_EQ(stamp().size(), 16);
    expect_rebuilt();
    const QString kept = stamp();
    close();
    open();
    EXPECT_EQ(stamp(), kept);  // opening again draws no new token

    // One trigger gone: no stamp is trusted until the opening makes them anew.
    run(QStringLiteral("DROP TRIGGER data_stamp_expenses_update"));
    run(QStringLiteral("UPDATE expenses SET amount = amount + 1000 WHERE id = (SELECT MIN(id) FROM expenses)"));
    EXPECT_TRUE(stamp().isEmpty());
    const auto unstamped = stamped();
    EXPECT_EQ(unstamped.made, 1);
    EXPECT_EQ(opened(unstamped), opened(cleared()));
    close();
    open();
    EXPECT_NE(stamp(), kept);
    expect_rebuilt();
}

// What the manager reports read, as their statements show it on the demo
// company: the covered tables exactly, the listed settings and the file's
// creation time. A report reading anything else must be covered before the
// cached reports can be trusted.
TEST_F(ManagerStampTest, CoveredTablesAreWhatTheReportsRead)
{
    QStringList statements;
    QList<OrderedMap> open_range;
    QList<OrderedMap> given_range;
    {
        // Unset however the reads end: the trace is the program's, the list the test's.
        const auto untrace = qScopeGuard([] { stamp_db::Database::set_trace({}); });
        stamp_db::Database::set_trace([&](const QString& sql) { statements << sql; });
        db->dispose();
        open_range = portal::manager_reports(*ctx);
        given_range = portal::manager_reports(*ctx, QStringLiteral("1300/01/01"), app::core::jalali::today());
    }
    ASSERT_GE(open_range.size(), 12);
    ASSERT_GE(given_range.size(), 12);

    QSet<QString> tables;
    QSet<QString> settings;
    QSet<QString> meta;
    static const QRegularExpression keyed(QStringLiteral("\\bkey\\s*=\\s*'([a-z0-9_]+)'"));
    for (const QString& sql : statements) {
        for (const stamp_db::Table& table : stamp_db::metadata())
            if (QRegularExpression(QStringLiteral("\\b%1\\b").arg(table.name)).match(sql).hasMatch())
                tables << table.name;
        for (const char* name : {"settings", "meta"}) {
            if (!QRegularExpression(QStringLiteral("\\bFROM %1\\b").arg(QLatin1String(name))).match(sql).hasMatch())
                continue;
            QSet<QString>& keys = QLatin1String(name) == QLatin1String("settings") ? settings : meta;
            auto it = keyed.globalMatch(sql);
            ASSERT_TRUE(it.hasNext()) << "a read of every key: " << sql.toStdString();
            while (it.hasNext())
                keys << it.next().captured(1);
        }
    }
    QSet<QString> expected(stamp_db::REPORT_STAMP_TABLES().cbegin(), stamp_db::REPORT_STAMP_TABLES().cend());
    expected << QStringLiteral("settings") << QStringLiteral("meta");
    QStringList read(tables.cbegin(), tables.cend());
    QStringList covered(expected.cbegin(), expected.cend());
    read.sort();
    covered.sort();
    EXPECT_EQ(read.join(QLatin1Char(' ')).toStdString(), covered.join(QLatin1Char(' ')).toStdString());
    for (const QString& key : settings)
        EXPECT_TRUE(portal::MANAGER_REPORT_SETTINGS().contains(key)) << key.toStdString();
    EXPECT_EQ(meta, QSet<QString>{QStringLiteral("created_at")});
}

}  // namespace
