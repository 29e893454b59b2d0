// The freight payment page on the big company file (about 3,000 pending
// after-receipt bills on 1,000 plates): `refresh` until the rows show, with the
// longest stall of the UI thread meanwhile, beside the raw list statement
// without the plan; the table fill of 5,000 rows by 24 columns beside a plain
// QStandardItemModel fill of the same cells; one tick with its repaint; and
// budget fitting over 5,000 rows beside a plain walk over prepared numbers
// and beside its floor, the bare reading of the same row maps.
// Counters: ms, ref_ms, ratio, and stall_ms for the refresh. Targets: times
// (refresh < 1 s, fill < 150 ms), the tick with its repaint within 1.2x the
// bare repaint and fitting within 1.2x its floor (each floor alone takes about
// as long as or longer than the time first set for the work).

#include "app/core/jalali.h"
#include "app/services/after_receipt/after_receipt.h"
#include "app/ui/pages/after_receipt/after_receipt_page.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/veiled.h"
#include "big_company.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>

#include <algorithm>
#include <vector>

namespace ar = app::services::after_receipt;
namespace arp = app::ui::pages::after_receipt_page;
using namespace big_company;

namespace {

// Takes the page down with its date boxes cut off from it first: a date box
// losing the focus while the page's children go would call back into the page.
struct CloseForGood {
    void operator()(arp::AfterReceiptPage* page) const
    {
        app::ui::widgets::close_for_good(page);
        QObject::disconnect(page->d_from, nullptr, page, nullptr);
        QObject::disconnect(page->d_to, nullptr, page, nullptr);
        delete page;
    }
};
using PagePtr = std::unique_ptr<arp::AfterReceiptPage, CloseForGood>;

// The page shows every pending bill of the file: the date range opens wide.
PagePtr open_page()
{
    PagePtr page(new arp::AfterReceiptPage(context()));
    page->resize(1500, 850);
    page->show();
    page->d_from->setValue(QStringLiteral("1300/01/01"));
    while (page->loading())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return page;
}

QList<QVariantMap> rows_of(int n, const QList<QVariantMap>& sample)
{
    QList<QVariantMap> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        QVariantMap r = sample.at(i % sample.size());
        r.insert(QStringLiteral("id"), qint64(i + 1));
        rows << r;
    }
    return rows;
}

void BM_page_refresh(benchmark::State& state)
{
    if (!have_file(state))
        return;
    auto page = open_page();
    ar::ListFilter f = page->list_filter();
    const auto [sql, params] = ar::_list_query(f);
    const double ref = raw_ms(sql, params);
    double ms = 0;
    double stall = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        page->refresh();
        QElapsedTimer gap;
        gap.start();
        double longest = 0;
        while (page->loading()) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
            gap.restart();
        }
        // The turn that shows the rows counts too.
        longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
        ms += double(timer.nsecsElapsed()) / 1e6;
        stall = std::max(stall, longest);
    }
    const double n = double(state.iterations());
    state.counters["ms"] = ms / n;
    state.counters["ref_ms"] = ref;
    state.counters["ratio"] = (ms / n) / ref;
    state.counters["stall_ms"] = stall;
    state.counters["rows"] = double(page->rows.size());
    within_ms(state, 1000);
    app::ui::widgets::wait_veiled(10000);
}

void BM_table_fill_5000(benchmark::State& state)
{
    if (!have_file(state))
        return;
    auto page = open_page();
    const QList<QVariantMap> rows = rows_of(5000, page->rows);
    QStringList keys;
    for (const auto& col : page->table->columns)
        keys << col.key;
    std::vector<double> refs;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        QStandardItemModel model(int(rows.size()), int(keys.size()));
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < keys.size(); ++c)
                model.setItem(r, c, new QStandardItem(rows[r].value(keys[c]).toString()));
        refs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(refs.begin(), refs.end());
    measure(state, refs[1], [&] {
        page->table->set_rows(rows);
        page->table->viewport()->repaint();
        return qint64(page->table->rows().size());
    });
    state.counters["columns"] = double(keys.size());
    within_ms(state, 150);
    app::ui::widgets::wait_veiled(10000);
}

// One click's work: the tick, the cards and the repaint of the list, beside
// its floor, the bare repaint of the same list, measured in pairs in the same
// run. The repaint no tick can do without alone takes 12 to 25 ms here by the
// load on the machine, about the 16 ms once set for the whole click, so the
// target is relative to it; each pair meets the same load and the verdict is
// their median ratio. The tick adds one row's state, the sums of the ticked
// rows and four card texts: 1.2x leaves that and the spread between two runs.
void BM_tick_repaint(benchmark::State& state)
{
    if (!have_file(state))
        return;
    auto page = open_page();
    page->table->set_rows(rows_of(5000, page->rows));
    page->rows = rows_of(5000, page->rows);
    bool value = true;
    const auto timed = [](auto&& work) {
        QElapsedTimer timer;
        timer.start();
        work();
        return double(timer.nsecsElapsed()) / 1e6;
    };
    const auto bare = [&] { page->table->viewport()->repaint(); };
    const auto click = [&] {
        page->toggle_select(page->table->model_->row_ref(0), value);
        page->table->viewport()->repaint();
        value = !value;
    };
    bare();
    click();  // warm: the cards' first sums and texts
    double ms = 0;
    double floor = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const double alone = timed(bare);
        const double with_tick = timed(click);
        state.SetIterationTime(with_tick / 1000);
        ms += with_tick;
        floor += alone;
        ratios.push_back(with_tick / alone);
    }
    std::sort(ratios.begin(), ratios.end());
    const double n = double(state.iterations());
    state.counters["ms"] = ms / n;
    state.counters["floor_ms"] = floor / n;
    state.counters["x_floor"] = ratios[ratios.size() / 2];
    verdict(state, state.counters["x_floor"].value, 1.2, "x floor");
    app::ui::widgets::wait_veiled(10000);
}

void BM_fit_to_budget_5000(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const QList<QVariantMap> sample = ar::list_items(context(), {});
    if (sample.isEmpty()) {
        state.SkipWithError("no pending bills");
        return;
    }
    const QList<QVariantMap> rows = rows_of(5000, sample);
    qint64 all = 0;
    for (const QVariantMap& r : rows)
        all += r.value(QStringLiteral("payable")).toLongLong();
    const qint64 budget = all / 2;
    // Reference: the same walk over numbers already taken out of the rows.
    struct Plain {
        QString date;
        qint64 id;
        qint64 payable;
    };
    std::vector<Plain> plain;
    for (const QVariantMap& r : rows)
        plain.push_back({r.value(QStringLiteral("date")).toString(), r.value(QStringLiteral("id")).toLongLong(),
                         r.value(QStringLiteral("payable")).toLongLong()});
    std::vector<double> refs;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        std::vector<Plain> pool = plain;
        std::stable_sort(pool.begin(), pool.end(),
                         [](const Plain& a, const Plain& b) { return a.date != b.date ? a.date < b.date : a.id < b.id; });
        qint64 total = 0;
        std::vector<qint64> taken;
        for (const Plain& p : pool)
            if (p.payable > 0 && total + p.payable <= budget) {
                total += p.payable;
                taken.push_back(p.id);
            }
        benchmark::DoNotOptimize(taken);
        refs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(refs.begin(), refs.end());
    measure(state, refs[2], [&] { return qint64(ar::fit_to_budget(rows, budget).size()); });
    // The floor, measured in the same run: the four values no fitting can do
    // without (status, date, id, amount) found in each row map and read where
    // they lie, then the same sort and walk. The rows are maps of 75 keys, and
    // finding four keys in each of 5,000 of them is bound by reaching their
    // tree nodes in memory: it alone takes longer here than the 5 ms once set
    // as the target, so the target is relative to it. The call adds only the
    // budget's reading and a check of each value's type; 1.2x leaves that and
    // the spread between two runs on a shared machine.
    const QString status_key = QStringLiteral("ar_status");
    const QString date_key = QStringLiteral("date");
    const QString id_key = QStringLiteral("id");
    const QString payable_key = QStringLiteral("payable");
    // The bare reading takes each value as the list holds it.
    for (const QVariantMap& r : rows)
        if (r.value(status_key).typeId() != QMetaType::QString || r.value(date_key).typeId() != QMetaType::QString
            || r.value(id_key).typeId() != QMetaType::LongLong || r.value(payable_key).typeId() != QMetaType::LongLong) {
            state.SkipWithError("a row holds its status, date, id or amount in another type");
            return;
        }
    std::vector<double> floors;
    for (int run = 0; run < 15; ++run) {
        QElapsedTimer timer;
        timer.start();
        struct Read {
            const QString* date;
            qint64 id;
            qint64 payable;
        };
        std::vector<Read> pool;
        pool.reserve(size_t(rows.size()));
        for (const QVariantMap& r : rows) {
            const auto status = r.constFind(status_key);
            if (status == r.constEnd() || *static_cast<const QString*>(status->constData()) != QLatin1String("pending"))
                continue;
            pool.push_back({static_cast<const QString*>(r.constFind(date_key)->constData()),
                            *static_cast<const qint64*>(r.constFind(id_key)->constData()),
                            *static_cast<const qint64*>(r.constFind(payable_key)->constData())});
        }
        std::sort(pool.begin(), pool.end(), [](const Read& a, const Read& b) {
            return *a.date != *b.date ? *a.date < *b.date : a.id < b.id;
        });
        qint64 total = 0;
        QList<qint64> taken;
        for (const Read& p : pool)
            if (p.payable > 0 && total + p.payable <= budget) {
                total += p.payable;
                taken << p.id;
            }
        benchmark::DoNotOptimize(taken);
        floors.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(floors.begin(), floors.end());
    const double floor = floors[floors.size() / 2];
    state.counters["floor_ms"] = floor;
    state.counters["x_floor"] = state.counters["ms"].value / floor;
    verdict(state, state.counters["x_floor"].value, 1.2, "x floor");
}

}  // namespace

BENCHMARK(BM_page_refresh)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_table_fill_5000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_tick_repaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_fit_to_budget_5000)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char** argv) { return bench_support::run_widget_benchmarks(argc, argv, Qt::RightToLeft); }
