// The faster roads of the debtors report, the bills report and the engine's
// table beside the roads they replaced (old_roads.h): the whole document, its
// online form and every sheet cell must come out the same on small companies
// with the edge cases (no debts, partial and full receipts, Persian names with
// half-spaces and namesakes, the report day's own debts and receipts, bills on
// the period's first and last day, uneven amounts, the print caps).
#include "app/core/json.h"
#include "app/reports/catalog/catalog.h"
#include "app/reports/catalog/old_roads.h"
#include "app/reports/report_blocks.h"
#include "app/reports/serialize.h"
#include "app/services/daily/fixture.h"

using namespace daily_testing;
using namespace report_blocks;
namespace catalog = app::reports::catalog;

namespace {

QString online_form(const engine::Report& r)
{
    return app::core::json::dumps(QVariant::fromValue(app::reports::serialize::report_to_json(r)));
}

// The same document: blocks (tables cell by cell), online form and sheets.
void expect_same_report(const engine::Report& got, const engine::Report& want)
{
    EXPECT_EQ(got.title, want.title);
    EXPECT_EQ(got.subtitle, want.subtitle);
    EXPECT_EQ(kinds(got), kinds(want));
    EXPECT_EQ(online_form(got), online_form(want));
    const QList<engine::Table> got_tables = blocks<engine::Table>(got);
    const QList<engine::Table> want_tables = blocks<engine::Table>(want);
    ASSERT_EQ(got_tables.size(), want_tables.size());
    for (qsizetype t = 0; t < got_tables.size(); ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(got_tables[t].headers, want_tables[t].headers);
        EXPECT_EQ(got_tables[t].body, want_tables[t].body);
        EXPECT_EQ(got_tables[t].foot, want_tables[t].foot);
        EXPECT_EQ(got_tables[t].widths, want_tables[t].widths);
        EXPECT_EQ(got_tables[t].row_colors, want_tables[t].row_colors);
        EXPECT_EQ(got_tables[t].font_size, want_tables[t].font_size);
    }
    EXPECT_EQ(blocks<engine::Sign>(got).size(), blocks<engine::Sign>(want).size());
    ASSERT_EQ(got.sheets.size(), want.sheets.size());
    for (qsizetype s = 0; s < got.sheets.size(); ++s) {
        SCOPED_TRACE(got.sheets[s].name.toStdString());
        const engine::Sheet& a = got.sheets[s];
        const engine::Sheet& b = want.sheets[s];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.headers, b.headers);
        ASSERT_EQ(a.rows.size(), b.rows.size());
        for (qsizetype i = 0; i < a.rows.size(); ++i) {
            ASSERT_EQ(a.rows[i].size(), b.rows[i].size()) << "row " << i;
            for (qsizetype c = 0; c < a.rows[i].size(); ++c) {
                // Same value and same kind: a number stays a number in the workbook.
                EXPECT_EQ(a.rows[i][c], b.rows[i][c]) << "row " << i << " column " << c;
                EXPECT_EQ(a.rows[i][c].typeId(), b.rows[i][c].typeId()) << "row " << i << " column " << c;
            }
        }
        EXPECT_EQ(a.money_cols, b.money_cols);
        EXPECT_EQ(a.count_cols, b.count_cols);
        EXPECT_EQ(a.has_totals, b.has_totals);
        EXPECT_EQ(a.totals, b.totals);
    }
}

// ---- the engine's table ----

struct TableCase {
    const char* name;
    QStringList headers;
    QList<QVariantList> rows;
    engine::TableOptions options;
};
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

QList<TableCase> table_cases()
{
    engine::TableOptions amounts;
    amounts.money_cols = {1, 2};
    amounts.totals = QVariantList {QStringLiteral("جمع"), 12.5, qint64(-3000), false, QVariant()};
    amounts.aligns = QStringList {QStringLiteral("r"), QStringLiteral("l")};
    amounts.sheet_name = QStringLiteral("نامی بلندتر از سی و یک نویسه برای برگهٔ اکسل");
    amounts.font_size = 7.4;

    engine::TableOptions plain;
    plain.number_col = false;
    plain.widths = QList<double> {2, 1, 1};
    plain.row_colors = QStringList {QStringLiteral("#FEF2F2"), QString()};
    plain.cell_colors = {{{0, 1}, engine::BAD}, {{1, 0}, engine::GOOD}};
    plain.money_cols = {1};
    plain.sheet_name = QStringLiteral("ساده");

    engine::TableOptions own_sheet;
    own_sheet.money_cols = {1};
    own_sheet.count_cols = {2};
    own_sheet.cell_colors = {{{1, 1}, engine::WARN}};
    own_sheet.sheet_rows = QList<QVariantList> {{QStringLiteral("الف"), 1000, 12}, {QStringLiteral("ب"), 2000, 7}};
    own_sheet.totals = QVariantList {QStringLiteral("جمع"), 3000, 19};
    own_sheet.sheet_name = QStringLiteral("برگه");

    engine::TableOptions empty;
    empty.totals = QVariantList {QStringLiteral("جمع"), 0};
    empty.money_cols = {1};
    empty.sheet_name = QStringLiteral("خالی");

    return {
        TableCase {"AmountsTextsAndNulls",
                   {QStringLiteral("نام"), QStringLiteral("مبلغ"), QStringLiteral("مانده"), QStringLiteral("تعداد"),
                    QStringLiteral("یادداشت")},
                   {{QStringLiteral("محمدحسین"), 1234567, 12.5, 3, QVariant()},
                    {QStringLiteral("علی"), 13.5, QString(), 2.25, true},
                    {QVariant(), QStringLiteral("نامعلوم"), qint64(-42), qint64(0), QStringLiteral("x")},
                    {QStringLiteral("کوتاه"), QVariant()}},
                   amounts},
        TableCase {"NoNumbersColoursWidths",
                   {QStringLiteral("الف"), QStringLiteral("ب"), QStringLiteral("پ")},
                   {{QStringLiteral("۱۴۰۳/۰۱/۰۱"), -5, QStringLiteral("a")}, {1, 2}},
                   plain},
        TableCase {"SheetRowsOfTheirOwn",
                   {QStringLiteral("نام"), QStringLiteral("مبلغ"), QStringLiteral("وزن")},
                   {{QStringLiteral("الف"), 1000, QStringLiteral("12")}, {QStringLiteral("ب"), 2000, QStringLiteral("7")}},
                   own_sheet},
        TableCase {"NoRows", {QStringLiteral("نام"), QStringLiteral("مبلغ")}, {}, empty},
    };
}

class EngineTableRoads : public ::testing::TestWithParam<TableCase> {};

// Rows passed as they stand and rows handed over give the old road's blocks and sheets.
TEST_P(EngineTableRoads, SameAsBefore)
{
    const TableCase& c = GetParam();
    engine::Report want(nullptr, QStringLiteral("جدول"));
    old_roads::engine_old::table(want, c.headers, c.rows, c.options);

    engine::Report kept(nullptr, QStringLiteral("جدول"));
    kept.table(c.headers, c.rows, c.options);
    expect_same_report(kept, want);

    engine::Report moved(nullptr, QStringLiteral("جدول"));
    QList<QVariantList> handed = c.rows;
    handed.detach();
    moved.table(c.headers, std::move(handed), c.options);
    expect_same_report(moved, want);
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineTableRoads, ::testing::ValuesIn(table_cases()),
                         [](const ::testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

// ---- the debtors report ----

const QString REPORT_DAY = QStringLiteral("1403/05/10");

class DebtorsRoads : public DailyTest {
protected:
    void ledger()
    {
        // A namesake of the first driver with another plate, and a name with half-spaces.
        const qint64 namesake = add_driver(QStringLiteral("رضا کریمی"), QStringLiteral("777"), QStringLiteral("31"));
        const qint64 spaced = add_driver(QStringLiteral("محمدحسین نیک‌نام"), QStringLiteral("222"), QStringLiteral("18"));
        // Partly received before the report day, the rest after it.
        const qint64 partial = ledger_debt(100000, "1403/02/01", {{"due_date", "1403/02/05"}, {"destination", "تبریز"}});
        pay(partial, 40000, "1403/03/01", false);
        pay(partial, 60000, "1403/06/01", false);
        // Received in full before the day: settled, left out.
        const qint64 settled = ledger_debt(25000, "1403/01/05", {{"driver_id", other_driver}});
        pay(settled, 25000, "1403/01/06", false);
        // The report day itself: dated on it, received on it, due on it and the day before.
        const qint64 on_day = ledger_debt(70000, REPORT_DAY, {{"driver_id", spaced}, {"due_date", REPORT_DAY}});
        pay(on_day, 20000, REPORT_DAY, false);
        ledger_debt(33000, "1403/05/01", {{"driver_id", namesake}, {"due_date", "1403/05/09"}, {"destination", "قم"}});
        // The day after: not on the report day's ledger.
        ledger_debt(44000, "1403/05/11", {{"driver_id", other_driver}});
        ledger_debt(30000, "1403/01/10", {{"driver_id", other_driver}, {"due_date", "1403/01/20"}});
        ledger_debt(30000, "1403/01/10", {{"driver_id", other_driver}, {"due_date", "1403/01/20"}});
        ledger_debt(12345, "1403/04/01", {{"driver_id", spaced}});
    }
    void expect_same(const QString& day, bool detail, const QVariantMap& filters = {})
    {
        SCOPED_TRACE((day + (detail ? " detail" : " summary")).toStdString());
        expect_same_report(catalog::debtors(*ctx, day, detail, filters),
                           old_roads::debtors_old::debtors(*ctx, day, detail, filters));
    }
};

TEST_F(DebtorsRoads, EmptyLedger)
{
    expect_same(QString(), true);
    expect_same(REPORT_DAY, false);
}

TEST_F(DebtorsRoads, DaysDetailAndFilters)
{
    ledger();
    db.set_setting(QStringLiteral("report_signatures"), QStringLiteral("حسابدار|مدیر"));
    for (const QString& day : {QString(), REPORT_DAY, QStringLiteral("1403/05/09"), QStringLiteral("1403/03/01")})
        for (const bool detail : {true, false})
            expect_same(day, detail);
    expect_same(REPORT_DAY, true, {{"destination", "تبریز"}});
    expect_same(REPORT_DAY, true, {{"amount_max", 40000}});
    expect_same(QString(), true, {{"status", "all"}});
}

// ---- the bills report ----

const QString PERIOD_FROM = QStringLiteral("1403/05/01");
const QString PERIOD_TO = QStringLiteral("1403/05/31");

class BillsRoads : public CompanyTest {
protected:
    void expect_same(const QString& from, const QString& to, const QVariantMap& filters = {})
    {
        SCOPED_TRACE((from + " " + to).toStdString());
        expect_same_report(catalog::bills_report(*ctx, from, to, filters),
                           old_roads::bills_old::bills_report(*ctx, from, to, filters));
    }
};

TEST_F(BillsRoads, EmptyPeriod) { expect_same(PERIOD_FROM, PERIOD_TO); }

TEST_F(BillsRoads, DriversBoundariesAmountsAndCaps)
{
    const qint64 reza = add_driver(QStringLiteral("رضا کریمی"));
    const qint64 namesake = add_driver(QStringLiteral("رضا کریمی"), QStringLiteral("777"), QStringLiteral("31"));
    const qint64 spaced = add_driver(QStringLiteral("محمدحسین نیک‌نام"), QStringLiteral("222"), QStringLiteral("18"));
    // The period's first and last day, and a day on each side of it.
    add_bill({{"driver_id", reza}, {"date", PERIOD_FROM}, {"bill_no", "1"}, {"destination", "تبریز"}});
    add_bill({{"driver_id", reza}, {"date", PERIOD_TO}, {"bill_no", "2"}, {"commission_amount", 12.5}});
    add_bill({{"driver_id", reza}, {"date", "1403/04/31"}, {"bill_no", "0"}});
    add_bill({{"driver_id", reza}, {"date", "1403/06/01"}, {"bill_no", "3"}});
    // A bill's own driver name over the file's, a bill without a driver file, uneven amounts.
    add_bill({{"driver_id", namesake}, {"driver_name", "حسن"}, {"freight_amount", 13.5}, {"company_share", 2.5}});
    add_bill({{"driver_name", "راننده بی‌پرونده"}, {"bill_no", "بی‌شماره"}, {"cargo_kind", "فله"}});
    add_bill({{"driver_id", spaced}, {"commission_amount", 1550000}, {"cargo_kind", "پاکت"}});
    expect_same(PERIOD_FROM, PERIOD_TO);
    expect_same(PERIOD_FROM, PERIOD_TO, {{"cargo_kind", "فله"}});
    expect_same(PERIOD_FROM, PERIOD_TO, {{"amount_min", 12000000}});
    // Past both print caps: 14 drivers, 30 bills, ties in commission.
    for (int i = 0; i < 14; ++i) {
        const qint64 d = add_driver(QStringLiteral("راننده %1").arg(i), QString::number(300 + i));
        for (int n = 0; n < 2; ++n)
            add_bill({{"driver_id", d}, {"commission_amount", 1000 * (i % 3)},
                      {"date", QStringLiteral("1403/05/%1").arg(2 + n + i, 2, 10, QLatin1Char('0'))},
                      {"bill_no", QStringLiteral("%1-%2").arg(i).arg(n)}});
    }
    expect_same(PERIOD_FROM, PERIOD_TO);
    expect_same(QString(), QString());
}

}  // namespace
