// The drivers and bills pages on the large company file (VELCURIN_BIG_COMPANY),
// the driver choices, the report window and the Excel writer, each beside a
// reference measured in the same program, with the ratio:
//   driver choices, 30,000 drivers        < 60 ms, <= 1.5x the same SQL through the C API
//   drivers page refresh to rows shown    < 300 ms, <= 1.5x raw list SQL + QStandardItemModel fill
//     (the list SQL that computed the figures on each load; beside it the
//     statement now run, the longest UI stall and the memory the page holds)
//   bills page, a month to rows shown     < 300 ms, <= 1.5x raw list SQL + QStandardItemModel fill
//   bills page, a day to rows shown       < 50 ms
//   bills page, save to the reloaded day  < 100 ms (beside a raw update and the day's raw list)
//   report window on a 50,000-row list    <= 2x its export_pdf, peak memory printed
//   workbook of 200,000 x 15              < 20 s, <= 1.5x a raw libxlsxwriter loop
// The summary lines go to standard error: standard output carries only Google
// Benchmark's own report, so --benchmark_format=json reads as JSON.
#include "app/ui/preview.h"
#include "app/reports/render/renderer.h"
#include "app/ui/table_report.h"
#include "app/services/bills/bills.h"
#include "app/services/drivers/drivers.h"
#include "app/ui/export.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/veiled.h"
#include "bench_support.h"
#include "sample_bills.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

using namespace bench_support;
namespace drv = app::services::drivers;
namespace bills = app::services::bills;
using app::ui::pages::drivers::BillsPage;
using app::ui::pages::drivers::DriversPage;

namespace {



// `target` as the benchmark states it ("< 100 ms", "<= 1.5x").
void printed(const char* what, double ours_ms, double ref_ms, const char* target)
{
    std::fprintf(stderr, "%s: ours %.1f ms, reference %.1f ms, ratio %.2f (target %s)\n", what, ours_ms, ref_ms,
                ours_ms / ref_ms, target);
}

// The raw side of a page: the list statement stepped through the C API, each
// row made into `columns` items of a plain QStandardItemModel.
double raw_fill(sqlite3* db, const QString& sql, const QVariantMap& binds, int columns)
{
    return seconds([&] {
        QStandardItemModel model;
        model.setColumnCount(columns);
        sqlite3_stmt* stmt = nullptr;
        const QByteArray text = sql.toUtf8();
        sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr);
        for (auto it = binds.cbegin(); it != binds.cend(); ++it) {
            const QByteArray name = ":" + it.key().toUtf8();
            const int index = sqlite3_bind_parameter_index(stmt, name.constData());
            if (it.value().typeId() == QMetaType::QString) {
                const QByteArray value = it.value().toString().toUtf8();
                sqlite3_bind_text(stmt, index, value.constData(), int(value.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int64(stmt, index, it.value().toLongLong());
            }
        }
        const int sql_columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QList<QStandardItem*> row;
            row.reserve(columns);
            for (int c = 0; c < columns; ++c) {
                const int i = c % sql_columns;
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                row.append(new QStandardItem(t ? QString::fromUtf8(t, sqlite3_column_bytes(stmt, i)) : QString()));
            }
            model.appendRow(row);
        }
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(model.rowCount());
    });
}

template <class Page>
void settle(Page& page)
{
    while (page.loading())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
}

// Waits for the smart checks a load started, outside the timing.
void drain()
{
    app::ui::widgets::wait_veiled(120000);
    QApplication::processEvents();
}

template <class Page>
double reload_seconds(Page& page)
{
    return seconds([&] {
        page.reload();
        settle(page);
    });
}

const QString CHOICES_SQL = QStringLiteral(
    "SELECT d.id, d.full_name, d.mobile, d.is_active, d.plate_key, d.plate_two, d.plate_letter, d.plate_three, "
    "d.plate_iran, d.plate_retired_on FROM drivers d WHERE d.is_active = 1 ORDER BY d.is_active DESC, d.full_name");

void BM_DriverChoices(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    auto& ctx = big_company::context();
    sqlite3* raw = raw_open(big_file());
    drv::choices(ctx);
    double ours = 0, reference = 0;
    int runs = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        const double t = seconds([&] { rows = drv::choices(ctx).size(); });
        state.SetIterationTime(t);
        ours += t;
        reference += seconds([&] { raw_rows(raw, CHOICES_SQL); });
        ++runs;
    }
    sqlite3_close(raw);
    report(state, ours, reference, runs);
    within_ratio(state, 1.5, "reference");
    state.counters["drivers"] = double(rows);
    printed("driver choices", ours * 1000 / runs, reference * 1000 / runs, "<= 1.5x");
    // The database layer's share: the same statement read into compact rows.
    const double layer = seconds([&] { benchmark::DoNotOptimize(ctx.db.fetch_compact(CHOICES_SQL).size()); });
    state.counters["fetch_compact_ms"] = layer * 1000;
    std::fprintf(stderr, "  of which the statement read into compact rows: %.1f ms\n", layer * 1000);
}

// The list statement the page ran before the figures were kept: each driver's
// balance and bill count computed on every load (the reference).
const QString DRIVERS_LIST_SQL = QStringLiteral(
    "SELECT d.*, COALESCE(NULLIF(pb.card_no,''), d.card_no) AS card_no, "
    "COALESCE(NULLIF(pb.sheba,''), d.sheba) AS sheba, "
    "COALESCE(NULLIF(pb.card_no,''), NULLIF(pb.sheba,'')) IS NOT NULL AS bank_on_plate, "
    "COALESCE((SELECT SUM(x.debit - x.credit) FROM debts x WHERE x.driver_id = d.id), 0) AS balance, "
    "(SELECT COUNT(*) FROM bills b WHERE b.driver_id = d.id) AS bills_count "
    "FROM drivers d LEFT JOIN plate_banks pb ON pb.plate_key = d.plate_key WHERE 1=1 "
    "ORDER BY d.is_active DESC, d.full_name");

// The statement it runs now: the page's columns, the figures the triggers keep.
const QString DRIVERS_KEPT_SQL = QStringLiteral(
    "SELECT d.id, d.full_name, d.mobile, d.plate_two, d.plate_letter, d.plate_three, d.plate_iran, d.plate_key, "
    "d.plate_retired_on, d.vehicle_type, d.body_type, d.capacity_ton, d.cargo_kinds, d.is_active, "
    "COALESCE(f.balance, 0) AS balance, COALESCE(f.bills_count, 0) AS bills_count "
    "FROM drivers d LEFT JOIN driver_figures f ON f.driver_id = d.id WHERE 1=1 AND d.is_active = :active "
    "ORDER BY d.is_active DESC, d.full_name");

// Runs `start` and turns the event loop until the page's load is shown;
// answers the longest gap between two turns of the UI thread's loop meanwhile.
template <class Page>
double stall_of(Page& page, const std::function<void()>& start)
{
    const StallMeter meter;
    start();
    settle(page);
    return meter.longest_ms();
}

void BM_DriversPage(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    auto& ctx = big_company::context();
    const long rss_before = status_kb("VmRSS:");
    reset_peak();
    DriversPage page(ctx);
    page.setup();
    page.resize(1280, 760);
    page.show();
    page.refresh();
    settle(page);
    drain();
    const long held = status_kb("VmRSS:") - rss_before;
    const long first_peak = status_kb("VmHWM:") - rss_before;
    sqlite3* raw = raw_open(big_file());
    double ours = 0, reference = 0, kept_sql = 0, stall = 0;
    int runs = 0;
    for (auto _ : state) {
        const double t = reload_seconds(page);
        state.SetIterationTime(t);
        ours += t;
        drain();
        reference += raw_fill(raw, DRIVERS_LIST_SQL, {}, int(page.columns.size()));
        kept_sql += seconds([&] { raw_rows(raw, DRIVERS_KEPT_SQL, {{QStringLiteral("active"), 1}}); });
        stall = std::max(stall, stall_of(page, [&] { page.reload(); }));
        drain();
        ++runs;
    }
    sqlite3_close(raw);
    report(state, ours, reference, runs);
    within_ratio(state, 1.5, "reference");
    state.counters["rows"] = double(page.table->model_->rowCount());
    state.counters["stall_ms"] = stall;
    state.counters["kept_sql_ms"] = kept_sql * 1000 / runs;
    state.counters["held_mb"] = double(held) / 1024;
    state.counters["first_load_peak_mb"] = double(first_peak) / 1024;
    printed("drivers page, all drivers", ours * 1000 / runs, reference * 1000 / runs, "<= 1.5x");
    std::fprintf(stderr, "  list statement alone, raw: %.1f ms; longest UI stall %.1f ms (target < 50 ms)\n",
                kept_sql * 1000 / runs, stall);
    std::fprintf(stderr, "  memory: the page with its rows holds %.1f MB, first load peaked %.1f MB above the start\n",
                double(held) / 1024, double(first_peak) / 1024);
}

QString last_day() { return big_company::context().db.scalar(QStringLiteral("SELECT MAX(date) FROM bills")).toString(); }

// Shows the bills page over [from, to] with its list loaded; answers the
// same list's raw statement and parameters.
auto show_range(BillsPage& page, const QString& from, const QString& to)
{
    page.setup();
    page.resize(1280, 760);
    page.show();
    page.refresh();
    settle(page);
    page.d_from->setValue(from);
    page.d_to->setValue(to);
    settle(page);
    drain();
    bills::ListFilter filter;
    filter.date_from = from;
    filter.date_to = to;
    return bills::_list_query(filter);
}

// The bills page over [from, to]: reload to rows shown, beside the raw list.
void bills_range(benchmark::State& state, const QString& from, const QString& to, double target_ms, double target_ratio,
                 const char* what)
{
    BillsPage page(big_company::context());
    const auto [sql, params] = show_range(page, from, to);
    sqlite3* raw = raw_open(big_file());
    double ours = 0, reference = 0;
    int runs = 0;
    for (auto _ : state) {
        const double t = reload_seconds(page);
        state.SetIterationTime(t);
        ours += t;
        drain();
        reference += raw_fill(raw, sql, params, int(page.columns.size()));
        ++runs;
    }
    sqlite3_close(raw);
    report(state, ours, reference, runs);
    // A ratio where one is given, else the time.
    if (target_ratio > 0)
        within_ratio(state, target_ratio, "reference");
    else
        within_ms(state, target_ms, "ours_ms");
    const QString target = target_ratio > 0 ? QStringLiteral("<= %1x").arg(target_ratio)
                                            : QStringLiteral("< %1 ms").arg(target_ms);
    state.counters["rows"] = double(page.table->model_->rowCount());
    printed(what, ours * 1000 / runs, reference * 1000 / runs, qPrintable(target));
}

void BM_BillsPageMonth(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    const QString day = last_day();
    bills_range(state, day.left(8) + QStringLiteral("01"), day.left(8) + QStringLiteral("31"), 300, 1.5,
                "bills page, a month");
}

void BM_BillsPageDay(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    const QString day = last_day();
    bills_range(state, day, day, 50, 0, "bills page, a day");
    // Part of the figure: the day banner's summary, read on the UI thread.
    const double summary = seconds([&] { bills::day_summary(big_company::context(), day); });
    state.counters["day_summary_ms"] = summary * 1000;
    std::fprintf(stderr, "  of which the day banner's summary: %.1f ms\n", summary * 1000);
}

// A bill of the day opened in the form, its notes changed, saved: until the
// day's list is shown again.
void BM_BillsPageSave(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    auto& ctx = big_company::context();
    const QString day = last_day();
    BillsPage page(ctx);
    const auto [sql, params] = show_range(page, day, day);
    sqlite3* raw = raw_open(big_file());
    double ours = 0, reference = 0;
    int runs = 0;
    for (auto _ : state) {
        page.table->selectRow(0);
        page.open_edit();
        QApplication::processEvents();
        const qint64 id = page.current_id.value_or(0);
        auto* notes = qobject_cast<QPlainTextEdit*>(page.w(QStringLiteral("notes")));
        notes->setPlainText(QStringLiteral("بنچمارک %1").arg(runs));
        const double t = seconds([&] {
            page.on_save();
            settle(page);
        });
        state.SetIterationTime(t);
        ours += t;
        page.close_form();
        drain();
        reference += seconds([&] {
            sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
            const QByteArray update =
                QStringLiteral("UPDATE bills SET notes='raw %1' WHERE id=%2").arg(runs).arg(id).toUtf8();
            sqlite3_exec(raw, update.constData(), nullptr, nullptr, nullptr);
            sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        });
        reference += raw_fill(raw, sql, params, int(page.columns.size()));
        ++runs;
    }
    sqlite3_close(raw);
    report(state, ours, reference, runs);
    within_ms(state, 100, "ours_ms");
    printed("bills page, save to the reloaded day", ours * 1000 / runs, reference * 1000 / runs, "< 100 ms");
}

// ---- report window and workbook: no company file needed



void BM_PreviewList50000(benchmark::State& state)
{
    QTemporaryDir dir;
    std::shared_ptr<app::reports::engine::Report> report =
        app::reports::engine::table_report(nullptr, QStringLiteral("فهرست بارنامه‌ها"), sample_bills::columns(), sample_bills::rows(50000));
    for (auto _ : state) {
        const double pdf = seconds([&] { app::reports::engine::export_pdf(*report, dir.filePath("list.pdf")); });
        auto* window = new app::reports::preview::ReportPreview(nullptr, nullptr, report);
        const long before = status_kb("VmRSS:");
        reset_peak();
        // Shown to its first pages: drawn under the veil, then laid out in the preview.
        const double ours = seconds([&] {
            window->show();
            while (window->page_count() == 0)
                QApplication::processEvents(QEventLoop::AllEvents, 5);
        });
        const long peak = status_kb("VmHWM:");
        state.SetIterationTime(ours);
        std::fprintf(stderr, "report window, 50,000 rows: %d pages in %.2f s; export_pdf %.2f s; ratio %.2f (target <= 2); "
                    "the window adds %ld MB at its peak over %ld MB\n",
                    window->page_count(), ours, pdf, ours / pdf, (peak - before) / 1024, before / 1024);
        bench_support::report(state, ours, pdf, 1);
        state.counters["pages"] = window->page_count();
        state.counters["peak_add_mb"] = double(peak - before) / 1024;
        within_ratio(state, 2, "export_pdf");
        delete window;
    }
}

// 200,000 rows of 15 columns: half numbers (amounts among them), half texts.
QList<app::reports::engine::Sheet> big_sheet()
{
    app::reports::engine::Sheet sheet;
    sheet.name = QStringLiteral("بارنامه‌ها");
    for (int c = 0; c < 15; ++c)
        sheet.headers << QStringLiteral("ستون %1").arg(c + 1);
    sheet.money_cols = {2, 4, 6, 8};
    sheet.rows.reserve(200000);
    for (int i = 0; i < 200000; ++i) {
        QVariantList row;
        row.reserve(15);
        for (int c = 0; c < 15; ++c)
            row << (c % 2 == 0 ? QVariant(qint64(1000000 + i * 13 + c)) : QVariant(QStringLiteral("متن %1-%2").arg(i % 5000).arg(c)));
        sheet.rows << row;
    }
    return {sheet};
}

double raw_workbook(const QString& path, const app::reports::engine::Sheet& sheet)
{
    return seconds([&] {
        lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        for (int c = 0; c < sheet.headers.size(); ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), sheet.headers[c].toUtf8().constData(), nullptr);
        for (int r = 0; r < sheet.rows.size(); ++r) {
            const QVariantList& row = sheet.rows[r];
            for (int c = 0; c < row.size(); ++c) {
                if (row[c].typeId() == QMetaType::QString)
                    worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), row[c].toString().toUtf8().constData(), nullptr);
                else
                    worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(c), row[c].toDouble(), nullptr);
            }
        }
        workbook_close(wb);
    });
}

void BM_Workbook200000x15(benchmark::State& state)
{
    QTemporaryDir dir;
    const auto sheets = big_sheet();
    for (auto _ : state) {
        const double ours = seconds([&] { app::ui::export_::write_workbook(dir.filePath("ours.xlsx"), sheets, "t", "c"); });
        state.SetIterationTime(ours);
        const double ref = raw_workbook(dir.filePath("raw.xlsx"), sheets.first());
        bench_support::report(state, ours, ref, 1);
        within_ratio(state, 1.5, "reference");
        printed("workbook 200,000 x 15", ours * 1000, ref * 1000, "<= 1.5x");
    }
}

}  // namespace

BENCHMARK(BM_DriverChoices)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DriversPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BillsPageMonth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BillsPageDay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BillsPageSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PreviewList50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Workbook200000x15)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    qputenv("VELCURIN_NO_DIALOG", "1");
    return bench_support::run_widget_benchmarks(argc, argv, Qt::RightToLeft);
}
