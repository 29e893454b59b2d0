// Every section of the main window opened once on a copy of the big company
// file, as a clerk meets them: for each section the time the click holds the UI
// thread (`open_page` until it returns), the time until its busy veils are gone
// (the content shown), the longest stall of the UI thread meanwhile, and the
// resident memory it added. At the end, the peak memory of the whole process.
// Targets: every section opens without blocking (< 150 ms), shows its content
// within 700 ms, and the peak stays under 300 MB.
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/services.h"
#include "app/ui/widgets/veiled.h"
#include "big_company.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace big_company;
namespace mw = app::ui::main_window;
namespace widgets = app::ui::widgets;
using bench_support::status_kb;

namespace {

struct Opening {
    double block_ms = 0;    // `open_page` until it returned
    double content_ms = 0;  // until no veiled work was left
    double stall_ms = 0;    // the longest gap between two turns of the event loop
    long added_kb = 0;      // resident memory after, less before
};

// Opens `key` with the event loop turning every millisecond and waits for its
// veiled works to end (at most 60 s).
Opening open_section(mw::MainWindow& window, const QString& key)
{
    Opening o;
    const long before = status_kb("VmRSS:");
    QElapsedTimer whole;
    whole.start();
    window.open_page(key);
    o.block_ms = double(whole.nsecsElapsed()) / 1e6;
    const bench_support::StallMeter meter;
    // Works start on the first turns of the loop after the page is built.
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    while (widgets::veiled_count() > 0 && whole.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    o.content_ms = double(whole.nsecsElapsed()) / 1e6;
    QApplication::processEvents();
    o.stall_ms = std::max(o.block_ms, meter.longest_ms());
    o.added_kb = status_kb("VmRSS:") - before;
    return o;
}

void BM_every_section(benchmark::State& state)
{
    if (!have_file(state))
        return;
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("company.db"));
    if (!QFile::copy(big_company_path(), copy)) {
        state.SkipWithError("cannot copy the big company file");
        return;
    }
    // No backups, updates or network from the window's timers.
    mw::Services quiet;
    quiet.make_backup = [](app::core::db::Database&, const QString&) { return QString(); };
    quiet.prune_backups = [](app::core::db::Database&, int, const QString&) {};
    quiet.sms_active_count = [] { return 0; };
    mw::ServicesOverride override_(quiet);

    for (auto _ : state) {
        auto ctx = std::make_shared<Context>(app::core::db::Database(copy), app::services::base::system_session());
        auto window = std::make_unique<mw::MainWindow>(ctx);
        window->resize(1440, 900);
        window->show();
        QApplication::processEvents();
        widgets::wait_veiled(60000);
        QApplication::processEvents();
        const long start_kb = status_kb("VmRSS:");

        // VELCURIN_SECTIONS=bills,debts opens just those (for a profile).
        const QStringList only = qEnvironmentVariable("VELCURIN_SECTIONS").split(u',', Qt::SkipEmptyParts);
        double worst_block = 0, worst_content = 0, worst_stall = 0;
        std::printf("%-16s %10s %12s %10s %10s\n", "section", "block_ms", "content_ms", "stall_ms", "added_MB");
        for (const auto& row : mw::NAV()) {
            if (!only.isEmpty() && !only.contains(row.key))
                continue;
            const Opening o = open_section(*window, row.key);
            std::printf("%-16s %10.1f %12.1f %10.1f %10.1f\n", row.key.toUtf8().constData(), o.block_ms,
                        o.content_ms, o.stall_ms, double(o.added_kb) / 1024);
            std::fflush(stdout);
            worst_block = std::max(worst_block, o.block_ms);
            worst_content = std::max(worst_content, o.content_ms);
            worst_stall = std::max(worst_stall, o.stall_ms);
        }
        const long peak_kb = status_kb("VmHWM:");
        std::printf("window at start %.0f MB; after every section %.0f MB; peak %.0f MB (target < 300)\n",
                    double(start_kb) / 1024, double(status_kb("VmRSS:")) / 1024, double(peak_kb) / 1024);
        state.counters["worst_block_ms"] = worst_block;
        state.counters["worst_content_ms"] = worst_content;
        state.counters["worst_stall_ms"] = worst_stall;
        state.counters["peak_mb"] = double(peak_kb) / 1024;
        // Taken down without the exit question and backup of a real close.
        widgets::close_for_good(window.get());
        widgets::wait_veiled(60000);
        window.reset();
    }
}

}  // namespace

BENCHMARK(BM_every_section)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) { return bench_support::run_widget_benchmarks(argc, argv, Qt::RightToLeft); }
