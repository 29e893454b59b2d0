// The whole manual saved as PDF through the report engine (limit 3 s) beside
// the rich-text way: `QTextDocument` printing `manual_html` to a `QPdfWriter`
// at the same resolution, size and margins (limit 1.5x).

#include "app/config.h"
#include "app/reports/render/renderer.h"
#include "app/ui/help_center.h"
#include "app/ui/help_content/help_content.h"
#include "bench_support.h"
#include "widget_bench_main.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

double rich_text_pdf(const QString& path)
{
    return bench_support::seconds([&] {
        QTextDocument document;
        document.setHtml(app::ui::help_content::manual_html());
        QPdfWriter writer(path);
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(16, 14, 16, 14), QPageLayout::Millimeter);
        writer.setTitle(QStringLiteral("دستورالعمل ") + app::config::APP_NAME_FA);
        document.print(&writer);
    });
}

void BM_ManualToPdf(benchmark::State& state)
{
    QTemporaryDir dir;
    app::reports::engine::report_family();  // fonts registered once, as the program does at start
    double total = 0;
    int runs = 0;
    int pages = 0;
    for (auto _ : state) {
        total += bench_support::seconds([&] { pages = app::ui::help_center::write_manual_pdf(dir.filePath("m.pdf")); });
        ++runs;
    }
    double ref = 0;
    for (int i = 0; i < runs; ++i)
        ref += rich_text_pdf(dir.filePath("ref.pdf"));
    std::printf("manual to PDF: %d pages, %.0f ms a run (limit 3000 ms); QTextDocument %.0f ms; ratio %.2f (limit 1.5)\n",
                pages, total / runs * 1000, ref / runs * 1000, total / ref);
    bench_support::report(state, total, ref, runs);
    bench_support::within_ms(state, 3000, "ours_ms");
    state.counters["pages"] = pages;
}

}  // namespace

BENCHMARK(BM_ManualToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) { return bench_support::run_widget_benchmarks(argc, argv); }
