// The drivers' balances and bill counts kept by the triggers of debts and
// bills: the list reads them instead of computing them, and they always equal
// the computed figures, after random writes, rolled-back writes, a writer
// killed part-way and the opening's fill of a file without them.
#include "app/core/db/fixes.h"

#include "fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <csignal>
#include <random>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace drivers = app::services::drivers;
using app::core::db::Connection;
using app::core::db::Database;
using namespace drivers_testing;

namespace {

using FigureMap = QMap<qint64, QPair<qint64, qint64>>;

// driver id -> (balance, bill count), without the drivers whose both figures are 0.
FigureMap figures_by(Database& db, const QString& sql)
{
    FigureMap out;
    for (const QVariantMap& r : db.fetchall(sql)) {
        const qint64 balance = r.value(u"balance"_qs).toLongLong();
        const qint64 bills = r.value(u"bills_count"_qs).toLongLong();
        if (balance != 0 || bills != 0)
            out.insert(r.value(u"driver_id"_qs).toLongLong(), {balance, bills});
    }
    return out;
}

FigureMap kept_figures(Database& db)
{
    return figures_by(db, u"SELECT driver_id, balance, bills_count FROM driver_figures"_qs);
}

FigureMap computed_figures(Database& db)
{
    return figures_by(db, QLatin1String(app::core::db::DRIVER_FIGURES_COMPUTED_SQL));
}

// Random writes to debts and bills over drivers 1..`drivers`, `count` of them
// on one connection: inserts, amount and driver changes, deletions.
void random_figure_writes(Connection& c, std::mt19937& rng, int drivers, int count)
{
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    auto some_driver = [&]() -> QVariant { return qint64(1 + pick(drivers)); };
    for (int i = 0; i < count; ++i) {
        switch (pick(9)) {
        case 0:
        case 1:
            app::core::db::table(u"debts"_qs).insert(c, {{u"date"_qs, u"1403/05/01"_qs},
                                                         {u"driver_id"_qs, some_driver()},
                                                         {u"debit"_qs, qint64(pick(5) * 100000)},
                                                         {u"credit"_qs, qint64(pick(3) * 70000)}});
            break;
        case 2:
            c.execute(u"UPDATE debts SET credit = credit + :x WHERE id IN (SELECT id FROM debts ORDER BY random() LIMIT 1)"_qs,
                      {{u"x"_qs, qint64(pick(4) * 50000)}});
            break;
        case 3:
            c.execute(u"UPDATE debts SET driver_id = :d, debit = debit + 1 "
                      "WHERE id IN (SELECT id FROM debts ORDER BY random() LIMIT 1)"_qs,
                      {{u"d"_qs, some_driver()}});
            break;
        case 4:
            c.execute(u"DELETE FROM debts WHERE id IN (SELECT id FROM debts ORDER BY random() LIMIT 1)"_qs);
            break;
        case 5:
        case 6:
            app::core::db::table(u"bills"_qs).insert(
                c, {{u"date"_qs, u"1403/05/01"_qs}, {u"driver_id"_qs, pick(6) == 0 ? QVariant() : some_driver()}});
            break;
        case 7:
            c.execute(u"UPDATE bills SET driver_id = :d WHERE id IN (SELECT id FROM bills ORDER BY random() LIMIT 1)"_qs,
                      {{u"d"_qs, pick(5) == 0 ? QVariant() : some_driver()}});
            break;
        default:
            c.execute(u"DELETE FROM bills WHERE id IN (SELECT id FROM bills ORDER BY random() LIMIT 1)"_qs);
            break;
        }
    }
}

class DriverFiguresTest : public DriversTest {
protected:
    void add_drivers(int n)
    {
        for (int i = 0; i < n; ++i)
            driver(u"راننده %1"_qs.arg(i + 1));
    }

    // Drops one of the triggers, as a file of a program without them would be.
    void lose_a_trigger()
    {
        co.db.write([](Connection& c) { c.execute(u"DROP TRIGGER driver_figures_bill_update"_qs); });
    }
};

// The list with the kept figures gives the same rows, columns, figures and
// order as the computed list it replaces, on settled, partly paid and offset
// debts, a deleted and a deactivated file, a moved bill and tied names.
TEST_F(DriverFiguresTest, ListEqualsTheComputedList)
{
    const qint64 settled = driver(u"رضا"_qs, plate(u"31"_qs, u"ع"_qs, u"748"_qs, u"18"_qs));
    debt(settled, 1000000);
    debt(settled, 0, 1000000);
    const qint64 partly = driver(u"رضا"_qs);
    debt(partly, 1000000, 400000);
    bill(partly);
    const qint64 offset = driver(u"رضا"_qs, plate(u"12"_qs, u"ب"_qs, u"345"_qs));
    debt(offset, 300000);
    debt(offset, 0, 700000);
    const qint64 moved = driver(u"کاوه"_qs);
    const qint64 moved_bill = bill(moved);
    bill(moved);
    co.db.write([&](Connection& c) {
        c.execute(u"UPDATE bills SET driver_id = :d WHERE id = :b"_qs, {{u"d"_qs, partly}, {u"b"_qs, moved_bill}});
    });
    const qint64 gone = driver(u"پاک‌شده"_qs);
    EXPECT_EQ(drivers::delete_(ctx, gone), u"deleted"_qs);
    const qint64 retired = driver(u"بازنشسته"_qs);
    debt(retired, 250000);
    EXPECT_EQ(drivers::delete_(ctx, retired), u"deactivated"_qs);
    raw(u"bills"_qs, {{u"date"_qs, u"1403/05/01"_qs}, {u"driver_id"_qs, QVariant()}});  // a bill of no driver file
    driver(u"بی‌حساب"_qs);

    QList<drivers::ListFilter> filters(3);
    filters[1].active = true;
    filters[2].q = u"رضا"_qs;
    // The page's narrower read: the same rows, order and figures, its columns alone.
    const QStringList page_keys = drivers::PAGE_COLUMNS + QStringList{u"plate"_qs, u"balance"_qs, u"bills_count"_qs};
    auto page_rows = [&](const drivers::ListFilter& f) {
        drivers::ListFilter narrow = f;
        narrow.page_columns = true;
        return app::core::db::to_maps(drivers::list_drivers(ctx, narrow));
    };
    auto projected = [&](const QList<QVariantMap>& rows) {
        QList<QVariantMap> out;
        for (const QVariantMap& r : rows) {
            QVariantMap p;
            for (const QString& k : page_keys)
                p.insert(k, r.value(k));
            out.append(p);
        }
        return out;
    };
    QList<QList<QVariantMap>> kept;
    for (const auto& f : filters) {
        kept.append(app::core::db::to_maps(drivers::list_drivers(ctx, f)));
        EXPECT_EQ(page_rows(f), projected(kept.last()));
    }
    ASSERT_TRUE(app::core::db::driver_figures_kept(co.db.connect().conn()));
    lose_a_trigger();
    ASSERT_FALSE(app::core::db::driver_figures_kept(co.db.connect().conn()));
    for (int i = 0; i < filters.size(); ++i) {
        EXPECT_EQ(kept.at(i), app::core::db::to_maps(drivers::list_drivers(ctx, filters.at(i)))) << "filter " << i;
        EXPECT_EQ(page_rows(filters.at(i)), projected(kept.at(i))) << "filter " << i;
    }
    ASSERT_EQ(kept.first().size(), 6);
    EXPECT_EQ(kept.first().last().value(u"id"_qs).toLongLong(), retired);  // the deactivated file comes last
    QHash<qint64, QPair<qint64, qint64>> shown;
    for (const QVariantMap& r : kept.first())
        shown.insert(r.value(u"id"_qs).toLongLong(),
                     {r.value(u"balance"_qs).toLongLong(), r.value(u"bills_count"_qs).toLongLong()});
    EXPECT_EQ(shown.value(settled), qMakePair(qint64(0), qint64(0)));
    EXPECT_EQ(shown.value(partly), qMakePair(qint64(600000), qint64(2)));
    EXPECT_EQ(shown.value(offset), qMakePair(qint64(-400000), qint64(0)));
    EXPECT_EQ(shown.value(moved), qMakePair(qint64(0), qint64(1)));
    EXPECT_EQ(shown.value(retired), qMakePair(qint64(250000), qint64(0)));
}

// Random writes, and writes rolled back, leave the kept figures equal to the
// computed ones.
TEST_F(DriverFiguresTest, FollowRandomWrites)
{
    add_drivers(12);
    std::mt19937 rng(20240518);
    for (int round = 0; round < 30; ++round) {
        co.db.write([&](Connection& c) { random_figure_writes(c, rng, 12, 25); });
        if (round % 5 == 4) {
            EXPECT_THROW(co.db.write([&](Connection& c) {
                random_figure_writes(c, rng, 12, 25);
                throw std::runtime_error("given up");
            }),
                         std::runtime_error);
        }
        ASSERT_EQ(kept_figures(co.db), computed_figures(co.db)) << "round " << round;
    }
    EXPECT_FALSE(computed_figures(co.db).isEmpty());
}

// Opening a file whose figures are missing or whose triggers differ fills them
// again from the debts and bills; opening a file that has them keeps them.
TEST_F(DriverFiguresTest, OpeningFillsMissingFigures)
{
    add_drivers(6);
    std::mt19937 rng(7);
    co.db.write([&](Connection& c) { random_figure_writes(c, rng, 6, 80); });
    const FigureMap expected = computed_figures(co.db);
    ASSERT_FALSE(expected.isEmpty());
    struct Case {
        const char* name;
        QStringList damage;
    };
    const Case cases[] = {
        {"no table", {u"DROP TABLE driver_figures"_qs}},
        {"a trigger lost", {u"DROP TRIGGER driver_figures_debt_update"_qs}},
        {"a trigger of another shape",
         {u"DROP TRIGGER driver_figures_bill_delete"_qs,
          u"CREATE TRIGGER driver_figures_bill_delete AFTER DELETE ON bills BEGIN SELECT 1; END"_qs}},
    };
    for (const Case& k : cases) {
        co.db.write([&](Connection& c) {
            c.execute(u"UPDATE driver_figures SET balance = balance + 1"_qs);
            for (const QString& statement : k.damage)
                c.execute(statement);
        });
        {
            Database reopened(co.path);
            reopened.initialize();
            EXPECT_TRUE(app::core::db::driver_figures_kept(reopened.connect().conn())) << k.name;
            EXPECT_EQ(kept_figures(reopened), expected) << k.name;
            reopened.dispose();
        }
    }
    // A file with its figures in place keeps them as they are at opening.
    co.db.write([](Connection& c) { c.execute(u"UPDATE driver_figures SET bills_count = bills_count + 5"_qs); });
    const FigureMap altered = kept_figures(co.db);
    {
        Database reopened(co.path);
        reopened.initialize();
        EXPECT_EQ(kept_figures(reopened), altered);
        reopened.dispose();
    }
}

// A writer killed with SIGKILL in the middle of its transactions leaves the
// figures equal to the computed ones. The writer is this test program.
TEST_F(DriverFiguresTest, KilledWriterLeavesThemEqual)
{
    if (!qEnvironmentVariableIsEmpty("VELCURIN_FIGURES_WRITER"))
        GTEST_SKIP() << "runs only as the parent";
    add_drivers(20);
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    QList<QByteArray> env_store{"VELCURIN_FIGURES_WRITER=" + co.path.toUtf8()};
    for (char** e = environ; *e; ++e)
        if (!QByteArray(*e).startsWith("GTEST_") && !QByteArray(*e).startsWith("VELCURIN_FIGURES_WRITER="))
            env_store.append(QByteArray(*e));
    std::vector<char*> envp;
    for (QByteArray& e : env_store)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char filter[] = "--gtest_filter=DriverFiguresWriter.WritesUntilKilled";
    char* argv[] = {const_cast<char*>(program.constData()), filter, nullptr};
    for (int kill_after : {300, 650, 1000}) {
        const qint64 before = count(u"SELECT COUNT(*) FROM bills"_qs);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, envp.data()), 0);
        // Killed once it committed some writes, at a different moment each time.
        bool wrote = false;
        for (int waited = 0; waited < 60000 && !wrote; waited += 20) {
            QThread::msleep(20);
            wrote = count(u"SELECT COUNT(*) FROM bills"_qs) > before;
        }
        QThread::msleep(kill_after % 400);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(wrote);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_EQ(kept_figures(co.db), computed_figures(co.db)) << "killed after " << kill_after;
        Database reopened(co.path);
        reopened.initialize();
        EXPECT_EQ(kept_figures(reopened), computed_figures(reopened)) << "killed after " << kill_after;
        reopened.dispose();
    }
}

TEST(DriverFiguresWriter, WritesUntilKilled)
{
    const QString path = qEnvironmentVariable("VELCURIN_FIGURES_WRITER");
    if (path.isEmpty())
        GTEST_SKIP() << "the writer of KilledWriterLeavesThemEqual";
    Database db(path);
    std::mt19937 rng(unsigned(QCoreApplication::applicationPid()));
    for (;;)
        db.write([&](Connection& c) { random_figure_writes(c, rng, 20, 400); });
}

}  // namespace
