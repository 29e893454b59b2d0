// The seasonal list of sales and purchases: one row per bill and per expense,
// the invoice number over the bill number, 26 printed rows with the complete
// lists in the workbook, and the rows without a national code counted.
#include "app/core/jalali.h"
#include "app/reports/catalog/catalog.h"
#include "app/services/bills/fixture.h"
#include "app/reports/report_blocks.h"

using namespace bills_testing;
using namespace report_blocks;
namespace catalog = app::reports::catalog;
namespace jalali = app::core::jalali;

namespace {

// Fills a company database with bills and expenses, builds the seasonal report for a range of
// months and checks its figures, sheets, printed tables and notes against values worked out by
// hand. The fixture supplies two expense categories and the helpers for adding rows. One test
// follows a few rows cell by cell through number fallback, missing codes and period edges. The
// parameterised one varies only how many rows there are and so exercises the print cap and the
// empty lists. Rows must be inserted before the report is built, since the checks read the
// finished report object.
class Tax169 : public CompanyTest {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        // The tests compare the complete list of block kinds, so the company's signature block is
        // switched off to keep it out of that list.
        db.set_setting(QStringLiteral("report_sign_mode"), QStringLiteral("off"));
        category = insert("expense_categories", {{"name", "اداری"}});
        // Marked as outside the profit, to show that the purchase list takes such expenses as
        // well.
        passthrough = insert("expense_categories", {{"name", "بیمه"}, {"in_profit", 0}});
    }
    // Returns the bill's id so that an invoice can be tied to it. QVariantMap::insert replaces an
    // existing key, so a value in extra wins over the default date or freight of 1000.
    qint64 sale(const QString& day, const QVariantMap& extra = {})
    {
        QVariantMap v {{"date", day}, {"freight_amount", 1000}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            v.insert(it.key(), it.value());
        return add_bill(v);
    }
    // Same merging as in sale, so extra may also move the expense to another category.
    qint64 purchase(const QString& day, qint64 amount, const QVariantMap& extra = {})
    {
        QVariantMap v {{"date", day}, {"amount", amount}, {"category_id", category}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            v.insert(it.key(), it.value());
        return insert("expenses", v);
    }
    qint64 category = 0;
    qint64 passthrough = 0;
};

// Expected as the last note whenever at least one of the two lists has rows.
const QString VAT_NOTE = QStringLiteral(
    "حمل‌ونقل جاده‌ای از مالیات بر ارزش افزوده معاف است (ماده ۹ قانون مالیات بر ارزش افزوده)؛ این گزارش صورت معاملات"
    " فصلی (ماده ۱۶۹) است و جای اظهارنامه مالیات بر ارزش افزوده را نمی‌گیرد.");

// The document number is the issued invoice's number, else the bill number,
// else empty (an invoice number 0 counts as none); bills of one day follow
// their ids; the amount is the whole freight, not the commission; a code that is empty, null or
// only blanks stays as stored and is counted. Bills and expenses outside the
// period stay out; pass-through expenses are listed.
TEST_F(Tax169, SalesAndPurchasesRows)
{
    // Inserted first but dated after the next bill, so it lands in sheet row 1 and shows that rows
    // are ordered by date before id.
    const qint64 first = sale("1405/07/03", {{"bill_no", "B-1"}, {"receiver_name", "شرکت آلفا"},
                                             {"receiver_national_code", "10101010101"}, {"freight_amount", 5000000}});
    // Invoice 77 takes the place of B-1, while the row keeps the bill's own date, 07/03, not the
    // invoice's 07/04.
    insert("invoices", {{"bill_id", first}, {"invoice_no", 77}, {"date", "1405/07/04"}});
    sale("1405/07/01", {{"bill_no", "B-2"}, {"receiver_name", "حسن"}, {"receiver_national_code", "  "}});
    // Without freight the bill adds nothing to the sum but still counts as a sale and as a row.
    sale("1405/07/03", {{"bill_no", QVariant()}, {"receiver_national_code", QVariant()}, {"freight_amount", 0}});
    const qint64 zero_invoice = sale("1405/09/30", {{"bill_no", "B-4"}, {"receiver_national_code", "0012345678"}});
    insert("invoices", {{"bill_id", zero_invoice}, {"invoice_no", 0}, {"date", "1405/09/30"}});
    // These two dates are the days directly before and after the period, which runs from 07/01 to
    // 09/30; bills on 07/01 and 09/30 themselves are listed.
    sale("1405/06/31", {{"bill_no", "OUT"}});
    sale("1405/10/01", {{"bill_no", "OUT"}});
    purchase("1405/08/02", 700, {{"doc_no", "D9"}, {"payee", "تعمیرگاه"}, {"payee_national_code", "4444444444"}});
    // Entered after the 08/02 expense but listed before it, again by date.
    purchase("1405/07/15", 300, {{"category_id", passthrough}, {"payee", QVariant()}, {"payee_national_code", ""}});
    purchase("1405/10/01", 999);

    // A branch filter is passed, yet all four sales and both purchases of the period are still
    // expected.
    const engine::Report r = catalog::tax_169_report(*ctx, 1405, 7, 1405, 9, {{"branch_id", 3}});
    EXPECT_EQ(r.title, "گزارش فصلی خرید و فروش (ماده ۱۶۹)");
    EXPECT_EQ(r.subtitle, "فصل پاییز 1405");
    EXPECT_TRUE(r.landscape);
    EXPECT_EQ(kpi(r, "تعداد فروش (بارنامه)").value.toLongLong(), 4);
    EXPECT_EQ(kpi(r, "جمع فروش (ریال)").value.toLongLong(), 5000000 + 1000 + 0 + 1000);
    EXPECT_EQ(kpi(r, "جمع فروش (ریال)").color, catalog::CHART_REV);
    EXPECT_EQ(kpi(r, "تعداد خرید (هزینه)").value.toLongLong(), 2);
    EXPECT_EQ(kpi(r, "جمع خرید (ریال)").value.toLongLong(), 1000);
    EXPECT_EQ(kpi(r, "جمع خرید (ریال)").color, catalog::CHART_COST);

    const engine::Sheet* sales = sheet(r, "فروش");
    ASSERT_TRUE(sales);
    ASSERT_EQ(sales->rows.size(), 4);
    EXPECT_EQ(sales->rows[0], (QVariantList {"1405/07/01", "B-2", "حسن", "  ", 1000}));
    // The number is expected as the text "77", although the invoice was stored with an integer.
    EXPECT_EQ(sales->rows[1], (QVariantList {"1405/07/03", "77", "شرکت آلفا", "10101010101", 5000000}));
    EXPECT_EQ(sales->rows[2], (QVariantList {"1405/07/03", "", "", "", 0}));
    // The code stays text, which keeps its leading zeros.
    EXPECT_EQ(sales->rows[3], (QVariantList {"1405/09/30", "B-4", "", "0012345678", 1000}));
    // Columns count from 0 and the sheet has no row-number column, so 4 is the amount.
    EXPECT_EQ(sales->money_cols, QSet<int> {4});
    EXPECT_FALSE(sales->has_totals);
    const engine::Sheet* purchases = sheet(r, "خرید");
    ASSERT_TRUE(purchases);
    ASSERT_EQ(purchases->rows.size(), 2);
    EXPECT_EQ(purchases->rows[0], (QVariantList {"1405/07/15", "", "", "", "بیمه", 300}));
    EXPECT_EQ(purchases->rows[1], (QVariantList {"1405/08/02", "D9", "تعمیرگاه", "4444444444", "اداری", 700}));
    EXPECT_EQ(sheet_names(r), (QStringList {"فروش", "خرید"}));

    EXPECT_EQ(kinds(r), (QStringList {"kpis", "section", "table", "note", "section", "table", "note", "note"}));
    // The two bills are the one with a blank code (07/01) and the one with a null code (07/03);
    // the one expense is that of 07/15 with an empty code.
    EXPECT_EQ(notes(r), (QStringList {"2 بارنامه بدون کد ملی گیرنده است؛ ستون کد ملی آن‌ها خالی مانده است.",
                                      "1 هزینه بدون کد ملی فروشنده است؛ ستون کد ملی آن‌ها خالی مانده است.", VAT_NOTE}));
    const QList<engine::Table> tables = blocks<engine::Table>(r);
    EXPECT_EQ(tables[0].headers, (QStringList {"ردیف", "تاریخ", "شماره فاکتور / بارنامه", "نام خریدار", "کد ملی خریدار",
                                               "مبلغ (ریال)"}));
    EXPECT_EQ(foot_texts(tables[0]), (QStringList {"جمع", "", "", "", engine::money(5002000)}));
    EXPECT_EQ(foot_texts(tables[1]), (QStringList {"جمع", "", "", "", "", engine::money(1000)}));
    const QList<engine::Section> sections = blocks<engine::Section>(r);
    EXPECT_EQ(sections[0].note, "خریدار = گیرنده بارنامه؛ شماره فاکتور در صورت صدور، وگرنه شماره بارنامه");
    EXPECT_EQ(sections[1].title, "خرید — هزینه‌ها");
}

// One pair of list lengths with the exact order of blocks the report must then have.
struct CapCase {
    const char* name;
    int sales;
    int purchases;
    QStringList kinds;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }
class Tax169Caps : public Tax169, public ::testing::WithParamInterface<CapCase> {};

// At most 26 rows of each list are printed, the cap's note before the table;
// the totals, the key figures and the sheets hold every row. A list that is
// empty gets its section and an info note; with neither list only the note
// naming the period and its dates follows the key figures.
TEST_P(Tax169Caps, PrintedRows)
{
    const CapCase& c = GetParam();
    // Days run from 01 to 28 and then start again, so 30 bills end on 01 and 02 and every date
    // exists. The padding keeps the stored text in the same form as the period's bounds. Each row
    // gets a code, otherwise a missing-code note would join the expected ones.
    for (int i = 0; i < c.sales; ++i)
        sale(QStringLiteral("1403/02/%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')), {{"receiver_national_code", "1"}});
    for (int i = 0; i < c.purchases; ++i)
        purchase(QStringLiteral("1403/03/%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')), 10, {{"payee_national_code", "2"}});
    const engine::Report r = catalog::tax_169_report(*ctx, 1403, 1, 1403, 6);
    EXPECT_EQ(r.subtitle, jalali::year_month_label(1403, 1) + " تا " + jalali::year_month_label(1403, 6));
    EXPECT_EQ(kinds(r), c.kinds);
    EXPECT_EQ(kpi(r, "جمع فروش (ریال)").value.toLongLong(), 1000LL * c.sales);
    EXPECT_EQ(kpi(r, "جمع خرید (ریال)").value.toLongLong(), 10LL * c.purchases);
    // Not const, because takeFirst below removes the sales table; with no sales the first table is
    // already that of the purchases.
    QList<engine::Table> tables = blocks<engine::Table>(r);
    // Built in the order the report prints: sales notes, purchase notes, then the closing one.
    // With 30 sales and 27 purchases the notes name 4 and 1 left-out rows.
    QStringList expected_notes;
    if (c.sales == 0 && c.purchases == 0)
        expected_notes << "در دوره " + r.subtitle + " (1403/01/01 تا 1403/06/31) هیچ بارنامه و هزینه‌ای ثبت نشده است.";
    if (c.sales > 26)
        expected_notes << "برای چاپ تک‌صفحه‌ای، " + QString::number(c.sales - 26)
                              + " بارنامه دیگر در این صفحه نیامده است؛ فهرست کامل در خروجی اکسل همین گزارش موجود است.";
    if (c.sales == 0 && c.purchases > 0)
        expected_notes << "در این دوره فروشی (بارنامه‌ای) ثبت نشده است.";
    if (c.purchases > 26)
        expected_notes << "برای چاپ تک‌صفحه‌ای، " + QString::number(c.purchases - 26)
                              + " هزینه دیگر در این صفحه نیامده است؛ فهرست کامل در خروجی اکسل همین گزارش موجود است.";
    if (c.purchases == 0 && c.sales > 0)
        expected_notes << "در این دوره خریدی (هزینه‌ای) ثبت نشده است.";
    if (c.sales > 0 || c.purchases > 0)
        expected_notes << VAT_NOTE;
    EXPECT_EQ(notes(r), expected_notes);
    if (c.sales > 0) {
        const engine::Table t = tables.takeFirst();
        EXPECT_EQ(t.body.size(), std::min(c.sales, 26));
        // The foot covers the unprinted rows too: 30 sales give 30000, not the 26000 of the
        // printed ones.
        EXPECT_EQ(foot_texts(t).last(), engine::money(1000LL * c.sales));
        EXPECT_EQ(sheet(r, "فروش")->rows.size(), c.sales);
    } else {
        // An empty list gets no sheet at all, so the lookup yields null.
        EXPECT_FALSE(sheet(r, "فروش"));
    }
    if (c.purchases > 0) {
        const engine::Table t = tables.takeFirst();
        EXPECT_EQ(t.body.size(), std::min(c.purchases, 26));
        EXPECT_EQ(foot_texts(t).last(), engine::money(10LL * c.purchases));
        EXPECT_EQ(sheet(r, "خرید")->rows.size(), c.purchases);
    } else {
        EXPECT_FALSE(sheet(r, "خرید"));
    }
}

// 27 purchases is the first count past the cap and 26 the last that needs no cap note.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tax169Caps,
    ::testing::Values(
        CapCase {"Thirty", 30, 27, {"kpis", "section", "note", "table", "section", "note", "table", "note"}},
        CapCase {"TwentySix", 26, 26, {"kpis", "section", "table", "section", "table", "note"}},
        CapCase {"OnlyPurchases", 0, 3, {"kpis", "section", "note", "section", "table", "note"}},
        CapCase {"OnlySales", 2, 0, {"kpis", "section", "table", "section", "note", "note"}},
        CapCase {"Nothing", 0, 0, {"kpis", "note"}}),
    [](const ::testing::TestParamInfo<CapCase>& info) { return std::string(info.param.name); });

// A user without reports.view is refused before anything is read.
TEST_F(Tax169, NeedsReportsView)
{
    // Being allowed to view both bills and expenses does not stand in for reports.view.
    EXPECT_EQ(refusal([&] { catalog::tax_169_report(*with_permissions({"bills.view", "expenses.view"}), 1403, 1, 1403, 3); }),
              DENIED);
}

}  // namespace
