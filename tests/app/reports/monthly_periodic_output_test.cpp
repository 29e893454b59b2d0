// The monthly and periodic reports of a real company written by the engine to
// a PDF (pages, title and figures in pdftotext's text) and to a workbook
// through the Excel export (sheet names in order, right to left, amounts as
// numbers, the totals row in bold), read back with poppler and openpyxl.
#include "app/reports/catalog/catalog.h"
#include "app/reports/render/renderer.h"
#include "app/ui/export.h"
#include "app/ui/widgets/dialogs.h"
#include "app/reports/catalog/period_figures_fixture.h"
#include "report_pdf.h"
#include "report_workbook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

using namespace period_testing;
namespace catalog = app::reports::catalog;
namespace engine = app::reports::engine;

namespace {

using report_pdf::plain;
using report_workbook::check_sheets;

class MonthlyPeriodicOutput : public PeriodTest {
protected:
    void SetUp() override
    {
        PeriodTest::SetUp();
        if (!report_pdf::have_poppler())
            GTEST_SKIP() << "poppler-utils missing";
        engine::report_family();
        // A year of figures with partners and a debtor.
        const qint64 office = category(QStringLiteral("اداری"));
        for (int m = 1; m <= 12; ++m) {
            const QString month = QStringLiteral("1403/%1/").arg(m, 2, 10, QLatin1Char('0'));
            income(month + "10", 4000000 + 10000 * m);
            expense(month + "12", 1500000, office);
        }
        income("1404/01/10", 4321000);
        expense("1404/01/12", 987000, office);
        cash_sheet("1404/01/05", 2500000);
        payroll(1404, 1, 750000, 700000);
        partner(QStringLiteral("الف"), 60);
        partner(QStringLiteral("ب"), 40);
        ledger_debt(333000, "1403/11/01");
    }
    // The PDF of `r`: its page count, as the engine and pdfinfo give it; its text
// holds every fragment.
    int pdf(const engine::Report& r, const QStringList& fragments)
    {
        const QString path = dir.filePath(QStringLiteral("r%1.pdf").arg(++files));
        const int written = engine::export_pdf(r, path);
        EXPECT_GT(written, 0);
        EXPECT_EQ(report_pdf::pages(path), written);
        const QString text = plain(report_pdf::text(path));
        for (const QString& f : fragments)
            EXPECT_TRUE(text.contains(plain(f))) << f.toStdString() << "\n" << text.toStdString();
        return report_pdf::pages(path);
    }
    QJsonObject excel(const engine::Report& r) { return report_workbook::excel(r, dir); }
    QTemporaryDir dir;
    int files = 0;
};

TEST_F(MonthlyPeriodicOutput, Monthly)
{
    const engine::Report r = catalog::monthly(*ctx, 1404, 1);
    EXPECT_EQ(pdf(r, {"گزارش جامع مالی ماهانه", "4,321,000", "987,000", "اسفند 1403", "1404"}), 2);
    check_sheets(excel(r), {"درآمد", "هزینه‌ها", "سهم شرکا", "مقایسه", "دفتر روزانه"}, 2);
}

TEST_F(MonthlyPeriodicOutput, PeriodicYear)
{
    const engine::Report r = catalog::periodic(*ctx, 1403, 1, 1403, 12);
    EXPECT_EQ(pdf(r, {"گزارش", "سالانه", "48,780,000", "روند ماهانه", "333,000"}), 2);
    check_sheets(excel(r), {"روند ماهانه", "هزینه‌ها", "هزینه به تفکیک", "سهم شرکا"}, 2);
}

// The longest span: the trend of 36 rows on the pages, and every month and
// the total row in the workbook.
TEST_F(MonthlyPeriodicOutput, PeriodicThirtySixMonths)
{
    const engine::Report r = catalog::periodic(*ctx, 1401, 2, 1404, 1);
    EXPECT_EQ(pdf(r, {"گزارش", "ماهه", "اسفند 1403", "اسفند 1401", "333,000"}), 3);
    const QJsonObject wb = excel(r);
    check_sheets(wb, {"روند ماهانه", "هزینه‌ها", "هزینه به تفکیک", "سهم شرکا"}, 2);
    EXPECT_EQ(wb.value("sheets").toArray()[0].toObject().value("rows").toArray().size(), 38);
}

}  // namespace
