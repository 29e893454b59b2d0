// The debtors page on the big company file: a reload with the default filters
// (beside the raw list SQL plus a plain QStandardItemModel fill of the same
// cells), the mini window's search on three digits of a plate (beside its raw
// SQL), and the bulk settling of 2,000 debts (beside the same receipts written
// in one raw transaction), with the longest stall of the UI thread meanwhile.
// Counters: ms, ref_ms, ratio, and stall_ms for the bulk settling. Targets:
// times (reload < 500 ms, search < 50 ms, settling < 5 s).

#include "app/core/db/db.h"
#include "app/services/base/base.h"
#include "app/services/debts/debts.h"
#include "app/ui/pages/debts/debts.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/veiled.h"
#include "big_company.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

#include <unistd.h>

namespace debts = app::services::debts;
using namespace big_company;

namespace {

const QStringList SHOWN{"_sel", "settled_flag", "date", "driver_name", "plate", "driver_mobile", "category_label",
                        "destination", "debit", "credit", "remaining", "settled_date", "status_label", "offset_label",
                        "description"};

// The raw reference of a load: the list statement stepped through the C API,
// then its rows put into a QStandardItemModel, one item per shown cell.
double raw_list_and_fill_ms(const debts::ListFilter& f)
{
    const auto [sql, params] = debts::_list_query(f, f.as_of);
    const double query = raw_ms(sql, params);
    const debts::CompactRows rows = debts::list_debts(context(), f);
    return query + bench_support::model_fill_ms(rows, SHOWN);
}

// The resident memory of this process, from the kernel's account.
double resident_mb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The reference reads its rows and fills its item model on this thread, and
// frees them there. The program hands freed memory back to the system a
// little after a load lands, on a pooled thread that holds the allocator's
// lock on each heap in turn, this thread's among them: handing back the
// reference's share inside the timing made the first reload wait 40-80 ms
// for memory the page never held. It is let run to its end first; the
// hand-backs after the timed reloads stay in the timing.
void settle_hand_back()
{
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThreadPool::globalInstance()->waitForDone();
}

void wait_loaded(app::ui::pages::debts::DebtsPage& page)
{
    while (page.loading())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_page_reload(benchmark::State& state)
{
    if (!have_file(state))
        return;
    // Without the smart checks, which run after the list shows and are not part of the reload.
    context().db.set_setting(QStringLiteral("smart_checks_enabled"), "0");
    const double rss_before = resident_mb();
    app::ui::pages::debts::DebtsPage page(context());
    page.setup();
    page.resize(1400, 800);
    page.show();
    page.refresh();
    wait_loaded(page);
    app::ui::widgets::wait_veiled(10000);
    // What the page with its list holds (the resident growth, the freed rows of earlier reads aside).
    state.counters["page_mb"] = resident_mb() - rss_before;
    debts::ListFilter f;
    const double ref = raw_list_and_fill_ms(f);
    settle_hand_back();
    QElapsedTimer timer;
    timer.start();
    // The longest the UI thread went without turning its event loop: the
    // reload call itself, then each pass until the list shows.
    double stall = 0;
    QElapsedTimer gap;
    double reload_call = 0;
    for (auto _ : state) {
        gap.start();
        page.reload();
        reload_call = std::max(reload_call, double(gap.nsecsElapsed()) / 1e6);
        while (page.loading()) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            stall = std::max(stall, double(gap.nsecsElapsed()) / 1e6);
            gap.restart();
        }
        stall = std::max(stall, double(gap.nsecsElapsed()) / 1e6);
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6 / double(state.iterations());
    state.counters["stall_ms"] = stall;
    // The part of the stall spent in the reload call itself (the veil shown, the work started).
    state.counters["reload_call_ms"] = reload_call;

    state.counters["ms"] = ms;
    state.counters["ref_ms"] = ref;
    state.counters["ratio"] = ms / ref;
    state.counters["rows"] = double(page.table->rows().size());
    within_ms(state, 500);
    context().db.set_setting(QStringLiteral("smart_checks_enabled"), "1");
    app::ui::widgets::wait_veiled(10000);
}

void BM_mini_search(benchmark::State& state)
{
    if (!have_file(state))
        return;
    debts::ListFilter f;
    f.status = QStringLiteral("unsettled");
    f.plate = {{"plate_two", QString()}, {"plate_letter", QStringLiteral("ع")}, {"plate_three", QStringLiteral("123")},
               {"plate_iran", QString()}};
    const auto [sql, params] = debts::_list_query(f, {});
    measure(state, raw_ms(sql, params), [&] { return qint64(debts::list_debts(context(), f).size()); });
    within_ms(state, 50);
}

// Settles 2,000 unsettled debts of a copy of the big company through the
// page's veiled bulk call, measuring the longest gap between turns of the
// UI thread's event loop while it runs.
void BM_bulk_settle_2000(benchmark::State& state)
{
    if (!have_file(state))
        return;
    QTemporaryDir dir;
    double ms = 0;
    double stall = 0;
    double ref = 0;
    qint64 done = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString copy = dir.filePath(QStringLiteral("bulk.db"));
        const QString raw_copy = dir.filePath(QStringLiteral("raw.db"));
        QFile::remove(copy);
        QFile::remove(raw_copy);
        QFile::copy(big_company_path(), copy);
        QFile::copy(big_company_path(), raw_copy);
        app::core::db::Database db(copy);
        app::services::base::Context ctx(db, app::services::base::system_session());
        QList<qint64> ids;
        for (const QVariantMap& r : db.fetchall(QStringLiteral("SELECT d.id FROM debts d JOIN drivers r ON r.id = d.driver_id"
                                                               " WHERE d.status <> 'settled' AND d.debit > d.credit"
                                                               " ORDER BY d.id LIMIT 2000")))
            ids << r.value(QStringLiteral("id")).toLongLong();
        QWidget host;
        host.resize(800, 600);
        host.show();
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        bool finished = false;
        app::ui::widgets::run_veiled_steps(
            &host, QStringLiteral("در حال تسویه بدهی‌ها..."),
            [&ctx, ids](const app::ui::widgets::VeiledProgress& progress) {
                return debts::bulk_settle(ctx, ids, QVariant(), progress);
            },
            [&](std::optional<QVariantMap> res) {
                finished = true;
                done = res ? res->value(QStringLiteral("done")).toLongLong() : -1;
            });
        QElapsedTimer gap;
        gap.start();
        double longest = 0;
        while (!finished) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
            gap.restart();
        }
        ms += double(timer.nsecsElapsed()) / 1e6;
        stall = std::max(stall, longest);

        state.PauseTiming();
        // The reference: the same receipts and debt updates in one raw transaction.
        sqlite3* raw = nullptr;
        sqlite3_open_v2(raw_copy.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        QElapsedTimer raw_timer;
        raw_timer.start();
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_stmt* update = nullptr;
        sqlite3_prepare_v2(raw,
                           "INSERT INTO debt_payments (debt_id, date, amount, method, in_daily_cash, notes)"
                           " SELECT id, '1403/06/01', debit - credit, 'cash', 1, 'x' FROM debts WHERE id = ?1",
                           -1, &insert, nullptr);
        sqlite3_prepare_v2(raw, "UPDATE debts SET credit = debit, status = 'settled', settled_date = '1403/06/01' WHERE id = ?1",
                           -1, &update, nullptr);
        for (const qint64 id : ids) {
            sqlite3_bind_int64(insert, 1, id);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            sqlite3_bind_int64(update, 1, id);
            sqlite3_step(update);
            sqlite3_reset(update);
        }
        sqlite3_finalize(insert);
        sqlite3_finalize(update);
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        ref += double(raw_timer.nsecsElapsed()) / 1e6;
        sqlite3_close(raw);
        app::ui::widgets::wait_veiled(10000);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["ms"] = ms / n;
    state.counters["ref_ms"] = ref / n;
    state.counters["ratio"] = (ms / n) / (ref / n);
    state.counters["stall_ms"] = stall;
    state.counters["settled"] = double(done);
    within_ms(state, 5000);
}

}  // namespace

BENCHMARK(BM_page_reload)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_mini_search)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_bulk_settle_2000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) { return bench_support::run_widget_benchmarks(argc, argv, Qt::RightToLeft); }
