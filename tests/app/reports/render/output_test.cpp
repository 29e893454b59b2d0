// PDF files and the page count: 200 random reports measured, painted and read
// back, the file written only when whole, and the sample pages against goldens.
#include "app/reports/render/renderer.h"

#include "app/core/clock.h"
#include "app/reports/report_pdf.h"
#include "support/sample_reports.h"
#include "support/temp_env.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace app::reports::engine;

namespace {

// A report of random blocks: every kind, random sizes, orientation and text scale.
std::unique_ptr<Report> random_report(std::mt19937& rng)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto report = std::make_unique<Report>(nullptr, QStringLiteral("گزارش %1").arg(pick(1, 999)), QString(), pick(0, 3) == 0);
    report->fit_one_page = pick(0, 1) == 1;
    const double scales[] = {0.92, 1.0, 1.12, 1.25};
    report->font_scale = scales[pick(0, 3)];
    auto sentence = [&](int n) {
        QStringList w;
        for (int i = 0; i < n; ++i)
            w.append(i % 3 ? QStringLiteral("واژه%1").arg(i) : QStringLiteral("word%1").arg(i));
        return w.join(QLatin1Char(' '));
    };
    const int blocks = pick(1, 14);
    for (int b = 0; b < blocks; ++b) {
        switch (pick(0, 11)) {
        case 0: report->section(QStringLiteral("بخش"), pick(0, 1) ? QStringLiteral("توضیح") : QString()); break;
        case 1: report->spacer(pick(0, 40)); break;
        case 2: report->paragraph(sentence(pick(1, pick(0, 5) == 0 ? 2500 : 80)), INK, 8 + pick(0, 6), pick(0, 1)); break;
        case 3: report->bullets({sentence(pick(1, 40)), sentence(pick(1, 10))}); break;
        case 4: report->note(sentence(pick(1, pick(0, 6) == 0 ? 1200 : 60)), QStringLiteral("warn")); break;
        case 5: report->kpis({{QStringLiteral("a"), pick(-9, 99999)}, {QStringLiteral("b"), 5, GOOD, QStringLiteral("n")}}, pick(1, 5)); break;
        case 6: {
            TableOptions o;
            o.money_cols = {1};
            if (pick(0, 1))
                o.totals = QVariantList{QStringLiteral("جمع"), 10.5};
            const int cols = pick(2, 9);
            QStringList headers;
            for (int c = 0; c < cols; ++c)
                headers.append(QStringLiteral("ستون %1").arg(c));
            report->table(headers, testing_support::sample_rows(pick(0, 140), cols), o);
            break;
        }
        case 7: report->key_values({{QStringLiteral("k"), 1}, {QStringLiteral("l"), QStringLiteral("v")}, {QStringLiteral("m"), -3}}, pick(1, 4)); break;
        case 8: report->bars({{QStringLiteral("a"), pick(-5, 100)}, {QStringLiteral("b"), pick(0, 100)}}, ACCENT, pick(0, 1)); break;
        case 9: report->columns_chart({QStringLiteral("x"), QStringLiteral("y")}, {{QStringLiteral("s"), {double(pick(-50, 100)), 3}, BAD}}, pick(5, 90)); break;
        case 10: report->items.emplace_back(Sign{{QStringLiteral("الف"), QStringLiteral("ب")}}); break;
        default: report->page_break(); break;
        }
    }
    return report;
}

// The pinned face draws digits in their Persian shapes; the text carries those.
QString latin_digits(QString text)
{
    for (QChar& c : text)
        if ((c.unicode() >= 0x06F0 && c.unicode() <= 0x06F9) || (c.unicode() >= 0x0660 && c.unicode() <= 0x0669))
            c = QChar(u'0' + (c.unicode() & 0x0F));
    return text;
}

int pages_of_footers(const QString& raw, int total)
{
    const QString text = latin_digits(raw);
    int found = 0;
    const QStringList pages = text.split(QLatin1Char('\f'));
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    for (int i = 0; i < total && i < pages.size(); ++i) {
        if (!pages[i].contains(QStringLiteral("صفحه")))
            continue;
        // Right-to-left runs come out in either order: look for both numbers.
        QStringList numbers;
        for (auto it = digits.globalMatch(pages[i]); it.hasNext();)
            numbers.append(it.next().captured());
        found += numbers.contains(QString::number(i + 1)) && numbers.contains(QString::number(total));
    }
    return found;
}

}  // namespace

// 200 random reports: the pages measured are the pages painted and the pages of the
// file; every page's footer says "صفحه i از N"; nothing is painted below `bottom`
// but the footer itself.
TEST(ReportOutput, RandomReportsAgreeOnPages)
{
    if (!report_pdf::have_poppler())
        GTEST_SKIP() << "poppler-utils not installed";
    std::mt19937 rng(20261217);
    QTemporaryDir dir;
    for (int n = 0; n < 200; ++n) {
        SCOPED_TRACE(n);
        const auto report = random_report(rng);
        const QString path = dir.filePath(QStringLiteral("r%1.pdf").arg(n));
        const int painted = export_pdf(*report, path);
        ASSERT_GT(painted, 0);
        EXPECT_EQ(report_pdf::pages(path), painted);
        EXPECT_EQ(pages_of_footers(report_pdf::text(path), painted), painted);

        // The same layout on a recording device: measured, painted, and where.
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        QPdfWriter writer(&sink);
        writer.setResolution(PDF_DPI);
        configure_printer(writer, *report);
        const QRect area = writer.pageLayout().paintRectPixels(PDF_DPI);
        report_pdf::RecordingDevice device(area.width(), area.height());
        const double s = one_page_scale(*report, device, area.width(), area.height());
        const double W = area.width() / s, H = area.height() / s;
        Renderer measure(*report, nullptr, &device, W, H);
        const int measured = measure.run();
        EXPECT_EQ(measured, painted);
        QPainter painter(&device);
        painter.scale(s, s);
        Renderer draw(*report, &painter, &device, W, H);
        draw.total_pages = measured;
        const double bottom = draw.bottom * s;
        // Glyph boxes may stand a little outside the box their text is centred in.
        const double eps = draw.mm(1) * s;
        int below = 0;
        QString where;
        device.engine.sink = [&](const QRectF& r) {
            if (r.bottom() > bottom + eps && r.top() < bottom - eps) {
                ++below;
                where = QStringLiteral("%1,%2 %3x%4 on page %5").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(draw.page);
            }
        };
        EXPECT_EQ(draw.run(), measured);
        painter.end();
        EXPECT_EQ(below, 0) << where.toStdString() << " bottom " << bottom;
    }
}

// A written PDF: A4, the page count, the report's title and "Velcurin" as creator,
// the text of its cells after NFKC.
TEST(ReportOutput, PdfInfoAndText)
{
    if (!report_pdf::have_poppler())
        GTEST_SKIP() << "poppler-utils not installed";
    auto report = testing_support::sample_all_blocks(false);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.pdf"));
    const int pages = export_pdf(*report, path);
    EXPECT_GE(pages, 2);
    EXPECT_EQ(report_pdf::pages(path), pages);
    EXPECT_EQ(report_pdf::info(path, QStringLiteral("Title")), report->title);
    EXPECT_EQ(report_pdf::info(path, QStringLiteral("Creator")), QStringLiteral("Velcurin"));
    EXPECT_TRUE(report_pdf::info(path, QStringLiteral("Page size")).contains(QStringLiteral("(A4)")));
    const QString text = report_pdf::text(path);
    EXPECT_TRUE(text.contains(QStringLiteral("1,850,000,000")));
    EXPECT_TRUE(text.contains(QStringLiteral("1,430,000,001")));  // 1430000000.75 half to even
    EXPECT_TRUE(text.contains(QStringLiteral("-13")));
    EXPECT_TRUE(text.contains(QStringLiteral("411122233344")));
    report->landscape = true;
    ASSERT_GT(export_pdf(*report, path), 0);
    const QString size = report_pdf::info(path, QStringLiteral("Page size"));
    EXPECT_TRUE(size.contains(QStringLiteral("(A4)")));
    EXPECT_TRUE(size.startsWith(QStringLiteral("84")) || report_pdf::info(path, QStringLiteral("Page rot")) == QStringLiteral("90"))
        << size.toStdString();
}

// Where the file cannot be made, 0 and the old file untouched; a drawing error
// drops the new file and passes on.
TEST(ReportOutput, FailuresKeepTheOldFile)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain"));
    ASSERT_TRUE(testing_support::write_text(plain, "x"));
    Report report(nullptr, QStringLiteral("t"));
    report.paragraph(QStringLiteral("متن"));
    EXPECT_EQ(export_pdf(report, plain + QStringLiteral("/a.pdf")), 0);
    EXPECT_EQ(export_pdf(report, dir.path()), 0);

    const QString old = dir.filePath(QStringLiteral("old.pdf"));
    ASSERT_TRUE(testing_support::write_text(old, "%PDF-old"));
    Report broken(nullptr, QStringLiteral("t"));
    broken.table({QStringLiteral("a")}, {{1}}, {});
    std::get<Table>(broken.items[0]).body[0][1].align = QStringLiteral("x");  // drawn only in the drawing pass
    EXPECT_THROW(export_pdf(broken, old), std::invalid_argument);
    EXPECT_EQ(testing_support::read_bytes(old), QByteArray("%PDF-old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // no leftover beside it
}

// A writer killed while writing leaves the old file as it was.
TEST(ReportOutput, KilledWriterKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("old.pdf"));
    ASSERT_TRUE(testing_support::write_text(old, "%PDF-old"));
    const auto big = testing_support::sample_list(60000);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        export_pdf(*big, old);
        _exit(0);
    }
    ::usleep(1500 * 1000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer finished before it was killed";
    EXPECT_EQ(testing_support::read_bytes(old), QByteArray("%PDF-old"));
}

namespace {

struct Golden {
    const char* name;
    std::function<std::unique_ptr<Report>()> make;
};

QList<Golden> goldens()
{
    return {{"all_blocks", [] { return testing_support::sample_all_blocks(false); }},
            {"all_blocks_landscape", [] { return testing_support::sample_all_blocks(true); }},
            {"list", [] { return testing_support::sample_list(40, 10); }}};
}

// Share of pixels that differ by more than 40 levels in any channel.
double differing(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 1.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 bad = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            bad += std::abs(qRed(p[col]) - qRed(q[col])) > 40 || std::abs(qGreen(p[col]) - qGreen(q[col])) > 40
                   || std::abs(qBlue(p[col]) - qBlue(q[col])) > 40;
    }
    return double(bad) / double(x.width() * x.height());
}

}  // namespace

// The sample reports' pages at 100 dpi against the committed pages; with
// VELCURIN_WRITE_GOLDENS set (`make goldens`) they are written instead.
TEST(ReportOutput, GoldenPages)
{
    if (!report_pdf::have_poppler())
        GTEST_SKIP() << "poppler-utils not installed";
    app::core::clock::FixedClock clock(QDateTime(QDate(2024, 6, 20), QTime(10, 30)));
    const QString folder = testing_support::test_data_dir() + QStringLiteral("/reports");
    const bool write = !qEnvironmentVariableIsEmpty("VELCURIN_WRITE_GOLDENS");
    QTemporaryDir dir;
    for (const Golden& g : goldens()) {
        SCOPED_TRACE(g.name);
        const QString pdf = dir.filePath(QString::fromLatin1(g.name) + QStringLiteral(".pdf"));
        const int pages = export_pdf(*g.make(), pdf);
        ASSERT_GT(pages, 0);
        const QString prefix = dir.filePath(QString::fromLatin1(g.name));
        report_pdf::run_tool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"), pdf, prefix});
        for (int i = 1; i <= pages; ++i) {
            const QString made = QStringLiteral("%1-%2.png").arg(prefix).arg(i);
            const QString golden = QStringLiteral("%1/%2-%3.png").arg(folder, QString::fromLatin1(g.name)).arg(i);
            ASSERT_TRUE(QFile::exists(made)) << made.toStdString();
            if (write) {
                QDir().mkpath(folder);
                QFile::remove(golden);
                ASSERT_TRUE(QFile::copy(made, golden));
                continue;
            }
            ASSERT_TRUE(QFile::exists(golden)) << "no golden page " << golden.toStdString() << "; run make goldens";
            EXPECT_LE(differing(QImage(made), QImage(golden)), 0.005) << golden.toStdString();
        }
    }
}

// A PDF page's rules between cells, stroked a column at a time as dashed
// lines, look as they did stroked row by row: over page breaks and each
// page's header row, a totals row, and a table too wide for one width that
// goes on in a second group of columns. The page heads print the minute the
// report was made, so the clock stands still while both are drawn.
TEST(ReportOutput, DashedRulesLookAsRowByRow)
{
    if (!report_pdf::have_poppler())
        GTEST_SKIP() << "poppler-utils not installed";
    const app::core::clock::FixedClock clock(QDateTime(QDate(2024, 6, 20), QTime(10, 30, 59)));
    report_family();
    const auto list = testing_support::sample_list(130);
    Report wide(nullptr, QStringLiteral("پهن"), QString(), false);
    TableOptions o;
    o.totals = QVariantList{QStringLiteral("جمع"), qint64(125000000)};
    wide.table({QStringLiteral("شرح"), QStringLiteral("مبلغ")}, testing_support::sample_rows(70, 2), o);
    QStringList many;
    for (int c = 0; c < 24; ++c)
        many.append(QStringLiteral("ستون %1").arg(c + 1));
    wide.table(many, testing_support::sample_rows(40, 24));
    QTemporaryDir dir;
    for (const Report* r : {list.get(), &wide}) {
        SCOPED_TRACE(r->title.toStdString());
        QList<qint64> sizes;
        for (const bool dashed : {false, true}) {
            const QString path = dir.filePath(dashed ? QStringLiteral("dashed.pdf") : QStringLiteral("rows.pdf"));
            {
                QPdfWriter writer(path);
                writer.setResolution(PDF_DPI);
                configure_printer(writer, *r);
                const QRect area = writer.pageLayout().paintRectPixels(PDF_DPI);
                const double s = one_page_scale(*r, writer, area.width(), area.height());
                Renderer measure(*r, nullptr, &writer, area.width() / s, area.height() / s);
                const int total = measure.run();
                QPainter painter(&writer);
                painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
                painter.setLayoutDirection(Qt::RightToLeft);
                painter.scale(s, s);
                Renderer draw(*r, &painter, &writer, area.width() / s, area.height() / s);
                EXPECT_TRUE(draw.dashed_rules);
                draw.dashed_rules = dashed;
                draw.total_pages = total;
                ASSERT_EQ(draw.run(), total);
            }
            sizes.append(QFileInfo(path).size());
            report_pdf::run_tool(QStringLiteral("pdftoppm"),
                                 {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"), path, path});
        }
        EXPECT_LT(sizes[1], sizes[0]);
        int pages = 0;
        for (const QString& made : QDir(dir.path()).entryList({QStringLiteral("rows.pdf-*.png")})) {
            const QImage rows(dir.filePath(made));
            const QImage dashed(dir.filePath(QString(made).replace(QStringLiteral("rows"), QStringLiteral("dashed"))));
            ASSERT_FALSE(dashed.isNull()) << made.toStdString();
            EXPECT_TRUE(rows.convertToFormat(QImage::Format_RGB32) == dashed.convertToFormat(QImage::Format_RGB32))
                << made.toStdString() << " differs from the page stroked row by row";
            ++pages;
        }
        EXPECT_GE(pages, 3);
        for (const QString& made : QDir(dir.path()).entryList({QStringLiteral("*.png")}))
            QFile::remove(dir.filePath(made));
    }
}

namespace {

// The pages of the PDF of `r`, each as its text layer reads it.
QStringList page_texts(const Report& r, const QString& path)
{
    EXPECT_GT(export_pdf(r, path), 0);
    return report_pdf::text(path).split(QChar(0x0C));
}

}  // namespace

// A list's totals grid stays whole and on the page of its table's last rows,
// however many rows the table has.
TEST(ReportOutput, TotalsGridStaysWithTheTableEnd)
{
    if (!report_pdf::have_poppler())
        GTEST_SKIP() << "poppler-utils missing";
    QTemporaryDir dir;
    const QStringList pairs{QStringLiteral("جمع کرایه"), QStringLiteral("جمع کمیسیون"), QStringLiteral("جمع سهم شرکت"),
                            QStringLiteral("جمع وزن"), QStringLiteral("تعداد بارنامه"), QStringLiteral("جمع بیمه"),
                            QStringLiteral("جمع مالیات")};
    for (int rows = 30; rows <= 60; ++rows) {
        SCOPED_TRACE(rows);
        Report r(nullptr, QStringLiteral("لیست بارنامه‌ها"));
        QList<QVariantList> body;
        for (int i = 1; i <= rows; ++i)
            body.append({QStringLiteral("ردیف%1").arg(i), QStringLiteral("قم"), 1000 * i});
        r.table({QStringLiteral("شماره"), QStringLiteral("مقصد"), QStringLiteral("کرایه")}, body);
        QList<QVariantList> grid;
        for (const QString& k : pairs)
            grid.append({k, 12345});
        r.key_values(grid, 3);
        const QStringList pages = page_texts(r, dir.filePath(QStringLiteral("list.pdf")));
        const QString last_row = QStringLiteral("ردیف%1").arg(rows);
        qsizetype at = -1;
        for (qsizetype p = 0; p < pages.size(); ++p)
            if (report_pdf::layer_text(pages[p]).contains(report_pdf::layer_text(last_row)))
                at = p;
        ASSERT_GE(at, 0);
        for (const QString& k : pairs)
            EXPECT_TRUE(report_pdf::layer_text(pages[at]).contains(report_pdf::layer_text(k))) << k.toStdString();
        // The last rows are not left alone with the grid either.
        EXPECT_TRUE(report_pdf::layer_text(pages[at]).contains(report_pdf::layer_text(QStringLiteral("ردیف%1").arg(rows - 1))));
    }
}

// The letterhead's contact and registration lines read whole: a line wider
// than its box goes on over more lines, in portrait, beside a wide logo.
TEST(ReportOutput, LetterheadLinesReadWhole)
{
    if (!report_pdf::have_poppler())
        GTEST_SKIP() << "poppler-utils missing";
    QTemporaryDir dir;
    const QByteArray png = testing_support::sample_logo_png(320, 170);
    struct Case {
        const char* name;
        bool logo;
        bool landscape;
    };
    for (const Case c : {Case{"portrait with logo", true, false}, Case{"portrait", false, false},
                         Case{"landscape with logo", true, true}}) {
        SCOPED_TRACE(c.name);
        Report r(nullptr, QStringLiteral("صورت‌حساب راننده"), QStringLiteral("از 1403/01/01 تا 1403/02/20"), c.landscape);
        r.company = {{QStringLiteral("name"), QStringLiteral("شرکت حمل و نقل نمونه آریا بار")},
                     {QStringLiteral("phone"), QStringLiteral("021-55123456")},
                     {QStringLiteral("address"), QStringLiteral("تهران، پایانه بار جنوب، سالن ۲، غرفه ۱۴، طبقه دوم")},
                     {QStringLiteral("economic_code"), QStringLiteral("411234567891")},
                     {QStringLiteral("national_id"), QStringLiteral("10103456789")},
                     {QStringLiteral("reg_no"), QStringLiteral("123456")}};
        if (c.logo)
            r.company.insert(QStringLiteral("logo"), png);
        r.paragraph(QStringLiteral("متن گزارش"));
        const QString page = report_pdf::layer_text(page_texts(r, dir.filePath(QStringLiteral("head.pdf"))).value(0));
        for (const char* piece : {"021-55123456", "تهران، پایانه بار جنوب، سالن ۲، غرفه ۱۴، طبقه دوم",
                                  "کد اقتصادی: 411234567891", "شناسه ملی: 10103456789", "شماره ثبت: 123456"})
            EXPECT_TRUE(page.contains(report_pdf::layer_text(QString::fromUtf8(piece)))) << piece << "\n"
                                                                                        << page.toStdString();
        EXPECT_FALSE(page.contains(QChar(0x2026)));
    }
}

namespace {

// Seven series named by `name(i)`, i from 1, over three months.
QList<Series> seven_series(const std::function<QString(int)>& name)
{
    const QStringList colors{ACCENT, BAD, GOOD, WARN, QStringLiteral("#7C3AED"), QStringLiteral("#0D9488"),
                             QStringLiteral("#DB2777")};
    QList<Series> out;
    for (int i = 1; i <= 7; ++i)
        out.append({name(i), {double(100 * i), double(120 * i), double(90 * i)}, colors[i - 1]});
    return out;
}

QString persian_number(int i) { return QString(QChar(0x06F0 + i)); }

}  // namespace

// Every series of a column chart keeps its entry in the legend, on the paper,
// and the entries read apart: long names go on over more rows and read whole;
// a name wider than a whole row is shortened, keeping the words that tell it
// from the others. The bar list's labels are told apart the same way.
TEST(ReportOutput, ChartNamesReadBackEverySeries)
{
    if (!report_pdf::have_poppler())
        GTEST_SKIP() << "poppler-utils missing";
    const QString zwnj(QChar(0x200C));
    // A start longer than the content area is wide, shared by every name.
    QString shared = QStringLiteral("گزارش درآمد و هزینه‌های ناوگان حمل بار جاده‌ای شرکت در مسیرهای بین شهری");
    shared = shared + QLatin1Char(' ') + shared + QLatin1Char(' ') + shared;
    struct Case {
        const char* name;
        std::function<void(Report&)> build;
        QStringList expected;  // each read back in the PDF's text
    };
    const auto chart = [](const std::function<QString(int)>& name) {
        return [name](Report& r) {
            r.paragraph(QStringLiteral("پیش از نمودار"));
            r.columns_chart({QStringLiteral("فروردین"), QStringLiteral("اردیبهشت"), QStringLiteral("خرداد")},
                            seven_series(name));
            r.paragraph(QStringLiteral("پس از نمودار"));
        };
    };
    const auto long_name = [](int i) { return QStringLiteral("درآمد حمل بار مسیر تهران به بندرعباس گروه %1").arg(persian_number(i)); };
    const auto numbered = [zwnj](int i) {
        return QStringLiteral("سری") + zwnj + QStringLiteral("شماره") + zwnj + persian_number(i) + zwnj + QStringLiteral("با")
               + zwnj + QStringLiteral("نامی") + zwnj + QStringLiteral("بلند");
    };
    const auto too_wide = [shared, zwnj](int i) {
        return shared + QStringLiteral(" شماره") + zwnj + persian_number(i) + QStringLiteral(" با نامی بلند");
    };
    QStringList long_names, numbered_names, telling;
    for (int i = 1; i <= 7; ++i) {
        long_names << long_name(i);
        numbered_names << numbered(i);
        telling << QStringLiteral("شماره") + zwnj + persian_number(i);
    }
    QStringList branches;
    for (int i = 1; i <= 3; ++i)
        branches << QStringLiteral("شرکت حمل و نقل بین‌المللی کالای ترانزیتی و صادراتی شعبه %1").arg(persian_number(i));
    const Case cases[] = {
        {"seven long names", chart(long_name), long_names},
        {"seven names sharing a long start", chart(numbered), numbered_names},
        {"seven names each wider than a row", chart(too_wide), telling},
        {"bar labels sharing a long start",
         [branches](Report& r) { r.bars({{branches[0], 420}, {branches[1], 310}, {branches[2], 180}}); },
         {QStringLiteral("شعبه ۱"), QStringLiteral("شعبه ۲"), QStringLiteral("شعبه ۳")}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report r(nullptr, QStringLiteral("نمودار"));
        c.build(r);
        const QString text = report_pdf::layer_text(page_texts(r, dir.filePath(QStringLiteral("chart.pdf"))).join(QLatin1Char('\n')));
        QStringList missing;
        for (const QString& e : c.expected)
            if (!text.contains(report_pdf::layer_text(e)))
                missing << e;
        EXPECT_TRUE(missing.isEmpty()) << missing.size() << " of " << c.expected.size() << " not read back: "
                                       << missing.join(QStringLiteral(" | ")).toStdString() << "\n"
                                       << text.toStdString();
    }
}
