// Period figures: the summary record and its commission roads, the monthly series (equal to one-month
// summaries), growth, the dashboard record, the written analysis and who may see the figures.
#include "app/core/clock.h"
#include "app/core/jalali.h"
#include "app/services/daily/daily.h"
#include "app/services/debts/debts.h"
#include "app/services/ebl.h"
#include "app/services/finance/finance.h"
#include "app/services/bills/fixture.h"

#include <functional>
#include <random>

using namespace bills_testing;
namespace finance = app::services::finance;
namespace jalali = app::core::jalali;

namespace {

// Rows are written straight into the tables, so a test decides exactly what the figures read.
// Every later database fixture derives from this one; the growth and analysis tests need no stored
// rows and derive from googletest directly.
class FinanceTest : public CompanyTest {
protected:
    // The base set-up comes first because it prepares the company the driver is added to. The
    // driver's id is kept since bill() and debt() refer to it, so they must not be called before
    // this has run.
    void SetUp() override
    {
        CompanyTest::SetUp();
        driver = add_driver(QStringLiteral("رضا کریمی"));
    }
    void setting(const QString& key, const QVariant& value) { db.set_setting(key, value); }
    // Writes one day's sheet. Columns not named in `extra` are left to the table's defaults, which
    // is why a test that needs a discount or a card total passes it by column name.
    qint64 sheet(const QString& date, qint64 commission, const QVariantMap& extra = {})
    {
        QVariantMap v {{"date", date}, {"commission_total", commission}};
        // QVariantMap::insert replaces a value already under the key, so `extra` can also override
        // the date or the commission set above, not just add columns.
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            v.insert(it.key(), it.value());
        return insert("daily_sheets", v);
    }
    // `company` is the company's part of the bill's own commission: 800,000 with 320,000 is a 40 %
    // share, and that ratio is what later gets applied to a sheet's commission.
    qint64 bill(const QString& date, qint64 commission, qint64 company, const QVariantMap& extra = {})
    {
        // The shared driver is the default; a `driver_id` in `extra` would replace it because the
        // extras are merged afterwards.
        QVariantMap v {{"date", date}, {"commission_amount", commission}, {"company_share", company}, {"driver_id", driver}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            v.insert(it.key(), it.value());
        return add_bill(v);
    }
    // `in_profit` decides whether the category's expenses lower the profit or are only passed
    // through. A null `parent` makes a top category; a child passes the id returned for its
    // parent, so parents have to be stored first.
    qint64 category(const QString& name, bool in_profit = true, const QVariant& parent = {}, const QString& code = {})
    {
        return insert("expense_categories", {{"name", name}, {"in_profit", in_profit ? 1 : 0}, {"parent_id", parent}, {"code", code}});
    }
    qint64 expense(const QString& date, qint64 amount, qint64 cat)
    {
        return insert("expenses", {{"date", date}, {"amount", amount}, {"category_id", cat}});
    }
    qint64 employee()
    {
        // The employee is stored on first use and the id kept, with 0 meaning not stored yet.
        // Payroll rows of several months in one test therefore belong to the same person, and
        // tests without payroll store no employee.
        if (!staff)
            staff = insert("employees", {{"full_name", QStringLiteral("مریم احمدی")}});
        return staff;
    }
    void payroll(int y, int m, qint64 gross, qint64 net, const QString& paid = {})
    {
        // An empty `paid` is written as NULL, not as an empty text, so the row is one that has no
        // payment date at all. The year and month columns are separate from that date, which lets
        // a test set the two against each other.
        insert("payroll", {{"employee_id", employee()}, {"year", y}, {"month", m}, {"gross", gross}, {"net", net},
                           {"paid_date", paid.isEmpty() ? QVariant() : QVariant(paid)}});
        ++payroll_rows;
    }
    // A ledger debt and its receipt written directly (no sheet, no day lock).
    qint64 debt(const QString& date, qint64 debit, const QString& due = {})
    {
        // The credit is not set here; receipt() raises it later. An empty `due` becomes NULL, so
        // the debt has no due date and should not turn up among the due or overdue ones.
        return insert("debts", {{"date", date}, {"driver_id", driver}, {"debit", debit},
                                {"due_date", due.isEmpty() ? QVariant() : QVariant(due)}});
    }
    // A receipt lives in two places: a dated payment row and the running credit on the debt. Both
    // are written so the two ways of reading the ledger agree: a total as of a date needs the
    // payment rows, while the credit tells only what has been received by now.
    void receipt(qint64 debt_id, const QString& date, qint64 amount)
    {
        insert("debt_payments", {{"debt_id", debt_id}, {"date", date}, {"amount", amount}});
        exec("UPDATE debts SET credit = credit + :a WHERE id = :d", {{"a", amount}, {"d", debt_id}});
    }
    // Reads a figure as an integer. A key that is absent from the record gives an invalid QVariant
    // and so reads as 0, the same as a stored 0.
    static qint64 n(const QVariantMap& r, const char* key) { return r.value(QLatin1String(key)).toLongLong(); }

    qint64 driver = 0;
    qint64 staff = 0;
    int payroll_rows = 0;
};

// ---- the commission roads and the company's share, as a table

struct RoadCase {
    // Becomes the last part of the test's name through the lambda at the instantiation, so it has
    // to be unique in the table and made of letters, digits and underscores.
    const char* name;
    QString source;
    // Applied after the revenue source, by key. An empty map leaves the company's default
    // percentages in force.
    QVariantMap settings;
    QList<QVariantList> sheets;  // commission, discount, extra (all in 1403/07)
    QList<QVariantList> bills;   // commission, company share
    // Expected results in rials, for the one month 1403/07 that holds all the rows.
    qint64 commission_gross, company_revenue, terminal_share, discount;
};
// googletest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes instead of by its name.
void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.name; }
// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one FinanceTest already has.
class FinanceRoadTest : public FinanceTest, public ::testing::WithParamInterface<RoadCase> {};

// The counted commission comes from the sheets or the bills by `revenue_source`; the company's revenue is the bills'
// share scaled to it (discounts and extras on the company), or the settings' split when no bill carries a commission.
TEST_P(FinanceRoadTest, CompanyRevenue)
{
    const RoadCase& c = GetParam();
    setting("revenue_source", c.source);
    for (auto it = c.settings.cbegin(); it != c.settings.cend(); ++it)
        setting(it.key(), it.value());
    // Sheets take successive days from the 1st, so no two share a date. The day is padded to two
    // digits because dates are compared as text: "1403/07/2" would sort after "1403/07/10".
    int day = 1;
    for (const QVariantList& s : c.sheets)
        sheet(QStringLiteral("1403/07/%1").arg(day++, 2, 10, QLatin1Char('0')), s[0].toLongLong(),
              {{"discount", s[1]}, {"extra_received", s[2]}});
    // All bills may share one day, since a day can hold many of them; the 5th lies inside the
    // month being summed.
    for (const QVariantList& b : c.bills)
        bill("1403/07/05", b[0].toLongLong(), b[1].toLongLong());
    const QVariantMap r = finance::summary(*ctx, 1403, 7);
    EXPECT_EQ(n(r, "commission_gross"), c.commission_gross);
    // With bills, the counted commission is multiplied by their share ratio: 1,000,000 × 320,000 /
    // 800,000 = 400,000. If sheets and bills agree on 800,000, the share stays 320,000, and a
    // discount of 50,000 and an extra of 10,000 then bring it to 280,000.
    EXPECT_EQ(n(r, "company_revenue"), c.company_revenue);
    // The terminal's part is not touched by discounts or extras: in the case with a 50,000
    // discount it stays 800,000 − 320,000 = 480,000.
    EXPECT_EQ(n(r, "terminal_share"), c.terminal_share);
    EXPECT_EQ(n(r, "discount"), c.discount);
    // Checked from the record's own fields, so it holds for every row of the table without another
    // expected column. In the discount case it is 800,000 − 50,000 + 10,000 = 760,000.
    EXPECT_EQ(n(r, "commission_net"), n(r, "commission_gross") - n(r, "discount") + n(r, "extra_received"));
    // The two parts have to add up to the net commission to the last rial, so one must take what
    // rounding leaves: 5 split in halves is 2 and 3, never 2 and 2.
    EXPECT_EQ(n(r, "company_revenue") + n(r, "terminal_share"), n(r, "commission_net"));
    // The setting is reported as stored, even when it is not a known source: "monthly" is counted
    // like "daily" yet comes back as "monthly".
    EXPECT_EQ(r["revenue_source"].toString(), c.source);
}

// The cases without bills use the settings. The default percentages give 600,000 of 1,550,000, so
// 1,000,000 gives 387,096.77, rounded to 387,097. Two equal percentages split 5 into 2.5, which
// goes to the even 2. Percentages that are all 0 leave nothing to divide by and the company gets
// the whole amount, as it does with the split switched off. Under "bills" the sheet's 70,000
// discount is ignored along with the sheet, so the expected discount is 0.
INSTANTIATE_TEST_SUITE_P(
    Roads, FinanceRoadTest,
    ::testing::Values(
        RoadCase {"daily_scaled_share", "daily", {}, {{1000000, 0, 0}}, {{800000, 320000}}, 1000000, 400000, 600000, 0},
        RoadCase {"daily_without_sheets", "daily", {}, {}, {{800000, 320000}}, 0, 0, 0, 0},
        RoadCase {"auto_without_sheets", "auto", {}, {}, {{800000, 320000}}, 800000, 320000, 480000, 0},
        RoadCase {"auto_with_a_sheet", "auto", {}, {{1000000, 0, 0}}, {{800000, 320000}}, 1000000, 400000, 600000, 0},
        RoadCase {"bills_ignore_sheets", "bills", {}, {{1000000, 70000, 0}}, {{800000, 320000}}, 800000, 320000, 480000, 0},
        RoadCase {"unknown_source_is_daily", "monthly", {}, {{1000000, 0, 0}}, {}, 1000000, 387097, 612903, 0},
        RoadCase {"equal_commission_discount_extra", "daily", {}, {{500000, 50000, 10000}, {300000, 0, 0}},
                  {{800000, 320000}}, 800000, 280000, 480000, 50000},
        RoadCase {"shares_default_percentages", "daily", {}, {{1550000, 0, 0}}, {}, 1550000, 600000, 950000, 0},
        RoadCase {"shares_half_to_even", "daily",
                  {{"company_share_pct", "1"}, {"terminal_share_pct", "1"}, {"insurance_pct", "0"}}, {{5, 0, 0}}, {}, 5, 2, 3, 0},
        RoadCase {"shares_switched_off", "daily", {{"commission_includes_terminal", "0"}}, {{1550000, 0, 0}}, {}, 1550000,
                  1550000, 0, 0},
        RoadCase {"shares_all_zero", "daily",
                  {{"company_share_pct", "0"}, {"terminal_share_pct", "0"}, {"insurance_pct", "0"}}, {{1550000, 0, 0}}, {},
                  1550000, 1550000, 0, 0}),
    [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

// ---- spans, captions and the other sources

struct SpanCase {
    const char* name;
    // A 0 in y2 or m2 means "not given" and is filled from the start, separately for the year and
    // the month.
    int y1, m1, y2, m2;
    // The bounds are calendar days, so the last one depends on the month's length and, for Esfand,
    // on the leap year.
    QString from, to, label;
    // Counted with both end months included, so a start equal to the end gives 1.
    qint64 months;
};
void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }
class FinanceSpanTest : public FinanceTest, public ::testing::WithParamInterface<SpanCase> {};

// Bounds, month count and caption; a zero end takes the start's year or month; a reversed span counts 0 months.
TEST_P(FinanceSpanTest, BoundsAndCaption)
{
    const SpanCase& c = GetParam();
    // No rows are stored, so the bounds and the caption must come from the arguments alone and an
    // empty company must still give a full record.
    const QVariantMap r = finance::summary(*ctx, c.y1, c.m1, c.y2, c.m2);
    EXPECT_EQ(r["date_from"].toString(), c.from);
    EXPECT_EQ(r["date_to"].toString(), c.to);
    EXPECT_EQ(r["label"].toString(), c.label);
    EXPECT_EQ(n(r, "months"), c.months);
    // The record has the same 40 keys for every span, the reversed one included. Adding or
    // removing a key in the summary means changing this number too; the dashboard and the series
    // carry the same record.
    EXPECT_EQ(r.size(), 40);
}

// The "year_only" case gives 1404 and no month, so the end becomes 1404/07 and the count 12 + 1 =
// 13. 1403 is a leap year, hence 1403/12/30. The reversed case keeps its bounds as given instead
// of swapping them: the first day, 1403/08/01, then lies after the last, 1403/07/30, and no date
// can fall between.
INSTANTIATE_TEST_SUITE_P(
    Spans, FinanceSpanTest,
    ::testing::Values(SpanCase {"one_month", 1403, 7, 0, 0, "1403/07/01", "1403/07/30", QStringLiteral("مهر 1403"), 1},
                      SpanCase {"two_months", 1403, 7, 1403, 8, "1403/07/01", "1403/08/30",
                                QStringLiteral("مهر 1403 تا آبان 1403"), 2},
                      SpanCase {"year_only", 1403, 7, 1404, 0, "1403/07/01", "1404/07/30",
                                QStringLiteral("مهر 1403 تا مهر 1404"), 13},
                      SpanCase {"leap_esfand", 1403, 12, 0, 0, "1403/12/01", "1403/12/30", QStringLiteral("اسفند 1403"), 1},
                      SpanCase {"reversed", 1403, 8, 1403, 7, "1403/08/01", "1403/07/30",
                                QStringLiteral("آبان 1403 تا مهر 1403"), 0}),
    [](const ::testing::TestParamInfo<SpanCase>& info) { return std::string(info.param.name); });

// A reversed span sums nothing it bounds at both ends, but the outstanding debts still run to the last day of y2/m2.
TEST_F(FinanceTest, ReversedSpanKeepsOutstanding)
{
    // The sheet and the bill lie in Mehr, the end month, so they would be counted if the span were
    // silently swapped or cut down to its end.
    sheet("1403/07/10", 100000);
    bill("1403/07/10", 100000, 40000);
    // Dated before both months, with a receipt of 10,000 inside Mehr. The receipt is missing from
    // `debts_received`, which is bounded at both ends, but still lowers the open total: 90,000 −
    // 10,000 = 80,000 as of 1403/07/30.
    const qint64 d = debt("1403/06/10", 90000);
    receipt(d, "1403/07/02", 10000);
    const QVariantMap r = finance::summary(*ctx, 1403, 8, 1403, 7);
    EXPECT_EQ(n(r, "days_recorded"), 0);
    EXPECT_EQ(n(r, "bills_count"), 0);
    EXPECT_EQ(n(r, "debts_received"), 0);
    EXPECT_EQ(n(r, "outstanding_debts"), 80000);
}

// Payroll counts by its year and month, never by its paid date; pass-through expenses stay out of the profit; the
// record's identities hold; other income adds to revenue.
TEST_F(FinanceTest, CostsIncomeAndIdentities)
{
    // One sheet with every kind of receipt, so that the cash checks at the end can tell them
    // apart: the four amounts differ, and leaving one out or counting it twice changes the result.
    sheet("1403/07/03", 1550000, {{"card_total", 1000000}, {"cash_total", 400000}, {"card_swap_prev", 50000},
                                  {"card_to_card", 100000}, {"discount", 10000}});
    // Belongs to Mehr though it was paid in Aban, so it must be counted.
    payroll(1403, 7, 300000, 250000, "1403/08/05");
    // The opposite case: paid in Mehr but belonging to Shahrivar. If the paid date were used, the
    // total would show 999 in place of 300,000 and fail at once.
    payroll(1403, 6, 999, 999, "1403/07/05");
    const qint64 office = category(QStringLiteral("اداری"), true, {}, "10");
    // A child category that counts in the profit by its own flag; the expense is booked on the
    // child, not on its parent.
    const qint64 rent = category(QStringLiteral("اجاره"), true, office);
    const qint64 tolls = category(QStringLiteral("عوارض واریزی"), false);
    expense("1403/07/04", 120000, rent);
    expense("1403/07/05", 70000, tolls);
    insert("other_incomes", {{"date", "1403/07/09"}, {"title", QStringLiteral("اجاره انبار")}, {"amount", 45000}});
    const QVariantMap r = finance::summary(*ctx, 1403, 7);
    EXPECT_EQ(n(r, "payroll"), 300000);
    // The net pay is reported beside the gross, but the costs use the gross: 120,000 + 300,000 =
    // 420,000 in `total_costs`.
    EXPECT_EQ(n(r, "payroll_net"), 250000);
    EXPECT_EQ(n(r, "payroll_count"), 1);
    EXPECT_EQ(n(r, "expenses"), 120000);
    // Pass-through expenses are still shown: 120,000 + 70,000 = 190,000 for all, of which the
    // 70,000 never reaches the profit.
    EXPECT_EQ(n(r, "expenses_all"), 190000);
    EXPECT_EQ(n(r, "expenses_pass_through"), 70000);
    EXPECT_EQ(n(r, "total_costs"), 420000);
    EXPECT_EQ(n(r, "other_income"), 45000);
    EXPECT_EQ(n(r, "revenue"), n(r, "company_revenue") + n(r, "other_income"));
    EXPECT_EQ(n(r, "net_profit"), n(r, "revenue") - n(r, "expenses") - n(r, "payroll"));
    // The margin is a percentage of the whole revenue, other income included, and is not rounded
    // in the record. The revenue is above zero here, so the division is defined.
    EXPECT_DOUBLE_EQ(r["margin"].toDouble(), double(n(r, "net_profit")) * 100 / double(n(r, "revenue")));
    EXPECT_EQ(n(r, "cash_total"), 350000);  // the cash less what was handed out against earlier card swipes
    // The collected sum takes the cash in full, 1,000,000 + 400,000 + 100,000, without taking off
    // the 50,000 handed out.
    EXPECT_EQ(n(r, "collected"), 1500000);
    // The variance does use the reduced cash: 1,550,000 − 1,450,000 − 10,000 = 90,000. A positive
    // result means that less came in than the commission called for.
    EXPECT_EQ(n(r, "cash_variance"), 1550000 - (1000000 + 350000 + 100000) - 10000);
}

// The outstanding debts are the ledger's open total as of the last day: older debts and opening balances included,
// receipts of every method (offsets too) taken off, later rows left out.
TEST_F(FinanceTest, OutstandingIsTheLedgersOpenTotal)
{
    // Three debts on purpose: one from an earlier year, one from the month before and one inside
    // the month. The first two must be in the open total but not in `new_debts`.
    const qint64 opening = debt("1402/01/01", 500000);
    const qint64 old = debt("1403/06/15", 200000);
    const qint64 fresh = debt("1403/07/20", 300000);
    receipt(old, "1403/07/02", 50000);
    receipt(opening, "1403/07/25", 100000);
    // Received after the last day. It raises the debt's credit all the same, so a total built from
    // the credit column would be 300,000 too low; only the dated payment rows can answer for an
    // earlier day.
    receipt(fresh, "1403/08/02", 300000);
    debt("1403/08/03", 1000);
    const QVariantMap r = finance::summary(*ctx, 1403, 7);
    // The expected total is worked out again from the raw rows with one date limit on both
    // queries: 1,000,000 of debits less 150,000 received is 850,000. The text comparison is valid
    // because the dates are zero-padded, year first.
    const qint64 open = count("SELECT SUM(debit) FROM debts WHERE date <= '1403/07/30'")
                        - count("SELECT SUM(amount) FROM debt_payments WHERE date <= '1403/07/30'");
    EXPECT_EQ(n(r, "outstanding_debts"), open);
    EXPECT_EQ(n(r, "outstanding_debts"), 850000);
    EXPECT_EQ(n(r, "new_debts"), 300000);
    // Both receipts dated in Mehr count, 50,000 + 100,000, although the debts they pay are older
    // than the month.
    EXPECT_EQ(n(r, "debts_received"), 150000);
}

// Who may see period figures: any of the four areas that show them; the sheets are summed for a user without
// `daily.view` just the same; anyone else is refused, and so is a month outside 1 to 12.
TEST_F(FinanceTest, PermissionsAndMonths)
{
    sheet("1403/07/03", 1000000, {{"card_total", 700000}});
    bill("1403/07/03", 800000, 320000);
    // The reference record, read by the fixture's own user; the restricted users below must get
    // the identical map, not a version with fields blanked.
    const QVariantMap full = finance::summary(*ctx, 1403, 7);
    // One permission at a time, so each is shown to be enough alone.
    for (const char* perm : {"dashboard.view", "reports.view", "daily.view", "partners.view"}) {
        auto user = with_permissions({QLatin1String(perm)});
        EXPECT_EQ(finance::summary(*user, 1403, 7), full) << perm;
        EXPECT_EQ(finance::monthly_series(*user, 1403, 7, 1403, 7).size(), 1) << perm;
        // The sheet totals are opened by the same four areas. If they asked for `daily.view`, the
        // summary of a user holding just "partners.view" would fail or lose its sheets.
        EXPECT_EQ(app::services::daily::span_totals(*user, "1403/07/01", "1403/07/30")["card_total"].toLongLong(), 700000);
    }
    // These permissions reach the rows behind the figures, bills and debts, yet do not open the
    // figures themselves.
    auto outsider = with_permissions({"bills.view", "debts.view", "drivers.view"});
    EXPECT_EQ(refusal([&] { finance::summary(*outsider, 1403, 7); }), DENIED);
    EXPECT_EQ(refusal([&] { finance::monthly_series(*outsider, 1403, 7, 1403, 8); }), DENIED);
    EXPECT_EQ(refusal([&] { finance::dashboard(*outsider); }), DENIED);
    EXPECT_EQ(refusal([&] { finance::checklist_records(*outsider); }), DENIED);
    EXPECT_EQ(refusal([&] { app::services::daily::span_totals(*outsider, "1403/07/01", "1403/07/30"); }), DENIED);
    EXPECT_EQ(refusal([&] { app::services::daily::month_totals(*outsider, "1403/07/01", "1403/07/30"); }), DENIED);
    // A 0 is allowed for the end month, where it means "same as the start", but not for the start:
    // {0, 0} is refused because of its first value. {7, 13} has a good start and is refused for
    // its end.
    for (auto [m1, m2] : {std::pair {0, 0}, std::pair {13, 0}, std::pair {7, 13}, std::pair {-1, 7}})
        EXPECT_EQ(refusal([&] { finance::summary(*ctx, 1403, m1, 1403, m2); }), finance::BAD_MONTH) << m1 << " " << m2;
    EXPECT_EQ(refusal([&] { finance::monthly_series(*ctx, 1403, 7, 1403, 14); }), finance::BAD_MONTH);
}

// The sheet totals summed by SQL equal `sum_sheets` of the computed sheets, fractions cut toward zero as `compute`
// cuts them.
TEST_F(FinanceTest, SpanTotalsEqualSumSheets)
{
    // Fills many columns with different values, so a column missing from the SQL, or summed under
    // another's name, shows up in the comparison.
    sheet("1403/07/03", 1000000, {{"card_total", 700000}, {"cash_total", 150000}, {"card_swap_prev", 20000},
                                  {"new_debts_total", 90000}, {"prev_debts_received", 30000}, {"extra_received", 5000}});
    sheet("1403/07/04", 400000, {{"card_to_card", 380000}, {"discount", 20000}});
    // The helpers write whole numbers, so the fraction is put in by hand. It must be cut on each
    // row, 1,250.75 to 1,250, before adding; rounding it would give 1,251.
    exec("UPDATE daily_sheets SET cash_total = 1250.75 WHERE date = '1403/07/04'");
    // Lies outside the first span but inside the month_totals call below, where it has to land
    // under its own month and leave Mehr's entry unchanged.
    sheet("1403/08/01", 999);
    QList<QVariantMap> rows = db.fetchall("SELECT * FROM daily_sheets WHERE date BETWEEN '1403/07/01' AND '1403/07/30'");
    for (QVariantMap& row : rows)
        row = app::services::daily::compute(row);
    // The slow road used as the reference: each stored row goes through `compute` and the results
    // are added up, which is what the SQL has to reproduce.
    const QVariantMap expected = app::services::daily::sum_sheets(rows);
    EXPECT_EQ(app::services::daily::span_totals(*ctx, "1403/07/01", "1403/07/30"), expected);
    // month_totals is keyed by "yyyy/mm" and one call covers several months; the entry of a month
    // equals the span total of that month alone.
    EXPECT_EQ(app::services::daily::month_totals(*ctx, "1403/07/01", "1403/08/30").value("1403/07"), expected);
}

// ---- the monthly series

// Labels and order over a year's end; a single month; a reversed span is empty; with "auto" each month picks its own
// road.
TEST_F(FinanceTest, SeriesMonthsAndAutoPerMonth)
{
    // The span crosses the end of a year, so the month has to go from 12 back to 1 while the year
    // moves on.
    const auto series = finance::monthly_series(*ctx, 1403, 11, 1404, 2);
    QStringList labels;
    for (const QVariantMap& r : series)
        labels << r["month_label"].toString();
    EXPECT_EQ(labels, (QStringList {QStringLiteral("بهمن 1403"), QStringLiteral("اسفند 1403"),
                                    QStringLiteral("فروردین 1404"), QStringLiteral("اردیبهشت 1404")}));
    // The third record is the first one after the turn of the year, where a year taken from the
    // start of the span would still read 1403.
    EXPECT_EQ(series[2]["year"].toInt(), 1404);
    EXPECT_EQ(series[2]["month"].toInt(), 1);
    EXPECT_EQ(series[2]["label"].toString(), series[2]["month_label"].toString());
    EXPECT_EQ(finance::monthly_series(*ctx, 1403, 7, 1403, 7).size(), 1);
    // The reversed series is an empty list, unlike the reversed summary, which still returns a
    // record.
    EXPECT_TRUE(finance::monthly_series(*ctx, 1403, 8, 1403, 7).isEmpty());

    setting("revenue_source", "auto");
    bill("1403/07/05", 800000, 320000);
    bill("1403/08/05", 600000, 240000);
    // The sheet makes Aban count by sheets while Mehr, without one, counts by its bills. Aban's
    // bill of 600,000 must then not be added: the month is 1,000,000.
    sheet("1403/08/06", 1000000);
    const auto two = finance::monthly_series(*ctx, 1403, 7, 1403, 8);
    EXPECT_EQ(n(two[0], "commission_gross"), 800000);
    EXPECT_EQ(n(two[1], "commission_gross"), 1000000);
    // The span takes each month's own road: the bills of Mehr and the sheet of Aban.
    EXPECT_EQ(n(finance::summary(*ctx, 1403, 7, 1403, 8), "commission_gross"), 1800000);
}

// Two months, Mehr and Aban of 1403, are always read together; the expected figures are those of
// the whole span.
struct SpanSumCase {
    const char* name;
    const char* source;
    QList<QVariantList> sheets;  // date, commission
    QList<QVariantList> bills;   // date, commission, company share
    // The company's revenue here is before other income and costs, which the test adds in the same
    // amounts for every case.
    qint64 commission_gross, company_revenue;
};
void PrintTo(const SpanSumCase& c, std::ostream* os) { *os << c.name; }
class FinanceSpanSums : public FinanceTest, public ::testing::WithParamInterface<SpanSumCase> {};

// A span's figures are the sums of its months': the company share is scaled
// by each month's own bills (40% of Mehr's 2,000,000 and 10% of Aban's
// 1,000,000 are 900,000, not 25% of 3,000,000), and "auto" takes each
// month's own road; the profit read alone is the same sum.
TEST_P(FinanceSpanSums, SpanIsTheSumOfItsMonths)
{
    const SpanSumCase& c = GetParam();
    setting("revenue_source", QLatin1String(c.source));
    for (const QVariantList& s : c.sheets)
        sheet(s[0].toString(), s[1].toLongLong());
    for (const QVariantList& b : c.bills)
        bill(b[0].toString(), b[1].toLongLong(), b[2].toLongLong());
    const qint64 cat = category(QStringLiteral("اداری"));
    // The costs are spread unevenly: this expense in Aban, the income and the pay in Mehr. A span
    // that read one of its months only would miss something.
    expense("1403/08/03", 70000, cat);
    insert("other_incomes", {{"date", "1403/07/09"}, {"title", "x"}, {"amount", 5000}});
    payroll(1403, 7, 30000, 25000);

    const QVariantMap span = finance::summary(*ctx, 1403, 7, 1403, 8);
    EXPECT_EQ(n(span, "commission_gross"), c.commission_gross);
    EXPECT_EQ(n(span, "company_revenue"), c.company_revenue);
    const auto series = finance::monthly_series(*ctx, 1403, 7, 1403, 8);
    // These are amounts of a period and add up over months. The margin is a ratio and the
    // outstanding debts are a balance on the last day, so neither belongs in this list.
    for (const char* key : {"commission_gross", "discount", "extra_received", "commission_net", "company_revenue",
                            "terminal_share", "other_income", "revenue", "expenses", "payroll", "total_costs",
                            "net_profit"})
        EXPECT_EQ(n(span, key), n(series[0], key) + n(series[1], key)) << key;
    EXPECT_EQ(finance::net_profit(*ctx, 1403, 7, 1403, 8), n(span, "net_profit"));
    // Ties the profit to known numbers, so the two functions can't agree on a wrong sum: 900,000 +
    // 5,000 − 70,000 − 30,000 = 805,000 in the first case and 625,000 in the second.
    EXPECT_EQ(n(span, "net_profit"), c.company_revenue + 5000 - 70000 - 30000);
}

// In the second case Mehr has no sheet and gives its bills' 800,000 and 320,000. Aban has one, so
// its 1,000,000 is scaled by 240,000 / 600,000 to 400,000. Together that is 1,800,000 and 720,000.
// A single choice for the whole span would have dropped Mehr's commission.
INSTANTIATE_TEST_SUITE_P(
    Cases, FinanceSpanSums,
    ::testing::Values(
        SpanSumCase {"share_ratio_changes", "daily", {{"1403/07/05", 2000000}, {"1403/08/05", 1000000}},
                     {{"1403/07/05", 1000000, 400000}, {"1403/08/05", 1000000, 100000}}, 3000000, 900000},
        SpanSumCase {"auto_road_changes", "auto", {{"1403/08/06", 1000000}},
                     {{"1403/07/05", 800000, 320000}, {"1403/08/05", 600000, 240000}}, 1800000, 720000}),
    [](const ::testing::TestParamInfo<SpanSumCase>& info) { return std::string(info.param.name); });

// Property: on random data each record of the series equals the one-month summary of its month, key by key, under
// every revenue source.
TEST_F(FinanceTest, SeriesEqualsOneMonthSummaries)
{
    // A fixed seed repeats the same rows on every run with one standard library. The distributions
    // are not specified bit for bit, so another library may draw other rows; the checks must not
    // depend on particular values.
    std::mt19937 rng(20240917);
    // Both ends are included: pick(0, 1) is an even chance and pick(0, 3) > 0 holds three times
    // out of four.
    const auto pick = [&](qint64 lo, qint64 hi) { return std::uniform_int_distribution<qint64>(lo, hi)(rng); };
    // Seven months from Azar 1403 to Khordad 1404, with the leap Esfand and the turn of the year
    // in the middle.
    const QList<jalali::YearMonth> months = jalali::months_between(1403, 9, 1404, 3);
    const qint64 cat_in = category(QStringLiteral("جاری"));
    const qint64 cat_out = category(QStringLiteral("امانی"), false);
    // An old debt from before the first month gives the outstanding total a balance carried into
    // the series. It also guarantees that the receipts below have at least one debt to choose
    // from.
    QList<qint64> debt_ids {debt("1402/05/01", 400000)};
    for (const jalali::YearMonth& ym : months) {
        // Days are drawn within the month's real length, so every row falls inside the month it is
        // meant for.
        const int length = jalali::month_days(ym.year, ym.month);
        const auto day = [&] {
            return QStringLiteral("%1/%2/%3")
                .arg(ym.year)
                .arg(ym.month, 2, 10, QLatin1Char('0'))
                .arg(int(pick(1, length)), 2, 10, QLatin1Char('0'));
        };
        // Two draws may give the same day; OR IGNORE lets the loop carry on when a row conflicts
        // with one already stored.
        if (pick(0, 3) > 0)  // some months without any sheet, for "auto"
            for (int i = int(pick(1, 4)); i > 0; --i)
                exec("INSERT OR IGNORE INTO daily_sheets (date, commission_total, card_total, cash_total, card_swap_prev,"
                     " discount, extra_received, new_debts_total) VALUES (:d, :c, :k, :h, :s, :di, :e, :n)",
                     {{"d", day()}, {"c", pick(0, 5000000)}, {"k", pick(0, 3000000)}, {"h", pick(0, 2000000)},
                      {"s", pick(0, 50000)}, {"di", pick(0, 40000)}, {"e", pick(0, 30000)}, {"n", pick(0, 90000)}});
        for (int i = int(pick(0, 5)); i > 0; --i)
            bill(day(), pick(0, 2000000), pick(0, 800000),
                 {{"weight", double(pick(1000, 30000))}, {"is_after_receipt", int(pick(0, 1))}, {"insurance_amount", pick(0, 9000)}});
        for (int i = int(pick(0, 3)); i > 0; --i)
            expense(day(), pick(1, 900000), pick(0, 1) ? cat_in : cat_out);
        if (pick(0, 1))
            insert("other_incomes", {{"date", day()}, {"title", "x"}, {"amount", pick(1, 70000)}});
        if (pick(0, 1))
            payroll(ym.year, ym.month, pick(100000, 900000), pick(50000, 800000));
        // The ids are collected across the months, so a later receipt may pay a debt from any
        // earlier one and move the balance of every month after it.
        for (int i = int(pick(0, 2)); i > 0; --i)
            debt_ids << debt(day(), pick(1000, 500000));
        for (int i = int(pick(0, 2)); i > 0; --i)
            receipt(debt_ids[int(pick(0, debt_ids.size() - 1))], day(), pick(1, 60000));
    }
    // The rows stay the same and just the setting changes, so a difference between rounds comes
    // from the source alone.
    for (const char* source : {"daily", "bills", "auto"}) {
        setting("revenue_source", QLatin1String(source));
        const auto series = finance::monthly_series(*ctx, 1403, 9, 1404, 3);
        // An ASSERT because the loop below indexes the series by the list of months; a shorter
        // series would be read past its end.
        ASSERT_EQ(series.size(), months.size());
        for (int i = 0; i < months.size(); ++i) {
            QVariantMap expected = finance::summary(*ctx, months[i].year, months[i].month);
            // The series' records carry three keys more than the summary, and these are added to
            // the expected record so that the sizes can be compared as well.
            expected.insert("year", months[i].year);
            expected.insert("month", months[i].month);
            expected.insert("month_label", jalali::year_month_label(months[i].year, months[i].month));
            // Compared key by key so that a failure names the source, the month's index and the
            // key, instead of printing two whole maps. A key found in the series alone is caught
            // by the size check after the loop.
            for (auto it = expected.cbegin(); it != expected.cend(); ++it)
                EXPECT_EQ(series[i].value(it.key()), it.value()) << source << " " << i << " " << it.key().toStdString();
            EXPECT_EQ(series[i].size(), expected.size());
        }
    }
}

// ---- growth

struct GrowthCase {
    // QVariant and not a number, because a missing previous figure has to be passed in as null and
    // a null result has to be expected.
    QVariant cur, prev, expected;
};
class FinanceGrowthTest : public ::testing::TestWithParam<GrowthCase> {};

// (cur − prev) × 100 / |prev|, so a shrinking loss is growth; no base (0 or null) gives null.
TEST_P(FinanceGrowthTest, Percent)
{
    const QVariant g = finance::growth(GetParam().cur, GetParam().prev);
    EXPECT_EQ(g.isNull(), GetParam().expected.isNull());
    if (!g.isNull()) {
        EXPECT_DOUBLE_EQ(g.toDouble(), GetParam().expected.toDouble());
    }
}

// Dividing by the size of the base keeps the sign honest for losses: from −100 to −50 is (−50 +
// 100) × 100 / 100 = 50, and from −100 to −150 is −50. With the plain base both signs would be
// turned around.
INSTANTIATE_TEST_SUITE_P(Growth, FinanceGrowthTest,
                         ::testing::Values(GrowthCase {150, 100, 50.0}, GrowthCase {50, 100, -50.0},
                                           GrowthCase {0, 100, -100.0}, GrowthCase {-50, -100, 50.0},
                                           GrowthCase {-150, -100, -50.0}, GrowthCase {70, 0, QVariant()},
                                           GrowthCase {70, QVariant(), QVariant()}));

// ---- the dashboard record

class FinanceDashboardTest : public FinanceTest {
protected:
    // Today is 1404/01/15.
    app::core::clock::FixedClock clock {QDateTime(jalali::to_gregorian("1404/01/15"), QTime(10, 0))};
};

// The six months end with today's month; current and previous are their summaries; the expense groups fall back to
// the newest earlier month with expenses; growth compares with the whole previous month.
TEST_F(FinanceDashboardTest, RecordOfTheCurrentMonth)
{
    const qint64 office = category(QStringLiteral("اداری"), true, {}, "10");
    // Older than the next expense, so it must be left out: the fallback takes the newest month
    // with expenses and does not add the months up.
    expense("1403/10/05", 90000, office);
    // Booked on a child category without a code of its own. The group is expected under the
    // parent's code and name, so the amount has to be rolled up from child to parent.
    expense("1403/11/05", 50000, category(QStringLiteral("سوخت"), true, office));
    // No sheets are stored in this test, so the revenue is made to come from the bills.
    setting("revenue_source", "bills");
    bill("1403/12/10", 1000000, 400000);
    bill("1404/01/02", 1000000, 500000);
    const QVariantMap d = finance::dashboard(*ctx);
    EXPECT_EQ(d["year"].toInt(), 1404);
    EXPECT_EQ(d["month"].toInt(), 1);
    const QVariantList series = d["series"].toList();
    ASSERT_EQ(series.size(), 6);
    // Counting back from Farvardin 1404 with that month included gives Aban 1403 as the first of
    // six.
    EXPECT_EQ(series.first().toMap()["month_label"].toString(), QStringLiteral("آبان 1403"));
    EXPECT_EQ(d["current"].toMap(), finance::summary(*ctx, 1404, 1));
    EXPECT_EQ(d["previous"].toMap(), finance::summary(*ctx, 1403, 12));
    // 500,000 against 400,000 is +25 %. The previous figure is all of Esfand, though the current
    // month has run for 15 days only.
    EXPECT_DOUBLE_EQ(d["growth_revenue"].toDouble(), 25.0);
    // Neither of the two compared months has an expense, so there is no base and the growth is
    // null. The fallback month of the expense groups plays no part in it.
    EXPECT_TRUE(d["growth_expenses"].isNull());
    EXPECT_EQ(d["expense_groups_month"].toList(), (QVariantList {1403, 11}));
    const QVariantList groups = d["expense_groups"].toList();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].toMap()["group_name"].toString(), QStringLiteral("10 - اداری"));
    EXPECT_EQ(groups[0].toMap()["amount"].toLongLong(), 50000);
    EXPECT_TRUE(d["today_sheet"].isNull());
}

// The record is the dashboard's figures and nothing else: the page's other parts read their own.
TEST_F(FinanceDashboardTest, RecordHoldsExactlyItsKeys)
{
    QStringList expected {"year", "month", "current", "previous", "series", "expense_groups", "expense_groups_month",
                          "due_today", "overdue", "overdue_amount", "top_debtors", "today_sheet", "missing_days",
                          "drivers_count", "growth_revenue", "growth_profit", "growth_expenses"};
    // QMap returns its keys in ascending order, so the expected names are sorted the same way and
    // can be listed above in any order.
    expected.sort();
    // Joined into one string so that a failure shows both lists in full and the extra or missing
    // key can be seen.
    EXPECT_EQ(finance::dashboard(*ctx).keys().join(' ').toStdString(), expected.join(' ').toStdString());
}

// The start checklist's steps: a table with any row is done, whatever the row's state or date.
TEST_F(FinanceDashboardTest, ChecklistRecords)
{
    // A lambda, so that the records are read afresh after each insert; the steps must turn true
    // one at a time and stay true.
    const auto steps = [this] {
        const finance::ChecklistRecords r = finance::checklist_records(*ctx);
        return std::vector<bool> {r.bills, r.daily_sheets, r.expenses};
    };
    EXPECT_EQ(steps(), (std::vector<bool> {false, false, false}));
    bill("1402/07/01", 1000000, 500000);
    EXPECT_EQ(steps(), (std::vector<bool> {true, false, false}));
    // Closed and almost two years before the fixed today, so a check limited to open sheets or to
    // the current period would miss it.
    sheet("1402/07/01", 500000, {{"status", "closed"}});
    EXPECT_EQ(steps(), (std::vector<bool> {true, true, false}));
    // A category outside the profit is used on purpose: such an expense still completes the step.
    expense("1402/07/01", 90000, category(QStringLiteral("اداری"), false));
    EXPECT_EQ(steps(), (std::vector<bool> {true, true, true}));
}

// No expenses in any of the six months: no groups, the current month named; inactive drivers are not counted.
TEST_F(FinanceDashboardTest, EmptyCompany)
{
    // Runs before the new driver is added, so it switches off the driver from the set-up and
    // leaves the next one active. In the other order the count would be 0.
    exec("UPDATE drivers SET is_active = 0");
    add_driver(QStringLiteral("علی محمدی"), "614", "22");
    const QVariantMap d = finance::dashboard(*ctx);
    EXPECT_TRUE(d["expense_groups"].toList().isEmpty());
    // With nothing to fall back to, the month named is the current one rather than an empty value.
    EXPECT_EQ(d["expense_groups_month"].toList(), (QVariantList {1404, 1}));
    EXPECT_EQ(d["drivers_count"].toLongLong(), 1);
    EXPECT_TRUE(d["growth_revenue"].isNull());
    // This user may see the ledger, so the total is a real 0; the null checked in the next test
    // stands for "not shown".
    EXPECT_EQ(d["overdue_amount"].toLongLong(), 0);
    EXPECT_FALSE(d["missing_days"].toStringList().isEmpty());
    // The list of missing days must stop at today, 1404/01/15, and not run on to the end of the
    // month.
    EXPECT_FALSE(d["missing_days"].toStringList().contains("1404/01/16"));
}

// The debt lists: due today and overdue as of today with the overdue total, the largest debtors (at most six); a
// user without `debts.view` gets none of them, but the same period figures.
TEST_F(FinanceDashboardTest, DebtListsNeedTheLedgerPermission)
{
    // One debt for each side of the limit: due today, five and fourteen days late, and not due
    // yet. Due today is not overdue, so the overdue total is 70,000 + 30,000 = 100,000.
    debt("1403/12/01", 100000, "1404/01/15");
    debt("1403/12/02", 70000, "1404/01/10");
    debt("1403/12/03", 30000, "1404/01/01");
    debt("1403/12/04", 5000, "1404/01/20");
    // Seven more drivers with one small debt each make eight debtors, more than the list may hold.
    // They have no due date and so leave the due and overdue counts alone.
    for (int i = 0; i < 7; ++i)
        insert("debts", {{"date", "1403/12/05"}, {"driver_id", add_driver(QStringLiteral("راننده %1").arg(i), QString::number(600 + i))},
                         {"debit", 1000 + i}});
    const QVariantMap d = finance::dashboard(*ctx);
    EXPECT_EQ(d["due_today"].toList().size(), 1);
    EXPECT_EQ(d["overdue"].toList().size(), 2);
    EXPECT_EQ(d["overdue_amount"].toLongLong(), 100000);
    EXPECT_EQ(d["top_debtors"].toList().size(), 6);
    // The largest debtor is the shared driver with all four debts added, 100,000 + 70,000 + 30,000
    // + 5,000 = 205,000, whether they are due or not.
    EXPECT_EQ(d["top_debtors"].toList()[0].toMap()["remaining"].toLongLong(), 205000);

    auto viewer = with_permissions({"dashboard.view"});
    const QVariantMap v = finance::dashboard(*viewer);
    EXPECT_TRUE(v["due_today"].toList().isEmpty());
    EXPECT_TRUE(v["overdue"].toList().isEmpty());
    EXPECT_TRUE(v["top_debtors"].toList().isEmpty());
    // Null and not 0, so the page can tell "may not see" from "nothing overdue".
    EXPECT_TRUE(v["overdue_amount"].isNull());
    // The total of the open debts is a period figure and stays visible; what needs the ledger's
    // permission is the lists that name drivers.
    EXPECT_EQ(v["current"].toMap()["outstanding_debts"], d["current"].toMap()["outstanding_debts"]);
}

// Property: the largest debtors are the first balances of the ledger's per-driver list, key by key, on random debts
// with equal remainders, settled debts, non-date due texts and fewer drivers than asked.
TEST_F(FinanceDashboardTest, TopDebtorsAreTheLedgersFirstBalances)
{
    std::mt19937 rng(3405);
    const auto pick = [&](qint64 lo, qint64 hi) { return std::uniform_int_distribution<qint64>(lo, hi)(rng); };
    // Read from the fixed clock, so the overdue parts of both lists are judged on the same day in
    // every run.
    const QString today = jalali::today();
    namespace debts = app::services::debts;
    // Asks for `count` debtors and compares them in order with the head of the full list, so equal
    // remainders have to be ordered the same way in both.
    const auto same = [&](int count) {
        const QVariantList top = finance::_top_debtors(*ctx, today, count);
        const QList<debts::DriverBalance> all = debts::by_driver(*ctx, today);
        // The shorter of the two sizes, since fewer drivers may owe something than were asked for.
        // An ASSERT inside a lambda leaves just the lambda, so the later calls still run.
        ASSERT_EQ(top.size(), std::min<qsizetype>(count, all.size()));
        for (int i = 0; i < top.size(); ++i)
            EXPECT_EQ(top[i].toMap(), all[i].to_map()) << count << " " << i;
    };
    same(6);  // no debt at all
    QList<qint64> drivers {driver};
    // Makes four drivers in all, fewer than the six asked for in the next round.
    for (int i = 0; i < 3; ++i)
        drivers << add_driver(QStringLiteral("راننده %1").arg(i), QString::number(700 + i), QString::number(20 + i));
    // Apart from real dates before and after today there is an unpadded one, a free text and an
    // empty one. Compared as plain text, some of these could pass for a date, so both readers have
    // to treat them alike.
    const QStringList dues {QString(), QString(), "1404/01/01", "1403/11/20", "1404/02/01", "1404/1/5", "بعد از بار", ""};
    // Round amounts from a small range make equal remainders likely, and a credit of 10,000 on a
    // debit of 10,000 leaves a debt with nothing remaining.
    for (int i = 0; i < 12; ++i)
        insert("debts", {{"date", QStringLiteral("1403/12/%1").arg(int(pick(1, 29)), 2, 10, QLatin1Char('0'))},
                         {"driver_id", drivers[int(pick(0, drivers.size() - 1))]},
                         {"debit", pick(1, 4) * 10000},
                         {"credit", pick(0, 1) * 10000},
                         {"status", pick(0, 4) == 0 ? "settled" : "open"},
                         {"due_date", dues[int(pick(0, dues.size() - 1))]}});
    same(6);
    same(2);
    // Thirteen drivers now, so a list of six really has to be cut and ties can fall on the cut
    // itself.
    for (int i = 0; i < 9; ++i)
        drivers << add_driver(QStringLiteral("راننده دوم %1").arg(i), QString::number(800 + i), QString::number(40 + i));
    for (int i = 0; i < 40; ++i)
        insert("debts", {{"date", QStringLiteral("1404/01/%1").arg(int(pick(1, 15)), 2, 10, QLatin1Char('0'))},
                         {"driver_id", drivers[int(pick(0, drivers.size() - 1))]},
                         {"debit", pick(1, 3) * 10000},
                         {"status", pick(0, 5) == 0 ? "settled" : "open"},
                         {"due_date", dues[int(pick(0, dues.size() - 1))]}});
    same(6);
    same(1);
    // More than there are drivers: the whole list must come back, without padding.
    same(40);
}

// Today's saved sheet comes computed.
TEST_F(FinanceDashboardTest, TodaySheet)
{
    // Collected and variance are not stored but derived: 300,000 + 150,000 = 450,000, and 500,000
    // − 450,000 leaves 50,000. A closed sheet is shown like an open one.
    sheet("1404/01/15", 500000, {{"card_total", 300000}, {"cash_total", 150000}, {"status", "closed"}});
    const QVariantMap today = finance::dashboard(*ctx)["today_sheet"].toMap();
    EXPECT_EQ(today["collected"].toLongLong(), 450000);
    EXPECT_EQ(today["variance"].toLongLong(), 50000);
    EXPECT_EQ(today["status"].toString(), "closed");
}

// The EBL reconciliation reads the month's summary once the services are connected.
TEST_F(FinanceTest, EblReadsTheSummary)
{
    // Has to come before the reconciliation is read; `period_available` is the sign that the
    // summary could be reached.
    app::services::neighbours::connect_all();
    bill("1403/05/03", 100000, 40000);
    const QVariantMap r = app::services::ebl::reconciliation(*ctx, 1403, 5);
    EXPECT_TRUE(r["period_available"].toBool());
    EXPECT_EQ(r["summary"].toMap(), finance::summary(*ctx, 1403, 5));
    // The third row carries the bill's whole commission of 100,000, not the company's 40,000.
    EXPECT_EQ(r["rows"].toList()[2].toMap()["app"].toLongLong(), 100000);
}

// ---- the written analysis

QVariantMap month(const QString& label, qint64 revenue, qint64 costs, qint64 profit, const QVariantMap& extra = {})
{
    // A small stand-alone record with the keys the sentences are built from. All costs are put
    // under `expenses` and none under `payroll`, so the parts still add up to `total_costs`;
    // `extra` is merged last and can override any of them.
    QVariantMap r {{"month_label", label}, {"revenue", revenue}, {"total_costs", costs}, {"net_profit", profit},
                   {"outstanding_debts", 0}, {"commission_gross", 0}, {"cash_variance", 0}, {"payroll", 0},
                   {"expenses", costs}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

// The sentences are compared as whole texts and in order, so a change of wording, number format or
// sequence in the analysis shows up here.
struct AnalysisCase {
    const char* name;
    QList<QVariantMap> series;
    QStringList expected;  // each sentence, or a sentence's start ending in "…"
};
void PrintTo(const AnalysisCase& c, std::ostream* os) { *os << c.name; }
// Works on hand-made records, so it needs neither a database nor a user.
class FinanceAnalysisTest : public ::testing::TestWithParam<AnalysisCase> {};

// The nine sentences with their edges: ties, exactly 10 %, exactly 70 % of the average, a ratio of exactly 30,
// zero revenue.
TEST_P(FinanceAnalysisTest, Sentences)
{
    const QStringList got = finance::analysis_text(GetParam().series);
    // Checked first because the loop indexes the expected list by the produced one. The message
    // prints all sentences, which shows which one was added or dropped.
    ASSERT_EQ(got.size(), GetParam().expected.size()) << got.join('\n').toStdString();
    for (int i = 0; i < got.size(); ++i) {
        const QString& want = GetParam().expected[i];
        // An expected text ending in the ellipsis sign is a prefix: the sign is cut off and the
        // rest must open the sentence. It is used where a case is about some other sentence.
        if (want.endsWith(QChar(0x2026)))
            EXPECT_TRUE(got[i].startsWith(want.chopped(1))) << got[i].toStdString();
        else
            EXPECT_EQ(got[i], want);
    }
}

// The earliest month, which is the one both the best and the worst place must name when the
// profits are equal.
const QString M1 = QStringLiteral("مهر 1403");
const QString M2 = QStringLiteral("آبان 1403");
// Used for a month without revenue, costs or profit. Such a month is left out: the comparison
// still ends at M2, and M3 is not listed as weak despite its zero revenue.
const QString M3 = QStringLiteral("آذر 1403");
// Ends in the ellipsis, so its percentages are not compared; the "margin" case checks them in
// full, 900,000 of 1,200,000 being 75.0 %.
const QString SHARE = QStringLiteral("سهم حقوق و دستمزد از درآمد …");

// Limits: a cost change from 1,000 to 1,100 is exactly 10 % and is reported, with advice for a
// rise but not for a fall. Debts of 300 on a commission of 1,000 are exactly 30 % and get no
// warning, while any debt on a zero commission does. A cash variance below zero is worded as a
// surplus, above zero as a shortage. Debts and variance alone do not count as activity. A first
// month with no revenue gives no revenue change, as there is nothing to divide by.
INSTANTIATE_TEST_SUITE_P(
    Analysis, FinanceAnalysisTest,
    ::testing::Values(
        AnalysisCase {"empty", {}, {}},
        AnalysisCase {"no_activity",
                      {month(M1, 0, 0, 0, {{"outstanding_debts", 500}, {"cash_variance", 9}})},
                      {QStringLiteral("در این دوره هیچ اطلاعات مالی ثبت نشده است.")}},
        AnalysisCase {"margin",
                      {month(M1, 1200000, 900000, 300000)},
                      {QStringLiteral("مجموع درآمد شرکت در این دوره 1,200,000 ریال و مجموع هزینه‌ها (شامل حقوق) 900,000 "
                                      "ریال بوده است؛ سود خالص دوره 300,000 ریال (حاشیه سود 25.0٪) است."),
                       QStringLiteral("سهم حقوق و دستمزد از درآمد 0.0٪ و سهم سایر هزینه‌ها 75.0٪ است.")}},
        AnalysisCase {"costs_without_revenue",
                      {month(M1, 0, 400, -400)},
                      {QStringLiteral("مجموع درآمد شرکت در این دوره 0 ریال و مجموع هزینه‌ها (شامل حقوق) 400 ریال بوده "
                                      "است؛ سود خالص دوره -400 ریال است."),
                       QStringLiteral("⚠ ماه‌های زیان‌ده: ") + M1 + "."}},
        AnalysisCase {"tie_names_the_earlier_month_both_ways",
                      {month(M1, 1000, 900, 100), month(M2, 1000, 900, 100)},
                      {QStringLiteral("مجموع درآمد …"),
                       QStringLiteral("بهترین عملکرد مربوط به ") + M1 + QStringLiteral(" با سود 100 ریال و ضعیف‌ترین عملکرد مربوط به ")
                           + M1 + QStringLiteral(" با سود 100 ریال است."),
                       QStringLiteral("درآمد از ") + M1 + QStringLiteral(" تا ") + M2 + QStringLiteral(" 0.0٪ کاهش داشته است."),
                       SHARE}},
        AnalysisCase {"costs_up_exactly_ten_percent_and_weak_month",
                      {month(M1, 1000, 1000, 0), month(M2, 100, 1100, -1000), month(M3, 0, 0, 0)},
                      {QStringLiteral("مجموع درآمد …"), QStringLiteral("بهترین عملکرد …"),
                       QStringLiteral("درآمد از ") + M1 + QStringLiteral(" تا ") + M2 + QStringLiteral(" 90.0٪ کاهش داشته است."),
                       QStringLiteral("هزینه‌ها در همین بازه 10.0٪ افزایش یافته است — بررسی عوامل افزایش هزینه توصیه می‌شود."),
                       QStringLiteral("ماه‌های با درآمد کمتر از ۷۰٪ میانگین دوره: ") + M2 + ".",
                       QStringLiteral("⚠ ماه‌های زیان‌ده: ") + M2 + ".", SHARE}},
        AnalysisCase {"costs_down_ten_percent_no_recommendation",
                      {month(M1, 1000, 1000, 0), month(M2, 1000, 900, 100)},
                      {QStringLiteral("مجموع درآمد …"), QStringLiteral("بهترین عملکرد …"), QStringLiteral("درآمد از …"),
                       QStringLiteral("هزینه‌ها در همین بازه 10.0٪ کاهش یافته است."), SHARE}},
        AnalysisCase {"costs_change_under_ten_and_exactly_seventy_percent",
                      // average 850: 0.7 × 850 = 595 is not below; 9.99 % is not reported
                      {month(M1, 1105, 100000, 0), month(M2, 595, 109990, 0)},
                      {QStringLiteral("مجموع درآمد …"), QStringLiteral("بهترین عملکرد …"), QStringLiteral("درآمد از …"), SHARE}},
        AnalysisCase {"first_month_without_revenue",
                      {month(M1, 0, 1000, -1000), month(M2, 500, 2000, -1500)},
                      {QStringLiteral("مجموع درآمد …"), QStringLiteral("بهترین عملکرد …"),
                       QStringLiteral("هزینه‌ها در همین بازه 100.0٪ افزایش …"),
                       QStringLiteral("ماه‌های با درآمد کمتر از ۷۰٪ میانگین دوره: ") + M1 + ".",
                       QStringLiteral("⚠ ماه‌های زیان‌ده: ") + M1 + QStringLiteral("، ") + M2 + ".", SHARE}},
        AnalysisCase {"receivables_ratio_exactly_thirty_and_shortage",
                      {month(M1, 1000, 0, 1000, {{"outstanding_debts", 300}, {"commission_gross", 1000}, {"cash_variance", -20}})},
                      {QStringLiteral("مجموع درآمد …"),
                       QStringLiteral("مانده مطالبات از رانندگان در پایان دوره 300 ریال است."),
                       QStringLiteral("جمع مغایرت صندوق در دوره 20 ریال اضافه است که باید بررسی شود."), SHARE}},
        AnalysisCase {"receivables_above_thirty_zero_commission",
                      {month(M1, 1000, 0, 1000, {{"outstanding_debts", 1}, {"cash_variance", 5}})},
                      {QStringLiteral("مجموع درآمد …"),
                       QStringLiteral("مانده مطالبات از رانندگان در پایان دوره 1 ریال است که نسبت به کمیسیون ماه آخر قابل "
                                      "توجه است؛ پیگیری وصول توصیه می‌شود."),
                       QStringLiteral("جمع مغایرت صندوق در دوره 5 ریال کسری است که باید بررسی شود."), SHARE}},
        AnalysisCase {"zero_profit_is_no_loss",
                      {month(M1, 1000, 1000, 0)},
                      {QStringLiteral("مجموع درآمد …"), SHARE}}),
    [](const ::testing::TestParamInfo<AnalysisCase>& info) { return std::string(info.param.name); });

// ---- the profit read alone

class ProfitHistoryTest : public FinanceTest {
protected:
    // Random rows over 1402 and 1403: bills without a commission or without a
    // company share, a deleted bill and a deleted expense, expenses outside
    // profit, pay at the span's edge months, rows on the first and last day of
    // a month, months without sheets.
    void random_two_years()
    {
        // Its own fixed seed, so these rows do not shift when the draws in the other tests change.
        std::mt19937 rng(14031207);
        const auto pick = [&](qint64 lo, qint64 hi) { return std::uniform_int_distribution<qint64>(lo, hi)(rng); };
        const qint64 cat_in = category(QStringLiteral("جاری"));
        const qint64 cat_out = category(QStringLiteral("امانی"), false);
        for (const jalali::YearMonth& ym : jalali::months_between(1402, 1, 1403, 12)) {
            const int length = jalali::month_days(ym.year, ym.month);
            // Takes the day as an argument, so that rows can be put on the exact first and last
            // day as well as on a drawn one.
            const auto day = [&](qint64 d) {
                return QStringLiteral("%1/%2/%3").arg(ym.year).arg(ym.month, 2, 10, QLatin1Char('0')).arg(int(d), 2, 10, QLatin1Char('0'));
            };
            const auto any_day = [&] { return day(pick(1, length)); };
            // The two sheets of a month go on its first and last day, which can never be the same
            // date. When neither is drawn, the month has no sheet and "auto" has to use the bills.
            if (pick(0, 3) > 0)
                sheet(day(1), pick(0, 5000000), {{"discount", pick(0, 40000)}, {"extra_received", pick(0, 30000)}});
            if (pick(0, 1))
                sheet(day(length), pick(0, 5000000));
            // About a third of these bills have a commission of 0 but may still have a company
            // share, so a ratio built from them must cope with a zero divisor.
            for (int i = int(pick(0, 4)); i > 0; --i)
                bill(any_day(), pick(0, 2) ? pick(1, 2000000) : 0, pick(0, 800000));
            if (pick(0, 1))
                bill(day(length), pick(1, 900000), pick(1, 300000));
            // The reverse: a commission of which the company gets nothing.
            if (pick(0, 4) == 0)
                bill(any_day(), pick(1, 500000), 0);
            for (int i = int(pick(0, 3)); i > 0; --i)
                expense(any_day(), pick(1, 900000), pick(0, 1) ? cat_in : cat_out);
            if (pick(0, 1))
                insert("other_incomes", {{"date", day(1)}, {"title", "x"}, {"amount", pick(1, 70000)}});
            if (pick(0, 1))
                payroll(ym.year, ym.month, pick(100000, 900000), pick(50000, 800000));
        }
        // Deleting after everything is written leaves gaps in the ids and makes sure that removed
        // rows no longer count in either reading.
        exec("DELETE FROM bills WHERE id = (SELECT MAX(id) FROM bills WHERE commission_amount > 0)");
        exec("DELETE FROM expenses WHERE id = (SELECT MIN(id) FROM expenses)");
    }

    // Every revenue source under each share setting, `check` run under each.
    void for_every_setting(const std::function<void(const char* source)>& check)
    {
        // An even split brings out the rounding of odd amounts, and the last entry gives the
        // company the whole commission. The percentages matter in months where no bill carries a
        // commission.
        const QList<QVariantMap> settings {
            {},
            {{"company_share_pct", "1"}, {"terminal_share_pct", "1"}, {"insurance_pct", "0"}},
            {{"commission_includes_terminal", "0"}},
        };
        for (const char* source : {"daily", "bills", "auto"}) {
            setting("revenue_source", QLatin1String(source));
            for (const QVariantMap& values : settings) {
                for (auto it = values.cbegin(); it != values.cend(); ++it)
                    setting(it.key(), it.value());
                // The source is handed on for the failure message; the check itself reads it from
                // the stored setting.
                check(source);
            }
        }
    }
};

// On the random rows the profit read alone equals the summary's, for every
// revenue source and share setting, over single months, long spans, the whole
// history and a reversed span.
TEST_F(ProfitHistoryTest, NetProfitEqualsTheSummarysProfit)
{
    random_two_years();
    struct Span {
        int y1, m1, y2, m2;
    };
    // The fifth span starts a year before the first row, so empty months must add nothing. The
    // last one runs backwards, and both functions have to answer it alike.
    const QList<Span> spans {{1402, 1, 1402, 1}, {1402, 7, 1402, 7}, {1402, 1, 1403, 12}, {1402, 5, 1403, 4},
                             {1401, 1, 1403, 6}, {1403, 12, 1403, 12}, {1403, 6, 1402, 6}};
    for_every_setting([&](const char* source) {
        for (const Span& s : spans)
            EXPECT_EQ(finance::net_profit(*ctx, s.y1, s.m1, s.y2, s.m2),
                      n(finance::summary(*ctx, s.y1, s.m1, s.y2, s.m2), "net_profit"))
                << source << " " << s.y1 << "/" << s.m1 << " to " << s.y2 << "/" << s.m2;
    });
    // The same refusals as the summary.
    EXPECT_THROW(finance::net_profit(*ctx, 1403, 13, 1403, 12), app::services::base::ServiceError);
    // Seeing the bills is not enough to see the profit, just as with the summary.
    EXPECT_THROW(finance::net_profit(*with_permissions({"bills.view"}), 1403, 1, 1403, 12),
                 app::services::base::ServiceError);
}

// The history up to a month is the profit from the first month with
// activity (here 1402/01) to it, and the pass-through fees of every bill
// dated up to its last day: a bill typed on the 31st of a 30-day month counts
// in its month, one past the end month's last day does not, and an end
// before any activity has neither.
TEST_F(ProfitHistoryTest, HistoryIsTheProfitFromTheFirstMonth)
{
    random_two_years();
    // 30,000 + 7,000 + 3,000, so each of the three bills below adds 40,000 to the pass-through
    // sum.
    const QVariantMap fees {{"terminal_share", 30000}, {"insurance_amount", 7000}, {"fixed_fees", 3000}};
    bill(QStringLiteral("1402/03/10"), 700000, 300000, fees);
    bill(QStringLiteral("1403/07/31"), 900000, 500000, fees);
    bill(QStringLiteral("1403/08/01"), 800000, 400000, fees);
    // The reference sum is taken straight from the bills with nothing but an upper date limit, so
    // it reaches back to the first bill whatever the end month is.
    const auto passthrough = [&](const QString& last) {
        return db.scalar(QStringLiteral("SELECT SUM(terminal_share + insurance_amount + fixed_fees) FROM bills"
                                        " WHERE date <= :t"),
                         {{QStringLiteral("t"), last}})
            .toLongLong();
    };
    // Guards the comparison below, which starts the profit at 1402/01. If the drawn rows began
    // later, that start would no longer be the first month with activity.
    ASSERT_EQ(db.scalar(QStringLiteral("SELECT substr(MIN(d), 1, 7) FROM (SELECT MIN(date) AS d FROM bills UNION ALL"
                                       " SELECT MIN(date) FROM daily_sheets UNION ALL SELECT MIN(date) FROM expenses)"))
                  .toString(),
              QStringLiteral("1402/01"));
    // Without this, two zeros could agree and the comparison would prove nothing.
    ASSERT_GT(passthrough(QStringLiteral("1403/07/30")), 0);
    // Shows that the bill dated the 31st makes a difference, so a last day that is off by one
    // would change the sum.
    ASSERT_GT(passthrough(QStringLiteral("1403/07/31")), passthrough(QStringLiteral("1403/07/30")));
    const QList<jalali::YearMonth> ends {{1402, 1}, {1402, 11}, {1403, 7}, {1403, 12}};
    for_every_setting([&](const char* source) {
        for (const jalali::YearMonth& end : ends) {
            const finance::History h = finance::history(*ctx, end.year, end.month);
            // The history finds its first month itself; the profit is asked for from that month
            // explicitly, and both must give the same amount under every setting.
            EXPECT_EQ(h.retained_profit, finance::net_profit(*ctx, 1402, 1, end.year, end.month))
                << source << " " << end.year << "/" << end.month;
            EXPECT_EQ(h.bills_passthrough, passthrough(jalali::month_range(end.year, end.month).last))
                << source << " " << end.year << "/" << end.month;
        }
        // The last month before the first row: the start found from the data lies after this end,
        // and the answer is two zeros instead of a refusal.
        const finance::History before = finance::history(*ctx, 1401, 12);
        EXPECT_EQ(before.retained_profit, 0);
        EXPECT_EQ(before.bills_passthrough, 0);
    });
    EXPECT_THROW(finance::history(*ctx, 1403, 13), app::services::base::ServiceError);
    // A bad month and a missing permission are refused here as they are for the summary.
    EXPECT_THROW(finance::history(*with_permissions({"bills.view"}), 1403, 12), app::services::base::ServiceError);
}

}  // namespace
