// Company database on the large company file (VELCURIN_BIG_COMPANY, made by
// make_big_company), each figure beside the same SQL through the raw SQLite C
// API or the sqlite3 program, with the ratio:
//   open + initialize of a current file         target < 500 ms
//   fetchall of 100,000 bills vs the same maps made by hand   target ratio <= 1
//   the compact form vs a step loop              target ratio <= 1.3
//   backup_to while another connection writes    target ratio <= 2 to sqlite3 .backup
//   the half-space fix on an opening             target < 20 ms
//   first opening of an older file that must fill a new column on every bill,
//   vs the same column filled raw (its floor)    target ratio <= 1.3
#include "app/core/db/db.h"
#include "app/core/db/constants.h"
#include "app/core/db/schema.h"
#include "app/core/db/seeds.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench_support.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

using namespace app::core::db;
namespace fs = std::filesystem;

namespace {

using bench_support::big_file;
using bench_support::need_big_file;
using bench_support::raw_rows;
using bench_support::report;
using bench_support::report_cpu;
using bench_support::seconds;
using bench_support::within_ms;
using bench_support::within_ratio;

// The copy under a steady writer restarts now and then; twice the tool's time
// is as long as it may take.
constexpr double BACKUP_WHILE_WRITING_RATIO = 2;

std::string beside_big(const char* name)
{
    return (fs::path(big_file().toStdString()).parent_path() / name).string();
}

sqlite3* raw_open(const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "open %s: %s\n", path.c_str(), sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
    return db;
}

void raw_exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), error ? error : "");
        std::exit(1);
    }
}

// Opening: the program's initialize against the same statements replayed raw.
void BM_OpenInitialize(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    static std::vector<std::string> statements = [] {
        std::vector<std::string> list;
        Database::set_trace([&](const QString& sql) { list.push_back(sql.toStdString()); });
        Database db(big_file());
        db.initialize();
        db.dispose();
        Database::set_trace({});
        return list;
    }();
    double ours = 0, reference = 0;
    int runs = 0;
    for (auto _ : state) {
        const double t = seconds([] {
            Database db(big_file());
            db.initialize();
            db.dispose();
        });
        state.SetIterationTime(t);
        ours += t;
        reference += seconds([] {
            sqlite3* db = raw_open(big_file().toStdString());
            for (const std::string& sql : statements)
                raw_exec(db, sql);
            sqlite3_close(db);
        });
        ++runs;
    }
    report(state, ours, reference, runs);
    state.counters["statements"] = static_cast<double>(statements.size());
    within_ms(state, 500, "ours_ms");
}

const QString LIST_SQL = QStringLiteral(
    "SELECT id, date, bill_no, driver_id, driver_name, destination, cargo, weight, freight_amount, commission_amount, "
    "company_share, is_debtor, is_after_receipt, ar_status FROM bills WHERE id > :from AND id <= :to");

// One page of the bill list: name→value rows against a bare sqlite3_step loop reading every value.
void BM_Fetchall100k(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    Database db(big_file());
    const Params range {{QStringLiteral("from"), 400000}, {QStringLiteral("to"), 500000}};
    sqlite3* raw = raw_open(big_file().toStdString());
    const QByteArray sql = LIST_SQL.toUtf8();
    db.fetchall(LIST_SQL, range);  // warm the page cache for both sides
    double ours = 0, reference = 0, maps_reference = 0, ours_cpu = 0, reference_cpu = 0;
    int runs = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        const double t = seconds(ours_cpu, [&] { rows = db.fetchall(LIST_SQL, range).size(); });
        state.SetIterationTime(t);
        ours += t;
        reference += seconds(reference_cpu, [&] { raw_rows(raw, LIST_SQL, range); });
        // The same loop building the same name→value rows by hand: what the row form itself costs.
        maps_reference += seconds([&] {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(raw, sql.constData(), -1, &stmt, nullptr);
            sqlite3_bind_int64(stmt, sqlite3_bind_parameter_index(stmt, ":from"), 400000);
            sqlite3_bind_int64(stmt, sqlite3_bind_parameter_index(stmt, ":to"), 500000);
            const int columns = sqlite3_column_count(stmt);
            QStringList names;
            for (int i = 0; i < columns; ++i)
                names << QString::fromUtf8(sqlite3_column_name(stmt, i));
            Rows list;
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                Row row;
                for (int i = 0; i < columns; ++i) {
                    switch (sqlite3_column_type(stmt, i)) {
                    case SQLITE_INTEGER:
                        row.insert(names[i], static_cast<qint64>(sqlite3_column_int64(stmt, i)));
                        break;
                    case SQLITE_FLOAT:
                        row.insert(names[i], sqlite3_column_double(stmt, i));
                        break;
                    case SQLITE_TEXT:
                        row.insert(names[i], QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                                               sqlite3_column_bytes(stmt, i)));
                        break;
                    default:
                        row.insert(names[i], QVariant());
                    }
                }
                list.append(row);
            }
            sqlite3_finalize(stmt);
            benchmark::DoNotOptimize(list.size());
        });
        ++runs;
    }
    sqlite3_close(raw);
    report(state, ours, reference, runs);
    report_cpu(state, ours_cpu, reference_cpu, runs);
    state.counters["ref_maps_ms"] = maps_reference * 1000 / runs;
    state.counters["ratio_maps"] = ours / maps_reference;
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["before_ms"] = 529;
    state.counters["before_ratio"] = 2.7;
    // The maps themselves cost four times the stepping: the row form is held
    // to the same rows made by hand, which a ratio to the bare loop is below.
    within_ratio(state, 1, "maps by hand", "ratio_maps");
}

// The same 100,000 rows in the compact form (one shared column index, a value
// array per row) against the raw stepping loop.
void BM_FetchCompact100k(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    Database db(big_file());
    const Params range {{QStringLiteral("from"), 400000}, {QStringLiteral("to"), 500000}};
    sqlite3* raw = raw_open(big_file().toStdString());
    db.fetch_compact(LIST_SQL, range);
    double ours = 0, reference = 0, ours_cpu = 0, reference_cpu = 0;
    int runs = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        const double t = seconds(ours_cpu, [&] { rows = db.fetch_compact(LIST_SQL, range).size(); });
        state.SetIterationTime(t);
        ours += t;
        reference += seconds(reference_cpu, [&] { raw_rows(raw, LIST_SQL, range); });
        ++runs;
    }
    sqlite3_close(raw);
    report(state, ours, reference, runs);
    report_cpu(state, ours_cpu, reference_cpu, runs);
    state.counters["rows"] = double(rows);
    state.counters["before_ms"] = 529;
    state.counters["before_ratio"] = 2.7;
    within_ratio(state, 1.3, "step loop");
}

// Keeps writing audit rows through the program's own connections, one short
// transaction every few milliseconds, until stopped.
class BackgroundWriter {
public:
    explicit BackgroundWriter(const QString& path)
        : thread_([this, path] {
              Database db(path);
              const Table& audit = table(QStringLiteral("audit_log"));
              while (!stop_) {
                  db.write([&](Connection& c) {
                      audit.insert(c, {{QStringLiteral("action"), QStringLiteral("bench")},
                                       {QStringLiteral("details"), QString(200, QLatin1Char('x'))}});
                  });
                  ++writes_;
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
              db.dispose();
          })
    {
    }
    ~BackgroundWriter()
    {
        stop_ = true;
        thread_.join();
    }
    long writes() const { return writes_; }

private:
    std::atomic<bool> stop_ {false};
    std::atomic<long> writes_ {0};
    std::thread thread_;
};

// Online copy of the whole file while another connection writes, against the
// sqlite3 program's .backup of the same file. The program copies in steps of 100
// pages and starts again whenever another connection writes in between, so it
// never finishes under a steady writer: its figure is taken on a quiet file.
void BM_BackupWhileWriting(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    const std::string source = beside_big("bench_backup_source.db");
    const std::string ours_dest = beside_big("bench_backup_ours.db");
    const std::string ref_dest = beside_big("bench_backup_cli.db");
    Database(big_file()).backup_to(QString::fromStdString(source));  // the writes below must not touch the big file
    Database db(QString::fromStdString(source));
    double ours = 0, quiet = 0, reference = 0;
    int runs = 0;
    long writes = 0;
    for (auto _ : state) {
        fs::remove(ours_dest);
        fs::remove(ref_dest);
        quiet += seconds([&] { db.backup_to(QString::fromStdString(ours_dest)); });
        fs::remove(ours_dest);
        {
            BackgroundWriter writer(QString::fromStdString(source));
            const double t = seconds([&] { db.backup_to(QString::fromStdString(ours_dest)); });
            state.SetIterationTime(t);
            ours += t;
            writes += writer.writes();
        }
        const std::string command = "sqlite3 '" + source + "' \".backup '" + ref_dest + "'\"";
        reference += seconds([&] {
            if (std::system(command.c_str()) != 0)
                std::fprintf(stderr, "sqlite3 .backup failed\n");
        });
        ++runs;
    }
    Database copy = Database::open_read_only(QString::fromStdString(ours_dest));
    state.counters["copy_ok"] = copy.scalar(QStringLiteral("PRAGMA quick_check")).toString() == QLatin1String("ok");
    state.counters["writes_during"] = static_cast<double>(writes) / runs;
    state.counters["quiet_ms"] = quiet * 1000 / runs;
    report(state, ours, reference, runs);
    within_ratio(state, BACKUP_WHILE_WRITING_RATIO, "sqlite3 .backup");
    db.dispose();
    for (const std::string& path : {source, ours_dest, ref_dest})
        fs::remove(path);
}

// An older file: the big file without bills.uid (and its index).
std::string older_file()
{
    const std::string old = beside_big("bench_older.db");
    if (!fs::exists(old)) {
        const std::string temp = old + ".tmp";
        fs::copy_file(big_file().toStdString(), temp, fs::copy_options::overwrite_existing);
        sqlite3* db = raw_open(temp);
        raw_exec(db, "DROP INDEX ix_bills_uid");
        raw_exec(db, "ALTER TABLE bills DROP COLUMN uid");
        sqlite3_close(db);
        fs::rename(temp, old);
    }
    return old;
}

// The same column work done by hand: add the column, one prepared UPDATE per bill in one transaction, the index.
void raw_add_uid_column(const std::string& path)
{
    sqlite3* db = raw_open(path);
    raw_exec(db, "PRAGMA journal_mode=WAL");
    raw_exec(db, "PRAGMA synchronous=NORMAL");
    raw_exec(db, "BEGIN IMMEDIATE");
    raw_exec(db, "ALTER TABLE bills ADD COLUMN uid VARCHAR(32)");
    std::vector<sqlite3_int64> ids;
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM bills", -1, &select, nullptr);
    while (sqlite3_step(select) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(select, 0));
    sqlite3_finalize(select);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE bills SET uid=:u WHERE id=:i", -1, &update, nullptr);
    for (const sqlite3_int64 id : ids) {
        const QByteArray uid = new_uid().toLatin1();
        sqlite3_bind_text(update, 1, uid.constData(), static_cast<int>(uid.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(update, 2, id);
        sqlite3_step(update);
        sqlite3_reset(update);
    }
    sqlite3_finalize(update);
    raw_exec(db, "CREATE INDEX IF NOT EXISTS ix_bills_uid ON bills (uid)");
    raw_exec(db, "COMMIT");
    sqlite3_close(db);
}

void BM_OpenOlderFile(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    const std::string old = older_file();
    const std::string work = beside_big("bench_older_work.db");
    double ours = 0, reference = 0;
    int runs = 0;
    for (auto _ : state) {
        fs::copy_file(old, work, fs::copy_options::overwrite_existing);
        const double t = seconds([&] {
            Database db(QString::fromStdString(work));
            db.initialize();
            db.dispose();
        });
        state.SetIterationTime(t);
        ours += t;
        fs::copy_file(old, work, fs::copy_options::overwrite_existing);
        reference += seconds([&] { raw_add_uid_column(work); });
        ++runs;
    }
    fs::remove(work);
    report(state, ours, reference, runs);
    // The column filled on every bill by hand is the work's floor.
    within_ratio(state, 1.3, "raw fill (floor)");
}

// The opening's half-space fix on the large company, as an opening pays it:
// once on a file whose seeded lists still hold the older forms (restoring), and
// on every later opening (nothing left). Beside it, a whole opening of the
// same file (initialize), which includes the fix. Target < 20 ms.
void BM_HalfSpaceFix(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    const std::string work = beside_big("bench_half_space_work.db");
    fs::copy_file(big_file().toStdString(), work, fs::copy_options::overwrite_existing);
    Database db(QString::fromStdString(work));
    db.initialize();
    double ours = 0, again = 0, opening = 0;
    int runs = 0;
    for (auto _ : state) {
        db.write([](Connection& c) {
            for (const auto& [key, text] : DEFAULT_SETTINGS())
                c.execute(QStringLiteral("UPDATE settings SET value=:v WHERE key=:k"),
                          {{QStringLiteral("k"), key}, {QStringLiteral("v"), QString(text).remove(QChar(0x200C))}});
            c.execute(QStringLiteral("UPDATE plate_banks SET notes=:o WHERE notes=:n"),
                      {{QStringLiteral("n"), PLATE_BANK_FROM_BILLS_NOTE},
                       {QStringLiteral("o"), QString(PLATE_BANK_FROM_BILLS_NOTE).remove(QChar(0x200C))}});
        });
        const double t = seconds([&] { db.write([](Connection& c) { _restore_half_spaces(c); }); });
        state.SetIterationTime(t);
        ours += t;
        again += seconds([&] { db.write([](Connection& c) { _restore_half_spaces(c); }); });
        opening += seconds([&] { db.initialize(); });
        ++runs;
    }
    db.dispose();
    fs::remove(work);
    report(state, ours, opening, runs);
    within_ms(state, 20, "ours_ms");
    state.counters["again_ms"] = again * 1000 / runs;
}

}  // namespace

BENCHMARK(BM_HalfSpaceFix)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenInitialize)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Fetchall100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FetchCompact100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BackupWhileWriting)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OpenOlderFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) { return big_company::run_core_benchmarks(argc, argv); }
