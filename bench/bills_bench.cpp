// Bill lists, totals, destinations and the day's summary on the big company file,
// each beside the same SQL stepped through the raw SQLite C API.
//
// The file comes from VELCURIN_BIG_COMPANY (default "big_company.db" in the
// working folder), as written by the large-company generator. Counters: `ref_ms`
// is the raw query's time (median of five runs), `ratio` the service's time per
// call over it, `rows` the size of the answer.
#include "app/core/db.h"
#include "app/services/base.h"
#include "app/services/bills.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace bills = app::services::bills;
using app::services::base::Context;

namespace {

QString big_company_path()
{
    const char* env = std::getenv("VELCURIN_BIG_COMPANY");
    return QString::fromLocal8Bit(env && *env ? env : "big_company.db");
}

Context& context()
{
    static std::unique_ptr<Context> ctx = [] {
        auto c = std::make_unique<Context>(app::core::db::Database(big_company_path()),
                                           app::services::base::system_session());
        return c;
    }();
    return *ctx;
}

// The same statement through the C API: prepare, bind by name, step, read every column.
qint64 raw_run(sqlite3* db, const QString& sql, const QVariantMap& params)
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

double raw_ms(const QString& sql, const QVariantMap& params = {})
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(big_company_path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        raw_run(db, sql, params);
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
    for (auto _ : state)
        rows = call();
    const double ms = double(timer.nsecsElapsed()) / 1e6 / double(state.iterations());
    state.counters["ms"] = ms;
    state.counters["ref_ms"] = ref_ms;
    state.counters["ratio"] = ms / ref_ms;
    state.counters["rows"] = double(rows);
}

bool have_file(benchmark::State& state)
{
    if (QFileInfo::exists(big_company_path()))
        return true;
    state.SkipWithError("big company file missing: set VELCURIN_BIG_COMPANY");
    return false;
}

QString last_month()
{
    return context().db.scalar(QStringLiteral("SELECT substr(MAX(date), 1, 7) FROM bills")).toString();
}

bills::ListFilter month_filter()
{
    bills::ListFilter f;
    f.date_from = last_month() + QStringLiteral("/01");
    f.date_to = last_month() + QStringLiteral("/31");
    return f;
}

void BM_list_bills_month(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const bills::ListFilter f = month_filter();
    const auto [sql, params] = bills::_list_query(f);
    const double ref = raw_ms(sql, params);
    measure(state, ref, [&] { return qint64(bills::list_bills(context(), f).size()); });
}

void BM_list_bills_search_513(benchmark::State& state)
{
    if (!have_file(state))
        return;
    bills::ListFilter f;
    f.q = QStringLiteral("513");
    const auto [sql, params] = bills::_list_query(f);
    const double ref = raw_ms(sql, params);
    measure(state, ref, [&] { return qint64(bills::list_bills(context(), f).size()); });
}

// Totals of a month's list rows, against SQLite summing the same month.
void BM_totals_month(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const bills::ListFilter f = month_filter();
    const QList<QVariantMap> rows = bills::list_bills(context(), f);
    const double ref = raw_ms(
        QStringLiteral("SELECT SUM(freight_amount), SUM(commission_amount), SUM(company_share), SUM(terminal_share),"
                       " SUM(insurance_amount), SUM(fixed_fees), COUNT(*), SUM(is_debtor), SUM(is_after_receipt),"
                       " SUM(weight) FROM bills WHERE date >= :a AND date <= :b"),
        {{QStringLiteral("a"), f.date_from}, {QStringLiteral("b"), f.date_to}});
    measure(state, ref, [&] { return bills::totals(rows).count; });
}

void BM_destinations(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const double ref = raw_ms(QStringLiteral(
        "SELECT destination, SUM(uses) AS uses FROM ("
        " SELECT destination, COUNT(*) AS uses FROM bills WHERE destination <> '' GROUP BY destination"
        " UNION ALL"
        " SELECT destination, COUNT(*) FROM debts WHERE destination <> '' GROUP BY destination)"
        " GROUP BY destination ORDER BY uses DESC LIMIT 300"));
    measure(state, ref, [&] { return qint64(bills::destinations(context()).size()); });
}

void BM_day_summary(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const QString day = context().db.scalar(QStringLiteral("SELECT MAX(date) FROM bills")).toString();
    const double ref = raw_ms(
        QStringLiteral("SELECT COUNT(*), COALESCE(SUM(freight_amount), 0), COALESCE(SUM(commission_amount), 0),"
                       " COALESCE(SUM(CASE WHEN is_debtor = 1 THEN 1 ELSE 0 END), 0),"
                       " COALESCE(SUM(CASE WHEN is_debtor = 1 THEN commission_amount ELSE 0 END), 0),"
                       " COALESCE(SUM(CASE WHEN is_after_receipt = 1 THEN 1 ELSE 0 END), 0),"
                       " COALESCE(SUM(CASE WHEN is_after_receipt = 1 THEN freight_amount ELSE 0 END), 0)"
                       " FROM bills WHERE date = :d"),
        {{QStringLiteral("d"), day}});
    measure(state, ref,
            [&] { return bills::day_summary(context(), day).value(QStringLiteral("count")).toLongLong(); });
}

}  // namespace

BENCHMARK(BM_list_bills_month)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_list_bills_search_513)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_totals_month)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_destinations)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_day_summary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
