// The partners' shares, the seasonal list and the financial statements of a
// real company written by the engine to a PDF (one page; title, figures and
// rows in pdftotext's text) and to a workbook through the Excel export (sheet
// names in order, right to left, amounts as numbers), read back with poppler
// and openpyxl.
#include "app/core/jalali.h"
#include "app/reports/catalog/catalog.h"
#include "app/reports/render/renderer.h"
#include "app/services/daily/fixture.h"
#include "app/ui/export.h"
#include "app/ui/widgets/dialogs.h"
#include "report_pdf.h"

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
using report_pdf::workbook;

class FinancialOutput : public DailyTest {
protected:
    void SetUp() override
    {
        DailyTest::SetUp();
        if (!report_pdf::have_poppler())
            GTEST_SKIP() << "poppler-utils missing";
        engine::report_family();
    }
    // The PDF of `r`: `pages` pages (0: more than one) as pdfinfo counts them;
    // its text holds every fragment and none of `absent`.
    void pdf(const engine::Report& r, const QStringList& fragments, int pages = 1, const QStringList& absent = {})
    {
        const QString path = dir.filePath("r.pdf");
        const int written = engine::export_pdf(r, path);
        if (pages > 0)
            EXPECT_EQ(written, pages);
        else
            EXPECT_GT(written, 1);
        EXPECT_EQ(report_pdf::pages(path), written);
        const QString text = plain(report_pdf::text(path));
        for (const QString& f : fragments)
            EXPECT_TRUE(text.contains(plain(f))) << f.toStdString() << "\n" << text.toStdString();
        for (const QString& f : absent)
            EXPECT_FALSE(text.contains(plain(f))) << f.toStdString();
    }
    // The sheet names in order, every sheet right to left, and the amount
    // column of each sheet's first data row (after the header row) a number.
    void check_sheets(const engine::Report& r, const QStringList& names, const QList<int>& money_cols)
    {
        app::ui::widgets::DialogSeam seam;
        const QString path = dir.filePath(QStringLiteral("r%1.xlsx").arg(++files));
        seam.file_name_next(path);
        app::ui::export_::export_sheets(nullptr, r.title, r.sheets, &r);
        const QJsonObject wb = workbook(path);
        QStringList got;
        for (const QJsonValue& v : wb.value("names").toArray())
            got << v.toString();
        EXPECT_EQ(got, names);
        const QJsonArray sheets = wb.value("sheets").toArray();
        ASSERT_EQ(sheets.size(), money_cols.size());
        for (int i = 0; i < sheets.size(); ++i) {
            EXPECT_TRUE(sheets[i].toObject().value("rtl").toBool());
            const QJsonArray rows = sheets[i].toObject().value("rows").toArray();
            ASSERT_GE(rows.size(), 2) << i;
            EXPECT_TRUE(rows[1].toArray()[money_cols[i]].isDouble())
                << QJsonDocument(rows[1].toArray()).toJson().toStdString();
        }
    }
    QTemporaryDir dir;
    int files = 0;
};

TEST_F(FinancialOutput, PartnerShares)
{
    db.set_setting(QStringLiteral("revenue_source"), QStringLiteral("bills"));
    bill(1001, {{"company_share", 1001}});
    insert("partners", {{"full_name", "بهرام"}, {"share_percent", 50}});
    insert("partners", {{"full_name", "مینا"}, {"share_percent", 50}});
    const engine::Report r = catalog::partner_shares(*ctx, 1403, 5, 1403, 5);
    pdf(r, {"سهم شرکا", "1,001", "501", "بهرام", "مینا"});
    // The printed table's sheet leads with the row number.
    check_sheets(r, {"سهم شرکا"}, {3});
}

TEST_F(FinancialOutput, SeasonalList)
{
    for (int i = 0; i < 30; ++i)
        bill(1000 + i, {{"bill_no", QStringLiteral("BN-%1").arg(i)}, {"receiver_name", "شرکت آلفا"}}, "1403/07/15");
    const qint64 cat = insert("expense_categories", {{"name", "اداری"}});
    insert("expenses", {{"category_id", cat}, {"amount", 345000}, {"date", "1403/08/03"}, {"payee", "تعمیرگاه"}});
    const engine::Report r = catalog::tax_169_report(*ctx, 1403, 7, 1403, 9);
    // 26 bills print (in landscape at the default size they run over a page);
    // the rest stand in the workbook only.
    pdf(r, {"ماده", "فصل", "BN-0", "BN-25", "345,000", "1403/08/03", "شرکت"}, 0, {"BN-26", "BN-29"});
    check_sheets(r, {"فروش", "خرید"}, {4, 5});
}

TEST_F(FinancialOutput, Statements)
{
    bill(1000000, {{"company_share", 600000}, {"terminal_share", 400000}});
    save({{"commission_source", "bills"}, {"cash_total", 1000000}});
    const engine::Report r = catalog::financial_statements(*ctx, 1403, 5, 1403, 5);
    pdf(r, {"صورت سود و زیان", "ترازنامه", "600,000", "400,000", "1403/05/31"});
    check_sheets(r, {"سود و زیان", "ترازنامه"}, {2, 1});
}

}  // namespace
