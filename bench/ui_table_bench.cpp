// The data table over 250,000 bill-shaped rows: filling the model, sorting by
// amount and painting a scrolled screenful, each beside a plain reference
// (copying the same rows into a QList; std::stable_sort of the bare amounts).

#include "app/ui/widgets/data_table.h"

#include <QApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace app::ui::widgets;

namespace {

constexpr int kRows = 250000;

Columns bill_columns()
{
    return {Column{.key = "bill_no", .title = "شماره"},
            Column{.key = "date", .title = "تاریخ", .kind = "date"},
            Column{.key = "driver", .title = "راننده"},
            Column{.key = "dest", .title = "مقصد"},
            Column{.key = "amount", .title = "کرایه", .kind = "money"},
            Column{.key = "commission", .title = "کمیسیون", .kind = "money"},
            Column{.key = "done", .title = "تسویه", .kind = "check"}};
}

const QList<RowMap>& bill_rows()
{
    static const QList<RowMap> rows = [] {
        QList<RowMap> out;
        out.reserve(kRows);
        QRandomGenerator rng(7);
        for (int i = 0; i < kRows; ++i)
            out.append({{"id", i + 1}, {"bill_no", QString::number(100000 + i)},
                        {"date", QStringLiteral("1403/%1/%2").arg(1 + i % 12, 2, 10, QChar('0')).arg(1 + i % 29, 2, 10, QChar('0'))},
                        {"driver", QStringLiteral("راننده %1").arg(i % 900)}, {"dest", QStringLiteral("مقصد %1").arg(i % 60)},
                        {"amount", qint64(rng.bounded(1000000, 900000000))}, {"commission", qint64(rng.bounded(0, 5000000))},
                        {"done", i % 3 == 0}});
        return out;
    }();
    return rows;
}

QApplication& qt_app()
{
    static int argc = 1;
    static char name[] = "ui_table_bench";
    static char* argv[] = {name, nullptr};
    static QApplication a(argc, argv);
    return a;
}

void BM_Fill(benchmark::State& state)
{
    qt_app();
    DataTable table(bill_columns());
    table.resize(1200, 800);
    for (auto _ : state) {
        table.set_rows(bill_rows());
        benchmark::DoNotOptimize(table.proxy->rowCount());
    }
    state.counters["limit_ms"] = 500;
}

void BM_FillReference(benchmark::State& state)
{
    for (auto _ : state) {
        QList<RowMap> copy = bill_rows();
        copy.detach();
        benchmark::DoNotOptimize(copy.size());
    }
}

void BM_SortByAmount(benchmark::State& state)
{
    qt_app();
    DataTable table(bill_columns());
    for (auto _ : state) {
        state.PauseTiming();
        table.set_rows(bill_rows());
        table.proxy->sort(-1);
        state.ResumeTiming();
        table.sortByColumn(4, Qt::AscendingOrder);
        benchmark::DoNotOptimize(table.proxy->index(0, 4).data());
    }
    state.counters["limit_ms"] = 300;
}

void BM_SortReference(benchmark::State& state)
{
    std::vector<double> keys;
    for (const auto& r : bill_rows())
        keys.push_back(r.value("amount").toDouble());
    std::vector<int> order(keys.size());
    for (auto _ : state) {
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] < keys[b]; });
        benchmark::DoNotOptimize(order.data());
    }
}

// One scroll step and a repaint of the screenful: no per-row widgets, so the
// cost does not grow with the list.
void BM_ScrollPaint(benchmark::State& state)
{
    qt_app();
    DataTable table(bill_columns());
    table.resize(1200, 800);
    table.set_rows(bill_rows());
    table.show();
    QApplication::processEvents();
    int step = 0;
    for (auto _ : state) {
        table.scrollTo(table.proxy->index((step += 997) % kRows, 0));
        QPixmap pm = table.viewport()->grab();
        benchmark::DoNotOptimize(pm.width());
    }
    state.counters["frame_limit_ms"] = 16;
}

}  // namespace

BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FillReference)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SortByAmount)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SortReference)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScrollPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qt_app().setLayoutDirection(Qt::RightToLeft);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
