// The expenses report, the payroll list and the payslip on small fixtures.
#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/reports/catalog/catalog.h"
#include "app/services/bills/fixture.h"
#include "app/reports/report_blocks.h"

using namespace bills_testing;
using namespace report_blocks;
namespace catalog = app::reports::catalog;

namespace {

// Checks the expenses report, the monthly payroll list and the payslip against rows that the tests
// insert straight into the tables. ExpensesReport sets up a small category tree and
// ExpensesAverage reuses it to check rounding; PayrollReport builds employees and payroll rows on
// demand. Categories must exist before expenses and employees before their payroll rows, because
// each row carries the id of the one it belongs to. Expected totals follow from the inserted
// amounts, so a changed amount has to be carried through the KPI, row and foot checks of its test.
class ExpensesReport : public CompanyTest {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        // Starts from an empty table, so the groups and their codes depend on the three categories
        // below and on nothing seeded earlier.
        exec("DELETE FROM expense_categories");
        transport = insert("expense_categories", {{"name", "حمل"}, {"code", "3"}});
        // A child of the transport group, hence created after it. With in_profit 0 its label gets
        // a suffix, but its amounts still count in the report's totals.
        share = insert("expense_categories", {{"name", "سهم پایانه"}, {"code", "301"}, {"parent_id", transport},
                                              {"in_profit", 0}});
        // Inserted last with the lowest code, so its place at the top of the summary comes from
        // the code and not from the order of entry.
        office = insert("expense_categories", {{"name", "اداری"}, {"code", "1"}});
    }
    // Inserts one expense and returns its id. Entries in extra are applied last and replace a
    // default with the same key.
    qint64 expense(qint64 category, qint64 amount, const QString& date, const QVariantMap& extra = {})
    {
        QVariantMap v {{"category_id", category}, {"amount", amount}, {"date", date}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            v.insert(it.key(), it.value());
        return insert("expenses", v);
    }
    qint64 transport = 0, share = 0, office = 0;
};

// Figures, the largest group, both tables and their sheets; documents of one
// date stand newest first under ascending dates.
TEST_F(ExpensesReport, Prints)
{
    expense(office, 1000, "1403/01/05", {{"description", "کاغذ"}, {"payee", "فروشگاه"}, {"payment_method", "card"}});
    // Two documents of one date with different amounts, so the detail rows can be told apart: the
    // later entry, 1,001, must stand above the earlier 2,000.
    const qint64 first = expense(share, 2000, "1403/01/02");
    const qint64 second = expense(share, 1001, "1403/01/02");
    // Falls outside January's range of the report and must not reach any figure: 1,000 + 2,000 +
    // 1,001 = 4,001.
    expense(transport, 500, "1403/02/01");
    const engine::Report r = catalog::expenses_report(*ctx, "1403/01/01", "1403/01/31");
    EXPECT_EQ(r.title, "گزارش هزینه‌ها");
    EXPECT_EQ(r.subtitle, "از 1403/01/01 تا 1403/01/31");
    EXPECT_EQ(kpi(r, "جمع هزینه‌ها").value.toLongLong(), 4001);
    EXPECT_EQ(kpi(r, "تعداد اسناد").value.toLongLong(), 3);
    EXPECT_EQ(kpi(r, "بیشترین گروه").value.toString(), "3 - حمل");
    // Both documents sit on the child category, yet the sum is credited to its parent group: 2,000
    // + 1,001.
    EXPECT_EQ(kpi(r, "بیشترین گروه").note, "3,001");
    // 4,001 / 3 is 1,333.67, which rounds up to 1,334.
    EXPECT_EQ(kpi(r, "میانگین هر سند").value.toLongLong(), 1334);
    const engine::Bars bars = blocks<engine::Bars>(r).value(0);
    EXPECT_EQ(bars.color, catalog::CHART_COST);
    ASSERT_EQ(bars.items.size(), 2);
    const QList<engine::Table> tables = blocks<engine::Table>(r);
    ASSERT_EQ(tables.size(), 2);
    EXPECT_EQ(row_texts(tables[0], 0), (QStringList {"1 - اداری", "-", "1", engine::money(1000)}));
    EXPECT_EQ(row_texts(tables[0], 1), (QStringList {"3 - حمل", "301 - سهم پایانه (خارج از سود)", "2", engine::money(3001)}));
    EXPECT_EQ(foot_texts(tables[0]), (QStringList {"جمع", "", "3", engine::money(4001)}));
    ASSERT_EQ(tables[1].body.size(), 3);
    EXPECT_EQ(row_texts(tables[1], 0)[5], engine::money(1001));
    EXPECT_EQ(row_texts(tables[1], 1)[5], engine::money(2000));
    EXPECT_EQ(row_texts(tables[1], 2), (QStringList {"1403/01/05", "1 - اداری", "کاغذ", "فروشگاه", "کارتخوان",
                                                      engine::money(1000)}));
    // The ids are not needed, as the amounts identify the rows; the names just record which
    // document was entered first.
    Q_UNUSED(first);
    Q_UNUSED(second);
    ASSERT_EQ(r.sheets.size(), 2);
    EXPECT_EQ(r.sheets[0].name, "خلاصه");
    EXPECT_EQ(r.sheets[1].name, "ریز هزینه‌ها");
}

// Amounts to enter as separate documents and the average expected from them. The name ends up in
// the test's name and must be unique.
struct AverageCase {
    const char* name;
    QList<qint64> amounts;
    qint64 average;
};

// Adds the parameter to the expenses fixture; each case starts with the categories and no expenses
// of its own until the loop enters them.
class ExpensesAverage : public ExpensesReport, public ::testing::WithParamInterface<AverageCase> {};

// Each row: the average per document, an exact half going to the even neighbour.
TEST_P(ExpensesAverage, HalfToEven)
{
    for (const qint64 a : GetParam().amounts)
        expense(office, a, "1403/01/01");
    // The same day as start and end still finds the documents of that day: both ends belong to the
    // period.
    EXPECT_EQ(kpi(catalog::expenses_report(*ctx, "1403/01/01", "1403/01/01"), "میانگین هر سند").value.toLongLong(),
              GetParam().average);
}

// 5 / 2 = 2.5 goes down to 2 and 7 / 2 = 3.5 goes up to 4, so both directions of the half are
// covered; rounding halves up would give 3 for the first. With no documents the average is 0, with
// no division by the count.
INSTANTIATE_TEST_SUITE_P(Cases, ExpensesAverage,
                         ::testing::Values(AverageCase {"FiveOverTwo", {2, 3}, 2}, AverageCase {"SevenOverTwo", {3, 4}, 4},
                                           AverageCase {"None", {}, 0}),
                         [](const ::testing::TestParamInfo<AverageCase>& info) { return std::string(info.param.name); });

// An empty period: a dash without note, empty bars, zero totals; the right is checked.
TEST_F(ExpensesReport, EmptyPeriodAndRefusal)
{
    const engine::Report r = catalog::expenses_report(*ctx, "1403/01/01", "1403/01/31");
    EXPECT_EQ(kpi(r, "بیشترین گروه").value.toString(), "—");
    EXPECT_EQ(kpi(r, "بیشترین گروه").note, "");
    EXPECT_TRUE(blocks<engine::Bars>(r)[0].items.isEmpty());
    // The one row in each sheet is the totals row, which is kept even with no data.
    EXPECT_EQ(r.sheets[0].rows.size(), 1);
    EXPECT_EQ(r.sheets[1].rows.size(), 1);
    EXPECT_EQ(refusal([&] { catalog::expenses_report(*with_permissions({"bills.view"}), "1403/01/01", "1403/01/31"); }),
              DENIED);
}

// Helpers for payroll rows. The tests name just the amounts they care about, and slip derives the
// stored gross and net from them.
class PayrollReport : public CompanyTest {
protected:
    qint64 employee(const QString& name, const QVariantMap& extra = {})
    {
        QVariantMap v {{"full_name", name}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            v.insert(it.key(), it.value());
        return insert("employees", v);
    }
    // Adds a payroll row for month 7 of 1403 and sorts the given amounts by key. {base_salary
    // 1000, bonus 200, tax_deduction 100} gives gross 1,200 and net 1,100.
    qint64 slip(qint64 emp, const QVariantMap& amounts)
    {
        QVariantMap v {{"employee_id", emp}, {"year", 1403}, {"month", 7}};
        qint64 gross = 0, deductions = 0;
        for (auto it = amounts.cbegin(); it != amounts.cend(); ++it) {
            v.insert(it.key(), it.value());
            if (it.key().endsWith("_deduction"))
                deductions += it.value().toLongLong();
            else if (it.key() != "paid_date" && it.key() != "payment_method")
                gross += it.value().toLongLong();
        }
        // Set after the loop, so these computed sums replace a gross or net passed in by the
        // caller.
        v.insert("gross", gross);
        v.insert("net", gross - deductions);
        return insert("payroll", v);
    }
};

// The month's list by name with totals; an unpaid row shows a dash.
TEST_F(PayrollReport, MonthList)
{
    // Entered before the other employee although the name sorts after it, so the list's order must
    // come from the name.
    slip(employee("ب", {{"position", "راننده"}}), {{"base_salary", 1000}, {"bonus", 200}, {"tax_deduction", 100},
                                                   {"paid_date", "1403/07/30"}});
    slip(employee("آ"), {{"base_salary", 500}});
    const engine::Report r = catalog::payroll_report(*ctx, 1403, 7);
    EXPECT_EQ(r.title, "لیست حقوق و دستمزد");
    EXPECT_EQ(r.subtitle, app::core::jalali::year_month_label(1403, 7));
    EXPECT_TRUE(r.landscape);
    EXPECT_EQ(kpi(r, "تعداد کارکنان").value.toLongLong(), 2);
    EXPECT_EQ(kpi(r, "جمع حقوق و مزایا").value.toLongLong(), 1700);
    // 100 of tax is the only deduction, so the net is 1,700 - 100 = 1,600.
    EXPECT_EQ(kpi(r, "جمع کسورات").value.toLongLong(), 100);
    EXPECT_EQ(kpi(r, "خالص پرداختی").value.toLongLong(), 1600);
    const engine::Table t = blocks<engine::Table>(r)[0];
    ASSERT_EQ(t.body.size(), 2);
    EXPECT_EQ(row_texts(t, 0)[0], "آ");
    // The last column is the payment date, which this slip was not given.
    EXPECT_EQ(row_texts(t, 0)[12], "—");
    EXPECT_EQ(row_texts(t, 1), (QStringList {"ب", "راننده", engine::money(1000), engine::money(0), engine::money(200),
                                             engine::money(0), engine::money(1200), engine::money(0), engine::money(100),
                                             engine::money(0), engine::money(0), engine::money(1100), "1403/07/30"}));
    EXPECT_EQ(foot_texts(t)[6], engine::money(1700));
    EXPECT_EQ(r.sheets[0].name, "لیست حقوق");
    // slip writes month 7 alone, so month 8 is an empty list: zero figures and a sheet with just
    // its totals row.
    const engine::Report empty = catalog::payroll_report(*ctx, 1403, 8);
    EXPECT_EQ(empty.sheets[0].rows.size(), 1);
    EXPECT_EQ(kpi(empty, "خالص پرداختی").value.toLongLong(), 0);
}

// The payslip: particulars, four earnings and four deductions always, net in words, method.
TEST_F(PayrollReport, Payslip)
{
    // Leaves out the position and the payment date and gives a method the report does not know, so
    // each fallback text appears once: dash, unpaid, dash.
    const qint64 id = slip(employee("آ", {{"national_code", "0012345678"}}),
                           {{"base_salary", 1000}, {"insurance_deduction", 70}, {"payment_method", "weird"}});
    const engine::Report r = catalog::payslip(*ctx, id);
    EXPECT_EQ(r.title, "فیش حقوقی");
    EXPECT_EQ(kv(r, "نام کارمند"), "آ");
    EXPECT_EQ(kv(r, "سمت"), "—");
    EXPECT_EQ(kv(r, "کد ملی"), "0012345678");
    EXPECT_EQ(kv(r, "تاریخ پرداخت", 1), "پرداخت نشده");
    EXPECT_EQ(kv(r, "روش پرداخت", 1), "—");
    const QList<engine::Table> tables = blocks<engine::Table>(r);
    ASSERT_EQ(tables.size(), 2);
    // One earning was given, but the table keeps its fixed four rows.
    EXPECT_EQ(tables[0].body.size(), 4);
    EXPECT_EQ(foot_texts(tables[0]), (QStringList {"جمع حقوق و مزایا", engine::money(1000)}));
    EXPECT_EQ(foot_texts(tables[1]), (QStringList {"جمع کسورات", engine::money(70)}));
    // 1,000 - 70 = 930, written out in words.
    EXPECT_EQ(kpi(r, "خالص پرداختی").note, app::core::money::to_words(qint64(930)) + " ریال");
    EXPECT_TRUE(r.sheets.isEmpty());
    EXPECT_EQ(refusal([&] { catalog::payslip(*ctx, 999); }), "ردیف حقوق یافت نشد.");
    // Uses an id that exists, so the refusal can only come from the missing right and not from a
    // slip that is not found.
    EXPECT_EQ(refusal([&] { catalog::payslip(*with_permissions({"bills.view"}), id); }), DENIED);
    EXPECT_EQ(refusal([&] { catalog::payroll_report(*with_permissions({"bills.view"}), 1403, 7); }), DENIED);
}

// Net 0 reads "صفر ریال".
TEST_F(PayrollReport, PayslipOfNothing)
{
    // No amounts at all: both given keys are left out of the sums, so gross and net are stored as
    // 0. They also show the known method and the date that the other payslip lacks.
    const qint64 id = slip(employee("آ"), {{"payment_method", "cash"}, {"paid_date", "1403/07/30"}});
    const engine::Report r = catalog::payslip(*ctx, id);
    EXPECT_EQ(kpi(r, "خالص پرداختی").note, "صفر ریال");
    EXPECT_EQ(kv(r, "روش پرداخت", 1), "نقد");
    EXPECT_EQ(kv(r, "تاریخ پرداخت", 1), "1403/07/30");
}

}  // namespace
