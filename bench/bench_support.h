#pragma once
// What the benchmarks on the large company file share: where the file is, a
// stopwatch, the raw SQLite side of a comparison and the figures beside it.

#include "app/core/db.h"

#include <QFileInfo>
#include <QList>
#include <QString>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace bench_support {

inline QString big_file()
{
    return QString::fromLocal8Bit(qgetenv("VELCURIN_BIG_COMPANY"));
}

template <class F>
inline double seconds(F&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline bool need_big_file(benchmark::State& state)
{
    if (big_file().isEmpty() || !QFileInfo::exists(big_file())) {
        state.SkipWithError("VELCURIN_BIG_COMPANY does not name the large company file (run make bench)");
        return false;
    }
    return true;
}

inline sqlite3* raw_open(const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "open %s: %s\n", qPrintable(path), sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_busy_timeout(db, app::core::db::BUSY_TIMEOUT_MS);
    return db;
}

// Prepares, binds text parameters by name, and reads every value of every row.
inline qint64 raw_rows(sqlite3* db, const QString& sql, const QList<std::pair<const char*, QString>>& binds = {})
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql), sqlite3_errmsg(db));
        std::exit(1);
    }
    for (const auto& [name, value] : binds) {
        const QByteArray v = value.toUtf8();
        sqlite3_bind_text(stmt, sqlite3_bind_parameter_index(stmt, name), v.constData(), int(v.size()),
                          SQLITE_TRANSIENT);
    }
    qint64 rows = 0;
    qint64 checksum = 0;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER:
                checksum += sqlite3_column_int64(stmt, i);
                break;
            case SQLITE_FLOAT:
                checksum += static_cast<qint64>(sqlite3_column_double(stmt, i));
                break;
            case SQLITE_TEXT:
                checksum += sqlite3_column_text(stmt, i)[0] + sqlite3_column_bytes(stmt, i);
                break;
            default:
                break;
            }
        }
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(checksum);
    return rows;
}

inline void report(benchmark::State& state, double ours, double reference, int runs, double target_ms)
{
    state.counters["ours_ms"] = ours * 1000 / runs;
    state.counters["ref_ms"] = reference * 1000 / runs;
    state.counters["ratio"] = ours / reference;
    state.counters["target_ms"] = target_ms;
}

}  // namespace bench_support
