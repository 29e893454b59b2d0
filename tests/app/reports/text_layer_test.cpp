// The text layer of the PDF files the engine writes: every report of the
// catalogue, made from the demo company and written as PDF, read back by
// pdftotext, holds every word of its document (its own texts, names, Jalali
// dates and grouped amounts) and a sentence of every Persian letter in each of
// its forms, letters in their order, half-spaces, lam-alef and brackets as
// typed; the right-to-left lines read in their order. And the pages look as
// before: the text layer changes no glyph.
#include "app/core/clock.h"
#include "app/core/db/db.h"
#include "app/reports/catalog/catalog.h"
#include "app/reports/render/pdf_text.h"
#include "app/reports/render/renderer.h"
#include "app/services/base/base.h"
#include "app/services/demo/demo.h"
#include "report_pdf.h"
#include "support/company.h"
#include "support/temp_env.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace catalog = app::reports::catalog;
namespace engine = app::reports::engine;
using app::core::db::Database;
using app::services::base::Context;

namespace {

// 1403/02/20: two demo months, 1403/01/01 to today. The program's clock
// stays there while the suite runs, so the company is built and its reports
// read on the same day whatever day the tests run.
const QDateTime DEMO_NOW(QDate(2024, 5, 9), QTime(10, 0));

class TextLayer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        clock = new app::core::clock::FixedClock(DEMO_NOW);
        env = new testing_support::TempEnv;
        path = new QString(app::services::demo::build({}, 2, 7));
    }
    static void TearDownTestSuite()
    {
        delete path;
        delete env;
        delete clock;
        path = nullptr;
        env = nullptr;
        clock = nullptr;
    }
    void SetUp() override
    {
        if (!report_pdf::have_poppler())
            GTEST_SKIP() << "poppler-utils missing";
        engine::report_family();
        db.emplace(*path);
        // The full registration line, as an office with every number keeps it.
        db->write([](app::core::db::Connection& c) {
            c.execute(QStringLiteral("UPDATE company SET national_id='10103456789', reg_no='123456' WHERE id=1"));
        });
        ctx = std::make_unique<Context>(*db, testing_support::TestCompany::session(QStringLiteral("admin")));
        // The reports below ask for 1403/01 and 1403/02: the company holds a
        // working month of each, whatever day the suite runs on.
        for (const char* month : {"1403/01/%", "1403/02/%"}) {
            const QVariant bills = db->scalar(QStringLiteral("SELECT COUNT(*) FROM bills WHERE date LIKE :m"),
                                              {{QStringLiteral("m"), QString::fromLatin1(month)}});
            ASSERT_GT(bills.toLongLong(), 20) << month;
        }
    }
    void TearDown() override
    {
        ctx.reset();
        if (db)
            db->dispose();
    }
    catalog::ReportArgs args()
    {
        catalog::ReportArgs a;
        a.y = 1403;
        a.m = 2;
        a.y1 = 1403;
        a.m1 = 1;
        a.y2 = 1403;
        a.m2 = 2;
        a.date = db->scalar(QStringLiteral("SELECT MAX(date) FROM daily_sheets")).toString();
        a.date_from = QStringLiteral("1403/01/01");
        a.date_to = QStringLiteral("1403/02/20");
        a.driver_id = db->scalar(QStringLiteral("SELECT driver_id FROM debts GROUP BY driver_id"
                                                " ORDER BY COUNT(*) DESC, driver_id LIMIT 1"))
                          .toLongLong();
        a.customer = db->scalar(QStringLiteral("SELECT receiver_name FROM bills WHERE receiver_name <> ''"
                                               " GROUP BY receiver_name ORDER BY COUNT(*) DESC LIMIT 1"))
                         .toString();
        a.bill_id = db->scalar(QStringLiteral("SELECT MAX(id) FROM bills")).toLongLong();
        return a;
    }
    // The words of `r` that its PDF lacks.
    QStringList missing(const engine::Report& r, const QString& pdf)
    {
        EXPECT_GT(engine::export_pdf(r, pdf), 0);
        return report_pdf::missing_words(report_pdf::words_of(report_pdf::report_texts(r)), report_pdf::text(pdf));
    }

    static app::core::clock::FixedClock* clock;
    static testing_support::TempEnv* env;
    static QString* path;
    std::optional<Database> db;
    std::unique_ptr<Context> ctx;
    QTemporaryDir dir;
};
app::core::clock::FixedClock* TextLayer::clock = nullptr;
testing_support::TempEnv* TextLayer::env = nullptr;
QString* TextLayer::path = nullptr;

// Every catalogue report, with the sentence of every letter at its end.
TEST_F(TextLayer, EveryCatalogueReportReadsBackEveryWord)
{
    const catalog::ReportArgs a = args();
    ASSERT_GT(a.driver_id, 0);
    ASSERT_FALSE(a.customer.isEmpty());
    const QVariantMap no_filters;
    ASSERT_EQ(catalog::CATALOG().size(), 18);
    for (const catalog::CatalogEntry& entry : catalog::CATALOG()) {
        SCOPED_TRACE(entry.key.toStdString());
        engine::Report r = entry.fn(*ctx, a, entry.filters.isEmpty() ? nullptr : &no_filters);
        r.items.push_back(engine::Para{report_pdf::every_letter_sentence()});
        const QString pdf = dir.filePath(entry.key + QStringLiteral(".pdf"));
        const QStringList lost = missing(r, pdf);
        EXPECT_TRUE(lost.isEmpty()) << lost.size() << " words lost: " << lost.mid(0, 40).join(QStringLiteral(" | ")).toStdString();
        // The bracketed amount reads in the order it was typed, in the
        // Persian digits it is drawn in.
        EXPECT_TRUE(report_pdf::layer_text(report_pdf::text(pdf)).contains(QStringLiteral("گچ (24,000 کیلوگرم)")));
        EXPECT_TRUE(report_pdf::raw_text(pdf).contains(QStringLiteral("۲۴,۰۰۰")));
    }
}

// The monthly report's table rows as pdftotext lays the page out: a row's
// cells on one line, from the first column at the right, each cell's words
// in the order typed.
TEST_F(TextLayer, MonthlyRowsReadAsOneLineEach)
{
    const engine::Report r = catalog::monthly(*ctx, 1403, 2);
    const QString pdf = dir.filePath(QStringLiteral("monthly.pdf"));
    ASSERT_GT(engine::export_pdf(r, pdf), 0);
    QStringList lines;
    const QString laid_out = report_pdf::run_tool(
        QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                      QStringLiteral("-")});
    for (const QString& line : laid_out.split(QLatin1Char('\n')))
        lines << report_pdf::layer_text(line);
    int rows = 0;
    for (const engine::Block& b : r.items) {
        const auto* table = std::get_if<engine::Table>(&b);
        if (!table)
            continue;
        for (const auto& row : table->body) {
            QStringList cells;
            for (const engine::Cell& c : row)
                if (!report_pdf::layer_text(c.text).isEmpty())
                    cells << report_pdf::layer_text(c.text);
            if (cells.size() < 2)
                continue;
            ++rows;
            const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString& l) {
                qsizetype right = l.size();
                for (const QString& cell : cells) {
                    const qsizetype at = l.lastIndexOf(cell, right - 1);
                    if (at < 0 || at + cell.size() > right)
                        return false;
                    right = at;
                }
                return true;
            });
            EXPECT_NE(line, lines.end()) << cells.join(QStringLiteral(" | ")).toStdString();
        }
    }
    EXPECT_GT(rows, 5);
}

// The pages of a report written with its text layer are the pages Qt's
// writer draws: the same picture at 100 dpi.
TEST_F(TextLayer, PagesLookAsDrawn)
{
    const engine::Report r = catalog::monthly(*ctx, 1403, 2);
    const QString mended = dir.filePath(QStringLiteral("mended.pdf"));
    ASSERT_GT(engine::export_pdf(r, mended), 0);
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    {
        QPdfWriter writer(plain);
        writer.setResolution(engine::PDF_DPI);
        engine::configure_printer(writer, r);
        ASSERT_GT(engine::paint(r, writer), 0);
    }
    for (const QString& file : {mended, plain})
        report_pdf::run_tool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                                                          QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                          QStringLiteral("1"), QStringLiteral("-singlefile"), file, file});
    const QImage a = QImage(mended + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    const QImage b = QImage(plain + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(a.isNull());
    ASSERT_EQ(a.size(), b.size());
    // Glyphs drawn in another order blend their overlapping edges a shade
    // apart; nothing moves.
    qint64 differing = 0;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            most = std::max(most, d);
            differing += d > 0;
        }
    EXPECT_LE(most, 8);
    EXPECT_LT(differing, qint64(a.width()) * a.height() / 1000);
}

// A file that is not laid out as Qt's writer lays it out, or whose text
// objects do not match the runs drawn, is left to the caller as it was.
TEST(TextLayerMend, RefusesWhatItCannotMatch)
{
    QString why;
    EXPECT_TRUE(engine::mend_text_layer(QByteArray("%PDF-1.4\nnothing"), {}, &why).isEmpty());
    EXPECT_FALSE(why.isEmpty());

    engine::report_family();
    engine::Report r(nullptr, QStringLiteral("آزمایش"));
    r.paragraph(QStringLiteral("مثلا قدیمی"));
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(engine::PDF_DPI);
        engine::configure_printer(writer, r);
        ASSERT_GT(engine::paint(r, writer), 0);
    }
    // Runs of other texts than the ones drawn.
    const engine::DrawnText other{
        std::vector<engine::DrawnRun>(40, engine::DrawnRun{QStringLiteral("کاملا دیگر"), true, true}), {}};
    EXPECT_TRUE(engine::mend_text_layer(bytes, other, &why).isEmpty());
    EXPECT_FALSE(why.isEmpty());
}

// A report of several pages, drawn as a PDF in memory with its runs.
struct DrawnPdf {
    QByteArray bytes;
    engine::DrawnText drawn;
    int pages = 0;
};

DrawnPdf draw_pages()
{
    engine::report_family();
    engine::Report r(nullptr, QStringLiteral("فهرست بارنامه‌ها"));
    QList<QVariantList> rows;
    for (int i = 0; i < 150; ++i)
        rows.append({QVariant(i + 1), QStringLiteral("باربری «شمال» (%1)").arg(i), QStringLiteral("لا و لأ ۱۲٫۵٪"),
                     QVariant(qint64(i) * 1234567)});
    r.table({QStringLiteral("ردیف"), QStringLiteral("نام"), QStringLiteral("شرح"), QStringLiteral("مبلغ")}, rows);
    DrawnPdf out;
    QBuffer buffer(&out.bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(engine::PDF_DPI);
    engine::configure_printer(writer, r);
    out.pages = engine::paint(r, writer, out.drawn);
    return out;
}

// The pages are matched apart, each from where the renderer began it: the
// file is the one matching them one after another gives, and a wrong hint of
// where a page begins changes nothing either.
TEST(TextLayerMend, PagesMatchedApartAsInTurn)
{
    const DrawnPdf pdf = draw_pages();
    ASSERT_GE(pdf.pages, 3);
    ASSERT_EQ(pdf.drawn.page_starts.size(), size_t(pdf.pages));
    EXPECT_EQ(pdf.drawn.page_starts.front(), 0u);
    EXPECT_TRUE(std::is_sorted(pdf.drawn.page_starts.begin(), pdf.drawn.page_starts.end()));
    EXPECT_LT(pdf.drawn.page_starts.back(), pdf.drawn.runs.size());
    QString why = QStringLiteral("unset");
    const QByteArray apart = engine::mend_text_layer(pdf.bytes, pdf.drawn, &why);
    ASSERT_FALSE(apart.isEmpty()) << why.toStdString();
    EXPECT_TRUE(why.isEmpty()) << why.toStdString();

    const QByteArray in_turn = engine::mend_text_layer(pdf.bytes, engine::DrawnText{pdf.drawn.runs, {}}, &why);
    EXPECT_EQ(apart, in_turn);
    engine::DrawnText off_by_one = pdf.drawn;
    for (size_t p = 1; p < off_by_one.page_starts.size(); ++p) {
        size_t& start = off_by_one.page_starts[p];
        start = p % 2 ? start + 1 : start - 1;
    }
    off_by_one.page_starts.push_back(off_by_one.runs.size() + 5);
    EXPECT_EQ(engine::mend_text_layer(pdf.bytes, off_by_one, &why), in_turn);
}

// A page whose text objects do not match the runs drawn on it leaves the
// whole file to the caller as drawn, however the pages are matched.
TEST(TextLayerMend, PageNotMatchingLeavesFileAsDrawn)
{
    const DrawnPdf pdf = draw_pages();
    ASSERT_GE(pdf.pages, 3);
    engine::DrawnText other = pdf.drawn;
    for (size_t i = other.page_starts[1]; i < other.page_starts[2]; ++i)
        other.runs[i].text = QStringLiteral("کاملا دیگر");
    QString why;
    EXPECT_TRUE(engine::mend_text_layer(pdf.bytes, other, &why).isEmpty());
    EXPECT_TRUE(why.contains(QStringLiteral("do not match"))) << why.toStdString();
    other.page_starts.clear();
    EXPECT_TRUE(engine::mend_text_layer(pdf.bytes, other, &why).isEmpty());
    EXPECT_TRUE(why.contains(QStringLiteral("do not match"))) << why.toStdString();
}

}  // namespace
