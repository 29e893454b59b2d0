// The monthly payroll run for 500 active employees, on a copy of the big
// company file (the run writes), beside the same 500 payslip rows inserted
// through the raw SQLite C API in one transaction (`ref_ms`). Each round
// drafts a month nobody has; the drafts are removed between rounds, untimed.
#include "app/services/payroll.h"
#include "bench_support.h"

#include <QTemporaryDir>

namespace payroll = app::services::payroll;
using app::core::db::Connection;
using app::services::base::Context;

namespace {

constexpr int EMPLOYEES = 500;
constexpr int YEAR = 1399;
constexpr int MONTH = 1;

struct PayrollFile {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<Context> ctx;
};

// The big file copied, with exactly 500 active employees.
PayrollFile& payroll_file()
{
    static PayrollFile file = [] {
        PayrollFile f;
        f.path = f.dir.filePath(QStringLiteral("payroll.db"));
        app::core::db::Database(big_company::big_company_path()).backup_to(f.path);
        f.ctx = std::make_unique<Context>(app::core::db::Database(f.path), app::services::base::system_session());
        f.ctx->db.write([](Connection& c) {
            c.execute(QStringLiteral("UPDATE employees SET is_active = 0"));
            for (int i = 0; i < EMPLOYEES; ++i)
                c.execute(QStringLiteral("INSERT INTO employees (full_name, base_salary, is_active) VALUES (:n, :s, 1)"),
                          {{QStringLiteral("n"), QStringLiteral("کارمند %1").arg(i, 3, 10, QLatin1Char('0'))},
                           {QStringLiteral("s"), qint64(150000000 + i * 100000)}});
        });
        return f;
    }();
    return file;
}

void clear_month(Context& ctx)
{
    ctx.db.write([](Connection& c) {
        c.execute(QStringLiteral("DELETE FROM payroll WHERE year = :y AND month = :m"),
                  {{QStringLiteral("y"), YEAR}, {QStringLiteral("m"), MONTH}});
    });
}

// The 500 rows the run writes, inserted with one prepared statement in one
// transaction; the median of five rounds.
double raw_reference(Context& ctx)
{
    const QList<QVariantMap> staff =
        ctx.db.fetchall(QStringLiteral("SELECT id, base_salary FROM employees WHERE is_active = 1 ORDER BY full_name"));
    sqlite3* db = bench_support::raw_open(payroll_file().path);
    std::vector<double> times;
    for (int round = 0; round < 5; ++round) {
        clear_month(ctx);
        times.push_back(bench_support::seconds([&] {
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            sqlite3_stmt* insert = nullptr;
            sqlite3_prepare_v2(db,
                               "INSERT INTO payroll (employee_id, year, month, base_salary, gross, net, created_at)"
                               " VALUES (?, ?, ?, ?, ?, ?, ?)",
                               -1, &insert, nullptr);
            for (const QVariantMap& e : staff) {
                const qint64 salary = e.value(QStringLiteral("base_salary")).toLongLong();
                sqlite3_bind_int64(insert, 1, e.value(QStringLiteral("id")).toLongLong());
                sqlite3_bind_int(insert, 2, YEAR);
                sqlite3_bind_int(insert, 3, MONTH);
                sqlite3_bind_int64(insert, 4, salary);
                sqlite3_bind_int64(insert, 5, salary);
                sqlite3_bind_int64(insert, 6, salary);
                sqlite3_bind_text(insert, 7, "1399/01/01 08:00:00", -1, SQLITE_STATIC);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
            sqlite3_finalize(insert);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }));
    }
    sqlite3_close(db);
    clear_month(ctx);
    std::sort(times.begin(), times.end());
    return times[2];
}

void BM_generate_month_500(benchmark::State& state)
{
    if (!bench_support::need_big_file(state))
        return;
    Context& ctx = *payroll_file().ctx;
    const double reference = raw_reference(ctx);
    double ours = 0;
    int runs = 0;
    int created = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clear_month(ctx);
        state.ResumeTiming();
        ours += bench_support::seconds([&] { created = payroll::generate_month(ctx, YEAR, MONTH); });
        ++runs;
    }
    state.counters["created"] = created;
    bench_support::report(state, ours, reference * runs, runs);
    // 500 bare inserts take a few milliseconds: the run's time is its target.
    bench_support::within_ms(state, 1000, "ours_ms");
}
BENCHMARK(BM_generate_month_500)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
