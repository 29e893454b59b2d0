// Cost of the job runner: a trivial job end to end (thread, modal progress
// dialog, local event loop, result) against a bare thread waited for in a local
// event loop, and 1,000 progress reports against the same work without them,
// with the longest stall of the main thread's event loop during the job. The
// closing table sets each figure beside its reference and limit.

#include "app/ui/jobs.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/return_keys.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace jobs = app::ui::jobs;

namespace {

QWidget*& parent()
{
    static QWidget* window = nullptr;
    return window;
}

void trivial_job()
{
    const jobs::Outcome outcome =
        jobs::run(parent(), [](const jobs::Progress&, const jobs::Cancelled&) { return QVariant(1); });
    if (!outcome.ok())
        std::abort();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The least a threaded job can cost: a thread started and waited for in a local loop.
void bare_thread()
{
    QVariant result;
    QThread* thread = QThread::create([&result] { result = 1; });
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
    delete thread;
}

void BM_TrivialJob(benchmark::State& state)
{
    for (auto _ : state)
        trivial_job();
}
BENCHMARK(BM_TrivialJob)->Unit(benchmark::kMillisecond);

void BM_BareThread(benchmark::State& state)
{
    for (auto _ : state)
        bare_thread();
}
BENCHMARK(BM_BareThread)->Unit(benchmark::kMillisecond);

struct Run {
    double total_ms;
    double max_stall_ms;  // the longest gap between 5 ms ticks of the main thread
};

// A job of 1,000 steps, each `pause_us` long, reporting every step or none.
Run progress_job(bool report, int pause_us)
{
    QElapsedTimer since_tick;
    double max_gap = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        max_gap = std::max(max_gap, since_tick.nsecsElapsed() / 1e6);
        since_tick.restart();
    });
    tick.start(5);
    since_tick.start();
    QElapsedTimer clock;
    clock.start();
    jobs::RunOptions options;
    options.total = 1000;
    jobs::run(
        parent(),
        [report, pause_us](const jobs::Progress& progress, const jobs::Cancelled&) {
            for (int i = 1; i <= 1000; ++i) {
                if (pause_us > 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
                if (report)
                    progress(i, 1000, QStringLiteral("بسته %1").arg(i));
            }
            return QVariant();
        },
        options);
    const double total = clock.nsecsElapsed() / 1e6;
    tick.stop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return {total, std::max(max_gap, 0.0)};
}

void BM_ThousandProgressReports(benchmark::State& state)
{
    for (auto _ : state)
        progress_job(true, 0);
}
BENCHMARK(BM_ThousandProgressReports)->Unit(benchmark::kMillisecond);

template <typename Work>
double median_ms(int runs, Work work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

Run median_run(int runs, bool report, int pause_us)
{
    std::vector<Run> all;
    for (int i = 0; i < runs; ++i)
        all.push_back(progress_job(report, pause_us));
    std::sort(all.begin(), all.end(), [](const Run& a, const Run& b) { return a.max_stall_ms < b.max_stall_ms; });
    Run median = all[all.size() / 2];
    std::sort(all.begin(), all.end(), [](const Run& a, const Run& b) { return a.total_ms < b.total_ms; });
    median.total_ms = all[all.size() / 2].total_ms;
    return median;
}

void print_table()
{
    const double job = median_ms(50, trivial_job);
    const double bare = median_ms(50, bare_thread);
    const Run burst = median_run(7, true, 50);
    const Run burst_ref = median_run(7, false, 50);
    const Run paced = median_run(5, true, 1000);
    const Run paced_ref = median_run(5, false, 1000);
    std::printf("\n%-44s %12s %30s %9s\n", "figure", "measured", "reference", "ratio");
    std::printf("%-44s %9.2f ms %21.2f ms (bare) %8.2fx\n", "trivial job end to end", job, bare, job / bare);
    std::printf("%-44s %9.2f ms %20.2f ms (limit) %8.3fx\n", "trivial job end to end", job, 20.0, job / 20.0);
    std::printf("%-44s %9.2f ms %17.2f ms (no reports) %5.2fx\n", "1,000 reports 50 us apart: whole job", burst.total_ms,
                burst_ref.total_ms, burst.total_ms / burst_ref.total_ms);
    std::printf("%-44s %9.2f ms %17.2f ms (no reports) %5.2fx\n", "1,000 reports 50 us apart: longest UI stall",
                burst.max_stall_ms, burst_ref.max_stall_ms, burst.max_stall_ms / burst_ref.max_stall_ms);
    std::printf("%-44s %9.2f ms %20.2f ms (limit) %8.3fx\n", "1,000 reports 50 us apart: longest UI stall",
                burst.max_stall_ms, 50.0, burst.max_stall_ms / 50.0);
    std::printf("%-44s %9.2f ms %17.2f ms (no reports) %5.2fx\n", "1,000 reports 1 ms apart: whole job",
                paced.total_ms, paced_ref.total_ms, paced.total_ms / paced_ref.total_ms);
    std::printf("%-44s %9.2f ms %17.2f ms (no reports) %5.2fx\n", "1,000 reports 1 ms apart: longest UI stall",
                paced.max_stall_ms, paced_ref.max_stall_ms, paced.max_stall_ms / paced_ref.max_stall_ms);
    // One target a figure, in the lines the benchmark table reads (the bare
    // thread and the jobs without reports are references).
    std::printf("verdict: BM_TrivialJob %.2f 20 ms %s\n", job, job <= 20 ? "met" : "missed");
    std::printf("verdict: BM_ThousandProgressReports %.2f 50 ms stall %s\n", burst.max_stall_ms,
                burst.max_stall_ms <= 50 ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    application.setLayoutDirection(Qt::RightToLeft);
    app::ui::theme::apply(application, QStringLiteral("light"));
    app::ui::widgets::keep_return_rule(&application);
    QWidget window;
    window.resize(900, 600);
    window.show();
    parent() = &window;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_table();
    return 0;
}
