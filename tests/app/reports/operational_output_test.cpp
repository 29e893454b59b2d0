// Each operational report of a real company written by the engine to a PDF
// (one page, title, a key figure and a table row in pdftotext's text) and to
// a workbook through the Excel export (sheets, right to left, amounts as
// numbers, the totals row in bold), read back with poppler and openpyxl.
#include "app/core/jalali.h"
#include "app/reports/catalog/catalog.h"
#include "app/reports/render/renderer.h"
#include "app/services/daily/fixture.h"
#include "app/ui/export.h"
#include "app/ui/widgets/dialogs.h"
#include "report_pdf.h"
#include "report_workbook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

using namespace daily_testing;
namespace catalog = app::reports::catalog;
namespace engine = app::reports::engine;

namespace {

using report_pdf::plain;
using report_workbook::check_sheets;

class OperationalOutput : public DailyTest {
protected:
    void SetUp() override
    {
        DailyTest::SetUp();
        if (!report_pdf::have_poppler())
            GTEST_SKIP() << "poppler-utils missing";
        engine::report_family();
    }
    // The PDF of `r`: one page; its text holds every fragment.
    void pdf(const engine::Report& r, const QStringList& fragments)
    {
        const QString path = dir.filePath("r.pdf");
        ASSERT_EQ(engine::export_pdf(r, path), 1);
        EXPECT_EQ(report_pdf::pages(path), 1);
        const QString text = plain(report_pdf::text(path));
        for (const QString& f : fragments)
            EXPECT_TRUE(text.contains(plain(f))) << f.toStdString() << "\n" << text.toStdString();
    }
    QJsonObject excel(const engine::Report& r) { return report_workbook::excel(r, dir); }
    QTemporaryDir dir;
};

TEST_F(OperationalOutput, DailySheetAndBook)
{
    save(manual(150000, {{"preparer", "مریم"}}), {}, "1403/05/01");
    const engine::Report sheet = catalog::daily_sheet(*ctx, "1403/05/01");
    pdf(sheet, {"صندوق روزانه", "150,000"});
    check_sheets(excel(sheet), {"صندوق", "بدهی جدید", "دریافت‌ها"}, 2);
    const engine::Report book = catalog::daily_book(*ctx, 1403, 5);
    pdf(book, {"دفتر روزانه صندوق", "150,000", "1403/05/01"});
    check_sheets(excel(book), {"دفتر روزانه"}, 3);
}

TEST_F(OperationalOutput, DebtorsStatementCollections)
{
    const qint64 debt = ledger_debt(250000, "1403/02/01", {{"destination", "قم"}});
    pay(debt, 70000, "1403/02/05", false);
    const engine::Report debtors = catalog::debtors(*ctx, "1403/03/01");
    pdf(debtors, {"گزارش بدهکاران", "180,000", "1403/02/01"});
    check_sheets(excel(debtors), {"بدهکاران", "ریز بدهی‌ها"}, 7);
    const engine::Report statement = catalog::driver_statement(*ctx, driver, {}, "1403/03/01");
    pdf(statement, {"صورت‌حساب راننده", "250,000", "1403/02/05"});
    const QJsonObject book = excel(statement);
    check_sheets(book, {"صورت‌حساب"}, 4);
    // The workbook says whose statement it is and of which period, as the page does.
    const QJsonArray heading = book.value("sheets").toArray().first().toObject().value("heading").toArray();
    ASSERT_EQ(heading.size(), 3);
    const QString whose = heading[2].toString();
    EXPECT_TRUE(whose.contains("نام راننده: رضا کریمی")) << whose.toStdString();
    EXPECT_TRUE(whose.contains("پلاک: ") && whose.contains("513")) << whose.toStdString();
    EXPECT_TRUE(whose.contains("دوره: از ابتدا تا 1403/03/01")) << whose.toStdString();
    // A report without heading lines names its period by its subtitle.
    const engine::Report collections_of = catalog::collections(*ctx, "1403/02/01", "1403/02/31");
    EXPECT_EQ(excel(collections_of).value("sheets").toArray().first().toObject().value("heading").toArray()[2].toString(),
              collections_of.subtitle);
    const engine::Report collections = catalog::collections(*ctx, "1403/02/01", "1403/02/31");
    pdf(collections, {"گزارش وصول مطالبات", "70,000", "1403/02/05"});
    check_sheets(excel(collections), {"وصولی‌ها"}, 5);
}

TEST_F(OperationalOutput, ExpensesAndPayroll)
{
    const qint64 group = insert("expense_categories", {{"name", "اداری"}, {"code", "90"}});
    insert("expenses", {{"category_id", group}, {"amount", 345000}, {"date", "1403/01/03"}});
    const engine::Report expenses = catalog::expenses_report(*ctx, "1403/01/01", "1403/01/31");
    pdf(expenses, {"گزارش", "345,000", "1403/01/03"});
    check_sheets(excel(expenses), {"خلاصه", "ریز هزینه‌ها"}, 4);
    const qint64 emp = insert("employees", {{"full_name", "مریم"}});
    const qint64 slip = insert("payroll", {{"employee_id", emp}, {"year", 1403}, {"month", 7}, {"base_salary", 9870000},
                                           {"gross", 9870000}, {"net", 9870000}, {"paid_date", "1403/07/30"}});
    const engine::Report list = catalog::payroll_report(*ctx, 1403, 7);
    pdf(list, {"دستمزد", "9,870,000", "1403/07/30"});
    check_sheets(excel(list), {"لیست حقوق"}, 3);
    pdf(catalog::payslip(*ctx, slip), {"حقوق", "9,870,000", "1403/07/30"});
}

}  // namespace
