// The report portal's reads on the large company file (VELCURIN_BIG_COMPANY),
// each beside its reference, with the ratio:
//   bills_of, the customer with the most bills, all dates   <= 1.5x raw SQL
//     (fetch_compact_ms: the same statement through the database layer alone,
//     which turns every value of the wide bill rows into Qt values)
//   manager_reports over the manager range (m3)             <= 1.5x the builders called bare
// The receiver index is made at opening; a file generated before it existed
// is copied once beside itself and the copy gets its indexes, so the
// generated file is never written.
#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/reports/catalog/catalog.h"
#include "app/reports/serialize.h"
#include "app/services/base/base.h"
#include "app/services/portal/portal.h"
#include "bench_support.h"

#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

using namespace app::core::db;
namespace base = app::services::base;
namespace portal = app::services::portal;
namespace catalog = app::reports::catalog;

using namespace bench_support;

namespace {

// The file to read: the generated one when it has the current indexes, else its indexed copy.
QString company_file()
{
    static const QString path =
        big_file_with_bills_index(QStringLiteral("ix_bills_receiver_code_date"), QStringLiteral(".portal.db"));
    return path;
}

// The same rows through the C API: the bills of one code by date with the
// driver file joined, every value read.
const QString BILLS_SQL = QStringLiteral(
    "SELECT b.*, CASE WHEN b.driver_name IS NULL OR b.driver_name = '' THEN d.full_name ELSE b.driver_name END"
    " AS driver_name, d.mobile AS driver_mobile, d.plate_two AS plate_two, d.plate_letter AS plate_letter,"
    " d.plate_three AS plate_three, d.plate_iran AS plate_iran"
    " FROM bills b LEFT JOIN drivers d ON d.id = b.driver_id WHERE TRIM(b.receiver_national_code) = :code"
    " ORDER BY b.date, b.id");

void BM_BillsOf(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    Database db(company_file());
    base::Context ctx(db, base::system_session());
    sqlite3* raw = raw_open(company_file());
    const QString code = db.scalar(QStringLiteral("SELECT TRIM(receiver_national_code) FROM bills"
                                                  " WHERE TRIM(receiver_national_code) <> ''"
                                                  " GROUP BY 1 ORDER BY COUNT(*) DESC LIMIT 1"))
                             .toString();
    portal::bills_of(ctx, code);
    double ours = 0, reference = 0, ours_cpu = 0, reference_cpu = 0, layer = 0;
    int runs = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        const double t = seconds(ours_cpu, [&] { rows = portal::bills_of(ctx, code).size(); });
        state.SetIterationTime(t);
        ours += t;
        reference += seconds(reference_cpu, [&] { raw_rows(raw, BILLS_SQL, {{QStringLiteral("code"), code}}); });
        // The same SQL through the database layer alone: what reading the values costs.
        layer += seconds([&] {
            benchmark::DoNotOptimize(db.fetch_compact(BILLS_SQL, {{QStringLiteral("code"), code}}).size());
        });
        ++runs;
    }
    state.counters["fetch_compact_ms"] = layer * 1000 / runs;
    sqlite3_close(raw);
    report(state, ours, reference, runs);
    report_cpu(state, ours_cpu, reference_cpu, runs);
    state.counters["target_ratio"] = 1.5;
    state.counters["bills"] = double(rows);
}

// The reference: the same builders called bare with the same arguments and
// turned into their online form, with no choosing, checking or skipping.
qsizetype bare_reports(base::Context& ctx, const portal::Range& range)
{
    const QString to = range.to.isEmpty() ? app::core::jalali::today() : range.to;
    const QString frm = range.from.isEmpty() ? portal::MIN_DATE : range.from;
    const int y = to.left(4).toInt();
    const int m = to.mid(5, 2).toInt();
    const auto start = app::core::jalali::shift_month(y, m, -2);
    const QString sheet = ctx.db.scalar(QStringLiteral("SELECT MAX(date) FROM daily_sheets WHERE date <= :to"),
                                        {{QStringLiteral("to"), to}})
                              .toString();
    const QVariantMap none;
    qsizetype built = 0;
    for (const catalog::CatalogEntry& entry : catalog::CATALOG()) {
        if (entry.params == QLatin1String("driver") || entry.params == QLatin1String("customer") || entry.writes)
            continue;
        catalog::ReportArgs args;
        args.y = y;
        args.m = m;
        args.y1 = range.from.isEmpty() ? start.year : range.from.left(4).toInt();
        args.m1 = range.from.isEmpty() ? start.month : range.from.mid(5, 2).toInt();
        args.y2 = y;
        args.m2 = m;
        args.date = sheet;
        args.as_of = to;
        args.date_from = frm;
        args.date_to = to;
        if (entry.params == QLatin1String("date") && sheet.isEmpty())
            continue;
        try {
            const auto doc = app::reports::serialize::report_to_json(
                entry.fn(ctx, args, entry.filters.isEmpty() ? nullptr : &none));
            built += !doc.value(QStringLiteral("blocks")).toList().isEmpty();
        } catch (const std::exception&) {
        }
    }
    return built;
}

void BM_ManagerReports(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    Database db(company_file());
    base::Context ctx(db, base::system_session());
    // The manager range ends at the last bill of the generated history.
    const QString last = db.scalar(QStringLiteral("SELECT MAX(date) FROM bills")).toString();
    const int y = last.left(4).toInt();
    const int m = last.mid(5, 2).toInt();
    const auto start = app::core::jalali::shift_month(y, m, -3);
    const portal::Range range{QStringLiteral("%1/%2/01").arg(start.year, 4, 10, QLatin1Char('0'))
                                  .arg(start.month, 2, 10, QLatin1Char('0')),
                              last};
    qsizetype entries = portal::manager_reports(ctx, range.from, range.to).size();
    double ours = 0, reference = 0;
    int runs = 0;
    qsizetype bare = 0;
    for (auto _ : state) {
        const double t = seconds([&] { entries = portal::manager_reports(ctx, range.from, range.to).size(); });
        state.SetIterationTime(t);
        ours += t;
        reference += seconds([&] { bare = bare_reports(ctx, range); });
        ++runs;
    }
    report(state, ours, reference, runs);
    state.counters["target_ratio"] = 1.5;
    state.counters["reports"] = double(entries);
    state.counters["ref_reports"] = double(bare);
}

}  // namespace

BENCHMARK(BM_BillsOf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ManagerReports)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) { return big_company::run_core_benchmarks(argc, argv); }
