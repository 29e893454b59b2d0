// Each operational report written as a real PDF by the engine (one page,
// its title, a key figure and a table row in the text) and as a workbook by
// the Excel export (its sheets right to left, money cells as numbers, the
// totals row last).
#include "app/reports/catalog/catalog.h"
#include "app/reports/render/renderer.h"
#include "app/services/after_receipt/fixture.h"
#include "app/services/ebl.h"
#include "app/ui/export.h"
#include "app/ui/widgets/dialogs.h"
#include "report_blocks.h"
#include "report_pdf.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

using namespace after_receipt_testing;
using namespace report_blocks;
namespace catalog = app::reports::catalog;

namespace {

// Both bounds of the month used by the builders and by the connected period source. Bills added by
// SetUp must be dated inside it to show up in the figures.
const QString FROM = QStringLiteral("1403/05/01");
const QString TO = QStringLiteral("1403/05/31");

// Per sheet: name, right to left, header texts, then every data row's values
// with their Python types and the boldness of its first cell.
QJsonArray workbook(const QString& path)
{
    // Row 4 of each sheet is the header and data starts at row 5. Every cell becomes a pair of
    // value and type name, and a bare boolean for boldness is added after the last pair, so a row
    // array is one longer than the row has cells.
    const char* script = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = []
for ws in wb.worksheets:
    rows = []
    for r in ws.iter_rows(min_row=5):
        rows.append([[c.value, type(c.value).__name__] for c in r] + [bool(r[0].font.b)])
    out.append({"name": ws.title, "rtl": bool(ws.sheet_view.rightToLeft),
                "header": [c.value for c in ws[4]], "rows": rows})
print(json.dumps(out))
)";
    QProcess p;
    // With -c the path arrives as sys.argv[1]. Arguments go to the process as a list, so no shell
    // quoting is needed for the script.
    p.start("/usr/bin/python3", {"-c", script, path});
    p.waitForFinished(60000);
    // If Python or openpyxl fails there is no JSON to parse and the result is an empty array,
    // which the caller's sheet count then reports.
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

// The report is held as a function because cases are created when the tests are registered, before
// SetUp has made a context or inserted a row.
struct OutputCase {
    const char* name;
    std::function<engine::Report(Context&)> build;
    QString figure;        // a key figure as the PDF text holds it
    QString row_text;      // a table cell text
    QString money_sheet;   // a sheet with money columns
    int money_col;         // a data column of that sheet (0-based, the sheet's own)
    bool totals;           // that sheet ends with its totals row
};
// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// OutputCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class OpsOutput : public AfterReceiptTest, public ::testing::WithParamInterface<OutputCase> {
protected:
    void SetUp() override
    {
        AfterReceiptTest::SetUp();
        const qint64 ali = driver(QStringLiteral("کاظم"), QStringLiteral("513"));
        // Three equal bills, numbered 770 to 772 and dated the 10th to the 12th, make the expected
        // sums: commission 3 x 2,345,678 = 7,037,034, company share 3 x 345,678 = 1,037,034 and
        // weight 3 x 24,500 = 73,500, also shown as 73.5.
        for (int i = 0; i < 3; ++i)
            add_bill({{"driver_id", ali}, {"date", QStringLiteral("1403/05/1%1").arg(i)}, {"bill_no", QStringLiteral("77%1").arg(i)},
                      {"destination", "قم"}, {"receiver_name", "پارس"}, {"receiver_national_code", "0012345678"},
                      {"freight_amount", 12345678}, {"commission_amount", 2345678}, {"company_share", 345678},
                      {"weight", 24500}});
        ar_bill(ali, "1403/05/12", 9876543);
        // The amounts agree with each other: 10 percent of 5,000,000 is a reserve of 500,000,
        // which leaves 4,500,000. The single partner with a 100 percent share receives all of it.
        const qint64 did = insert("profit_distributions", {{"year_from", 1403}, {"month_from", 5}, {"year_to", 1403},
                                                           {"month_to", 5}, {"revenue", 8000000}, {"net_profit", 5000000},
                                                           {"distributable", 4500000}, {"reserve_percent", 10.0}});
        const qint64 partner = insert("partners", {{"full_name", "مرادی"}, {"share_percent", 100}});
        insert("profit_distribution_items",
               {{"distribution_id", did}, {"partner_id", partner}, {"share_percent", 100}, {"amount", 4500000}});
        // Fixed period figures replace a real source. The commission equals that of the three
        // bills, while the collected 6,543,210 occurs nowhere else in the data, so finding it in
        // the PDF shows that it came from here.
        app::services::ebl::connect_period_sources(
            {[](Context&, int, int) {
                 return QVariantMap {{"date_from", FROM}, {"date_to", TO}, {"bills_count", 3}, {"bills_commission", 7037034},
                                     {"commission_gross", 7037034}, {"collected", 6543210}};
             },
             [](Context&, const QString&, const QString&) { return QStringList(); }});
    }
};

// The id is known only once SetUp has inserted the row, so the case looks up the newest
// distribution when it runs.
qint64 distribution_of(Context& ctx)
{
    return ctx.db.scalar("SELECT MAX(id) FROM profit_distributions").toLongLong();
}

TEST_P(OpsOutput, PdfAndWorkbook)
{
    const OutputCase& c = GetParam();
    const engine::Report r = c.build(*ctx);
    QTemporaryDir dir;
    // Only the PDF half depends on poppler; the workbook half below runs without it.
    if (report_pdf::have_poppler()) {
        const QString pdf = dir.filePath("r.pdf");
        ASSERT_EQ(app::reports::engine::export_pdf(r, pdf), 1);
        EXPECT_EQ(report_pdf::pages(pdf), 1);
        EXPECT_EQ(report_pdf::info(pdf, "Title"), r.title);
        const QString text = report_pdf::text(pdf);
        EXPECT_TRUE(text.contains(c.figure)) << text.toStdString();
        // The expected cell text is folded to NFKC, where compatibility forms of letters become
        // the plain ones. The figure is ASCII digits and separators, which that folding leaves
        // alone.
        EXPECT_TRUE(text.contains(c.row_text.normalized(QString::NormalizationForm_KC))) << text.toStdString();
    }

    app::ui::widgets::DialogSeam seam;
    QWidget parent;
    const QString xlsx = dir.filePath("r.xlsx");
    // export_sheets takes no path, so the file name is given to the seam before the call, and
    // workbook() then reads that same path.
    seam.file_name_next(xlsx);
    app::ui::export_::export_sheets(&parent, r.title, r.sheets, &r);
    const QJsonArray sheets = workbook(xlsx);
    // The loop below indexes both lists together, so a differing count has to stop the test here.
    ASSERT_EQ(sheets.size(), r.sheets.size());
    QJsonObject money;
    for (int i = 0; i < sheets.size(); ++i) {
        const QJsonObject s = sheets[i].toObject();
        EXPECT_TRUE(s["rtl"].toBool()) << s["name"].toString().toStdString();
        EXPECT_EQ(s["header"].toArray().first().toString(), r.sheets[i].headers.first());
        if (r.sheets[i].name == c.money_sheet)
            money = s;
    }
    // A sheet name in the case that matches no sheet fails here instead of leaving the money
    // checks with nothing to read.
    ASSERT_FALSE(money.isEmpty()) << c.money_sheet.toStdString();
    const QJsonArray rows = money["rows"].toArray();
    ASSERT_FALSE(rows.isEmpty());
    const QJsonArray first = rows.first().toArray();
    // Element 1 of a cell is its Python type name, so an amount written as text ("str") or with a
    // fraction ("float") fails.
    EXPECT_EQ(first[c.money_col][1].toString(), "int") << c.name;
    const QJsonArray last = rows.last().toArray();
    // The last element is the boldness flag. It is compared in both directions, so a sheet without
    // totals must not end in a bold row.
    EXPECT_EQ(last.last().toBool(), c.totals);
    if (c.totals) {
        // An empty cell comes back as null, which toString() also turns into an empty string, so a
        // blank and an empty text both pass.
        EXPECT_EQ(last[0][0].toString(), "");  // the row-number cell of the totals row
        bool titled = false;
        // The isArray test skips the trailing boldness flag, and numeric cells give an empty
        // string, so only a text cell can supply the title.
        for (const QJsonValue& cell : last)
            titled = titled || (cell.isArray() && cell.toArray()[0].toString().startsWith("جمع"));
        EXPECT_TRUE(titled);
    }
}

// This report is built from rows and not from a date range, so the list is fetched first, with the
// status filter set to "all".
QList<QVariantMap> payout_rows(Context& ctx)
{
    app::services::after_receipt::ListFilter all;
    all.status = QStringLiteral("all");
    return app::services::after_receipt::list_items(ctx, all);
}

// The figures and cell texts are derived from the amounts in SetUp and must change with them. The
// money column counts the row-number column as 0, and only the profit and invoice sheets are
// expected to end in totals.
INSTANTIATE_TEST_SUITE_P(
    Builders, OpsOutput,
    ::testing::Values(
        OutputCase {"Bills", [](Context& c) { return catalog::bills_report(c, FROM, TO); }, "7,037,034", "12,345,678",
                    "ریز بارنامه‌ها", 4, false},
        OutputCase {"Profit", [](Context& c) { return catalog::profit_distribution(c, distribution_of(c)); }, "8,000,000",
                    "4,500,000", "تقسیم سود", 3, true},
        OutputCase {"Ebl", [](Context& c) { return catalog::ebl_reconciliation(c, 1403, 5); }, "6,543,210", "7,037,034",
                    "مغایرت", 3, false},
        OutputCase {"Payout", [](Context& c) { return catalog::after_receipt_list(c, payout_rows(c)); }, "9,876,543",
                    "9,876,543", "واریز به تفکیک پلاک", 3, false},
        OutputCase {"Customer", [](Context& c) { return catalog::customer_report(c, "0012345678", FROM, TO); }, "73,500",
                    "770", "بارهای مشتری", 7, false},
        OutputCase {"Customers", [](Context& c) { return catalog::customers_analysis(c, FROM, TO); }, "1,037,034",
                    "0012345678", "مشتریان", 7, false},
        OutputCase {"Routes", [](Context& c) { return catalog::routes_analysis(c, FROM, TO); }, "73.5", "12,345,678",
                    "مقاصد", 5, false},
        OutputCase {"Drivers", [](Context& c) { return catalog::drivers_performance(c, FROM, TO); }, "7,037,034", "73.5",
                    "رانندگان", 6, false},
        OutputCase {"Invoice", [](Context& c) { return catalog::sales_invoice(c, c.db.scalar("SELECT MIN(id) FROM bills").toLongLong()); },
                    "12,345,678", "12,345,678", "فاکتور فروش", 2, true}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

}  // namespace
