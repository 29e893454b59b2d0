// The dashboard page on the big company file: a refresh from its start until
// the page is filled, with the longest stall of the UI thread meanwhile (the
// figures are computed on a worker thread; the UI thread only fills the page),
// beside the dashboard record computed directly. Counters: ms, ref_ms, ratio,
// ui_stall_ms and its target (50 ms). Run for today's month and for the file's
// last month (six months full of bills, debts and receipts).
#include "app/core/clock.h"
#include "app/core/jalali.h"
#include "app/services/finance/finance.h"
#include "app/ui/pages/dashboard.h"
#include "big_company.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

using app::ui::pages::dashboard::DashboardPage;
using namespace big_company;
namespace jalali = app::core::jalali;

namespace {

struct Refresh {
    double ms = 0;        // from `refresh` until the page is filled
    double stall_ms = 0;  // the longest gap between two turns of the event loop
};

// One refresh of `page`, with the UI thread's event loop turning every
// millisecond meanwhile.
Refresh refresh_and_stall(DashboardPage& page)
{
    Refresh r;
    QElapsedTimer whole;
    whole.start();
    const bench_support::StallMeter meter;
    page.refresh();
    while (page.loading())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    r.ms = double(whole.nsecsElapsed()) / 1e6;
    QApplication::processEvents();
    r.stall_ms = meter.longest_ms();
    return r;
}

void run(benchmark::State& state, std::optional<QString> today)
{
    if (!have_file(state))
        return;
    std::unique_ptr<app::core::clock::FixedClock> clock;
    if (today)
        clock = std::make_unique<app::core::clock::FixedClock>(QDateTime(jalali::to_gregorian(*today), QTime(10, 0)));
    DashboardPage page(context());
    page.setLayoutDirection(Qt::RightToLeft);
    page.resize(1360, 860);
    page.show();
    refresh_and_stall(page);  // warm: statement cache and pages
    QElapsedTimer direct;
    direct.start();
    const int runs = 3;
    for (int i = 0; i < runs; ++i)
        app::services::finance::dashboard(context());
    const double ref = double(direct.nsecsElapsed()) / 1e6 / runs;
    double total = 0;
    double stall = 0;
    int count = 0;
    for (auto _ : state) {
        const Refresh r = refresh_and_stall(page);
        total += r.ms;
        stall = std::max(stall, r.stall_ms);
        ++count;
    }
    state.counters["ms"] = total / count;
    state.counters["ref_ms"] = ref;
    state.counters["ratio"] = total / count / ref;
    state.counters["ui_stall_ms"] = stall;
    verdict(state, counter(state, "ui_stall_ms"), 50, "ms stall");
}

void BM_dashboard_refresh(benchmark::State& state) { run(state, std::nullopt); }

void BM_dashboard_refresh_last_month(benchmark::State& state)
{
    if (!have_file(state))
        return;
    run(state, context().db.scalar(QStringLiteral("SELECT MAX(date) FROM bills")).toString());
}

}  // namespace

BENCHMARK(BM_dashboard_refresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_dashboard_refresh_last_month)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv)
{
    return bench_support::run_widget_benchmarks(argc, argv, Qt::RightToLeft);
}
