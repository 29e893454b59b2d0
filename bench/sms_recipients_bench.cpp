// SMS recipient lists and the send preview on the large company file
// (VELCURIN_BIG_COMPANY), each beside its reference, with the ratio:
//   filter_drivers, destination + since + minimum debt, 30,000 drivers   < 300 ms, <= 1.5x raw SQL
//   debtors, 30,000 drivers                                              < 300 ms, <= 1.5x raw SQL
//   preview of 1,000 recipients                                          < 150 ms, <= 2x a plain loop
// The index the fleet filter needs is made at opening; a file generated
// before it existed is copied once beside itself and the copy gets its
// indexes, so the generated file is never written.
#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "app/core/money.h"
#include "app/services/base/base.h"
#include "app/services/sms/catalog.h"
#include "app/services/sms/policy.h"
#include "app/services/sms/preview.h"
#include "app/services/sms/recipients.h"
#include "bench_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

using namespace app::core::db;
namespace base = app::services::base;
namespace sms = app::services::sms;
namespace policy = app::services::sms_policy;
namespace catalog = app::services::sms_catalog;

using namespace bench_support;

namespace {

// The file to read: the generated one when it has the current indexes, else its indexed copy.
QString company_file()
{
    static const QString path =
        big_file_with_bills_index(QStringLiteral("ix_bills_driver_date_destination"), QStringLiteral(".sms_recipients.db"));
    return path;
}

const QString FLEET_SQL = QStringLiteral(
    "SELECT "
    "d.id, d.full_name, d.mobile, d.mobile2, d.plate_two, d.plate_letter, d.plate_three, d.plate_iran, "
    "d.vehicle_type, d.body_type, d.capacity_ton, d.cargo_kinds, "
    "COALESCE((SELECT SUM(x.debit-x.credit) FROM debts x "
    "WHERE x.driver_id=d.id AND x.status<>'settled'), 0) AS debt, "
    "(SELECT MAX(b.date) FROM bills b WHERE b.driver_id=d.id) AS last_bill "
    "FROM drivers d WHERE 1=1 AND d.is_active=1"
    " AND EXISTS (SELECT 1 FROM bills b WHERE b.driver_id=d.id AND COALESCE(b.destination,'') LIKE :dst)"
    " AND EXISTS (SELECT 1 FROM bills b WHERE b.driver_id=d.id AND b.date >= :since)"
    " AND COALESCE((SELECT SUM(x.debit-x.credit) FROM debts x WHERE x.driver_id=d.id AND x.status<>'settled'), 0)"
    " >= :md ORDER BY d.full_name");

const QString DEBTORS_SQL = QStringLiteral(
    "SELECT "
    "d.id, d.full_name, d.mobile, d.mobile2, d.plate_two, d.plate_letter, d.plate_three, d.plate_iran, "
    "d.vehicle_type, d.body_type, d.capacity_ton, d.cargo_kinds, "
    "COALESCE(SUM(x.debit - x.credit), 0) AS debt "
    "FROM drivers d JOIN debts x ON x.driver_id = d.id AND x.status <> 'settled' "
    "GROUP BY d.id HAVING debt >= :m ORDER BY debt DESC");

// The route source as the bulk-send tab fills it: a frequent destination, bills
// of the last year, drivers owing at least 1,000,000 rials.
void BM_FilterDrivers(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    Database db(company_file());
    base::Context ctx(db, base::system_session());
    sqlite3* raw = raw_open(company_file());
    sms::FleetFilter filter;
    filter.destination = sms::destinations(ctx, 4).value(3);
    const QString last = db.scalar(QStringLiteral("SELECT MAX(date) FROM bills")).toString();
    filter.since = QString::number(last.left(4).toInt() - 1) + last.mid(4);
    filter.min_debt = 1000000;
    const QVariantMap binds{{QStringLiteral("dst"), QLatin1Char('%') + filter.destination + QLatin1Char('%')},
                            {QStringLiteral("since"), filter.since},
                            {QStringLiteral("md"), filter.min_debt}};
    sms::filter_drivers(ctx, filter);
    double ours = 0, reference = 0, ours_cpu = 0, reference_cpu = 0;
    int runs = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        const double t = seconds(ours_cpu, [&] { rows = sms::filter_drivers(ctx, filter).size(); });
        state.SetIterationTime(t);
        ours += t;
        reference += seconds(reference_cpu, [&] { raw_rows(raw, FLEET_SQL, binds); });
        ++runs;
    }
    sqlite3_close(raw);
    report(state, ours, reference, runs);
    report_cpu(state, ours_cpu, reference_cpu, runs);
    within_ratio(state, 1.5, "raw SQL");
    state.counters["drivers"] = double(rows);
}

void BM_Debtors(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    Database db(company_file());
    base::Context ctx(db, base::system_session());
    sqlite3* raw = raw_open(company_file());
    sms::debtors(ctx);
    double ours = 0, reference = 0, ours_cpu = 0, reference_cpu = 0, layer = 0;
    int runs = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        const double t = seconds(ours_cpu, [&] { rows = sms::debtors(ctx).size(); });
        state.SetIterationTime(t);
        ours += t;
        reference += seconds(reference_cpu, [&] { raw_rows(raw, DEBTORS_SQL, {{QStringLiteral("m"), 1}}); });
        // The same SQL through the database layer alone: what reading the values costs.
        layer += seconds([&] {
            benchmark::DoNotOptimize(db.fetch_compact(DEBTORS_SQL, {{QStringLiteral("m"), 1}}).size());
        });
        ++runs;
    }
    state.counters["fetch_compact_ms"] = layer * 1000 / runs;
    sqlite3_close(raw);
    report(state, ours, reference, runs);
    report_cpu(state, ours_cpu, reference_cpu, runs);
    within_ratio(state, 1.5, "raw SQL");
    state.counters["drivers"] = double(rows);
}

// The reference: the same slot replacements in a plain loop, with the company
// record and the stop list read once, giving the same texts as the preview.
QStringList plain_loop(base::Context& ctx, const sms::Recipients& rows, qint64* parts)
{
    static const QRegularExpression blank_run(QStringLiteral("[ \\t]{2,}"));
    const QString body = catalog::get(QStringLiteral("debt_with_plate"))->body;
    const QVariantMap automatic = policy::auto_values(ctx);
    const QSet<QString> stop = policy::blocked(ctx);
    const QString company = policy::clean_value(QStringLiteral("company"), automatic.value(QStringLiteral("company")));
    const QString phone = policy::clean_value(QStringLiteral("phone"), automatic.value(QStringLiteral("phone")));
    QStringList texts;
    texts.reserve(rows.size());
    *parts = 0;
    for (const QVariantMap& row : rows) {
        QString text = body;
        text.replace(QStringLiteral("{driver}"), policy::clean_value(QStringLiteral("driver"), row.value("name")));
        text.replace(QStringLiteral("{plate}"), policy::clean_value(QStringLiteral("plate"), row.value("plate")));
        text.replace(QStringLiteral("{debt}"), app::core::money::fmt_amount(row.value("debt").toLongLong()));
        text.replace(QStringLiteral("{company}"), company);
        text.replace(QStringLiteral("{phone}"), phone);
        text.replace(blank_run, QStringLiteral(" "));
        text = text.trimmed();
        if (row.value("valid").toBool() && !stop.contains(row.value("mobile").toString()))
            *parts += policy::parts(text);
        texts.append(text);
    }
    return texts;
}

void BM_Preview(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    Database db(company_file());
    base::Context ctx(db, base::system_session());
    sms::Recipients rows = to_maps(sms::debtors(ctx).mid(0, 1000));
    // Both sides make the same texts (the list has one row per number).
    qint64 reference_parts = 0;
    const QStringList expected = plain_loop(ctx, rows, &reference_parts);
    const sms::Preview check = sms::preview(ctx, QStringLiteral("debt_with_plate"), rows);
    int differ = 0;
    for (qsizetype i = 0; i < check.rows.size(); ++i)
        differ += check.rows[i].value(QStringLiteral("text")).toString() != expected.value(i);
    state.counters["texts_differing"] = differ;
    double ours = 0, reference = 0;
    int runs = 0;
    qint64 parts = 0;
    for (auto _ : state) {
        const double t = seconds([&] {
            parts = sms::preview(ctx, QStringLiteral("debt_with_plate"), rows).parts;
        });
        state.SetIterationTime(t);
        ours += t;
        reference += seconds([&] { benchmark::DoNotOptimize(plain_loop(ctx, rows, &reference_parts)); });
        ++runs;
    }
    state.counters["ref_parts"] = double(reference_parts);
    report(state, ours, reference, runs);
    within_ratio(state, 2, "raw SQL");
    state.counters["recipients"] = double(rows.size());
    state.counters["parts"] = double(parts);
}

}  // namespace

BENCHMARK(BM_FilterDrivers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Debtors)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Preview)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) { return big_company::run_core_benchmarks(argc, argv); }
