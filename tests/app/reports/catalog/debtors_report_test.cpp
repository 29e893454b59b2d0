// The debtors report, the driver statement and the collections report on a
// small ledger: blocks, figures, filters and their captions, a past day.
#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/reports/catalog/catalog.h"
#include "app/services/daily/fixture.h"
#include "app/reports/report_blocks.h"

#include <QRegularExpression>

using namespace daily_testing;
using namespace report_blocks;
namespace catalog = app::reports::catalog;
namespace jalali = app::core::jalali;

namespace {

// Builds a small debt ledger, asks catalog::debtors, catalog::driver_statement and
// catalog::collections for their reports, and checks the returned engine::Report values. The
// fixture helpers write debts and receipts first, the report call comes after them, and the
// report_blocks helpers (kpi, kv, blocks, row_texts, foot_texts) then read the result back.
// DebtorsReport seeds one shared ledger in SetUp and DebtorsFilters runs on the same ledger once
// per FilterCase, so changing an amount or date there moves the expected figures of both. AS_OF
// lies between the two receipts of the first debt and before the date of another debt, which makes
// the past day differ from today.
const QString AS_OF = QStringLiteral("1403/03/15");

// Bar values of the first chart, in the order the report gives them. value(0) yields an empty
// chart when the report has none, so the result is then an empty list; a caller that indexes it
// relies on a chart being there.
QList<qint64> bar_values(const engine::Report& r)
{
    QList<qint64> out;
    for (const auto& bar : blocks<engine::Bars>(r).value(0).items)
        out << qint64(bar.second);
    return out;
}

// Ledger shared by the debtors tests. Remaining on AS_OF: 100,000 - 40,000 = 60,000 and 30,000,
// together 90,000. Remaining after all entries: 0, 50,000 and 30,000, together 80,000.
class DebtorsReport : public DailyTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first, since the ledger entries below build on what the base
        // fixture prepares.
        DailyTest::SetUp();
        a = ledger_debt(100000, "1403/02/01", {{"due_date", "1403/02/05"}, {"destination", "تبریز"}});
        // The two receipts sit on either side of AS_OF and add up to the whole debt: it is open by
        // 60,000 on the past day and settled once the second one counts.
        pay(a, 40000, "1403/03/01", false);
        pay(a, 60000, "1403/06/01", false);
        // Dated after AS_OF and given no due date: absent from the past day, and the 50,000 that
        // today's first bar holds.
        ledger_debt(50000, "1403/04/01");
        // Belongs to the second driver, so the per-driver table has two rows to order and the
        // detail two names to sort.
        ledger_debt(30000, "1403/01/10", {{"driver_id", other_driver}, {"due_date", "1403/01/20"}});
    }
    // Id of the 100,000 debt, needed by the two pay calls.
    qint64 a = 0;
};

// A past day: debts dated after it left out, receipts after it not yet
// received; the chart, the per-driver rows and the totals agree.
TEST_F(DebtorsReport, PastDayAgreesEverywhere)
{
    const engine::Report r = catalog::debtors(*ctx, AS_OF);
    EXPECT_EQ(r.title, "گزارش بدهکاران");
    EXPECT_EQ(r.subtitle, "وضعیت در تاریخ " + AS_OF);
    EXPECT_EQ(kpi(r, "مانده کل مطالبات").value.toLongLong(), 90000);
    EXPECT_EQ(kpi(r, "تعداد بدهی باز").value.toLongLong(), 2);
    // Both open debts are past their due dates on AS_OF, so the overdue sum equals the whole
    // remaining.
    EXPECT_EQ(kpi(r, "مطالبات معوق").value.toLongLong(), 90000);
    EXPECT_EQ(kpi(r, "مطالبات معوق").note, "2 مورد");
    EXPECT_EQ(kpi(r, "تعداد بدهکاران").value.toLongLong(), 2);
    // The debts are 41 and 57 days overdue and share the fourth bar: 60,000 + 30,000. A changed
    // due date in SetUp can move money to another bar.
    EXPECT_EQ(bar_values(r), (QList<qint64> {0, 0, 0, 90000, 0}));
    const QList<engine::Table> tables = blocks<engine::Table>(r);
    ASSERT_EQ(tables.size(), 2);
    ASSERT_EQ(tables[0].body.size(), 2);
    // The second cell is read from the row itself, so the comparison settles the other six cells
    // and the number of cells. 41 is the days from 1403/02/05 to 1403/03/15: 26 left in a 31-day
    // month, plus 15.
    EXPECT_EQ(row_texts(tables[0], 0), (QStringList {"رضا کریمی", row_texts(tables[0], 0)[1], "", "1", "1403/02/01",
                                                      "41", engine::money(60000)}));
    EXPECT_EQ(row_texts(tables[0], 1).last(), engine::money(30000));
    EXPECT_EQ(foot_texts(tables[0]), (QStringList {"جمع", "", "", "2", "", "", engine::money(90000)}));
    // Detail by driver name as plain text: رضا before علی.
    ASSERT_EQ(tables[1].body.size(), 2);
    EXPECT_EQ(row_texts(tables[1], 0), (QStringList {"1403/02/01", "رضا کریمی", row_texts(tables[1], 0)[2], "تبریز",
                                                      engine::money(100000), engine::money(40000),
                                                      engine::money(60000), "1403/02/05", "41"}));
    EXPECT_EQ(row_texts(tables[1], 1)[1], "علی محمدی");
    // From 1403/01/20 to 1403/03/15: 11 + 31 + 15 = 57 days.
    EXPECT_EQ(row_texts(tables[1], 1)[8], "57");
    EXPECT_EQ(foot_texts(tables[1])[6], engine::money(90000));
    ASSERT_EQ(r.sheets.size(), 2);
    EXPECT_EQ(r.sheets[0].name, "بدهکاران");
    EXPECT_EQ(r.sheets[1].name, "ریز بدهی‌ها");
}

// Today: A is settled, the later debt is owed; no receipt-date games.
TEST_F(DebtorsReport, TodayUsesTheStoredLedger)
{
    const engine::Report r = catalog::debtors(*ctx);
    EXPECT_EQ(r.subtitle, "وضعیت در تاریخ " + jalali::today());
    EXPECT_EQ(kpi(r, "مانده کل مطالبات").value.toLongLong(), 80000);
    EXPECT_EQ(bar_values(r)[0], 50000);
    qint64 summed = 0;
    // Adds up the printed text of the last column, not stored numbers, so the rows a reader sees
    // must give the same 80,000 as the KPI.
    for (const QList<engine::Cell>& row : blocks<engine::Table>(r)[0].body)
        summed += app::core::money::parse_amount(row.last().text);
    EXPECT_EQ(summed, 80000);
}

// One filter set with what it leaves of the AS_OF ledger. The name becomes part of the test's
// name, so it must be unique in the list and hold just letters, digits and underscores. The
// caption is the exact text after the date in the subtitle, its leading separator included.
struct FilterCase {
    const char* name;
    QVariantMap filters;
    qint64 count;
    qint64 remaining;
    QString caption;
};

// Takes the ledger from DebtorsReport and the case from WithParamInterface. GoogleTest makes a new
// fixture object for each case, so SetUp seeds the ledger again each time.
class DebtorsFilters : public DebtorsReport, public ::testing::WithParamInterface<FilterCase> {};

// Each row: a filter set leaves the chart out, the per-driver rows come from
// the filtered rows, and the caption follows the day.
TEST_P(DebtorsFilters, Applied)
{
    const FilterCase& c = GetParam();
    const engine::Report r = catalog::debtors(*ctx, AS_OF, true, c.filters);
    EXPECT_EQ(r.subtitle, "وضعیت در تاریخ " + AS_OF + c.caption);
    // Holds for a filter that removes nothing as well: ExplicitUnsettled keeps both debts and
    // still prints no chart.
    EXPECT_TRUE(blocks<engine::Bars>(r).isEmpty());
    EXPECT_EQ(kpi(r, "تعداد بدهی باز").value.toLongLong(), c.count);
    EXPECT_EQ(kpi(r, "مانده کل مطالبات").value.toLongLong(), c.remaining);
    EXPECT_EQ(foot_texts(blocks<engine::Table>(r)[0]).last(), engine::money(c.remaining));
}

// Worked on the two debts open at AS_OF, 60,000 of 100,000 and 30,000 of 30,000. The destination
// picks the first, a maximum of 40,000 keeps the second, and the 0-7 band matches neither. Asking
// for unsettled gives the same debts as no filter, and its caption stays empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, DebtorsFilters,
    ::testing::Values(FilterCase {"ExplicitUnsettled", {{"status", "unsettled"}}, 2, 90000, ""},
                      FilterCase {"Destination", {{"destination", "تبریز"}}, 1, 60000, " | فیلتر: مقصد: تبریز"},
                      FilterCase {"AmountBelow", {{"amount_max", 40000}}, 1, 30000, " | فیلتر: مبلغ کمتر از 40,000"},
                      FilterCase {"AgeBand", {{"age", "0-7"}}, 0, 0, " | فیلتر: قدمت بدهی: جاری (تا ۷ روز)"}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

// No debts: zeros everywhere, five empty bars; without detail one sheet; the right is checked.
TEST_F(DailyTest, DebtorsOfAnEmptyLedger)
{
    const engine::Report r = catalog::debtors(*ctx, {}, false);
    EXPECT_EQ(kpi(r, "مطالبات معوق").note, "0 مورد");
    // The bars remain with no data behind them; a filter, by contrast, removes the whole chart.
    EXPECT_EQ(blocks<engine::Bars>(r).value(0).items.size(), 5);
    const QList<engine::Table> tables = blocks<engine::Table>(r);
    ASSERT_EQ(tables.size(), 1);
    EXPECT_TRUE(tables[0].body.isEmpty());
    EXPECT_EQ(foot_texts(tables[0]).last(), engine::money(0));
    ASSERT_EQ(r.sheets.size(), 1);
    EXPECT_EQ(refusal([&] { catalog::debtors(*with_permissions({"daily.view"})); }), DENIED);
}

// The headings of the report are Persian words only: no English name in brackets.
TEST_F(DebtorsReport, SectionTitlesHoldNoLatinWords)
{
    const engine::Report r = catalog::debtors(*ctx, {}, false);
    const QList<engine::Section> sections = blocks<engine::Section>(r);
    ASSERT_FALSE(sections.isEmpty());
    for (const engine::Section& s : sections)
        EXPECT_FALSE(s.title.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << s.title.toStdString();
    EXPECT_EQ(sections.first().title, QStringLiteral("تحلیل سررسید"));
}

// Settled debts listed under "all" add nothing to the remaining.
TEST_F(DebtorsReport, AllStatuses)
{
    const engine::Report r = catalog::debtors(*ctx, {}, true, {{"status", "all"}});
    // Under this filter the settled debt is counted too: three debts, with remaining 0 + 50,000 +
    // 30,000. The figure of 80,000 also shows that an empty date means the present ledger, not
    // AS_OF.
    EXPECT_EQ(kpi(r, "تعداد بدهی باز").value.toLongLong(), 3);
    EXPECT_EQ(kpi(r, "مانده کل مطالبات").value.toLongLong(), 80000);
    EXPECT_TRUE(r.subtitle.endsWith(" | فیلتر: وضعیت: همه"));
}

// Without an end the statement stops at today, the day it prints; a later
// debt waits for a statement that names its day.
TEST_F(DailyTest, StatementWithoutEndStopsAtToday)
{
    const QString today = jalali::today();
    // Reckoned from today, so the debt lies in the future whenever the test runs.
    const QString later = jalali::add_days(today, 5);
    ledger_debt(1000, "1403/01/01", {{"destination", "قم"}});
    ledger_debt(500, later);
    const engine::Report r = catalog::driver_statement(*ctx, driver, {}, {});
    EXPECT_EQ(r.title, "صورت‌حساب راننده");
    EXPECT_EQ(r.subtitle, "رضا کریمی");
    EXPECT_EQ(kv(r, "دوره"), "از ابتدا تا " + today);
    EXPECT_EQ(kpi(r, "جمع بدهکار").value.toLongLong(), 1000);
    const engine::Table t = blocks<engine::Table>(r)[0];
    ASSERT_EQ(t.body.size(), 1);
    EXPECT_EQ(row_texts(t, 0)[1], "بدهی — قم");
    // With the later day named, both debts enter the sheet; the third row is the totals.
    EXPECT_EQ(catalog::driver_statement(*ctx, driver, {}, later).sheets[0].rows.size(), 3);
}

// A period: the brought-forward row, a receipt before a debt on one day,
// texts of entries, the closing in words.
TEST_F(DailyTest, StatementOfAPeriod)
{
    const qint64 old = ledger_debt(10000, "1403/01/01");
    pay(old, 4000, "1403/01/05", false);
    ledger_debt(2000, "1403/02/10");
    // Entered after the debt of the same day but expected above it, so the order of entry cannot
    // explain the result. The running balance depends on this order: 6,000 - 1,000 = 5,000, then +
    // 2,000 = 7,000.
    debts::add_payment(*ctx, old, "1403/02/10", 1000, "cash", false, "نقدی");
    const engine::Report r = catalog::driver_statement(*ctx, driver, "1403/02/01", "1403/02/30");
    EXPECT_EQ(kpi(r, "مانده ابتدای دوره").value.toLongLong(), 6000);
    EXPECT_EQ(kpi(r, "مانده پایان دوره").value.toLongLong(), 7000);
    EXPECT_EQ(kpi(r, "مانده پایان دوره").color, engine::BAD);
    const engine::Table t = blocks<engine::Table>(r)[0];
    ASSERT_EQ(t.body.size(), 3);
    // The brought-forward row carries 10,000 - 4,000 in the balance column alone. Its zero debit
    // and credit keep the totals to the period's own entries, 2,000 and 1,000.
    EXPECT_EQ(row_texts(t, 0), (QStringList {"", "مانده از قبل", "", engine::money(0), engine::money(0), engine::money(6000)}));
    EXPECT_EQ(row_texts(t, 1)[1], "دریافت — نقدی");
    EXPECT_EQ(row_texts(t, 1)[5], engine::money(5000));
    EXPECT_EQ(row_texts(t, 2)[1], "بدهی");
    EXPECT_EQ(foot_texts(t), (QStringList {"جمع", "", "", engine::money(2000), engine::money(1000), engine::money(7000)}));
    const engine::Para p = blocks<engine::Para>(r).value(0);
    EXPECT_EQ(p.text, "مانده بدهی راننده: 7,000 ریال (" + app::core::money::to_words(qint64(7000)) + " ریال)");
    EXPECT_EQ(p.color, engine::BAD);
    EXPECT_TRUE(p.bold);
}

// A driver that does not exist: dashes, no entries, closing GOOD, no paragraph.
TEST_F(DailyTest, StatementOfNoDriver)
{
    // An id that no driver has still gives a report instead of a refusal.
    const engine::Report r = catalog::driver_statement(*ctx, 9999, {}, "1403/01/01");
    EXPECT_EQ(r.subtitle, "");
    EXPECT_EQ(kv(r, "پلاک"), "—");
    EXPECT_EQ(kv(r, "موبایل"), "—");
    EXPECT_EQ(kpi(r, "مانده پایان دوره").color, engine::GOOD);
    EXPECT_TRUE(blocks<engine::Para>(r).isEmpty());
    EXPECT_EQ(refusal([&] { catalog::driver_statement(*with_permissions({"bills.view"}), driver, {}, {}); }), DENIED);
}

// 38 receipts print whole; 39 print 38 with the note; the KPIs, totals and sheet count all.
TEST_F(DailyTest, CollectionsCapAndMethods)
{
    // Large enough that all 39 receipts, 12,900 in total, stay well within the debt.
    const qint64 debt = ledger_debt(10000000, "1403/01/01");
    const char* methods[] = {"c2c", "cash", "cheque"};
    for (int i = 0; i < 38; ++i)
        debts::add_payment(*ctx, debt, "1403/02/01", 100 + (i == 2 ? 9000 : 0), methods[std::min(i, 2)], false);
    const engine::Report whole = catalog::collections(*ctx, "1403/02/01", "1403/02/31");
    EXPECT_TRUE(blocks<engine::Note>(whole).isEmpty());
    EXPECT_EQ(blocks<engine::Table>(whole)[0].body.size(), 38);
    debts::add_payment(*ctx, debt, "1403/02/02", 100, "cash", false);
    const engine::Report r = catalog::collections(*ctx, "1403/02/01", "1403/02/31");
    EXPECT_EQ(kinds(r).mid(0, 3), (QStringList {"kpis", "note", "table"}));
    EXPECT_TRUE(blocks<engine::Note>(r)[0].text.contains("، 1 دریافت دیگر"));
    const engine::Table t = blocks<engine::Table>(r)[0];
    EXPECT_EQ(t.body.size(), 38);
    // Includes the receipt that the printed table leaves out, so the table's foot is more than the
    // sum of its visible rows.
    const qint64 total = 39 * 100 + 9000;
    EXPECT_EQ(foot_texts(t).last(), engine::money(total));
    const QList<engine::Kpi> k = blocks<engine::Kpis>(r)[0].items;
    ASSERT_EQ(k.size(), 4);
    EXPECT_EQ(k[0].value.toLongLong(), total);
    EXPECT_EQ(k[1].value.toLongLong(), 39);
    // Cheques bring the most, 9,100 + 35 × 100 = 12,600, yet the two method cards go to c2c and
    // cash: the cards are not picked by largest sum.
    EXPECT_EQ(k[2].title, "کارت به کارت");
    EXPECT_EQ(k[3].title, "نقد");
    ASSERT_EQ(r.sheets.size(), 1);
    EXPECT_EQ(r.sheets[0].name, "وصولی‌ها");
    // 39 receipts and the totals row; the cap of 38 applies to the printed table, not to the
    // sheet.
    EXPECT_EQ(r.sheets[0].rows.size(), 40);
    EXPECT_TRUE(r.sheets[0].has_totals);
    EXPECT_EQ(row_texts(t, 0), (QStringList {"1403/02/01", "رضا کریمی", row_texts(t, 0)[2], "1403/01/01", "کارت به کارت",
                                             engine::money(100)}));
}

// The bill filters reach the receipts and show in the subtitle; no receipts prints zeros.
TEST_F(DailyTest, CollectionsFiltered)
{
    const qint64 packed_bill = bill(1000, {{"cargo_kind", "پاکت"}}, "1403/01/01");
    const qint64 with_bill = ledger_debt(5000, "1403/01/01", {{"bill_id", packed_bill}});
    // Has no bill, which is why its receipt of 300 is the one found under the unknown cargo kind.
    const qint64 plain = ledger_debt(5000, "1403/01/01");
    debts::add_payment(*ctx, with_bill, "1403/02/01", 700, "cash", false);
    debts::add_payment(*ctx, plain, "1403/02/01", 300, "cash", false);
    const engine::Report unknown = catalog::collections(*ctx, "1403/02/01", "1403/02/31", {{"cargo_kind", "unknown"}});
    EXPECT_EQ(unknown.subtitle, "از 1403/02/01 تا 1403/02/31 | فیلتر: نوع بار: نامشخص");
    EXPECT_EQ(kpi(unknown, "جمع وصولی").value.toLongLong(), 300);
    // Both debts are 5,000, so a minimum tested on the debt would let both receipts through and
    // give 1,000.
    EXPECT_EQ(kpi(catalog::collections(*ctx, "1403/02/01", "1403/02/31", {{"amount_min", 500}}), "جمع وصولی")
                  .value.toLongLong(),
              700);
    const engine::Report none = catalog::collections(*ctx, "1403/03/01", "1403/03/31");
    // The total and the count remain; the method cards appear when there are receipts to group.
    EXPECT_EQ(blocks<engine::Kpis>(none)[0].items.size(), 2);
    EXPECT_EQ(none.sheets[0].rows.size(), 1);
    EXPECT_EQ(refusal([&] { catalog::collections(*with_permissions({"daily.view"}), "1403/02/01", "1403/02/31"); }),
              DENIED);
}

}  // namespace
