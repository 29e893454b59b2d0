// The demo company builder: its generator, its cash-sheet figures, and whole
// builds checked for repeatability, their invariants and their clean-up.
#include "app/config.h"
#include "app/core/clock.h"
#include "app/core/db/db.h"
#include "app/core/db/files.h"
#include "app/core/jalali.h"
#include "app/services/admin/admin.h"
#include "app/services/demo/demo.h"
#include "app/services/drivers/drivers.h"
#include "support/temp_env.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

using namespace app::services;
using app::core::db::Database;
using testing_support::TempEnv;
namespace jalali = app::core::jalali;

namespace {

// 1403/02/20, a Thursday: the period of two months runs from 1403/01/01.
const QDateTime DEMO_NOW(QDate(2024, 5, 9), QTime(10, 0));
// The Jalali form of the day in DEMO_NOW; change the two together. Dates are zero-padded
// year/month/day text, so the tests below can compare them as strings and get calendar order.
const QString DEMO_END = QStringLiteral("1403/02/20");

// Reads the directory itself rather than the company listing, hidden files included, so a leftover
// that the listing would pass over is still seen.
QStringList files_in_companies()
{
    return QDir(app::config::companies_dir()).entryList(QDir::Files | QDir::Hidden);
}

// The file as SQL text, with what differs by nature between two builds masked:
// identities, password hashes and clock readings.
QString masked_dump(const QString& path)
{
    // Needs the sqlite3 command line tool on the PATH. If it can't be started the expectation
    // fails but the function goes on and returns empty text, and two empty dumps would compare
    // equal.
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {path, QStringLiteral(".dump")});
    EXPECT_TRUE(sqlite.waitForFinished(60000));
    QString text = QString::fromUtf8(sqlite.readAllStandardOutput());
    text.replace(QRegularExpression(QStringLiteral("'[0-9a-f]{32}'")), QStringLiteral("'<uid>'"));
    text.replace(QRegularExpression(QStringLiteral("'[0-9a-f]{8}-[0-9a-f-]{27}'")), QStringLiteral("'<uuid>'"));
    // Takes any quoted value with a dollar sign and no comma for a hash, so other demo text with a
    // dollar sign would be masked too and its differences missed.
    text.replace(QRegularExpression(QStringLiteral("'[^',]*\\$[^',]*'")), QStringLiteral("'<hash>'"));
    // Only the time of day is masked. The date beside it stays, so a build that put a record on
    // another day still shows as different.
    text.replace(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d(\\.\\d+)?")), QStringLiteral("<time>"));
    // The change stamp is a random token by design.
    text.replace(QRegularExpression(QStringLiteral("(INSERT INTO data_stamps VALUES\\('reports',)'[0-9a-f]{16}'")),
                 QStringLiteral("\\1'<stamp>'"));
    return text;
}

}  // namespace

// Two generators with one seed are stepped in lockstep: each draw from the first must be matched
// by the same kind of draw from the second, or the sequences drift apart. The range 6 to 14 has
// nine values, and the set must hold them all.
TEST(DemoRandom, IntegersStayInTheirBoundsAndRepeatBySeed)
{
    demo::Random a(11), b(11);
    std::set<qint64> seen;
    for (int i = 0; i < 2000; ++i) {
        const qint64 x = a.integer(6, 14);
        ASSERT_GE(x, 6);
        ASSERT_LE(x, 14);
        seen.insert(x);
        ASSERT_EQ(b.integer(6, 14), x);
        const double r = a.real();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        ASSERT_EQ(b.real(), r);
    }
    EXPECT_EQ(seen.size(), 9u);  // both ends come up
}

TEST(DemoRandom, ARepeatedNumberIsDrawnAgainAndLaterDrawsKeepTheirOrder)
{
    // A bill number drawn twice would end the build with the duplicate refusal.
    demo::Random ahead(5);
    // This generator only looks ahead: it records the first three draws of seed 5, which the
    // second generator with the same seed has to reproduce.
    const qint64 first = ahead.integer(1000000, 9999999);
    const qint64 second = ahead.integer(1000000, 9999999);
    const qint64 third = ahead.integer(1, 6);
    // A precondition of the test: if the first two draws were equal, draw_new would reject both
    // and the expected values below would no longer fit.
    ASSERT_NE(first, second);

    demo::Random random(5);
    std::set<qint64> taken{first};
    // The first draw is already taken, so it is rejected and the second returned and added to the
    // set. Exactly two draws are used up, which is why the next integer must equal the third one
    // looked ahead.
    EXPECT_EQ(demo::draw_new(random, 1000000, 9999999, taken), second);
    EXPECT_EQ(taken, (std::set<qint64>{first, second}));
    EXPECT_EQ(random.integer(1, 6), third);
}

struct FiguresCase {
    const char* name;
    // The inputs of one day. A positive variance is money missing from the till, a negative one
    // money over.
    qint64 commission, received, new_debts, discount, variance;
    // The expected results: the discount and variance that remain after the check against a
    // negative day, and the takings.
    qint64 discount_kept, variance_kept, collected;
};

class DemoSheetFigures : public ::testing::TestWithParam<FiguresCase> {};

TEST_P(DemoSheetFigures, TakingsAddUpAndNeverGoBelowZero)
{
    // card + card to card + cash = collected; a day too small for its drawn
    // discount and variance keeps neither, so its card total is not negative.
    const FiguresCase& c = GetParam();
    const demo::SheetFigures f =
        demo::sheet_figures(c.commission, c.received, c.new_debts, c.discount, c.variance, 0.6, 0.1);
    EXPECT_EQ(f.discount, c.discount_kept);
    EXPECT_EQ(f.variance, c.variance_kept);
    EXPECT_EQ(f.collected, c.collected);
    // The split must add up to the last rial. Card and card to card are multiples of 10000, so the
    // cash part carries whatever remainder is left.
    EXPECT_EQ(f.card + f.card_to_card + f.cash, f.collected);
    EXPECT_GE(f.card, 0);
    EXPECT_GE(f.cash, 0);
    EXPECT_EQ(f.card % 10000, 0);
    EXPECT_EQ(f.card_to_card % 10000, 0);
}

// Takings are commission + received - new debts - discount - variance. For "discount" that is
// 40000000 + 1500000 - 4125000 - 500000 = 36875000. "just short" would come to -100000, so
// discount and variance are both dropped and 300000 remains. "exactly zero" comes to 0, which is
// allowed, so both are kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, DemoSheetFigures,
    ::testing::Values(FiguresCase{"plain", 40000000, 0, 0, 0, 0, 0, 0, 40000000},
                      FiguresCase{"discount", 40000000, 1500000, 4125000, 500000, 0, 500000, 0, 36875000},
                      FiguresCase{"missing", 40000000, 0, 0, 0, 200000, 0, 200000, 39800000},
                      FiguresCase{"over", 40000000, 0, 0, 1000000, -100000, 1000000, -100000, 39100000},
                      FiguresCase{"negative day", 4125000, 0, 4125000, 500000, 200000, 0, 0, 0},
                      FiguresCase{"just short", 4125000, 300000, 4125000, 500000, -100000, 0, 0, 300000},
                      FiguresCase{"exactly zero", 4125000, 400000, 4125000, 500000, -100000, 500000, -100000, 0}),
    [](const auto& info) {
        // GoogleTest accepts no spaces in a parameter name, so they become underscores.
        QString name = QString::fromLatin1(info.param.name);
        return name.replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
    });

TEST(DemoBuild, OneSeedAndDayGiveTheSameCompany)
{
    TempEnv env;
    // The clock has to be fixed before the builds and stay in scope through them, because the
    // built data depends on the current day as well as on the seed.
    app::core::clock::FixedClock clock(DEMO_NOW);
    const QString first = demo::build(env.root() + QStringLiteral("/a.db"), 1, 7);
    const QString second = demo::build(env.root() + QStringLiteral("/b.db"), 1, 7);
    const QString other = demo::build(env.root() + QStringLiteral("/c.db"), 1, 8);
    const QString dump = masked_dump(first);
    // Shows that the dump really holds a company, so the equality below can't pass on two empty
    // texts.
    EXPECT_GT(dump.count(QStringLiteral("INSERT INTO bills ")), 50);
    // Compared as a plain bool, so that a mismatch doesn't print two whole dumps.
    EXPECT_TRUE(dump == masked_dump(second));
    EXPECT_FALSE(dump == masked_dump(other));
}

// One two-month company is built for the whole suite and each test opens its own Database on that
// file. Whatever a test writes is therefore seen by the tests that run after it.
class DemoCompany : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        env = new TempEnv;
        // This clock lasts only until the set-up returns. The tests run on the real clock, so they
        // must compare with DEMO_END and not with today.
        app::core::clock::FixedClock clock(DEMO_NOW);
        path = new QString(demo::build({}, 2, 7));
    }
    static void TearDownTestSuite()
    {
        delete path;
        delete env;
    }
    void SetUp() override { db.emplace(*path); }
    // Closes the connection before the next test opens the shared file, and before the suite
    // removes its environment.
    void TearDown() override { db->dispose(); }
    qint64 count(const QString& sql) { return db->scalar(sql).toLongLong(); }

    static TempEnv* env;
    static QString* path;
    std::optional<Database> db;
};
TempEnv* DemoCompany::env = nullptr;
QString* DemoCompany::path = nullptr;

TEST_F(DemoCompany, IsListedUnderItsNewNameWithNothingLeftBeside)
{
    // The build was given an empty path, so it chose the file name itself and placed the file
    // where the listing finds it.
    const QList<QVariantMap> companies = app::core::db::list_companies();
    ASSERT_EQ(companies.size(), 1);
    EXPECT_EQ(companies.first().value("path").toString(), *path);
    EXPECT_TRUE(QFileInfo(*path).fileName().startsWith(QStringLiteral("company_")));
    for (const QString& name : files_in_companies())
        EXPECT_FALSE(name.contains(demo::BUILDING_SUFFIX)) << name.toStdString();
}

TEST_F(DemoCompany, HasThirtyFourDriversWithDistinctPlatesAndLuhnCards)
{
    EXPECT_EQ(count("SELECT count(*) FROM drivers"), 34);
    // In SQL a NULL part makes the whole joined text NULL, and DISTINCT counting skips NULLs. A
    // count of 34 therefore also proves that no driver lacks a plate part.
    EXPECT_EQ(count("SELECT count(DISTINCT plate_two||plate_letter||plate_three||plate_iran) FROM drivers"), 34);
    const app::core::db::Rows cards = db->fetchall("SELECT card_no FROM drivers WHERE card_no IS NOT NULL");
    // Some drivers must have no card, so that the demo shows both kinds.
    EXPECT_GT(cards.size(), 20);
    EXPECT_LT(cards.size(), 34);
    for (const auto& row : cards) {
        EXPECT_TRUE(row.value("card_no").toString().startsWith(QStringLiteral("603799")));
        EXPECT_TRUE(drivers::valid_card_no(row.value("card_no"))) << row.value("card_no").toString().toStdString();
    }
}

TEST_F(DemoCompany, CashSheetsShowTheDrawnVariancesAndCloseUpToFourDaysBack)
{
    const QString end = DEMO_END;
    // Three days before 1403/02/20 is 1403/02/17. Sheets up to 02/16 must be closed, those from
    // 02/17 on still open.
    const QString limit = jalali::add_days(end, -3);
    const app::core::db::Rows sheets = db->fetchall("SELECT * FROM daily_sheets ORDER BY date");
    // The period has 51 days, 7 of them Fridays, so at most 44 sheets are possible; the bound
    // leaves room for other days off.
    EXPECT_GT(sheets.size(), 35);
    for (const auto& s : sheets) {
        const QString date = s.value("date").toString();
        EXPECT_NE(jalali::weekday_name(date), QStringLiteral("جمعه"));
        // The stored shortage includes the discount, so the discount is taken off to get back the
        // variance that was drawn.
        const qint64 variance = s.value("shortage").toLongLong() - s.value("discount").toLongLong();
        EXPECT_TRUE(variance == 0 || variance == 200000 || variance == -100000) << date.toStdString();
        EXPECT_EQ(s.value("status").toString(), date < limit ? QStringLiteral("closed") : QStringLiteral("open"))
            << date.toStdString();
        EXPECT_GE(s.value("card_total").toLongLong(), 0);
        EXPECT_GE(s.value("cash_total").toLongLong(), 0);
    }
    // Days whose cash sheet is still open are counted as well: their bills are final already.
    EXPECT_EQ(count("SELECT count(*) FROM bill_days WHERE status='final'"), qint64(sheets.size()));
}

TEST_F(DemoCompany, PartnersHoldAHundredAndPayrollNetsOutTheInsurance)
{
    EXPECT_DOUBLE_EQ(db->scalar("SELECT sum(share_percent) FROM partners WHERE is_active=1").toDouble(), 100.0);
    EXPECT_EQ(db->scalar("SELECT full_name FROM partners ORDER BY id LIMIT 1").toString(),
              db->scalar("SELECT manager_name FROM company WHERE id=1").toString());
    const app::core::db::Rows rows = db->fetchall("SELECT * FROM payroll");
    // Four employees over two months.
    EXPECT_EQ(rows.size(), 8);
    const jalali::YearMonth now{1403, 2};
    for (const auto& r : rows) {
        const qint64 base = r.value("base_salary").toLongLong();
        const qint64 overtime = r.value("overtime").toLongLong();
        EXPECT_EQ(r.value("gross").toLongLong(), base + overtime);
        // The deduction is 7 percent of the base salary alone, without overtime, in integer
        // arithmetic: multiplied first, then divided with the fraction cut off.
        EXPECT_EQ(r.value("insurance_deduction").toLongLong(), base * 7 / 100);
        EXPECT_EQ(r.value("net").toLongLong(), base + overtime - base * 7 / 100);
        // The running month is not paid yet and has no paid date, which reads as an empty string;
        // the month before was paid on its last day.
        const bool current = r.value("year").toInt() == now.year && r.value("month").toInt() == now.month;
        EXPECT_EQ(r.value("paid_date").toString(), current ? QString() : QStringLiteral("1403/01/31"));
    }
}

TEST_F(DemoCompany, OnlyAfterReceiptBillsOlderThanTenDaysArePaidFiveDaysBack)
{
    const QString end = DEMO_END;
    const app::core::db::Rows bills = db->fetchall("SELECT * FROM bills WHERE is_after_receipt=1");
    ASSERT_GT(bills.size(), 5);
    int paid = 0;
    for (const auto& b : bills) {
        const bool is_paid = b.value("ar_status").toString() == QStringLiteral("paid");
        if (is_paid) {
            ++paid;
            // Ten days before the end is 1403/02/10. A bill of 02/09 is paid, one of 02/10 itself
            // is not. The payment date is the same for them all, 1403/02/15.
            EXPECT_LT(b.value("date").toString(), jalali::add_days(end, -10));
            EXPECT_EQ(b.value("ar_paid_date").toString(), jalali::add_days(end, -5));
        } else {
            EXPECT_GE(b.value("date").toString(), jalali::add_days(end, -10));
        }
    }
    // Without this the loop would also pass on a company where no such bill was paid.
    EXPECT_GT(paid, 0);
}

TEST_F(DemoCompany, SkipsTheTourAndAsksForANewPasswordAtFirstLogin)
{
    EXPECT_TRUE(db->get_bool("tour_done", false));
    const app::core::security::Session session =
        admin::login(*db, demo::DEMO_USERNAME, app::config::demo_password());
    // The login itself succeeds with the demo password; the session only carries the demand to
    // change it.
    EXPECT_TRUE(session.extra.value("must_change_password").toBool());
    EXPECT_GE(count("SELECT count(*) FROM audit_log WHERE entity='user' AND action='update'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM users"), 1);
}

// Each case sets one of the two numbers and leaves the other 0, so a build is either stopped or
// made to fail.
struct CutCase {
    const char* name;
    int stop_at_day;     // 0: never
    int fault_at_stage;  // 0: none
};

class DemoBuildCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(DemoBuildCut, LeavesNoFileBehind)
{
    // A build that is stopped or fails half-way lists nothing and leaves no file.
    TempEnv env;
    app::core::clock::FixedClock clock(DEMO_NOW);
    const CutCase& c = GetParam();
    int day = 0;
    demo::Hooks hooks;
    // Remembers the last day reported, which the cancelled hook then reads; the two hooks work
    // together through this variable.
    hooks.progress = [&day](int i, int) { day = i; };
    hooks.cancelled = [&] { return c.stop_at_day && day >= c.stop_at_day; };
    hooks.before_stage = [&](int stage) {
        if (stage == c.fault_at_stage)
            throw std::runtime_error("disk gone");
    };
    bool stopped = false, failed = false;
    try {
        demo::build({}, 2, 7, hooks);
    } catch (const demo::Stopped&) {
        // Caught ahead of the plain runtime error, so a stop is counted as a stop whatever its
        // base class is.
        stopped = true;
    } catch (const std::runtime_error&) {
        failed = true;
    }
    EXPECT_EQ(stopped, c.stop_at_day != 0);
    EXPECT_EQ(failed, c.fault_at_stage != 0);
    if (c.stop_at_day) {
        // The stop takes effect on the very day it is asked for: no later day was reported.
        EXPECT_EQ(day, c.stop_at_day);
    }
    // Both views are checked, as the listing alone might pass over a half-built file that the
    // directory still holds.
    EXPECT_TRUE(app::core::db::list_company_files().isEmpty());
    EXPECT_EQ(files_in_companies(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Cases, DemoBuildCut,
                         ::testing::Values(CutCase{"stop_at_day_10", 10, 0}, CutCase{"fault_at_stage_10", 0, 10},
                                           CutCase{"fault_at_creation", 0, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DemoBuild, RefusesAPathThatExists)
{
    TempEnv env;
    const QString path = env.root() + QStringLiteral("/taken.db");
    testing_support::write_text(path, "x");
    EXPECT_THROW(demo::build(path, 1, 7), app::config::FileSystemError);
    // The refusal must come before anything is written, so the file there keeps its one byte.
    EXPECT_EQ(testing_support::read_bytes(path), QByteArray("x"));
}

TEST(DemoPassword, TheEnvironmentOverridesTheBuildSetting)
{
    TempEnv env;
    env.env().unset("VELCURIN_DEMO_PASSWORD");
    EXPECT_EQ(app::config::demo_password(), QStringLiteral("show5806"));
    // An empty variable counts as unset; otherwise the demo administrator would get an empty
    // password.
    env.env().set("VELCURIN_DEMO_PASSWORD", QString());
    EXPECT_EQ(app::config::demo_password(), QStringLiteral("show5806"));
    env.env().set("VELCURIN_DEMO_PASSWORD", QStringLiteral("Other-Pass7"));
    EXPECT_EQ(app::config::demo_password(), QStringLiteral("Other-Pass7"));
    // The builder gives the administrator the same password.
    app::core::clock::FixedClock clock(DEMO_NOW);
    // With zero months the build still creates the drivers, employees and administrator but no
    // bills. The variable must be set before this call, since the password is stored during the
    // build.
    Database db(demo::build({}, 0, 7));
    EXPECT_EQ(admin::login(db, demo::DEMO_USERNAME, QStringLiteral("Other-Pass7")).username, demo::DEMO_USERNAME);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM drivers").toInt(), 34);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM bills").toInt(), 0);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM employees").toInt(), 4);
    db.dispose();
}
