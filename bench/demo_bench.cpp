// The demo company of four months built through the services (`ours_ms`,
// target 30 s), beside its rows replayed through the raw SQLite C API in one
// transaction into an empty file of the same schema (`ref_ms`).
#include "app/core/clock.h"
#include "app/services/demo/demo.h"
#include "bench_support.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <vector>

namespace demo = app::services::demo;

namespace {

// One table ready for replay. Its values come from sqlite3_value_dup and the struct frees nothing,
// so whoever holds the rows must pass each value to sqlite3_value_free once the replay is over.
struct TableRows {
    QByteArray insert;
    std::vector<std::vector<sqlite3_value*>> rows;
};

// SQLITE_ROW and SQLITE_DONE count as success beside SQLITE_OK, so the same helper serves prepare,
// exec and step. Any other code ends the process, so a broken replay cannot leave a figure behind.
void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Every row of every table of `path`, with its tables and indexes in order.
std::vector<TableRows> read_rows(const QString& path, std::vector<QByteArray>& schema, qint64& count)
{
    sqlite3* db = bench_support::raw_open(path);
    std::vector<QByteArray> tables;
    sqlite3_stmt* st = nullptr;
    // Rowid order puts a table ahead of the indexes made on it, so the statements can be run again
    // as listed. Indexes SQLite makes itself for UNIQUE or PRIMARY KEY have no sql text and are
    // left out; they come back with their table.
    check(sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid", -1,
                             &st, nullptr),
          db, "schema");
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QByteArray type(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        const QByteArray name(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        // Rows that triggers keep are copied as rows: the replay runs no trigger.
        if (type != "trigger")
            schema.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
        if (type == "table" && !name.startsWith("sqlite_"))
            tables.push_back(name);
    }
    sqlite3_finalize(st);
    std::vector<TableRows> all;
    count = 0;
    for (const QByteArray& table : tables) {
        TableRows t;
        check(sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\"").constData(), -1, &st, nullptr), db, "read");
        const int columns = sqlite3_column_count(st);
        QByteArray marks;
        // Three columns give "?,?,?". The INSERT names no columns, so it relies on SELECT *
        // handing them over in the table's own order.
        for (int i = 0; i < columns; ++i)
            marks += i ? ",?" : "?";
        t.insert = "INSERT INTO \"" + table + "\" VALUES (" + marks + ")";
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<sqlite3_value*> row;
            // A column value is good only until the next step of the statement. The copy keeps its
            // type and content after the statement is finalized and the database closed.
            for (int i = 0; i < columns; ++i)
                row.push_back(sqlite3_value_dup(sqlite3_column_value(st, i)));
            t.rows.push_back(std::move(row));
            ++count;
        }
        sqlite3_finalize(st);
        all.push_back(std::move(t));
    }
    sqlite3_close(db);
    return all;
}

// The rows inserted into a fresh file of the same schema in one transaction;
// only the transaction is timed.
double replay(const QString& path, const std::vector<QByteArray>& schema, const std::vector<TableRows>& tables)
{
    sqlite3* db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    // Set before the transaction, as SQLite cannot switch to or from WAL inside one.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // The indexes exist before the first row goes in, so the timed inserts pay for keeping them up
    // to date.
    for (const QByteArray& statement : schema)
        check(sqlite3_exec(db, statement.constData(), nullptr, nullptr, nullptr), db, "create");
    const double took = bench_support::seconds([&] {
        check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
        for (const TableRows& t : tables) {
            sqlite3_stmt* insert = nullptr;
            check(sqlite3_prepare_v2(db, t.insert.constData(), -1, &insert, nullptr), db, "prepare");
            for (const auto& row : t.rows) {
                // SQLite numbers parameters from 1, so element 0 of the row goes to parameter 1.
                for (size_t i = 0; i < row.size(); ++i)
                    sqlite3_bind_value(insert, int(i) + 1, row[i]);
                check(sqlite3_step(insert), db, "insert");
                // A stepped statement must be reset before it takes new bindings.
                sqlite3_reset(insert);
            }
            sqlite3_finalize(insert);
        }
        // The commit lies inside the timed part, so its cost belongs to the reference.
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    });
    sqlite3_close(db);
    return took;
}

void BM_demo_build_four_months(benchmark::State& state)
{
    // A fixed day: the same company in every run.
    app::core::clock::FixedClock clock(QDateTime(QDate(2024, 9, 19), QTime(10, 0)));  // 1403/06/29
    double ours = 0, reference = 0;
    int runs = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        // A new directory for each round: build and replay both start without files of the round
        // before, and both are deleted when it goes out of scope.
        QTemporaryDir dir;
        qputenv("VELCURIN_DATA", dir.path().toUtf8());
        QString path;
        ours += bench_support::seconds([&] { path = demo::build({}, 4, 7); });
        state.PauseTiming();
        std::vector<QByteArray> schema;
        const std::vector<TableRows> tables = read_rows(path, schema, rows);
        reference += replay(dir.filePath(QStringLiteral("replay.db")), schema, tables);
        // The copies are freed only here, after the replay has bound them.
        for (const TableRows& t : tables)
            for (const auto& row : t.rows)
                for (sqlite3_value* v : row)
                    sqlite3_value_free(v);
        ++runs;
        state.ResumeTiming();
    }
    // read_rows sets the count back to zero at each call, so this is the row count of the last
    // round and not a sum.
    state.counters["rows"] = double(rows);
    bench_support::report(state, ours, reference, runs);
    bench_support::within_ms(state, 30000, "ours_ms");
}
BENCHMARK(BM_demo_build_four_months)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
