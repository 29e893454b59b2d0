// The bills list as it leaves the program and as it first shows: the printed
// list read back from its PDF, the workbook read back by openpyxl, and the
// first view's column widths.

#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/services/bills/bills.h"
#include "app/services/drivers/drivers.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/preview.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/reports/report_pdf.h"
#include "support/company.h"
#include "support/pages.h"

#include <QApplication>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using app::ui::pages::drivers::BillsPage;
using app::ui::widgets::DialogSeam;
namespace engine = app::reports::engine;

namespace {

// Saves three bills of two drivers in a test company, opens the bills page on them and compares
// what leaves the page with what its table shows at that moment. SetUp only fills the company;
// each test calls open_page itself before it reads the table or presses a button. The print tests
// go on through print_window, and both outputs take their expected headers from shown_titles.
// Members are destroyed in reverse order, so the page goes before the seam, the context and the
// company.
struct BillsListOutput : testing::Test {
    testing_support::TestCompany company;
    app::services::base::Context ctx{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};
    DialogSeam seam;
    std::unique_ptr<BillsPage> page;

    void SetUp() override
    {
        namespace drv = app::services::drivers;
        namespace bills = app::services::bills;
        const qint64 first = drv::save(ctx, {{"full_name", "غلامرضا عبدالحسین‌زاده"}, {"plate_two", "12"},
                                            {"plate_letter", "ع"}, {"plate_three", "513"}, {"plate_iran", "45"},
                                            {"is_active", true}});
        const qint64 second = drv::save(ctx, {{"full_name", "سعید نادری"}, {"plate_two", "31"}, {"plate_letter", "ب"},
                                             {"plate_three", "748"}, {"plate_iran", "18"}, {"is_active", true}});
        // open_page sets no dates, so the bills must fall within the range the page starts with;
        // its check for three rows relies on this.
        const QString today = app::core::jalali::today();
        // Long amounts, long texts and flags: every column as wide as a real
        // office's list makes it.
        const QList<QVariantMap> given{
            {{"date", today}, {"bill_no", "1403-778812"}, {"driver_id", first}, {"weight", 20000},
             {"freight_amount", qint64(1234567890)}, {"commission_amount", qint64(1160493817)},
             {"receiver_name", "شرکت بازرگانی صنایع غذایی مهرگان"}, {"destination", "بندرعباس"},
             {"address", "تهران، بزرگراه آزادگان، شهرک صنعتی، خیابان دوازدهم، پلاک ۱۸"},
             {"notes", "تحویل در انبار شماره دو پس از هماهنگی تلفنی"}, {"is_debtor", true}},
            {{"date", today}, {"bill_no", "1403-778813"}, {"driver_id", second}, {"weight", 18750},
             {"freight_amount", qint64(987654321)}, {"commission_amount", qint64(928395062)},
             {"receiver_name", "فروشگاه زنجیره‌ای ستاره"}, {"destination", "مشهد"}, {"is_after_receipt", true}},
            {{"date", today}, {"bill_no", "1403-778814"}, {"driver_id", first}, {"weight", 7300},
             {"freight_amount", qint64(45678912)}, {"commission_amount", qint64(42938177)},
             {"receiver_name", "کارخانه سیمان"}, {"destination", "اصفهان"}},
        };
        for (const QVariantMap& bill : given)
            bills::save(ctx, bill);
    }
    void TearDown() override
    {
        // Preview windows are top-level widgets that the fixture holds no pointer to, so they are
        // found through the application and closed before the page and the company are destroyed.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<app::reports::preview::ReportPreview*>(w))
                window->close();
        // A test that ended before open_page leaves the pointer null.
        if (page)
            page->form_dialog->hide();
    }
    void open_page(int width = 1366, int height = 768)
    {
        page = std::make_unique<BillsPage>(ctx);
        page->setup();
        page->setLayoutDirection(Qt::RightToLeft);
        page->resize(width, height);
        page->show();
        page->refresh();
        // The rows are counted once the page has settled; refresh alone does not mean that the
        // list has been read.
        ASSERT_TRUE(testing_support::settle(*page));
        ASSERT_EQ(page->table->rows().size(), 3);
    }
    // Presses the page's print button and returns the first visible preview among the
    // application's windows, or null when none has opened. The visibility test passes over
    // previews that are closed but not yet deleted.
    app::reports::preview::ReportPreview* print_window()
    {
        QTest::mouseClick(page->btn_print, Qt::LeftButton);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<app::reports::preview::ReportPreview*>(w); window && window->isVisible())
                return window;
        return nullptr;
    }
    // Titles in the table's own column order with hidden columns left out. The result follows the
    // state at the time of the call, so a test that changes which columns show must do so before
    // it prints and before it calls this.
    QStringList shown_titles() const
    {
        QStringList out;
        for (int i = 0; i < page->table->columns.size(); ++i)
            if (!page->table->isColumnHidden(i))
                out << page->table->columns[i].title;
        return out;
    }
};

// The name becomes the suffix of the test's name, as in
// "PrintedListHoldsShownColumnsAndWholeAmounts/default_columns", so it must be unique and hold
// only letters, digits and underscores.
struct ColumnsCase {
    const char* name;
    bool all_columns;
};

// BillsListOutput already brings testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BillsPrint : public BillsListOutput, public testing::WithParamInterface<ColumnsCase> {};

}  // namespace

// A printed list holds the columns the list shows, never the selection tick,
// and every amount and date of it stands whole in the PDF's text: with the
// default columns and with all thirty shown (then printed in parts across
// pages rather than cut).
TEST_P(BillsPrint, PrintedListHoldsShownColumnsAndWholeAmounts)
{
    open_page();
    if (GetParam().all_columns)
        page->table->show_all_columns();
    auto* window = print_window();
    ASSERT_NE(window, nullptr);
    const auto& table = std::get<engine::Table>(window->report().items[0]);
    QStringList expected = shown_titles();
    // The tick column is shown on the page but not printed, while the row number is printed but is
    // no column of the page, so one title is taken out and the other put in front.
    expected.removeAll(QStringLiteral("انتخاب"));
    expected.prepend(engine::ROW_NUMBER_TITLE);
    EXPECT_EQ(table.headers, expected);
    const int debtor = int(table.headers.indexOf(QStringLiteral("بدهکار")));
    // Index 0 is the row number and -1 means the title is absent, so a valid debtor column lies
    // above 0.
    ASSERT_GT(debtor, 0);
    const auto shown_rows = page->table->visible_rows();
    ASSERT_EQ(table.body.size(), shown_rows.size());
    int flagged = 0;
    for (int r = 0; r < shown_rows.size(); ++r) {
        const bool set = app::ui::widgets::is_set(shown_rows[r].value(QStringLiteral("is_debtor")));
        flagged += set ? 1 : 0;
        EXPECT_EQ(table.body[r][debtor].text, set ? QStringLiteral("بله") : QString()) << "row " << r;
    }
    // One of the three bills is a debtor, so this ends at 1. Without a flagged row the loop would
    // have compared empty cells alone.
    EXPECT_GT(flagged, 0);

    // The checks on the report's table above need no outside tool and have run by now; only
    // reading the PDF back depends on poppler.
    if (!report_pdf::have_poppler())
        GTEST_SKIP() << "poppler-utils missing";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bills.pdf"));
    // The answer to the file question must be waiting before the click that asks it.
    seam.file_name_next(path);
    QTest::mouseClick(window->btn_pdf, Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(path));
    const QString text = report_pdf::plain(report_pdf::text(path));
    int checked = 0;
    for (int c = 0; c < table.headers.size(); ++c) {
        for (const auto& row : table.body) {
            const engine::Cell& cell = row[c];
            const bool amount = cell.ltr;
            // Two slashes mark a date: "1403/05/10" counts, while a bill number such as
            // "1403-778812" has none and is checked only if its cell is marked left to right.
            const bool date = cell.text.count(QLatin1Char('/')) == 2;
            if (cell.text.isEmpty() || !(amount || date))
                continue;
            ++checked;
            // Both sides go through the same plain(), so they are compared in one form.
            EXPECT_TRUE(text.contains(report_pdf::plain(cell.text)))
                << table.headers[c].toStdString() << ": " << cell.text.toStdString();
        }
    }
    // At least twelve cells, four for each of the three bills, must have been looked at; otherwise
    // the loop could pass by skipping nearly everything.
    EXPECT_GE(checked, 3 * 4);
}

INSTANTIATE_TEST_SUITE_P(Columns, BillsPrint,
                         testing::Values(ColumnsCase{"default_columns", false}, ColumnsCase{"all_columns", true}),
                         [](const testing::TestParamInfo<ColumnsCase>& info) { return std::string(info.param.name); });

// The workbook holds the shown data columns only (no selection tick, no
// hidden column), the flags as «بله» or empty, and the weights as numbers in
// a grouped number format, so that a sum of the weight column adds up.
TEST_F(BillsListOutput, WorkbookHoldsShownDataColumnsAndNumbers)
{
    open_page();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bills.xlsx"));
    seam.file_name_next(path);
    QTest::mouseClick(page->btn_excel, Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(path));

    // The script relies on the sheet's layout: the range in A3, the headers in row 4 and the data
    // from row 5 on. Each cell comes back as value, type and number format, and default=str turns
    // values that JSON cannot hold into text.
    const char* script = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
header = [c.value for c in ws[4]]
range_line = ws["A3"].value
rows = []
for r in ws.iter_rows(min_row=5, max_row=ws.max_row):
    rows.append([[c.value, c.data_type, c.number_format] for c in r])
print(json.dumps({"header": header, "rows": rows, "range": range_line}, default=str))
)";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    ASSERT_TRUE(p.waitForFinished(60000));
    // If the script fails, its output holds no JSON and the object is empty, so the range and
    // header comparisons below fail.
    const QJsonObject book = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    const QStringList header = book["header"].toVariant().toStringList();
    // Under its title the workbook gives the range of the list, as the printed list does.
    EXPECT_EQ(book["range"].toString(), QStringLiteral("از ") + page->d_from->value() + QStringLiteral(" تا ")
                                            + page->d_to->value());
    QStringList expected = shown_titles();
    expected.removeAll(QStringLiteral("انتخاب"));
    expected.prepend(engine::ROW_NUMBER_TITLE);
    EXPECT_EQ(header, expected);
    // The expected list follows whatever the page shows, so it would accept this column if it were
    // shown; the fixed title pins down that the receiver's address is hidden in the first view.
    EXPECT_FALSE(header.contains(QStringLiteral("آدرس گیرنده")));

    const int weight = int(header.indexOf(QStringLiteral("وزن")));
    const int debtor = int(header.indexOf(QStringLiteral("بدهکار")));
    const int after = int(header.indexOf(QStringLiteral("پس از رسید")));
    ASSERT_GE(weight, 0);
    ASSERT_GE(debtor, 0);
    ASSERT_GE(after, 0);
    const QJsonArray rows = book["rows"].toArray();
    const auto shown_rows = page->table->visible_rows();
    // The sheet may hold further rows below the bills; only as many as the page shows are
    // compared, in the same order.
    ASSERT_GE(rows.size(), shown_rows.size());
    double weights = 0;
    int flagged = 0;
    for (int r = 0; r < shown_rows.size(); ++r) {
        const QJsonArray row = rows[r].toArray();
        const QJsonArray w = row[weight].toArray();
        // openpyxl gives the type "n" to empty cells as well, so this alone does not prove a
        // weight is there; the sum after the loop does.
        EXPECT_EQ(w[1].toString(), QStringLiteral("n")) << "row " << r;
        EXPECT_EQ(w[2].toString(), QStringLiteral("#,##0")) << "row " << r;
        // A weight stored as text would add 0 here and leave the total short of 46050.
        weights += w[0].toDouble();
        for (const auto& [c, key] : {std::pair{debtor, "is_debtor"}, std::pair{after, "is_after_receipt"}}) {
            const QJsonValue v = row[c].toArray()[0];
            const bool set = app::ui::widgets::is_set(shown_rows[r].value(QLatin1String(key)));
            flagged += set ? 1 : 0;
            if (set) {
                EXPECT_EQ(v.toString(), QStringLiteral("بله")) << key << " row " << r;
            } else {
                // An unset flag must be a truly empty cell, which openpyxl reads as None and JSON
                // carries as null; an empty string would fail.
                EXPECT_TRUE(v.isNull()) << key << " row " << r;
            }
        }
        // U+2610 is the empty ballot box. Looking for it in every cell catches a tick column that
        // slipped in under another title; numbers give an empty string here and pass.
        for (const auto& cell : row)
            EXPECT_FALSE(cell.toArray()[0].toString().contains(QChar(0x2610))) << "row " << r;
    }
    EXPECT_EQ(weights, 20000 + 18750 + 7300);
    // The first bill is a debtor and the second came after the receipt, so the two flag columns
    // give one each.
    EXPECT_GE(flagged, 2);
}

// The list's first view sizes its columns from their content: at a laptop's
// width the receiver, the plate and the amounts stand whole, never elided,
// and the receiver column is not squeezed by the stretch.
TEST_F(BillsListOutput, FirstViewSizesColumnsFromContent)
{
    open_page(1366, 768);
    auto* table = page->table;
    const QFontMetrics metrics(table->font());
    for (const char* key : {"receiver_name", "plate", "driver_name", "freight_amount", "commission_amount", "date"}) {
        // Columns are found by key, so the check depends on neither their titles nor their order;
        // -1 stays when the key is missing.
        int col = -1;
        for (int i = 0; i < table->columns.size(); ++i)
            if (table->columns[i].key == QLatin1String(key))
                col = i;
        ASSERT_GE(col, 0) << key;
        ASSERT_FALSE(table->isColumnHidden(col)) << key;
        for (int r = 0; r < table->proxy->rowCount(); ++r) {
            const QString shown = table->proxy->index(r, col).data().toString();
            // The text is measured in the table's own font just as the cell holds it, with six
            // pixels to spare; the isolates are stripped for the failure message only.
            EXPECT_GE(table->columnWidth(col), metrics.horizontalAdvance(shown) + 6)
                << key << " row " << r << ": " << app::ui::widgets::strip_isolates(shown).toStdString();
        }
        // The column must also be wide enough for its header, which can be wider than the values
        // below it.
        EXPECT_GE(table->columnWidth(col), table->horizontalHeader()->sectionSizeHint(col)) << key;
    }
}
