// The report centre on the big company file (30,000 drivers): `refresh` until
// the lists are filled, beside a plain QStandardItemModel fill of the same
// driver labels, with the longest stall of the UI thread meanwhile; and one
// report built from the page (the bills report of the newest month), with the
// longest stall of the UI thread while it builds, beside the same builder
// called directly. Counters: ms, ref_ms, ratio, stall_ms; targets: the refresh
// under 250 ms, the build's longest stall under 50 ms;
// open_ms is the turn that opens the preview once the report is built. The
// lists' reads are also timed one by one beside the reads they replaced.

#include "app/core/jalali.h"
#include "app/ui/preview.h"
#include "app/services/branches.h"
#include "app/services/debts/debts.h"
#include "app/services/drivers/drivers.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/pages/reports/reports_page.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/search_combo.h"
#include "app/ui/widgets/veiled.h"
#include "big_company.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStandardItemModel>

#include <algorithm>

namespace rp = app::ui::pages::reports_page;
using namespace big_company;

namespace {

std::unique_ptr<rp::ReportsPage> open_page()
{
    auto page = std::make_unique<rp::ReportsPage>(context());
    page->resize(1400, 850);
    page->show();
    page->refresh();
    while (page->loading())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return page;
}

// Turns the event loop while `busy` holds; answers the longest turn in ms
// before the last one, and the last one (the turn that shows the result) in `last`.
template <class Busy>
double longest_turn(Busy busy, double& last)
{
    QElapsedTimer gap;
    gap.start();
    double longest = 0;
    double previous = 0;
    while (busy()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        const double turn = double(gap.nsecsElapsed()) / 1e6;
        longest = std::max(longest, previous);
        previous = turn;
        gap.restart();
    }
    last = previous;
    return longest;
}

void BM_page_refresh(benchmark::State& state)
{
    if (!have_file(state))
        return;
    auto page = open_page();
    const auto options = app::ui::pages::drivers::driver_options(context(), true);
    std::vector<double> refs;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        QStandardItemModel model;
        for (const auto& [label, id] : options) {
            auto* item = new QStandardItem(label);
            item->setData(id, Qt::UserRole);
            model.appendRow(item);
        }
        refs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(refs.begin(), refs.end());
    double ms = 0;
    double stall = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        page->refresh();
        double fill = 0;
        stall = std::max(stall, longest_turn([&] { return page->loading(); }, fill));
        stall = std::max(stall, fill);
        ms += double(timer.nsecsElapsed()) / 1e6;
    }
    const double n = double(state.iterations());
    state.counters["ms"] = ms / n;
    state.counters["ref_ms"] = refs[1];
    state.counters["ratio"] = (ms / n) / refs[1];
    state.counters["stall_ms"] = stall;
    state.counters["drivers"] = double(page->drv->count());
    within_ms(state, 250);
    app::ui::widgets::wait_veiled(10000);
}

void BM_report_build_stall(benchmark::State& state)
{
    if (!have_file(state))
        return;
    auto page = open_page();
    const QString newest = context().db.scalar(QStringLiteral("SELECT MAX(date) FROM bills")).toString();
    const auto month = app::core::jalali::month_range(newest.left(4).toInt(), newest.mid(5, 2).toInt());
    for (rp::ReportTile* t : page->tiles)
        if (t->item.key == QLatin1String("bills"))
            page->select(t);
    page->r_from->setValue(month.first);
    page->r_to->setValue(month.last);

    app::reports::catalog::ReportArgs args;
    args.date_from = month.first;
    args.date_to = month.last;
    const QVariantMap none;
    std::vector<double> refs;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(page->current->fn(context(), args, &none));
        refs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(refs.begin(), refs.end());

    double ms = 0;
    double stall = 0;
    double open = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        page->btn_show->click();
        double opening = 0;
        stall = std::max(stall, longest_turn([&] { return page->running(); }, opening));
        open = std::max(open, opening);
        ms += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<app::reports::preview::ReportPreview*>(w))
                delete p;
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["ms"] = ms / n;
    state.counters["ref_ms"] = refs[1];
    state.counters["ratio"] = (ms / n) / refs[1];
    state.counters["stall_ms"] = stall;
    state.counters["open_ms"] = open;
    verdict(state, stall, 50, "ms stall");
    app::ui::widgets::wait_veiled(10000);
}

// The lists' reads one by one, each beside the wider read it replaced (the
// median of five of each): the driver labels beside the pickers' records, the
// branch names beside the branch list with its bill counts, the destinations
// stepped along their index beside the DISTINCT walk over every debt. The
// worker's whole read (`read_choices`) is `ms`.
void BM_choice_reads(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const auto median_ms = [](auto&& read) {
        std::vector<double> times;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer timer;
            timer.start();
            benchmark::DoNotOptimize(read());
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(times.begin(), times.end());
        return times[2];
    };
    auto& ctx = context();
    state.counters["drivers_ms"] = median_ms([&] { return app::services::drivers::choice_labels(ctx, true); });
    state.counters["drivers_before_ms"] =
        median_ms([&] { return app::services::drivers::choices(ctx, true); });
    state.counters["branches_ms"] = median_ms([&] { return app::services::branches::options(ctx, true); });
    state.counters["branches_before_ms"] =
        median_ms([&] { return app::services::branches::list_branches(ctx, true); });
    state.counters["dest_ms"] = median_ms([&] { return app::services::debts::distinct_destinations(ctx); });
    state.counters["dest_before_ms"] = median_ms([&] {
        return ctx.db.fetchall(QStringLiteral("SELECT DISTINCT destination FROM debts WHERE destination IS NOT NULL"
                                              " AND destination <> '' ORDER BY destination"));
    });
    double ms = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(rp::read_choices(ctx));
        ms += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["ms"] = ms / double(state.iterations());
    // The read is part of the page's refresh, and held to its target.
    within_ms(state, 250);
}

}  // namespace

BENCHMARK(BM_choice_reads)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_page_refresh)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_report_build_stall)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) { return bench_support::run_widget_benchmarks(argc, argv, Qt::RightToLeft); }
