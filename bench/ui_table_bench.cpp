// The data table over 250,000 bill-shaped rows: filling the model, sorting by
// amount and one scroll step with its repaint, each beside a reference measured
// in the same program: a QStandardItemModel filled with the same cells behind a
// QSortFilterProxyModel, std::stable_sort of the bare amounts, and a plain
// QTableView over that item model scrolled the same way. The counters give the
// reference time (ref_ms), the ratio to it (x_ref) and the limit (limit_ms).

#include "verdict.h"
#include "app/ui/widgets/data_table.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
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
    // Compact rows sharing one column index, as a list service answers them.
    static const QList<RowMap> rows = [] {
        QList<QVariantMap> out;
        out.reserve(kRows);
        QRandomGenerator rng(7);
        for (int i = 0; i < kRows; ++i)
            out.append({{"id", i + 1}, {"bill_no", QString::number(100000 + i)},
                        {"date", QStringLiteral("1403/%1/%2").arg(1 + i % 12, 2, 10, QChar('0')).arg(1 + i % 29, 2, 10, QChar('0'))},
                        {"driver", QStringLiteral("راننده %1").arg(i % 900)}, {"dest", QStringLiteral("مقصد %1").arg(i % 60)},
                        {"amount", qint64(rng.bounded(1000000, 900000000))}, {"commission", qint64(rng.bounded(0, 5000000))},
                        {"done", i % 3 == 0}});
        return app::core::db::from_maps(out);
    }();
    return rows;
}

// The application lives in main: one held in a function-local static is torn
// down after Qt's own globals at exit and crashes there.
QApplication& qt_app() { return *static_cast<QApplication*>(QCoreApplication::instance()); }

template <class F>
double ms(F&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The reference model: one QStandardItem per cell with the text the table shows
// and the sort key under Qt::UserRole, as a plain Qt program would build it.
void fill_items(QStandardItemModel& model)
{
    const Columns cols = bill_columns();
    RowsModel shown(cols);
    model.clear();
    model.setColumnCount(int(cols.size()));
    for (const RowMap& r : bill_rows()) {
        QList<QStandardItem*> items;
        items.reserve(cols.size());
        for (const Column& c : cols) {
            auto* item = new QStandardItem(shown.display(r, c).toString());
            item->setData(shown.sort_key(r, c), Qt::UserRole);
            items.append(item);
        }
        model.appendRow(items);
    }
}

struct Reference {
    QStandardItemModel model;
    QSortFilterProxyModel proxy;
    Reference()
    {
        proxy.setSortRole(Qt::UserRole);
        proxy.setSourceModel(&model);
    }
};

// Filled once; the fill time is that of the first fill.
Reference& reference(double* fill_ms = nullptr)
{
    static double took = 0;
    static std::unique_ptr<Reference> ref;
    if (!ref) {
        ref = std::make_unique<Reference>();
        took = ms([] { fill_items(ref->model); });
    }
    if (fill_ms)
        *fill_ms = took;
    return *ref;
}

void report(benchmark::State& state, double ours_ms, double ref_ms, double limit_ms)
{
    state.counters["ref_ms"] = ref_ms;
    state.counters["x_ref"] = ref_ms > 0 ? ours_ms / ref_ms : 0;
    bench_verdict::verdict(state, ours_ms, limit_ms, "ms");
}

void BM_Fill(benchmark::State& state)
{
    qt_app();
    double ref_ms = 0;
    reference(&ref_ms);
    DataTable table(bill_columns());
    table.resize(1200, 800);
    double total = 0;
    for (auto _ : state) {
        // A fresh list each time, as a reload hands the table new rows.
        state.PauseTiming();
        QList<RowMap> rows = bill_rows();
        rows.detach();
        state.ResumeTiming();
        total += ms([&] {
            table.set_rows(std::move(rows));
            benchmark::DoNotOptimize(table.proxy->rowCount());
        });
    }
    report(state, total / double(state.iterations()), ref_ms, 500);
}

void BM_SortByAmount(benchmark::State& state)
{
    qt_app();
    std::vector<double> keys;
    keys.reserve(kRows);
    for (const auto& r : bill_rows())
        keys.push_back(r.value("amount").toDouble());
    std::vector<int> order(keys.size());
    double ref_total = 0;
    for (int i = 0; i < 5; ++i) {
        for (size_t j = 0; j < order.size(); ++j)
            order[j] = int(j);
        ref_total += ms([&] {
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] < keys[b]; });
        });
    }
    DataTable table(bill_columns());
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        table.set_rows(bill_rows());
        table.proxy->sort(-1);
        state.ResumeTiming();
        total += ms([&] {
            table.sortByColumn(4, Qt::AscendingOrder);
            benchmark::DoNotOptimize(table.proxy->index(0, 4).data());
        });
    }
    report(state, total / double(state.iterations()), ref_total / 5, 300);
}

// The same sort through Qt's own proxy over the reference item model, for scale.
void BM_SortItemModel(benchmark::State& state)
{
    qt_app();
    Reference& ref = reference();
    for (auto _ : state) {
        state.PauseTiming();
        ref.proxy.sort(-1);
        state.ResumeTiming();
        ref.proxy.sort(4, Qt::AscendingOrder);
        benchmark::DoNotOptimize(ref.proxy.index(0, 4).data());
    }
    state.SetLabel("reference");
}

// One scroll step and a repaint of the screenful: no per-row widgets, so the
// cost does not grow with the list. The reference is a plain QTableView over
// the item model, scrolled and grabbed the same way.
double scroll_steps(QTableView& view, QAbstractItemModel& model, int steps)
{
    int step = 0;
    return ms([&] {
        for (int i = 0; i < steps; ++i) {
            view.scrollTo(model.index((step += 997) % kRows, 0));
            QPixmap pm = view.viewport()->grab();
            benchmark::DoNotOptimize(pm.width());
        }
    }) / steps;
}

void BM_ScrollPaint(benchmark::State& state)
{
    qt_app();
    Reference& ref = reference();
    ref.proxy.sort(-1);
    QTableView plain;
    plain.setModel(&ref.proxy);
    plain.resize(1200, 800);
    plain.verticalHeader()->setDefaultSectionSize(36);
    plain.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    plain.show();
    QApplication::processEvents();
    scroll_steps(plain, ref.proxy, 5);
    const double ref_ms = scroll_steps(plain, ref.proxy, 40);
    plain.hide();

    DataTable table(bill_columns());
    table.resize(1200, 800);
    table.set_rows(bill_rows());
    table.show();
    QApplication::processEvents();
    scroll_steps(table, *table.proxy, 5);
    double total = 0;
    for (auto _ : state)
        total += scroll_steps(table, *table.proxy, 1);
    report(state, total / double(state.iterations()), ref_ms, 16);
}

// The text filter as typing changes it: our folded filter (half-spaces, Arabic
// letters, digit scripts and case ignored) beside QSortFilterProxyModel's fixed
// string, case-insensitive, over every column of the item model. The first
// pass of ours also folds the rows once; it is measured apart (first_ms).
void BM_FilterFolded(benchmark::State& state)
{
    qt_app();
    const QStringList needles = {QStringLiteral("راننده 12"), QStringLiteral("مقصد 4"), QStringLiteral("1403/05"),
                                 QStringLiteral("100")};
    Reference& ref = reference();
    ref.proxy.sort(-1);
    ref.proxy.setFilterKeyColumn(-1);
    ref.proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    double ref_total = 0;
    for (int i = 0; i < 8; ++i)
        ref_total += ms([&] {
            ref.proxy.setFilterFixedString(needles[i % needles.size()]);
            benchmark::DoNotOptimize(ref.proxy.rowCount());
        });
    ref.proxy.setFilterFixedString(QString());

    DataTable table(bill_columns());
    table.set_rows(bill_rows());
    const double first_ms = ms([&] {
        table.filter_text(QStringLiteral("x"));
        benchmark::DoNotOptimize(table.proxy->rowCount());
    });
    double total = 0;
    int i = 0;
    for (auto _ : state)
        total += ms([&] {
            table.filter_text(needles[i++ % needles.size()]);
            benchmark::DoNotOptimize(table.proxy->rowCount());
        });
    report(state, total / double(state.iterations()), ref_total / 8, 150);
    state.counters["first_ms"] = first_ms;
}

}  // namespace

BENCHMARK(BM_FilterFolded)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SortByAmount)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SortItemModel)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScrollPaint)->Unit(benchmark::kMillisecond)->Iterations(40);

int main(int argc, char** argv) { return bench_support::run_widget_benchmarks(argc, argv, Qt::RightToLeft); }
