// The daily cash page on the big company file: reading a busy day and showing
// it (with the longest stall of the UI thread), the page's refresh with every
// driver, one manual row, saving 150 debtor rows, and the day's sheet report
// built and written as PDF, each beside its reference: the same reads or
// writes stepped through the raw SQLite C API, a per-row copy of the driver
// list, or the sheet read the report is built from.
#include "app/core/jalali.h"
#include "app/reports/catalog/catalog.h"
#include "app/reports/render/renderer.h"
#include "app/services/daily/daily.h"
#include "app/services/neighbours.h"
#include "app/ui/pages/daily/daily.h"
#include "app/ui/widgets/search_combo.h"
#include "big_company.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTimer>

namespace daily = app::services::daily;
using app::ui::pages::daily::DailyPage;
using namespace big_company;

namespace {

// The saved day with the most bills among the last hundred sheets.
QString busy_day()
{
    return context()
        .db
        .scalar(QStringLiteral("SELECT s.date FROM (SELECT date FROM daily_sheets ORDER BY date DESC LIMIT 100) s"
                               " JOIN bills b ON b.date = s.date GROUP BY s.date ORDER BY COUNT(*) DESC LIMIT 1"))
        .toString();
}

// The page's reads of a day in raw SQL.
double raw_day_ms(const QString& day)
{
    const QVariantMap d {{QStringLiteral("d"), day}};
    return raw_ms(QStringLiteral("SELECT * FROM daily_sheets WHERE date = :d"), d)
           + raw_ms(QStringLiteral("SELECT d.*, r.full_name FROM debts d JOIN drivers r ON r.id = d.driver_id"
                                   " WHERE d.daily_sheet_id = (SELECT id FROM daily_sheets WHERE date = :d)"),
                    d)
           + raw_ms(QStringLiteral("SELECT p.*, d.date, d.debit, d.credit, r.full_name FROM debt_payments p"
                                   " LEFT JOIN debts d ON d.id = p.debt_id LEFT JOIN drivers r ON r.id = d.driver_id"
                                   " WHERE p.date = :d AND p.in_daily_cash = 1"),
                    d)
           + raw_ms(QStringLiteral("SELECT COUNT(*), SUM(commission_amount) FROM bills WHERE date = :d"), d)
           + raw_ms(QStringLiteral("SELECT b.*, r.full_name, r.mobile FROM bills b JOIN drivers r ON r.id = b.driver_id"
                                   " WHERE b.date = :d AND b.is_debtor = 1 ORDER BY b.id"),
                    d)
           + raw_ms(QStringLiteral("SELECT COUNT(*) FROM bills b WHERE b.date = :d AND b.is_debtor = 1"
                                   " AND NOT EXISTS (SELECT 1 FROM debts x WHERE x.bill_id = b.id)"),
                    d)
           + raw_ms(QStringLiteral("SELECT status FROM bill_days WHERE date = :d"), d);
}

// Shows `day` on the page and waits; answers the longest gap between two
// turns of the UI thread's event loop meanwhile (its stall).
double show_and_stall(DailyPage& page, const std::function<void()>& start)
{
    const bench_support::StallMeter meter;
    start();
    while (page.loading())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
    return meter.longest_ms();
}

DailyPage& page()
{
    static DailyPage* p = [] {
        auto* made = new DailyPage(context());
        made->setLayoutDirection(Qt::RightToLeft);
        made->resize(1360, 860);
        made->show();
        return made;
    }();
    return *p;
}

void BM_load_busy_day(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const QString day = busy_day();
    const double ref = raw_day_ms(day);
    measure(state, ref, [&] { return qint64(app::ui::pages::daily::read_day(context(), day, false, false).sheet.size()); });
    DailyPage& p = page();
    double stall = 0;
    QElapsedTimer whole;
    whole.start();
    for (int i = 0; i < 3; ++i)
        stall = std::max(stall, show_and_stall(p, [&] { p.load(day); }));
    state.counters["shown_ms"] = double(whole.nsecsElapsed()) / 1e6 / 3;
    state.counters["ui_stall_ms"] = stall;
    state.counters["bills"] = double(context().db.scalar(QStringLiteral("SELECT COUNT(*) FROM bills WHERE date = :d"),
                                                         {{QStringLiteral("d"), day}}).toLongLong());
    // The raw read is under a millisecond: the day's time is the target.
    within_ms(state, 300);
}

void BM_refresh_all_drivers(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const QString day = busy_day();
    const double ref = raw_day_ms(day)
                       + raw_ms(QStringLiteral("SELECT id, full_name, plate_two, plate_letter, plate_three, plate_iran"
                                               " FROM drivers WHERE is_active = 1 ORDER BY full_name"))
                       + raw_ms(QStringLiteral("SELECT preparer FROM daily_sheets WHERE preparer IS NOT NULL AND preparer <> ''"
                                               " GROUP BY preparer ORDER BY MAX(id) DESC LIMIT 50"));
    DailyPage& p = page();
    p.load(day);
    while (p.loading())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    double stall = 0;
    measure(state, ref, [&] {
        stall = std::max(stall, show_and_stall(p, [&] { p.refresh(); }));
        return qint64(p._driver_items->rowCount());
    });
    state.counters["ui_stall_ms"] = stall;
    within_ms(state, 300);
}

// One manual row over the shared driver list, beside a box that copies the
// whole list into its own items.
void BM_manual_row(benchmark::State& state)
{
    if (!have_file(state))
        return;
    DailyPage& p = page();
    if (p._driver_items->rowCount() == 0) {
        p.refresh();
        while (p.loading())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const auto items = p._driver_items->items();
    std::vector<double> copies;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        app::ui::widgets::SearchCombo copy;
        copy.set_items(items, false);
        copies.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(copies.begin(), copies.end());
    measure(state, copies[1], [&] {
        p.add_debt_row();
        return qint64(p.debt_table->rowCount());
    });
    p.debt_table->setRowCount(0);
    state.counters["drivers"] = double(items.size());
    within_ms(state, 30);
}

// Saving 150 manual debtor rows on a day without a sheet, beside the same
// rows inserted raw in one transaction; the day is deleted again after each.
void BM_save_150_rows(benchmark::State& state)
{
    if (!have_file(state))
        return;
    app::services::neighbours::connect_all();
    Context& ctx = context();
    const QString last = ctx.db.scalar(QStringLiteral("SELECT MAX(date) FROM daily_sheets")).toString();
    const QString day = app::core::jalali::add_days(last, 400);
    const qint64 driver = ctx.db.scalar(QStringLiteral("SELECT MIN(id) FROM drivers")).toLongLong();
    QList<QVariantMap> rows;
    for (int i = 0; i < 150; ++i)
        rows << QVariantMap {{QStringLiteral("driver_id"), driver + i},
                             {QStringLiteral("debit"), 10000 + i},
                             {QStringLiteral("category"), QStringLiteral("shortage")}};
    const QVariantMap fields {{QStringLiteral("commission_source"), QStringLiteral("manual")}};
    const double ref = raw_write_ms([&](sqlite3* db) {
        raw_run(db, QStringLiteral("BEGIN IMMEDIATE"), {});
        raw_run(db, QStringLiteral("INSERT INTO daily_sheets (date, commission_source) VALUES (:d, 'manual')"),
                {{QStringLiteral("d"), day}});
        const qint64 sheet = sqlite3_last_insert_rowid(db);
        for (const QVariantMap& r : rows)
            raw_run(db, QStringLiteral("INSERT INTO debts (driver_id, date, debit, category, source, daily_sheet_id, status, uid)"
                                       " VALUES (:r, :d, :a, 'shortage', 'daily', :s, 'open', lower(hex(randomblob(16))))"),
                    {{QStringLiteral("r"), r.value(QStringLiteral("driver_id"))}, {QStringLiteral("d"), day},
                     {QStringLiteral("a"), r.value(QStringLiteral("debit"))}, {QStringLiteral("s"), sheet}});
        raw_run(db, QStringLiteral("INSERT INTO audit_log (action, entity) VALUES ('create', 'daily_sheet')"), {});
        raw_run(db, QStringLiteral("ROLLBACK"), {});
    });
    QElapsedTimer timer;
    double total = 0;
    for (auto _ : state) {
        timer.restart();
        daily::save_sheet(ctx, day, fields, rows);
        total += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        daily::delete_sheet(ctx, day);
        state.ResumeTiming();
    }
    const double ms = total / double(state.iterations());
    state.counters["ms"] = ms;
    state.counters["ref_ms"] = ref;
    state.counters["ratio"] = ms / ref;
    // The raw inserts take a few milliseconds: the save's time is the target.
    within_ms(state, 300);
}

void BM_daily_sheet_report(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const QString day = busy_day();
    std::vector<double> reads;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        daily::get_sheet(context(), day);
        reads.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(reads.begin(), reads.end());
    measure(state, reads[2], [&] { return qint64(app::reports::catalog::daily_sheet(context(), day).items.size()); });
    QTemporaryDir dir;
    const auto report = app::reports::catalog::daily_sheet(context(), day);
    std::vector<double> pdfs;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        app::reports::engine::export_pdf(report, dir.filePath(QStringLiteral("day.pdf")));
        pdfs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(pdfs.begin(), pdfs.end());
    state.counters["pdf_ms"] = pdfs[1];
    within_ratio(state, 1.2, "sheet read");
}

}  // namespace

BENCHMARK(BM_load_busy_day)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_refresh_all_drivers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_manual_row)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_save_150_rows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_daily_sheet_report)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv) { return bench_support::run_widget_benchmarks(argc, argv, Qt::RightToLeft); }
