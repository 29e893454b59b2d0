// The report engine on list reports of 10 columns: 1,000 rows to PDF (limit 2 s);
// 50,000 rows (about 1,400 pages) to PDF (limit 25 s) beside a bare QPainter
// loop that draws the same texts into a QPdfWriter in one run (limit 2x), with
// the time of each pass and the memory the drawing pass adds; and 30 pages
// painted on a QPrinter (limit 1 s). Rows are made here, shaped like bills.
// The summary lines go to standard error: standard output carries only Google
// Benchmark's own report, so --benchmark_format=json reads as JSON.

#include "app/reports/render/renderer.h"
#include "app/ui/table_report.h"
#include "bench_support.h"
#include "sample_bills.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace app::reports::engine;
using app::ui::widgets::Column;
using app::ui::widgets::Columns;
using app::ui::widgets::RowMap;

using bench_support::reset_peak;
using bench_support::status_kb;

namespace {





// The bare reference: the same cell texts drawn into a PDF writer, page by page.
double bare_loop(const Report& report, const QString& path)
{
    return bench_support::seconds([&] {
        QPdfWriter writer(path);
        writer.setResolution(PDF_DPI);
        configure_printer(writer, report);
        const QRect area = writer.pageLayout().paintRectPixels(PDF_DPI);
        QPainter p(&writer);
        QFont font(report_family());
        font.setPointSizeF(9);
        p.setFont(font);
        const auto& table = std::get<Table>(report.items[0]);
        const int n = int(table.headers.size());
        const double rh = QFontMetricsF(font, &writer).height() * 1.6;
        const double cw = area.width() / double(n);
        double y = 0;
        for (const auto& row : table.body) {
            if (y + rh > area.height()) {
                writer.newPage();
                y = 0;
            }
            for (int c = 0; c < n; ++c)
                p.drawText(QRectF(area.width() - (c + 1) * cw, y, cw, rh), Qt::AlignCenter, row[c].text);
            y += rh;
        }
    });
}

void BM_List1000ToPdf(benchmark::State& state)
{
    QTemporaryDir dir;
    const QList<RowMap> data = sample_bills::rows(1000);
    int pages = 0;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        total += bench_support::seconds([&] {
            const auto report = table_report(nullptr, "فهرست بارنامه‌ها", sample_bills::columns(), data);
            pages = export_pdf(*report, dir.filePath("a.pdf"));
        });
        ++runs;
    }
    const auto report = table_report(nullptr, "فهرست بارنامه‌ها", sample_bills::columns(), data);
    const double ref = bare_loop(*report, dir.filePath("ref.pdf"));
    bench_support::report(state, total, ref * runs, runs);
    bench_support::within_ms(state, 2000, "ours_ms");
    state.counters["pages"] = pages;
}

// Each pass of one 50,000-row PDF, and what the drawing pass adds to memory.
void BM_List50000ToPdf(benchmark::State& state)
{
    QTemporaryDir dir;
    const QList<RowMap> data = sample_bills::rows(50000);
    for (auto _ : state) {
        std::unique_ptr<Report> report;
        const double build = bench_support::seconds([&] { report = table_report(nullptr, "فهرست بارنامه‌ها", sample_bills::columns(), data); });
        QSaveFile file(dir.filePath("big.pdf"));
        file.open(QIODevice::WriteOnly);
        QPdfWriter writer(&file);
        writer.setResolution(PDF_DPI);
        configure_printer(writer, *report);
        const QRect area = writer.pageLayout().paintRectPixels(PDF_DPI);
        double s = 1;
        const double fit = bench_support::seconds([&] { s = one_page_scale(*report, writer, area.width(), area.height()); });
        int total = 0;
        const double measure = bench_support::seconds([&] {
            Renderer m(*report, nullptr, &writer, area.width() / s, area.height() / s);
            total = m.run();
        });
        const long before = status_kb("VmRSS:");
        reset_peak();
        const double draw = bench_support::seconds([&] {
            QPainter painter(&writer);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            painter.setLayoutDirection(Qt::RightToLeft);
            painter.scale(s, s);
            Renderer d(*report, &painter, &writer, area.width() / s, area.height() / s);
            d.total_pages = total;
            d.run();
            painter.end();
            file.commit();
        });
        const long peak = status_kb("VmHWM:");
        const double ours = build + fit + measure + draw;
        const double ref = bare_loop(*report, dir.filePath("ref.pdf"));
        std::fprintf(stderr, "50,000 rows: %d pages; build %.2f s, one-page run %.3f s, measuring %.2f s, drawing %.2f s; "
                    "total %.2f s (limit 25 s), bare QPainter loop %.2f s, ratio %.2f (limit 2); "
                    "drawing pass adds %ld MB over %ld MB\n",
                    total, build, fit, measure, draw, ours, ref, ours / ref, (peak - before) / 1024, before / 1024);
        bench_support::report(state, ours, ref, 1);
    bench_support::within_ms(state, 25000, "ours_ms");
        state.counters["pages"] = total;
        state.counters["draw_peak_mb"] = double(peak - before) / 1024;
    }
}

// The drawing pass's added memory for 5,000 and 50,000 rows: flat in the page count.
void BM_DrawMemoryByPages(benchmark::State& state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        for (int n : {5000, 50000}) {
            const auto report = table_report(nullptr, "فهرست", sample_bills::columns(), sample_bills::rows(n));
            QPdfWriter writer(dir.filePath("m.pdf"));
            writer.setResolution(PDF_DPI);
            configure_printer(writer, *report);
            const long before = status_kb("VmRSS:");
            reset_peak();
            const int pages = paint(*report, writer);
            std::fprintf(stderr, "%d rows, %d pages: painting adds %ld MB at its peak\n", n, pages, (status_kb("VmHWM:") - before) / 1024);
            state.counters[n == 5000 ? "peak_mb_5k" : "peak_mb_50k"] = double(status_kb("VmHWM:") - before) / 1024;
        }
    }
    // Flat in the page count: 50,000 rows add no more than a few pages would.
    bench_support::verdict(state, bench_support::counter(state, "peak_mb_50k"), 10, "MB");
}

void BM_ThirtyPagesOnPrinter(benchmark::State& state)
{
    QTemporaryDir dir;
    const QList<RowMap> data = sample_bills::rows(30 * 27);
    const auto report = table_report(nullptr, "فهرست", sample_bills::columns(), data);
    int pages = 0;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("p.pdf"));
        total += bench_support::seconds([&] { pages = print_report(*report, printer); });
        ++runs;
    }
    const double ref = bare_loop(*report, dir.filePath("ref.pdf"));
    bench_support::report(state, total, ref * runs, runs);
    bench_support::within_ms(state, 1000, "ours_ms");
    state.counters["pages"] = pages;
}

}  // namespace

BENCHMARK(BM_List1000ToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_List50000ToPdf)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DrawMemoryByPages)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ThirtyPagesOnPrinter)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) { return bench_support::run_widget_benchmarks(argc, argv); }
