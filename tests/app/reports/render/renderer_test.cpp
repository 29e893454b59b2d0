// The renderer: pages, the cursor rules, fonts, text blocks split by lines,
// the letterhead's logo and the charts' mended edges.
#include "app/reports/render/renderer.h"

#include "app/core/clock.h"
#include "app/core/log.h"
#include "app/reports/report_pdf.h"
#include "support/sample_reports.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace app::reports::engine;

namespace {

// A set-up PDF writer in memory: the device the renderers measure on.
struct Device {
    QBuffer buffer;
    std::unique_ptr<QPdfWriter> writer;
    double w = 0, h = 0;
    explicit Device(const Report& report)
    {
        buffer.open(QIODevice::WriteOnly);
        writer = std::make_unique<QPdfWriter>(&buffer);
        writer->setResolution(PDF_DPI);
        configure_printer(*writer, report);
        const QRect area = writer->pageLayout().paintRectPixels(PDF_DPI);
        w = area.width();
        h = area.height();
    }
};

int measure(const Report& report)
{
    Device d(report);
    Renderer r(report, nullptr, d.writer.get(), d.w, d.h);
    return r.run();
}

QString words(int from, int count)
{
    QStringList out;
    for (int i = from; i < from + count; ++i)
        out.append(QStringLiteral("w%1").arg(i, 5, 10, QLatin1Char('0')));
    return out.join(QLatin1Char(' '));
}

}  // namespace

// Pages: an empty report is one page; a leading break adds a page; a trailing one too.
TEST(Renderer, PagesOfBreaks)
{
    Report empty(nullptr, QStringLiteral("t"));
    EXPECT_EQ(measure(empty), 1);
    Report first(nullptr, QStringLiteral("t"));
    first.page_break();
    first.paragraph(QStringLiteral("x"));
    EXPECT_EQ(measure(first), 2);
    first.page_break();
    EXPECT_EQ(measure(first), 3);
}

// Units, fonts from the cache, and the cursor rule of `ensure` (equality still fits).
TEST(Renderer, UnitsFontsAndEnsure)
{
    Report report(nullptr, QStringLiteral("t"));
    report.font_scale = 1.12;
    Device d(report);
    Renderer r(report, nullptr, d.writer.get(), d.w, d.h);
    EXPECT_DOUBLE_EQ(r.mm(25.4), 1200);
    EXPECT_NEAR(r.footer_h, 377.95, 0.01);
    EXPECT_DOUBLE_EQ(r.font(9).pointSizeF(), 10.08);
    EXPECT_EQ(&r.font(9), &r.font(9));
    EXPECT_FALSE(r.font(9).bold());
    EXPECT_EQ(r.font(9).hintingPreference(), QFont::PreferNoHinting);
    r.new_page();
    EXPECT_NEAR(r.y, r.mm(23), 1e-6);
    r.y = r.bottom - 100;
    r.ensure(100);
    EXPECT_EQ(r.page, 1);
    r.ensure(100.5);
    EXPECT_EQ(r.page, 2);
    EXPECT_NEAR(r.y, r.mm(11), 1e-6);
    // A piece taller than a page right under the header stays: a new page would give no more room.
    r.ensure(r.H * 2);
    EXPECT_EQ(r.page, 2);
    Report zero(nullptr, QStringLiteral("t"));
    zero.font_scale = 0;
    Renderer z(zero, nullptr, d.writer.get(), d.w, d.h);
    EXPECT_DOUBLE_EQ(z.font(9).pointSizeF(), 9);
}

// A section keeps room for what follows it: 9 mm plus 34 mm before a table, strictly.
TEST(Renderer, SectionKeepsWithNext)
{
    Report report(nullptr, QStringLiteral("t"));
    report.section(QStringLiteral("s"));
    report.table({QStringLiteral("a")}, {{1}});
    Device d(report);
    for (const auto& [room_mm, pages] : {std::pair{43.001, 1}, std::pair{42.99, 2}}) {
        Renderer r(report, nullptr, d.writer.get(), d.w, d.h);
        r.new_page();
        r.y = r.bottom - r.mm(room_mm);
        r.do_section(QStringLiteral("s"), {}, &report.items[1]);
        EXPECT_EQ(r.page, pages) << room_mm;
        EXPECT_NEAR(r.y - (pages == 1 ? r.bottom - r.mm(room_mm) : r.mm(11)), r.mm(12.1), 1e-6);
    }
}

// A paragraph longer than a page splits by lines over three pages and keeps every word.
TEST(Renderer, LongParagraphKeepsEveryWord)
{
    if (!report_pdf::have_poppler())
        GTEST_SKIP() << "poppler-utils not installed";
    Report report(nullptr, QStringLiteral("متن بلند"));
    report.fit_one_page = false;
    report.paragraph(words(0, 1500));
    report.note(words(2000, 700), QStringLiteral("bad"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    const int pages = export_pdf(report, path);
    EXPECT_GE(pages, 3);
    EXPECT_EQ(report_pdf::pages(path), pages);
    const QString text = report_pdf::text(path);
    int missing = 0;
    for (int i = 0; i < 1500; ++i)
        missing += !text.contains(QStringLiteral("w%1").arg(i, 5, 10, QLatin1Char('0')));
    for (int i = 2000; i < 2700; ++i)
        missing += !text.contains(QStringLiteral("w%1").arg(i, 5, 10, QLatin1Char('0')));
    EXPECT_EQ(missing, 0);
}

// A note taller than the first page's room under the letterhead, yet short
// enough for a later page (whose header is lower): right under the letterhead
// it splits over two pages and no box runs past the bottom; after a paragraph
// it moves whole to the next page.
TEST(Renderer, NoteBetweenFirstAndLaterPageRoom)
{
    Report probe(nullptr, QStringLiteral("t"));
    Device d(probe);
    report_pdf::RecordingDevice dev(d.w, d.h);
    Renderer m(probe, nullptr, &dev, d.w, d.h);
    m.new_page();
    const double first_room = m.bottom - m.content_top;
    const double pad = m.mm(3);
    int n = 1;
    double box = 0;
    for (; n < 4000; n += 4) {
        box = m.lay_out(words(0, n), m.font(9), m.W - 2 * pad).height + 2 * pad;
        if (box > first_room)
            break;
    }
    ASSERT_GT(box, first_room);
    ASSERT_LE(box + m.mm(2), m.empty_room()) << "the note must fit on a later page";

    for (const bool after_paragraph : {false, true}) {
        SCOPED_TRACE(after_paragraph);
        Report report(nullptr, QStringLiteral("t"));
        report.fit_one_page = false;
        if (after_paragraph)
            report.paragraph(QStringLiteral("x"));
        report.note(words(0, n), QStringLiteral("warn"));
        Renderer measure(report, nullptr, &dev, d.w, d.h);
        const int pages = measure.run();
        EXPECT_EQ(pages, 2);
        QPainter painter(&dev);
        Renderer r(report, &painter, &dev, d.w, d.h);
        r.total_pages = pages;
        QList<std::pair<int, QRectF>> boxes;
        int below = 0;
        dev.engine.sink = [&](const QRectF& rect) {
            if (rect.width() > r.W - 2 && rect.height() > r.mm(10))
                boxes.append({r.page, rect});
            below += rect.bottom() > r.bottom + r.mm(1) && rect.top() < r.bottom - r.mm(1);
        };
        EXPECT_EQ(r.run(), pages);
        painter.end();
        dev.engine.sink = nullptr;
        EXPECT_EQ(below, 0);
        if (after_paragraph) {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].first, 2);
            EXPECT_NEAR(boxes[0].second.height(), box, 1);
        } else {
            ASSERT_EQ(boxes.size(), 2);
            EXPECT_EQ(boxes[0].first, 1);
            EXPECT_NEAR(boxes[0].second.top(), r.mm(23), 1);
            EXPECT_EQ(boxes[1].first, 2);
        }
    }
}

// Column chart: 13 mm or less is drawn at 20 mm. A legend wider than the
// content area goes on over more rows, 6 mm each: every series has its swatch
// inside the legend's rows and inside the content area, the plot keeps its
// height below them, and the block ends lower by as much.
TEST(Renderer, ColumnChartEdges)
{
    struct Case {
        const char* name;
        int series;
        QString name_of;
        bool more_rows;
    };
    for (const Case& c : {Case{"one short name", 1, QStringLiteral("فروش %1"), false},
                          Case{"twelve long names", 12, QStringLiteral("سری بسیار طولانی شماره‌ی %1 با نام دراز"), true}}) {
        SCOPED_TRACE(c.name);
        Report report(nullptr, QStringLiteral("t"));
        QList<Series> series;
        for (int i = 0; i < c.series; ++i)
            series.append({c.name_of.arg(i), {double(i + 1)}, ACCENT});
        report.columns_chart({QStringLiteral("a")}, series, 10);
        Device d(report);
        report_pdf::RecordingDevice dev(d.w, d.h);
        std::vector<QRectF> painted;
        dev.engine.sink = [&](const QRectF& r) { painted.push_back(r); };
        QPainter painter(&dev);
        Renderer r(report, &painter, &dev, d.w, d.h);
        r.new_page();
        const double top = r.y;
        painted.clear();
        r.do_colchart({QStringLiteral("a")}, series, 10);
        painter.end();
        const double extra = r.y - top - r.mm(22);
        const int rows = 1 + int(std::lround(extra / r.mm(6)));
        EXPECT_NEAR(extra, (rows - 1) * r.mm(6), 1e-6);
        EXPECT_EQ(rows > 1, c.more_rows) << rows;
        const double legend_end = top + rows * r.mm(6);
        double grid_top = 1e18, grid_bottom = -1e18;
        int swatches = 0;
        for (const QRectF& box : painted) {
            EXPECT_GE(box.left(), -1.0);
            EXPECT_LE(box.right(), r.W + 1.0);
            if (box.height() == 0) {
                grid_top = std::min(grid_top, box.top());
                grid_bottom = std::max(grid_bottom, box.top());
            } else if (box.center().y() < legend_end) {
                EXPECT_GE(box.top(), top - 1.0);
                EXPECT_LE(box.bottom(), legend_end + 1.0);
                swatches += std::abs(box.width() - r.mm(3)) < 1 && std::abs(box.height() - r.mm(3)) < 1;
            }
        }
        EXPECT_EQ(swatches, c.series);
        EXPECT_NEAR(grid_top, legend_end + r.mm(1), 1);
        EXPECT_NEAR(grid_bottom - grid_top, r.mm(7), 1);
    }
}

// A heading keeps room for the chart after it as tall as its legend makes it:
// where the chart moves to the next page, the heading goes with it.
TEST(Renderer, HeadingKeepsRoomForATallLegend)
{
    Report report(nullptr, QStringLiteral("t"));
    QList<Series> series;
    for (int i = 0; i < 12; ++i)
        series.append({QStringLiteral("سری بسیار طولانی شماره‌ی %1 با نام دراز").arg(i), {double(i)}, ACCENT});
    report.columns_chart({QStringLiteral("a")}, series, 20);
    Device d(report);
    Renderer m(report, nullptr, d.writer.get(), d.w, d.h);
    m.new_page();
    // Room for the heading and a chart of one legend row, not of four.
    m.y = m.bottom - m.mm(9 + 20 + 6 + 5);
    ASSERT_GT(m.colchart_height(series, 20), m.mm(20 + 6));
    m.do_section(QStringLiteral("روند"), {}, &report.items.front());
    EXPECT_EQ(m.page, 2);
    m.do_colchart({QStringLiteral("a")}, series, 20);
    EXPECT_EQ(m.page, 2);
}

// Logos: PNG and JPEG are read; a wide one is capped at 32 x 17 mm in the top-right
// corner; garbage and an over-large header are refused before decoding.
TEST(Renderer, Logos)
{
    const QByteArray png = testing_support::sample_logo_png(400, 100);
    EXPECT_EQ(decode_logo(png).size(), QSize(400, 100));
    QImage square(50, 50, QImage::Format_RGB32);
    square.fill(Qt::red);
    QByteArray jpeg;
    QBuffer jb(&jpeg);
    jb.open(QIODevice::WriteOnly);
    square.save(&jb, "JPEG");
    EXPECT_EQ(decode_logo(jpeg).size(), QSize(50, 50));
    EXPECT_TRUE(decode_logo(QByteArray("not an image at all")).isNull());
    EXPECT_TRUE(decode_logo(QVariant()).isNull());
    QByteArray bmp;
    QBuffer bb(&bmp);
    bb.open(QIODevice::WriteOnly);
    square.save(&bb, "BMP");
    EXPECT_TRUE(decode_logo(bmp).isNull());
    // A PNG whose header says 30000 x 30000 (with a valid header checksum).
    QByteArray huge = testing_support::sample_logo_png(4, 4);
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            huge[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    put32(16, 30000);
    put32(20, 30000);
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(huge[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put32(29, crc ^ 0xFFFFFFFFu);
    EXPECT_TRUE(decode_logo(huge).isNull());

    Report report(nullptr, QStringLiteral("t"));
    report.company = {{QStringLiteral("logo"), png}};
    Device d(report);
    report_pdf::RecordingDevice dev(d.w, d.h);
    QList<QRectF> painted;
    dev.engine.sink = [&](const QRectF& r) { painted.append(r); };
    QPainter painter(&dev);
    Renderer r(report, &painter, &dev, d.w, d.h);
    r.new_page();
    painter.end();
    const QRectF logo(d.w - r.mm(32), 0, r.mm(32), r.mm(17));
    EXPECT_TRUE(std::any_of(painted.begin(), painted.end(), [&](const QRectF& p) {
        return std::abs(p.left() - logo.left()) < 1 && std::abs(p.width() - logo.width()) < 1
               && std::abs(p.height() - logo.height()) < 1;
    }));
}

// One-page fit: a fitting report is not shrunk; a long one is painted at min_scale,
// found without measuring the whole of it; a last page break starts the count over.
TEST(Renderer, OnePageScale)
{
    Report small(nullptr, QStringLiteral("t"));
    small.paragraph(QStringLiteral("x"));
    Device d(small);
    EXPECT_EQ(one_page_scale(small, *d.writer, d.w, d.h), 1.0);
    auto big = testing_support::sample_list(3000);
    EXPECT_EQ(one_page_scale(*big, *d.writer, d.w, d.h), 0.82);
    big->fit_one_page = false;
    EXPECT_EQ(one_page_scale(*big, *d.writer, d.w, d.h), 1.0);
    big->fit_one_page = true;
    big->page_break();
    big->paragraph(QStringLiteral("x"));
    EXPECT_EQ(one_page_scale(*big, *d.writer, d.w, d.h), 1.0);
    // The first table that no longer fits shrinks only a little.
    double s = 1.0;
    for (int rows = 1; rows < 200 && s == 1.0; ++rows) {
        Report slightly(nullptr, QStringLiteral("t"));
        slightly.table({QStringLiteral("a")}, testing_support::sample_rows(rows, 1));
        s = one_page_scale(slightly, *d.writer, d.w, d.h);
    }
    EXPECT_GT(s, 0.9);
    EXPECT_LT(s, 1.0);
}

// The renderer's own registration of a font folder reports its fallback under
// the report engine's name.
TEST(Renderer, OwnFontFallbackUnderTheEnginesName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    app::core::log::setup_file(dir.filePath(QStringLiteral("app.log")));
    const QString fonts = dir.filePath(QStringLiteral("fonts"));
    register_fonts(fonts);
    app::core::log::shutdown();
    QFile log(dir.filePath(QStringLiteral("app.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll())
                    .contains(QStringLiteral(" WARNING app.reports.engine: no bundled font loaded from ") + fonts));
}

// A column is as wide as the widest text of the table's first 500 rows in
// the table's font, and a little room: the same for each column, whichever
// of the threads that share a long list's measuring measured its texts.
TEST(Renderer, LongListColumnsAsWideAsTheirWidestText)
{
    report_family();
    QList<QVariantList> rows;
    for (int i = 0; i < 800; ++i)
        rows.append({QVariant(qint64(i) * 7919), QStringLiteral("باربری %1 «%2»").arg(i).arg(words(i, i % 4 + 1)),
                     QStringLiteral("x").repeated(i % 61)});
    Report r(nullptr, QStringLiteral("t"));
    r.table({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, rows);
    Device d(r);
    TableMeasures measures;
    Renderer m(r, nullptr, d.writer.get(), d.w, d.h);
    m.measures = &measures;
    m.run();
    // Measured at each size the table tried on its way to fitting the page.
    ASSERT_FALSE(measures.empty());
    const Table& table = std::get<Table>(r.items.front());
    const size_t n = size_t(table.headers.size());
    for (const auto& [key, need] : measures) {
        const double points = double(key.second) / 100;
        const QFontMetricsF plain(report_font(report_family(), points, false), d.writer.get());
        const QFontMetricsF bold(report_font(report_family(), points, true), d.writer.get());
        std::vector<double> widest(n, 0.0);
        for (size_t ci = 0; ci < n; ++ci)
            widest[ci] = bold.horizontalAdvance(table.headers[qsizetype(ci)]);
        for (int ri = 0; ri < 500; ++ri)
            for (size_t ci = 0; ci < n; ++ci)
                widest[ci] = std::max(widest[ci], plain.horizontalAdvance(table.body[ri][qsizetype(ci)].text));
        ASSERT_EQ(need.size(), n);
        const double room = need[0] - widest[0];
        EXPECT_GT(room, 0);
        for (size_t ci = 1; ci < n; ++ci)
            EXPECT_NEAR(need[ci] - widest[ci], room, 1e-6) << "column " << ci << " at " << points << " points";
    }
}

// The signature block in "auto" shrinks to the room left down to 15 mm, else moves whole.
TEST(Renderer, SignatureShrinksOrMoves)
{
    Report report(nullptr, QStringLiteral("t"));
    Device d(report);
    const std::tuple<double, int, double> cases[] = {{30, 1, 24}, {15.001, 1, 15.001}, {20, 1, 20}, {14.9, 2, 24}};
    for (const auto& [room, page, taken] : cases) {
        Renderer r(report, nullptr, d.writer.get(), d.w, d.h);
        r.new_page();
        r.y = r.bottom - r.mm(room);
        r.do_sign({QStringLiteral("الف"), QStringLiteral("ب")});
        EXPECT_EQ(r.page, page) << room;
        const double start = r.page == 1 ? r.bottom - r.mm(room) : r.mm(11);
        EXPECT_NEAR(r.y - start, r.mm(taken), 1e-3) << room;
    }
}
