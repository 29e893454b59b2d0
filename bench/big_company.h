#pragma once
// What the benchmarks on the big company file share: the file, a context on it,
// the same SQL stepped through the raw SQLite C API, and the timing loop.
//
// The file comes from VELCURIN_BIG_COMPANY (default "big_company.db" in the
// working folder), as written by the large-company generator. Counters: `ref_ms`
// is the raw query's time (median of five runs), `ratio` the service's time per
// call over it, `rows` the size of the answer.
#include "app/core/db/db.h"
#include "app/core/jalali.h"
#include "app/services/base/base.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <vector>


namespace big_company {

using app::services::base::Context;

inline QString big_company_path()
{
    const char* env = std::getenv("VELCURIN_BIG_COMPANY");
    return QString::fromLocal8Bit(env && *env ? env : "big_company.db");
}

inline Context& context()
{
    static std::unique_ptr<Context> ctx = [] {
        auto c = std::make_unique<Context>(app::core::db::Database(big_company_path()),
                                           app::services::base::system_session());
        return c;
    }();
    return *ctx;
}

// The same statement through the C API: prepare, bind by name, step, read every column.
inline qint64 raw_run(sqlite3* db, const QString& sql, const QVariantMap& params)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QByteArray name = ":" + it.key().toUtf8();
        const int index = sqlite3_bind_parameter_index(stmt, name.constData());
        if (it.value().typeId() == QMetaType::QString) {
            const QByteArray value = it.value().toString().toUtf8();
            sqlite3_bind_text(stmt, index, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(stmt, index, it.value().toLongLong());
        }
    }
    qint64 rows = 0;
    qint64 sink = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(stmt);
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER: sink += sqlite3_column_int64(stmt, i); break;
            case SQLITE_FLOAT: sink += qint64(sqlite3_column_double(stmt, i)); break;
            case SQLITE_TEXT: sink += sqlite3_column_bytes(stmt, i); break;
            default: break;
            }
        }
        ++rows;
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(sink);
    return rows;
}

// Milliseconds of processor time this thread has used: on a loaded machine the
// wall clock counts the waits for a core too, this only the work.
inline double thread_cpu_ms()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The processor time of the raw references run since it was last taken (the
// median run of each, added up), for `cpu_ratio` beside the wall-clock `ratio`.
inline double& raw_cpu_ms_pending()
{
    static double pending = 0;
    return pending;
}
inline double take_raw_cpu_ms()
{
    const double taken = raw_cpu_ms_pending();
    raw_cpu_ms_pending() = 0;
    return taken;
}

inline double raw_ms(const QString& sql, const QVariantMap& params = {})
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(big_company_path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<double> times;
    std::vector<double> cpu;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double cpu_start = thread_cpu_ms();
        raw_run(db, sql, params);
        cpu.push_back(thread_cpu_ms() - cpu_start);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    sqlite3_close(db);
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    raw_cpu_ms_pending() += cpu[2];
    return times[2];
}

// The median of five runs of `work` on a connection of its own that may write
// (the reference of a service that writes; `work` leaves the file as it found it).
template <class F>
double raw_write_ms(F&& work)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(big_company_path().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, app::core::db::BUSY_TIMEOUT_MS);
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        work(db);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    sqlite3_close(db);
    std::sort(times.begin(), times.end());
    return times[2];
}

// Times the loop itself so that the figures read as milliseconds per call.
template <class F>
void measure(benchmark::State& state, double ref_ms, F&& call)
{
    qint64 rows = call();  // warm: statement cache and pages
    QElapsedTimer timer;
    timer.start();
    const double cpu_start = thread_cpu_ms();
    for (auto _ : state)
        rows = call();
    const double cpu_ms = (thread_cpu_ms() - cpu_start) / double(state.iterations());
    const double ms = double(timer.nsecsElapsed()) / 1e6 / double(state.iterations());
    state.counters["ms"] = ms;
    state.counters["ref_ms"] = ref_ms;
    state.counters["ratio"] = ms / ref_ms;
    state.counters["rows"] = double(rows);
    const double ref_cpu_ms = take_raw_cpu_ms();
    state.counters["cpu_ms"] = cpu_ms;
    state.counters["ref_cpu_ms"] = ref_cpu_ms;
    state.counters["cpu_ratio"] = ref_cpu_ms > 0 ? cpu_ms / ref_cpu_ms : 0;
}

// The figures measured before the lists travelled in the compact form (the
// map per row), printed beside today's: `before_ms`, `before_ratio`; and the
// target, in milliseconds and as a ratio to the raw reference (0: none).
inline void before_and_target(benchmark::State& state, double before_ms, double before_ratio, double target_ms,
                              double target_ratio = 0)
{
    state.counters["before_ms"] = before_ms;
    state.counters["before_ratio"] = before_ratio;
    state.counters["target_ms"] = target_ms;
    if (target_ratio > 0)
        state.counters["target_ratio"] = target_ratio;
}

inline bool have_file(benchmark::State& state)
{
    if (QFileInfo::exists(big_company_path()))
        return true;
    state.SkipWithError("big company file missing: set VELCURIN_BIG_COMPANY");
    return false;
}

// The newest month that has bills: the file's "current" month.
inline app::core::jalali::YearMonth last_month()
{
    const QString last = context().db.scalar(QStringLiteral("SELECT MAX(date) FROM bills")).toString();
    return {last.left(4).toInt(), last.mid(5, 2).toInt()};
}

}  // namespace big_company
