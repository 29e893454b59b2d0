// One paint of the dashboard's charts: the column chart with six months of
// three series and the donut with seven slices (target under 5 ms each).
#include "verdict.h"

#include <QElapsedTimer>
#include "app/ui/charts/charts.h"
#include "app/ui/theme/theme.h"
#include "widget_bench_main.h"

#include <QImage>

namespace charts = app::ui::charts;

namespace {

void BM_paint_bar_6x3(benchmark::State& state)
{
    charts::BarChart chart({QStringLiteral("درآمد"), QStringLiteral("هزینه‌ها"), QStringLiteral("سود خالص")});
    chart.resize(760, 300);
    // One inner list per month, its values in the order of the series names. The third is the
    // first less the second, as in 125e5 - 9e6 = 35e5; two months fall below zero and the last is
    // all zeros.
    chart.set_data({QStringLiteral("آذر"), QStringLiteral("دی"), QStringLiteral("بهمن"), QStringLiteral("اسفند"),
                    QStringLiteral("فروردین"), QStringLiteral("اردیبهشت")},
                   {{125e5, 9e6, 35e5}, {8e6, 115e5, -35e5}, {1e7, 7e6, 3e6}, {25e5, 4e6, -15e5}, {14e6, 6e6, 8e6}, {0, 0, 0}});
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    // An untimed first paint, so that one-time work does not enter the average.
    chart.render(&image);
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state)
        chart.render(&image);
    // The whole loop is timed and divided: 1,000 paints in 2 s give 2 ms.
    state.counters["ms"] = double(timer.nsecsElapsed()) / 1e6 / double(state.iterations());
    bench_verdict::within_ms(state, 5);
}

void BM_paint_donut_7(benchmark::State& state)
{
    charts::DonutChart donut;
    donut.resize(480, 280);
    QList<QPair<QString, double>> items;
    // Nine groups fall from 9e6 to 1e6, 45e6 in all, so the largest share is 20 percent.
    for (int i = 0; i < 9; ++i)
        items.append({QStringLiteral("گروه هزینه %1").arg(i + 1), double(9 - i) * 1e6});
    donut.set_data(items);
    QImage image(donut.size(), QImage::Format_ARGB32_Premultiplied);
    donut.render(&image);
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state)
        donut.render(&image);
    state.counters["ms"] = double(timer.nsecsElapsed()) / 1e6 / double(state.iterations());
    bench_verdict::within_ms(state, 5);
}

}  // namespace

BENCHMARK(BM_paint_bar_6x3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_paint_donut_7)->Unit(benchmark::kMillisecond)->UseRealTime();

// Widgets cannot be built without a QApplication, which the plain BENCHMARK_MAIN does not create.
int main(int argc, char** argv)
{
    return bench_support::run_widget_benchmarks(argc, argv, Qt::RightToLeft);
}
