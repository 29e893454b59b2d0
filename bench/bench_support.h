#pragma once
// What the benchmarks on the large company file share: where the file is, a
// stopwatch, the raw SQLite side of a comparison and the figures beside it.

#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "big_company.h"
#include "verdict.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace bench_support {

using namespace bench_verdict;

inline QString big_file()
{
    return QString::fromLocal8Bit(qgetenv("VELCURIN_BIG_COMPANY"));
}

// The large company file when it already has the bills index `index_name`,
// else a copy of it beside it (named with `suffix`) given every current index of
// the bills table; the copy is made once and kept for later runs.
inline QString big_file_with_bills_index(const QString& index_name, const QString& suffix)
{
    using app::core::db::Database;
    const auto has_index = [&index_name](const QString& path) {
        Database db = Database::open_read_only(path);
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name=:name"),
                         {{QStringLiteral("name"), index_name}})
                   .toLongLong()
            > 0;
    };
    const QString big = big_file();
    if (has_index(big))
        return big;
    const QString copy = big + suffix;
    if (!QFileInfo::exists(copy) || !has_index(copy)) {
        std::fprintf(stderr, "copying %s to add the current indexes\n", qPrintable(big));
        QFile::remove(copy);
        if (!QFile::copy(big, copy))
            std::exit(1);
        Database db(copy);
        db.write([](app::core::db::Connection& c) {
            for (const QString& statement : app::core::db::table(QStringLiteral("bills")).create_statements())
                if (statement.startsWith(QStringLiteral("CREATE INDEX")))
                    c.execute(statement);
        });
        db.dispose();
    }
    return copy;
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

// The same statement through the C API, reading every value of every row; the
// names of `binds` are given without their colon.
inline qint64 raw_rows(sqlite3* db, const QString& sql, const QVariantMap& binds = {})
{
    return big_company::raw_run(db, sql, binds);
}

// The same as `seconds`, and the processor time of this thread added to `cpu`
// (on a loaded machine the wall clock also counts the waits for a core).
template <class F>
inline double seconds(double& cpu, F&& fn)
{
    const double start = big_company::thread_cpu_ms();
    const double wall = seconds(std::forward<F>(fn));
    cpu += (big_company::thread_cpu_ms() - start) / 1000;
    return wall;
}

// Processor-time figures of both sides: `cpu_ms`, `ref_cpu_ms`, `cpu_ratio`.
inline void report_cpu(benchmark::State& state, double ours, double reference, int runs)
{
    state.counters["cpu_ms"] = ours * 1000 / runs;
    state.counters["ref_cpu_ms"] = reference * 1000 / runs;
    state.counters["cpu_ratio"] = ours / reference;
}

// The middle one of a few runs' figures (of an even count, the higher middle).
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Per-run figures of both sides and their ratio.
inline void report(benchmark::State& state, double ours, double reference, int runs)
{
    state.counters["ours_ms"] = ours * 1000 / runs;
    state.counters["ref_ms"] = reference * 1000 / runs;
    state.counters["ratio"] = ours / reference;
}

// Audit entries written straight into a company file in one transaction, as
// the services store them; committed when it goes.
class AuditLogWriter {
public:
    explicit AuditLogWriter(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db_,
                           "INSERT INTO audit_log (ts, user_id, username, action, entity, entity_id, details)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?)",
                           -1, &insert_, nullptr);
    }
    ~AuditLogWriter()
    {
        sqlite3_finalize(insert_);
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    AuditLogWriter(const AuditLogWriter&) = delete;
    AuditLogWriter& operator=(const AuditLogWriter&) = delete;

    // The time stamp of `second` into the Jalali `date`.
    static QByteArray stamp(const QByteArray& date, int second)
    {
        return date
               + QStringLiteral(" %1:%2:%3")
                     .arg(second / 3600, 2, 10, QLatin1Char('0'))
                     .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
                     .arg(second % 60, 2, 10, QLatin1Char('0'))
                     .toUtf8();
    }

    void add(const QByteArray& ts, qint64 user_id, const char* username, const char* action, const char* entity,
             qint64 entity_id, const QByteArray& details)
    {
        sqlite3_bind_text(insert_, 1, ts.constData(), int(ts.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert_, 2, user_id);
        sqlite3_bind_text(insert_, 3, username, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert_, 4, action, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert_, 5, entity, -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert_, 6, entity_id);
        sqlite3_bind_text(insert_, 7, details.constData(), int(details.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert_);
        sqlite3_reset(insert_);
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
};

}  // namespace bench_support
