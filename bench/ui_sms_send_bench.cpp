// The batch send runner on a copy of the large company: 2,000 recipients with
// no gap through the real sending child to a loopback panel that accepts
// everything. Figures: the longest time between two passes of the progress
// window's queue (target: at most 150 ms), and the cost of one send-log row as
// the runner writes it (the row and its audit entry, one transaction) beside
// the same two inserts through the bare C API (target: at most 1.5 times, and
// under 3 ms).
#include "app/core/clock.h"
#include "app/services/base/base.h"
#include "app/services/sms/sms.h"
#include "app/ui/pages/sms_pages/send.h"
#include "bench_support.h"
#include "plain_panel.h"
#include "widget_bench_main.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace sms = app::services::sms;
namespace pages = app::ui::pages::sms_pages;
using app::services::base::Context;

namespace {

// Also the number each batch must report as sent: a run that ends with 1,999 is an error, not a
// slower figure.
constexpr int RECIPIENTS = 2000;

// A copy of the large company, set up to send to the loopback panel.
struct Company {
    // Owns the folder and deletes it with the object, so a Company has to be declared before the
    // connections that open its file and outlive them.
    QTemporaryDir dir;
    QString path;
    // Stays false when the copy fails, the constructor's only way to tell; callers check it before
    // they open path.
    bool ok = false;

    // The port is only written into the stored address, so a benchmark that sends nothing can pass
    // 0.
    explicit Company(int port)
    {
        path = dir.filePath(QStringLiteral("company.db"));
        if (!QFile::copy(bench_support::big_file(), path))
            return;
        app::core::db::Database db(path);
        db.initialize();
        db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("1"));
        // arg() fills in %1 alone; {to} and {text} are stored as they stand, as places for the
        // number and the message.
        db.set_setting(QStringLiteral("sms_url"), QStringLiteral("http://127.0.0.1:%1/send?to={to}&text={text}").arg(port));
        db.set_setting(QStringLiteral("sms_rate_per_min"), QStringLiteral("0"));
        ok = true;
    }
};

QList<QVariantMap> recipients()
{
    // The number is padded to seven digits after the prefix, so i = 0 gives 09121000000 and i =
    // 1999 gives 09121001999: equal in length and no two alike. Ids start at 1.
    QList<QVariantMap> out;
    for (int i = 0; i < RECIPIENTS; ++i)
        out.append({{QStringLiteral("valid"), true},
                    {QStringLiteral("mobile"), QStringLiteral("0912%1").arg(1000000 + i, 7, 10, QLatin1Char('0'))},
                    {QStringLiteral("name"), QStringLiteral("راننده %1").arg(i)},
                    {QStringLiteral("kind"), QStringLiteral("driver")},
                    {QStringLiteral("id"), i + 1},
                    {QStringLiteral("template"), QStringLiteral("visit_office")},
                    {QStringLiteral("text"), QStringLiteral("راننده گرامی، بار شماره %1 آماده است.").arg(i)}});
    return out;
}

// The service's preparation without its daily cap of parts: the benchmark
// sends more than one day's worth.
sms::Prepared uncapped(Context& ctx, const QList<QVariantMap>& rows)
{
    // Plugged in as RunOptions::prepare. The rows are taken as they are, with no check here, so
    // they must already carry the keys that recipients() sets; the configuration comes from the
    // settings Company stored.
    sms::Prepared prepared;
    prepared.targets = rows;
    prepared.config = sms::require_ready(ctx);
    return prepared;
}

// Each iteration sends a whole batch from a fresh copy, while on_tick records the time between
// passes. The gaps of all batches are pooled for the percentile and the maximum; the batch time is
// their mean.
void BM_RunSendTicks(benchmark::State& state)
{
    if (!bench_support::need_big_file(state))
        return;
    bench_panel::PlainPanel panel;
    if (panel.port <= 0) {
        state.SkipWithError("the loopback panel did not start");
        return;
    }
    // Holds the application's clock at one moment for the whole run. QElapsedTimer does not read
    // that clock, so the gaps are still real time.
    app::core::clock::set_fixed(QDateTime(QDate(2024, 8, 1), QTime(10, 0)));
    const QList<QVariantMap> rows = recipients();
    double longest_tick = 0, total = 0;
    std::vector<double> gaps;
    double longest_cpu = 0;
    int runs = 0;
    for (auto _ : state) {
        // A new copy for each batch keeps the log rows of the last one out of this one. Copying
        // falls inside the library's own iteration time, but not in batch_s, which counts
        // _run_send alone.
        Company company(panel.port);
        if (!company.ok) {
            state.SkipWithError("the large company could not be copied");
            return;
        }
        app::core::db::Database db(company.path);
        Context ctx(db, app::services::base::system_session());
        QWidget parent;
        pages::RunOptions options;
        options.worker_cmd = {QStringLiteral(VELCURIN_PROGRAM), QStringLiteral("--sms-worker")};
        options.prepare = uncapped;
        // These three belong to one iteration, so the time spent copying the company between two
        // batches is never taken for a gap.
        QElapsedTimer gap;
        double cpu_at = 0;
        bool first = true;
        // The first call only starts the timer, so 100 ticks give 99 gaps. The timer restarts at
        // the end of the callback, leaving its bookkeeping out of the next gap, while processor
        // time runs from the start of one call to the start of the next. The captured locals must
        // live until _run_send returns.
        options.on_tick = [&](QWidget*) {
            const double cpu_now = big_company::thread_cpu_ms();
            if (!first) {
                gaps.push_back(double(gap.nsecsElapsed()) / 1e6);
                longest_tick = std::max(longest_tick, gaps.back());
                longest_cpu = std::max(longest_cpu, cpu_now - cpu_at);
            }
            first = false;
            cpu_at = cpu_now;
            gap.restart();
        };
        std::optional<QVariantMap> res;
        total += bench_support::seconds([&] { res = pages::_run_send(&parent, ctx, rows, QStringLiteral("bulk"), options); });
        if (!res || res->value(QStringLiteral("sent")).toInt() != RECIPIENTS) {
            state.SkipWithError("not every message was accepted");
            return;
        }
        ++runs;
    }
    app::core::clock::reset();
    std::sort(gaps.begin(), gaps.end());
    // Needs the sorted list: with 198 gaps, 198 * 0.99 = 196.02 gives index 196, the second
    // longest. No gaps at all give 0.
    const double p99 = gaps.empty() ? 0 : gaps[std::min(gaps.size() - 1, size_t(double(gaps.size()) * 0.99))];
    // A gap of exactly 150 ms is within the target, so only longer ones count.
    const auto over = std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 150; });
    state.counters["p99_tick_ms"] = p99;
    // The user-interface thread's own processor time between two ticks: what
    // is left of a gap beyond the 100 ms interval and this is waiting for a core.
    state.counters["longest_tick_cpu_ms"] = longest_cpu;
    state.counters["ticks_over_150"] = double(over);
    state.counters["batch_s"] = total / runs;
    state.counters["longest_tick_ms"] = longest_tick;
    // Judged on the single longest gap, not the percentile: one gap of 160 ms in either batch
    // misses the target even if p99 is 105.
    bench_support::verdict(state, longest_tick, 150, "ms gap");
    std::printf("run_send %d recipients: %.1f s a batch, %zu ticks, longest gap %.1f ms, 99th percentile %.1f ms, "
                "%td over 150 ms (target: every gap <= 150 ms); at most %.1f ms of processor time between two ticks\n",
                RECIPIENTS, total / runs, gaps.size(), longest_tick, p99, over, longest_cpu);
}
BENCHMARK(BM_RunSendTicks)->Unit(benchmark::kSecond)->Iterations(2);

// One send-log row as the runner writes it, beside the row and its audit entry
// inserted in one transaction through the C API.
void BM_LogRowBesideRawInsert(benchmark::State& state)
{
    if (!bench_support::need_big_file(state))
        return;
    // One copy serves every iteration, and both sides write to it in turn, 500 rows each, so they
    // meet the same schema and tables of nearly the same size as these grow.
    Company company(0);
    if (!company.ok) {
        state.SkipWithError("the large company could not be copied");
        return;
    }
    constexpr int ROWS = 500;
    double ours = 0, reference = 0;
    int runs = 0;
    // The raw statements below repeat these values as literals or bindings, and the audit details
    // are made from this map; a change here has to be made there too, or the two sides no longer
    // write the same row.
    QVariantMap entry{{QStringLiteral("kind"), QStringLiteral("bulk")},
                      {QStringLiteral("mobile"), QStringLiteral("09121234567")},
                      {QStringLiteral("name"), QStringLiteral("رضا کریمی")},
                      {QStringLiteral("driver_id"), 5},
                      {QStringLiteral("contact_id"), QVariant()},
                      {QStringLiteral("text"), QStringLiteral("راننده گرامی، بار شما آماده است.")},
                      {QStringLiteral("template"), QStringLiteral("visit_office")},
                      {QStringLiteral("parts"), 1},
                      {QStringLiteral("status"), QStringLiteral("sent")},
                      {QStringLiteral("provider"), QStringLiteral("custom")},
                      {QStringLiteral("provider_ref"), QStringLiteral("8792343")},
                      {QStringLiteral("error"), QVariant()}};
    for (auto _ : state) {
        {
            // The inner block ends the program's connection before the raw one opens, so the two
            // never compete for the file. Opening is outside the timed part.
            app::core::db::Database db(company.path);
            Context ctx(db, app::services::base::system_session());
            ours += bench_support::seconds([&] {
                for (int i = 0; i < ROWS; ++i)
                    sms::_log(ctx, entry);
            });
        }
        sqlite3* raw = bench_support::raw_open(company.path);
        // The connection settings the program's own connections use.
        sqlite3_exec(raw, "PRAGMA foreign_keys=ON; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                     nullptr);
        sqlite3_stmt* log_row = nullptr;
        sqlite3_stmt* audit_row = nullptr;
        sqlite3_prepare_v2(raw,
                           "INSERT INTO sms_log (date, time, kind, mobile, name, driver_id, contact_id, text, template, "
                           "parts, status, provider, provider_ref, error, created_by, created_at) VALUES "
                           "('1403/05/11', '10:00', 'bulk', '09121234567', ?1, 5, NULL, ?2, 'visit_office', 1, 'sent', "
                           "'custom', '8792343', NULL, NULL, '1403/05/11 10:00:00')",
                           -1, &log_row, nullptr);
        sqlite3_prepare_v2(raw,
                           "INSERT INTO audit_log (ts, user_id, username, action, entity, entity_id, details) VALUES "
                           "('1403/05/11 10:00:00', NULL, 'system', 'create', 'sms', ?1, ?2)",
                           -1, &audit_row, nullptr);
        // Bound below with SQLITE_STATIC, which makes SQLite keep the pointer without a copy, so
        // these buffers must stay unchanged until the statements are done. Encoding them here also
        // keeps that work out of the reference time.
        const QByteArray name = QStringLiteral("رضا کریمی").toUtf8();
        const QByteArray text = QStringLiteral("راننده گرامی، بار شما آماده است.").toUtf8();
        const QByteArray details = QJsonDocument(QJsonObject::fromVariantMap(entry)).toJson(QJsonDocument::Compact);
        reference += bench_support::seconds([&] {
            for (int i = 0; i < ROWS; ++i) {
                // One transaction for each pair of rows, as the service is measured; a single one
                // around the loop would save 499 commits and make the reference far too cheap.
                sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
                sqlite3_bind_text(log_row, 1, name.constData(), int(name.size()), SQLITE_STATIC);
                sqlite3_bind_text(log_row, 2, text.constData(), int(text.size()), SQLITE_STATIC);
                sqlite3_step(log_row);
                sqlite3_reset(log_row);
                // Read before the audit row is inserted, since that insert replaces the
                // connection's last row id with its own.
                sqlite3_bind_int64(audit_row, 1, sqlite3_last_insert_rowid(raw));
                sqlite3_bind_text(audit_row, 2, details.constData(), int(details.size()), SQLITE_STATIC);
                sqlite3_step(audit_row);
                sqlite3_reset(audit_row);
                sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
            }
        });
        // Statements go before the connection: sqlite3_close refuses to close while any is still
        // prepared.
        sqlite3_finalize(log_row);
        sqlite3_finalize(audit_row);
        sqlite3_close(raw);
        ++runs;
    }
    bench_support::report(state, ours, reference, runs * ROWS);
    bench_support::within_ratio(state, 1.5, "raw inserts");
    // Both totals are seconds over 3 * 500 = 1,500 rows: 3 s against 2.4 s prints 2.000 ms, 1.600
    // ms and a ratio of 1.25.
    std::printf("sms log row: %.3f ms, raw insert %.3f ms, ratio %.2f (target <= 1.5)\n",
                ours * 1000 / (runs * ROWS), reference * 1000 / (runs * ROWS), ours / reference);
}
BENCHMARK(BM_LogRowBesideRawInsert)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // The send benchmark creates a QWidget, which Qt allows only once a QApplication exists, hence
    // the widget runner.
    return bench_support::run_widget_benchmarks(argc, argv, Qt::RightToLeft);
}
