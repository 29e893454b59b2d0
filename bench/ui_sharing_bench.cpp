// The sharing page's customers tab on a copy of the large company
// (VELCURIN_BIG_COMPANY) with 300 customer accounts and visits counted for 100
// customers: a refresh until the rows show, beside `portal.overview` alone,
// with the longest stall of the UI thread meanwhile (a 1 ms timer probe).
//   rows shown < 1 s, <= 1.2x overview alone, stall_ms <= 50
// The overview alone is read as the refresh reads it, on a thread of its own
// timed from the UI thread, right after each refresh, and the verdict is the
// median of those paired ratios over nine runs: on this shared machine the
// same read takes either about its best or about twice that from one moment
// to the next on any thread, so a ratio of two sums (or of the best of each)
// follows that noise, not the refresh.
#include "app/core/json.h"
#include "app/services/base/base.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/site/site.h"
#include "app/ui/pages/cloud_pages/cloud_pages.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/veiled.h"
#include "bench_support.h"
#include "big_company.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace portal = app::services::portal;
namespace site = app::services::portal_site;
namespace cp = app::ui::pages::cloud_pages;
using app::services::base::Context;

namespace {

constexpr int ACCOUNTS = 300;
constexpr int COUNTED = 100;

// The copy with its accounts and visits, made once.
Context* prepared()
{
    static QTemporaryDir dir;
    static std::unique_ptr<Context> ctx = [] {
        const QString copy = dir.filePath(QStringLiteral("sharing.db"));
        if (!QFile::copy(big_company::big_company_path(), copy))
            return std::unique_ptr<Context>();
        auto c = std::make_unique<Context>(app::core::db::Database(copy), app::services::base::system_session());
        QVariantMap views;
        int made = 0;
        for (const QVariantMap& row : portal::overview(*c)) {
            if (!row.value(QStringLiteral("has_code")).toBool())
                continue;
            if (made < ACCOUNTS)
                site::save_account(*c, QStringLiteral("customer%1").arg(made), QStringLiteral("password-%1-xyz").arg(made),
                                   site::KIND_CUSTOMER, row.value(QStringLiteral("code")).toString(),
                                   row.value(QStringLiteral("name")).toString());
            if (made < COUNTED)
                views.insert(portal::view_slug(*c, row), QVariantMap{{QStringLiteral("count"), 10 + made}});
            if (++made >= ACCOUNTS)
                break;
        }
        c->db.set_setting(portal::VIEWS_KEY, app::core::json::dumps(views));
        return c;
    }();
    return ctx.get();
}

// `portal.overview` alone on a worker thread started and awaited from the UI
// thread, in seconds from the start to its end: the refresh's read without
// the other sources, the rows' decoration and their showing.
double overview_on_worker(Context& ctx)
{
    QElapsedTimer clock;
    clock.start();
    const std::unique_ptr<QThread> worker(
        QThread::create([&ctx] { benchmark::DoNotOptimize(portal::overview(ctx).size()); }));
    worker->start();
    worker->wait();
    return double(clock.nsecsElapsed()) / 1e9;
}

void BM_customers_tab_refresh(benchmark::State& state)
{
    if (!bench_support::need_big_file(state))
        return;
    Context* ctx = prepared();
    if (!ctx) {
        state.SkipWithError("the large company could not be copied");
        return;
    }
    cp::PortalTab tab(*ctx);
    tab.resize(1300, 800);
    tab.show();
    tab.refresh();
    while (tab.loading())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    double ours = 0;
    double reference = 0;
    double stall = 0;
    int runs = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        {
            bench_support::StallMeter probe;
            tab.refresh();
            while (tab.loading())
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            stall = std::max(stall, probe.longest_ms());
        }
        const double t = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(t);
        ours += t;
        const double alone = overview_on_worker(*ctx);
        reference += alone;
        ratios.push_back(t / alone);
        ++runs;
    }
    bench_support::report(state, ours, reference, runs);
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
    bench_support::within_ratio(state, 1.2, "overview read");
    state.counters["stall_ms"] = stall;
    state.counters["rows"] = double(tab.table->rows().size());
    app::ui::widgets::wait_veiled(10000);
}

}  // namespace

BENCHMARK(BM_customers_tab_refresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

int main(int argc, char** argv) { return bench_support::run_widget_benchmarks(argc, argv, Qt::RightToLeft); }
