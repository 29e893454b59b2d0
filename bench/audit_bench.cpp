// Reading the audit log: one month out of 2,000,000 entries spread over two
// years, without and with a search text, beside the same statement stepped
// through the raw SQLite C API (`ref_ms`) and the plain one-step statement
// (`plain_ref_ms`). The file is built once per run in a temporary
// folder (the large company holds no audit log of this size).
#include "app/core/jalali.h"
#include "app/services/admin/admin.h"
#include "bench_support.h"
#include "big_company.h"

#include <QTemporaryDir>

namespace admin = app::services::admin;
using app::services::base::Context;

namespace {

constexpr int ENTRIES = 2'000'000;
constexpr int DAYS = 730;
const QString FIRST_DAY = QStringLiteral("1402/01/01");
const QString MONTH_FROM = QStringLiteral("1403/03/01");
const QString MONTH_TO = QStringLiteral("1403/03/31");

struct AuditFile {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<Context> ctx;
};

void fill(const QString& path)
{
    bench_support::AuditLogWriter log(path);
    static const char* users[] = {"admin", "sara", "reza", "ali", "maryam", "hasan", "nima", "zahra"};
    static const char* actions[] = {"create", "update", "delete", "login", "update", "create"};
    static const char* entities[] = {"bill", "driver", "debt", "daily_sheet", "user", "expense"};
    const int per_day = ENTRIES / DAYS + 1;
    int written = 0;
    for (int day = 0; day < DAYS && written < ENTRIES; ++day) {
        const QByteArray date = app::core::jalali::add_days(FIRST_DAY, day).toUtf8();
        for (int i = 0; i < per_day && written < ENTRIES; ++i, ++written) {
            const int second = i * 86399 / per_day;
            const QByteArray ts = bench_support::AuditLogWriter::stamp(date, second);
            const QByteArray details = QStringLiteral(R"({"bill_no": "%1", "amount": %2, "note": "ثبت از صفحه"})")
                                           .arg(100000 + written % 900000)
                                           .arg((written % 977) * 150000)
                                           .toUtf8();
            log.add(ts, written % 8 + 1, users[written % 8], actions[written % 6], entities[(written / 6) % 6],
                    written % 50000, details);
        }
    }
}

AuditFile& audit_file()
{
    static AuditFile file = [] {
        AuditFile f;
        f.path = f.dir.filePath(QStringLiteral("audit.db"));
        {
            app::core::db::Database db(f.path);
            db.initialize();
            db.dispose();
        }
        fill(f.path);
        f.ctx = std::make_unique<Context>(app::core::db::Database(f.path), app::services::base::system_session());
        return f;
    }();
    return file;
}

// The service's statement for the month, with or without the search text.
std::pair<QString, QVariantMap> statement(const QString& q)
{
    QString sql = QStringLiteral("SELECT * FROM audit_log WHERE ts >= :date_from AND ts <= :date_to");
    QVariantMap params{{QStringLiteral("date_from"), MONTH_FROM},
                       {QStringLiteral("date_to"), MONTH_TO + QStringLiteral(" 23:59:59")},
                       {QStringLiteral("limit"), qint64(2000)}};
    if (!q.isEmpty()) {
        sql += QStringLiteral(" AND (username LIKE :q OR entity LIKE :q OR action LIKE :q OR details LIKE :q)");
        params.insert(QStringLiteral("q"), QLatin1Char('%') + q + QLatin1Char('%'));
    }
    sql += QStringLiteral(" ORDER BY id DESC LIMIT :limit");
    return {sql, params};
}

// The statement the service runs: without a search text it reads the newest ids
// through the time index first.
std::pair<QString, QVariantMap> service_statement(const QString& q)
{
    auto [sql, params] = statement(q);
    if (q.isEmpty())
        sql = QStringLiteral("SELECT * FROM audit_log WHERE id IN (SELECT id FROM audit_log WHERE ts >= :date_from"
                             " AND ts <= :date_to ORDER BY id DESC LIMIT :limit) ORDER BY id DESC");
    return {sql, params};
}

double raw_ms(const QString& sql, const QVariantMap& params, double& cpu_ms)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(audit_file().path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    big_company::raw_run(db, sql, params);
    std::vector<double> times;
    std::vector<double> cpu;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double start = big_company::thread_cpu_ms();
        big_company::raw_run(db, sql, params);
        cpu.push_back(big_company::thread_cpu_ms() - start);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    sqlite3_close(db);
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    cpu_ms = cpu[2];
    return times[2];
}

void month_case(benchmark::State& state, const QString& q)
{
    AuditFile& file = audit_file();
    const auto [sql, params] = service_statement(q);
    double ref_cpu = 0;
    const double ref = raw_ms(sql, params, ref_cpu);
    // The plain statement (every entry of the range sorted with its details), for comparison.
    const auto [plain_sql, plain_params] = statement(q);
    double plain_cpu = 0;
    state.counters["plain_ref_ms"] = raw_ms(plain_sql, plain_params, plain_cpu);
    state.counters["plain_ref_cpu_ms"] = plain_cpu;
    qint64 rows = 0;
    const auto call = [&] { return qint64(admin::audit_entries(*file.ctx, MONTH_FROM, MONTH_TO, q).size()); };
    rows = call();
    QElapsedTimer timer;
    timer.start();
    const double cpu_start = big_company::thread_cpu_ms();
    for (auto _ : state)
        rows = call();
    const double ms = double(timer.nsecsElapsed()) / 1e6 / double(state.iterations());
    const double cpu = (big_company::thread_cpu_ms() - cpu_start) / double(state.iterations());
    state.counters["ms"] = ms;
    state.counters["ref_ms"] = ref;
    state.counters["ratio"] = ms / ref;
    state.counters["cpu_ms"] = cpu;
    state.counters["ref_cpu_ms"] = ref_cpu;
    state.counters["cpu_ratio"] = ref_cpu > 0 ? cpu / ref_cpu : 0;
    state.counters["rows"] = double(rows);
    // The same statement stepped raw takes 80 ms and more: a reference the
    // ratio to it is held to.
    bench_verdict::within_ratio(state, 1.2, "raw SQL");
}

void BM_audit_month(benchmark::State& state) { month_case(state, {}); }
// A text found in no entry: every entry of the month is searched.
void BM_audit_month_search_rare(benchmark::State& state) { month_case(state, QStringLiteral("قرارداد")); }
// A user name that one entry in eight carries.
void BM_audit_month_search_user(benchmark::State& state) { month_case(state, QStringLiteral("maryam")); }

}  // namespace

BENCHMARK(BM_audit_month)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_audit_month_search_rare)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_audit_month_search_user)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();
