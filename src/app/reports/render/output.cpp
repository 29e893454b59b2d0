/*
 * Lays out a report and sends it to a printer or a PDF writer, returning the number of pages, or 0
 * when nothing could be painted or written. The `paint` overloads end in one routine that finds
 * the scale, counts the pages, then draws them. They leave page size and margins alone, so
 * `configure_printer` must have run on the device first, as `print_report` and `export_pdf` do.
 * The PDF path paints into memory, mends the text layer there, and only then writes the file.
 */
#include "app/reports/render/renderer.h"

#include "app/config.h"
#include "app/core/log.h"
#include "app/reports/render/pdf_text.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

namespace app::reports::engine {

namespace {

app::core::log::Logger logger() { return app::core::log::get(QStringLiteral("app.reports.engine")); }

void set_page(QPagedPaintDevice& device, const Report& report)
{
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(report.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    const double* m = report.margins_mm;
    // QMarginsF takes left, top, right, bottom, so `margins_mm` must hold four values in that
    // order.
    device.setPageMargins(QMarginsF(m[0], m[1], m[2], m[3]), QPageLayout::Millimeter);
}

int paint_on(const Report& report, QPagedPaintDevice& device, int resolution, const PageStep& step = {},
             DrawnText* drawn = nullptr)
{
    const QRect area = device.pageLayout().paintRectPixels(resolution);
    const double w = area.width();
    const double h = area.height();
    const QImage logo = decode_logo(report.company.value(QStringLiteral("logo")));
    TableMeasures measures;
    // Layout happens on a page enlarged by 1/s and the painter shrinks it back: with w = 800 and s
    // = 0.8 the renderer sees a width of 1000, drawn 800 wide.
    const double s = one_page_scale(report, device, w, h, &logo, &measures);
    const double pw = w / s;
    const double ph = h / s;
    int total = 0;
    {
        // A run without a painter, to learn the page count before the first page is drawn. Its
        // size, logo and step must match those of the drawing run, or the total could differ from
        // the pages drawn.
        Renderer measure(report, nullptr, &device, pw, ph, false, &logo);
        measure.on_page = step;
        measure.measures = &measures;
        total = measure.run();
    }
    QPainter painter;
    if (!painter.begin(&device))
        return 0;
    try {
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter.setLayoutDirection(Qt::RightToLeft);
        if (s != 1.0)
            painter.scale(s, s);
        Renderer draw(report, &painter, &device, pw, ph, false, &logo);
        draw.total_pages = total;
        draw.on_page = step;
        draw.drawn_runs = drawn;
        draw.measures = &measures;
        const int pages = draw.run();
        painter.end();
        return pages;
    } catch (...) {
        painter.end();
        throw;
    }
}

}  // namespace

void configure_printer(QPrinter& printer, const Report& report)
{
    set_page(printer, report);
    printer.setDocName(report.title);
    printer.setCreator(app::config::APP_NAME_EN);
}

void configure_printer(QPdfWriter& writer, const Report& report)
{
    set_page(writer, report);
    writer.setTitle(report.title);
    writer.setCreator(app::config::APP_NAME_EN);
}

double one_page_scale(const Report& report, QPaintDevice& device, double w, double h, const QImage* logo,
                      TableMeasures* measures)
{
    if (!report.fit_one_page)
        return 1.0;
    Renderer renderer(report, nullptr, &device, w, h, true, logo);
    renderer.measures = measures;
    // A fifth of the footer's height is held back: with h = 1010 and a footer of 50, 1000 is
    // available, and content using 1250 gives 1000 / 1250 * 0.995 = 0.796.
    const double avail = h - 0.2 * renderer.footer_h;
    // Once the content is this tall the answer is `min_scale` whatever follows,
    // unless a later page break starts the count over: only after the last
    // break may the run stop early.
    size_t last_break = 0;
    for (size_t i = 0; i < report.items.size(); ++i)
        if (std::holds_alternative<Break>(report.items[i]))
            last_break = i + 1;
    const bool may_stop = last_break == 0 && report.min_scale > 0;
    // The scale formula below solved for the height: with 1000 available and `min_scale` 0.5, the
    // limit is 1990 including the footer, where 1000 / 1990 * 0.995 is exactly 0.5.
    if (may_stop)
        renderer.stop_y = avail * 0.995 / report.min_scale - renderer.footer_h;
    try {
        renderer.run();
    } catch (const Renderer::Overflow&) {
        return report.min_scale;
    }
    const double used = renderer.y + renderer.footer_h;
    if (used <= avail || used <= 0)
        return 1.0;
    // The floor wins over fitting, so very tall content may still take more than one page.
    return std::max(report.min_scale, avail / used * 0.995);
}

int paint(const Report& report, QPrinter& printer) { return paint_on(report, printer, printer.resolution()); }

int paint(const Report& report, QPdfWriter& writer) { return paint_on(report, writer, writer.resolution()); }

int paint(const Report& report, QPdfWriter& writer, DrawnText& drawn)
{
    return paint_on(report, writer, writer.resolution(), {}, &drawn);
}

int paint(const Report& report, QPrinter& printer, const PageStep& step)
{
    return paint_on(report, printer, printer.resolution(), step);
}

int print_report(const Report& report, QPrinter& printer)
{
    configure_printer(printer, report);
    return paint(report, printer);
}

int export_pdf(const Report& report, const QString& path)
{
    const QFileInfo info(path);
    if (!QDir(info.absolutePath()).exists() || info.isDir()) {
        logger().warning(QStringLiteral("pdf not written, no folder for %1").arg(path));
        return 0;
    }
    // QSaveFile replaces the target only on commit, so a failure before that leaves an existing
    // file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        logger().warning(QStringLiteral("pdf not written to %1: %2").arg(path, file.errorString()));
        return 0;
    }
    int pages = 0;
    QByteArray bytes;
    DrawnText drawn;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(PDF_DPI);
        configure_printer(writer, report);
        try {
            pages = paint(report, writer, drawn);
        } catch (...) {
            file.cancelWriting();
            throw;
        }
    }
    if (pages == 0) {
        file.cancelWriting();
        return 0;
    }
    QString why;
    // An empty result means the bytes are kept as painted; a result together with a reason is
    // still used, and the reason logged.
    QByteArray mended = mend_text_layer(bytes, drawn, &why);
    drawn = {};
    if (mended.isEmpty())
        logger().warning(QStringLiteral("pdf text layer left as drawn in %1: %2").arg(path, why));
    else if (!why.isEmpty())
        logger().warning(QStringLiteral("pdf text layer of %1: %2").arg(path, why));
    // Only one copy of the document is held while it is written.
    if (!mended.isEmpty())
        bytes = std::move(mended);
    const QByteArray& out = bytes;
    if (file.write(out) != out.size()) {
        file.cancelWriting();
        logger().warning(QStringLiteral("pdf not written to %1: %2").arg(path, file.errorString()));
        return 0;
    }
    if (!file.commit()) {
        logger().warning(QStringLiteral("pdf not written to %1: %2").arg(path, file.errorString()));
        return 0;
    }
    return pages;
}

}  // namespace app::reports::engine
