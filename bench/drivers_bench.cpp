// Drivers and plates on the large company file (VELCURIN_BIG_COMPANY, made by
// make_big_company), each figure beside the same SQL through the raw SQLite C
// API, with the ratio:
//   list_drivers with balances and bill counts, 30,000 drivers   target ratio <= 1.5
//   find_or_create, 20,000 import rows over 8,000 plates          target < 10 s
//   similar_plates                                                 target < 300 ms
//   missing_for_after_receipt                                      target < 300 ms
#include "app/core/db/db.h"
#include "app/services/base/base.h"
#include "app/services/drivers/drivers.h"
#include "app/services/plate_banks.h"
#include "bench_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

using namespace app::core::db;
namespace base = app::services::base;
namespace drivers = app::services::drivers;
namespace plate_banks = app::services::plate_banks;
namespace fs = std::filesystem;

using namespace bench_support;

namespace {

// NULLIF turns an empty text into NULL, so an empty card or sheba on the plate falls back to the
// driver's own, each by itself. bank_on_plate is 1 as soon as the plate holds one of the two.
// Since d.* already brings card_no and sheba, the raw result has two columns of each of these
// names.
const QString LIST_SQL = QStringLiteral(
    "SELECT d.*, COALESCE(NULLIF(pb.card_no,''), d.card_no) AS card_no, "
    "COALESCE(NULLIF(pb.sheba,''), d.sheba) AS sheba, "
    "COALESCE(NULLIF(pb.card_no,''), NULLIF(pb.sheba,'')) IS NOT NULL AS bank_on_plate, "
    "COALESCE((SELECT SUM(x.debit - x.credit) FROM debts x WHERE x.driver_id = d.id), 0) AS balance, "
    "(SELECT COUNT(*) FROM bills b WHERE b.driver_id = d.id) AS bills_count "
    "FROM drivers d LEFT JOIN plate_banks pb ON pb.plate_key = d.plate_key WHERE 1=1 "
    "ORDER BY d.is_active DESC, d.full_name");

// The drivers page's list: one query with correlated balances and bill counts.
void BM_ListDrivers(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    Database db(big_file());
    base::Context ctx(db, base::system_session());
    sqlite3* raw = raw_open(big_file());
    // One call outside the figures, so that first-time costs such as a cold cache do not fall on
    // the first measured round.
    drivers::list_drivers(ctx);
    double ours = 0, reference = 0, row_form = 0, ours_cpu = 0, reference_cpu = 0;
    int runs = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        const double t = seconds(ours_cpu, [&] { rows = drivers::list_drivers(ctx).size(); });
        // The benchmark is registered with manual time, so this is the time the library sees; the
        // reference and fetchall runs in the same round stay out of it. Taking them in turn lets a
        // slow spell of the machine touch both sides.
        state.SetIterationTime(t);
        ours += t;
        reference += seconds(reference_cpu, [&] { raw_rows(raw, LIST_SQL); });
        // The same SQL through the database layer alone: what the name->value rows cost.
        row_form += seconds([&] { benchmark::DoNotOptimize(db.fetchall(LIST_SQL).size()); });
        ++runs;
    }
    sqlite3_close(raw);
    report(state, ours, reference, runs);
    report_cpu(state, ours_cpu, reference_cpu, runs);
    // The sums are in seconds: 2 s over 5 runs shows as 400 ms.
    state.counters["fetchall_ms"] = row_form * 1000 / runs;
    // Fixed figures to compare with, not measured in this run: 508 ms at a ratio of 1.7 means a
    // raw statement of about 299 ms.
    state.counters["before_ms"] = 508;
    state.counters["before_ratio"] = 1.7;
    // The same statement stepped raw takes about 300 ms itself.
    within_ratio(state, 1.5, "raw SQL");
    state.counters["drivers"] = double(rows);
}

// A driver stays in when either plate_two or plate_three is filled; one with both empty or NULL is
// left out.
const QString SIMILAR_LIGHT_SQL = QStringLiteral(
    "SELECT d.id, d.plate_two, d.plate_letter, d.plate_three, d.plate_iran FROM drivers d "
    "WHERE COALESCE(d.plate_three,'') <> '' OR COALESCE(d.plate_two,'') <> '' ORDER BY d.full_name");

// The ids go straight into the SQL text, so they must be plain numbers as read from the id column:
// 3 and 7 give "IN (3,7)". Balance and bill count are subqueries run for each driver found.
QString similar_detail_sql(const QStringList& ids)
{
    return QStringLiteral("SELECT d.*, COALESCE((SELECT COUNT(*) FROM bills b WHERE b.driver_id=d.id), 0) "
                          "AS bills_count, COALESCE((SELECT SUM(x.debit-x.credit) FROM debts x "
                          "WHERE x.driver_id=d.id), 0) AS balance FROM drivers d WHERE d.id IN (") +
           ids.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Plates that differ only in their Iran code, grouped for review.
void BM_SimilarPlates(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    Database db(big_file());
    base::Context ctx(db, base::system_session());
    sqlite3* raw = raw_open(big_file());
    // The reference runs the same two statements: the light pass and the detail
    // read of the grouped files (500 ids a statement).
    QList<QStringList> chunks{{}};
    // This call only collects the ids for the reference and is not timed. It also serves as the
    // first run before the measured ones.
    for (const QVariantMap& g : drivers::similar_plates(ctx))
        for (const QVariant& d : g.value(QStringLiteral("drivers")).toList()) {
            // 1,200 ids make lists of 500, 500 and 200. The list starts with one empty chunk so
            // that last() is valid from the first id on; with no groups that chunk stays empty and
            // the reference skips it.
            if (chunks.last().size() == 500)
                chunks.append(QStringList());
            chunks.last().append(d.toMap().value(QStringLiteral("id")).toString());
        }
    double ours = 0, reference = 0;
    int runs = 0;
    qsizetype groups = 0;
    for (auto _ : state) {
        const double t = seconds([&] { groups = drivers::similar_plates(ctx).size(); });
        state.SetIterationTime(t);
        ours += t;
        reference += seconds([&] {
            raw_rows(raw, SIMILAR_LIGHT_SQL);
            for (const QStringList& ids : chunks)
                if (!ids.isEmpty())
                    raw_rows(raw, similar_detail_sql(ids));
        });
        ++runs;
    }
    sqlite3_close(raw);
    report(state, ours, reference, runs);
    within_ms(state, 300, "ours_ms");
    state.counters["groups"] = double(groups);
}

// One row per plate key, however many drivers share it. The HAVING keeps a plate only when both
// its card and its sheba are empty; a plate without a plate_banks row gives NULL there and counts
// as empty too. A plate with just a sheba is therefore left out. The drivers' own accounts do not
// affect this and come back as drv_card and drv_sheba.
const QString MISSING_SQL = QStringLiteral(
    "SELECT d.plate_key AS plate_key, MIN(d.id) AS driver_id, COUNT(DISTINCT b.id) AS bills, "
    "SUM(COALESCE(b.freight_amount, 0)) AS freight, GROUP_CONCAT(DISTINCT d.full_name) AS driver_names, "
    "MAX(COALESCE(d.mobile, d.mobile2, '')) AS mobile, '' AS card_no, '' AS sheba, "
    "MAX(COALESCE(d.card_no, '')) AS drv_card, MAX(COALESCE(d.sheba, '')) AS drv_sheba, "
    "MAX(COALESCE(d.plate_two, '')) AS plate_two, MAX(COALESCE(d.plate_letter, '')) AS plate_letter, "
    "MAX(COALESCE(d.plate_three, '')) AS plate_three, MAX(COALESCE(d.plate_iran, '')) AS plate_iran "
    "FROM bills b JOIN drivers d ON d.id = b.driver_id LEFT JOIN plate_banks pb ON pb.plate_key = d.plate_key "
    "WHERE b.is_after_receipt = 1 AND b.ar_status = 'pending' AND COALESCE(d.plate_key, '') <> '' "
    "GROUP BY d.plate_key "
    "HAVING MAX(COALESCE(pb.card_no, '')) = '' AND MAX(COALESCE(pb.sheba, '')) = '' "
    "ORDER BY SUM(COALESCE(b.freight_amount, 0)) DESC");

// Plates with pending after-receipt freight and no account.
void BM_MissingForAfterReceipt(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    Database db(big_file());
    base::Context ctx(db, base::system_session());
    sqlite3* raw = raw_open(big_file());
    // Run once untimed, as in the list benchmark above.
    plate_banks::missing_for_after_receipt(ctx);
    double ours = 0, reference = 0;
    int runs = 0;
    qsizetype plates = 0;
    for (auto _ : state) {
        const double t = seconds([&] { plates = plate_banks::missing_for_after_receipt(ctx).size(); });
        state.SetIterationTime(t);
        ours += t;
        reference += seconds([&] { raw_rows(raw, MISSING_SQL); });
        ++runs;
    }
    sqlite3_close(raw);
    report(state, ours, reference, runs);
    within_ms(state, 300, "ours_ms");
    state.counters["plates"] = double(plates);
}

// One row as an import would hand it to find_or_create. The plate map uses the column names of the
// drivers table as its keys.
struct ImportRow {
    QString name;
    QVariantMap plate;
    QString mobile;
};

// 20,000 rows over 8,000 plates: most plates are the company's own, with the
// holder's name, a shortened name, another person's name or no Iran code; the
// rest are new plates.
QList<ImportRow> import_rows(Database& db)
{
    // The fixed seed, together with ORDER BY id below, gives the same rows again for the same
    // company file and standard library, so runs can be compared.
    std::mt19937 rng(20240801);
    const Rows fleet = db.fetchall(QStringLiteral(
        "SELECT full_name, plate_two, plate_letter, plate_three, plate_iran FROM drivers "
        "WHERE COALESCE(plate_key,'')<>'' AND COALESCE(plate_retired_on,'')='' ORDER BY id"));
    QList<ImportRow> plates;
    for (int i = 0; i < 8000; ++i) {
        ImportRow r;
        // Eight entries of every ten, 6,400 of the 8,000, take a plate of the fleet; the other
        // 1,600 get a new one. Fleet plates are drawn with repetition, so two entries may share a
        // plate. With an empty fleet every entry is a new plate.
        if (i % 10 < 8 && !fleet.isEmpty()) {
            const Row& d = fleet.at(std::uniform_int_distribution<qsizetype>(0, fleet.size() - 1)(rng));
            r.plate = {{QStringLiteral("plate_two"), d.value(QStringLiteral("plate_two"))},
                       {QStringLiteral("plate_letter"), d.value(QStringLiteral("plate_letter"))},
                       {QStringLiteral("plate_three"), d.value(QStringLiteral("plate_three"))},
                       {QStringLiteral("plate_iran"), d.value(QStringLiteral("plate_iran"))}};
            const QString name = d.value(QStringLiteral("full_name")).toString();
            switch (i % 10) {
            case 0:
                // Keeps only the last word of the name; a name of one word stays whole.
                r.name = name.section(QLatin1Char(' '), -1);
                break;
            case 1:
                r.name = QStringLiteral("راننده تازه ") + QString::number(i);
                break;
            case 2:
                // An empty Iran code under the holder's full name: the other plate parts are all
                // that can tell this plate from one with another code.
                r.plate[QStringLiteral("plate_iran")] = QString();
                r.name = name;
                break;
            // Endings 3 to 7, half of all entries, keep the holder's full name and the whole
            // plate.
            default:
                r.name = name;
            }
        } else {
            r.name = QStringLiteral("راننده نو ") + QString::number(i);
            // The two number parts repeat every 900 entries and the Iran code then moves on by
            // one, so no two new plates are equal. Entry 8 gives 18, 108 and Iran 10; entry 908
            // gives 18, 108 and Iran 11.
            r.plate = {{QStringLiteral("plate_two"), QString::number(10 + i % 90)},
                       {QStringLiteral("plate_letter"), QStringLiteral("ژ")},
                       {QStringLiteral("plate_three"), QString::number(100 + i % 900)},
                       {QStringLiteral("plate_iran"), QString::number(10 + (i / 900) % 90)}};
        }
        // Padded to seven digits: entry 42 gets 09120000042.
        r.mobile = QStringLiteral("0912%1").arg(i, 7, 10, QLatin1Char('0'));
        plates.append(r);
    }
    QList<ImportRow> rows;
    // The first 8,000 rows take every entry once, so none is missing; the other 12,000 repeat
    // entries drawn at random. The shuffle then mixes first sightings with repeats.
    for (int i = 0; i < 20000; ++i)
        rows.append(plates.at(i < 8000 ? i : std::uniform_int_distribution<int>(0, 7999)(rng)));
    std::shuffle(rows.begin(), rows.end(), rng);
    return rows;
}

// Find-or-create over one import run with its cache, on a fresh copy of the
// company each time. The reference is the raw work the run cannot avoid: one
// indexed lookup of the row's plate key per distinct row identity.
void BM_FindOrCreateImport(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    const QString copy = QString::fromStdString((fs::path(big_file().toStdString()).parent_path() /
                                                 "drivers_bench_copy.db").string());
    double ours = 0, reference = 0;
    int runs = 0;
    qint64 created = 0;
    qsizetype reported = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // QFile::copy does not overwrite, so an old copy must go first. Its -wal and -shm files go
        // with it, as they belong to the old database and must not meet the new one.
        QFile::remove(copy);
        QFile::remove(copy + QStringLiteral("-wal"));
        QFile::remove(copy + QStringLiteral("-shm"));
        QFile::copy(big_file(), copy);
        Database db(copy);
        base::Context ctx(db, base::system_session());
        // Built from the copy before the clock starts, so generating the rows is not part of the
        // import's time.
        const QList<ImportRow> rows = import_rows(db);
        state.ResumeTiming();
        created = 0;
        QList<QVariantMap> report_rows;
        const double t = seconds([&] {
            // The cache lives for one import run and is shared by all its rows. A new round starts
            // with an empty one, as its database is a fresh copy too.
            drivers::FindCache cache;
            for (const ImportRow& r : rows) {
                // Each row gets its own report list, which is added to report_rows after the call.
                QList<QVariantMap> report;
                drivers::FindArgs args;
                args.cache = &cache;
                args.report = &report;
                args.mobile = r.mobile;
                args.date = QStringLiteral("1403/06/01");
                if (drivers::find_or_create(ctx, r.name, r.plate, args).second)
                    ++created;
                report_rows.append(report);
            }
        });
        state.SetIterationTime(t);
        ours += t;
        reported = report_rows.size();
        state.PauseTiming();
        // The service's database is let go before the raw connection opens the same copy. The
        // look-ups then run on the file as the import left it, not on the big file.
        db.dispose();
        sqlite3* raw = raw_open(copy);
        QSet<QString> seen;
        reference += seconds([&] {
            for (const ImportRow& r : rows) {
                // Plate key and name together make the identity, so one plate under two names is
                // looked up twice. As the rows repeat 8,000 entries, the 20,000 rows come down to
                // at most 8,000 look-ups.
                const QString key = drivers::plate_key_of(r.plate).toString();
                if (seen.contains(key + r.name))
                    continue;
                seen.insert(key + r.name);
                raw_rows(raw, QStringLiteral("SELECT * FROM drivers WHERE plate_key=:k"), {{QStringLiteral("k"), key}});
            }
        });
        sqlite3_close(raw);
        state.ResumeTiming();
        ++runs;
    }
    QFile::remove(copy);
    QFile::remove(copy + QStringLiteral("-wal"));
    QFile::remove(copy + QStringLiteral("-shm"));
    report(state, ours, reference, runs);
    within_ms(state, 10000, "ours_ms");
    // Both counters are from the last round; neither is summed over rounds.
    state.counters["created"] = double(created);
    state.counters["reported"] = double(reported);
}

}  // namespace

// UseManualTime goes with the SetIterationTime call in each loop; one without the other would
// report a wrong time or none.
BENCHMARK(BM_ListDrivers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SimilarPlates)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MissingForAfterReceipt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
// A single round, since each one copies the company file and imports 20,000 rows.
BENCHMARK(BM_FindOrCreateImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Stands in place of BENCHMARK_MAIN; the result of the shared runner becomes the exit code.
int main(int argc, char** argv) { return big_company::run_core_benchmarks(argc, argv); }
