// Delivered tonnage and opening debts on the large company, each beside its
// raw SQLite reference: reading and matching a month of factory rows against
// the bills-to-drivers range query (and against the floor of that work: the
// same read, the file cut bare into cells and the answer's maps made), the
// opening-debt preview of 10,000 rows against one joined lookup per row, and a
// 10,000-row opening import against inserting 10,000 debts in one transaction.
// Targets: reading and matching <= 1.15 x its floor, the preview <= 2 x the
// look-ups, the import < 5 s.
#include "app/core/jalali.h"
#include "app/services/debt_import/debt_import.h"
#include "app/services/delivery/delivery.h"
#include "big_company.h"

#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <vector>

namespace delivery = app::services::delivery;
namespace debt_import = app::services::debt_import;
using big_company::context;

namespace {

constexpr int FACTORY_ROWS = 5000;
constexpr int OPENING_ROWS = 10000;

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// The median of five runs of `work`, in milliseconds.
template <class F>
double median_ms(F&& work)
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[2];
}

void write_csv(const QString& path, const QStringList& lines)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

// The last 31 days that hold bills, and a factory row for bills of drivers with plates.
struct FactoryFile {
    QString path, lo, hi;
};
const FactoryFile& factory_file()
{
    static const FactoryFile file = [] {
        FactoryFile f;
        f.hi = context().db.scalar(QStringLiteral("SELECT MAX(date) FROM bills")).toString();
        f.lo = app::core::jalali::add_days(f.hi, -30);
        const auto rows = context().db.fetchall(
            QStringLiteral("SELECT b.date, d.plate_two, d.plate_letter, d.plate_three FROM bills b "
                           "JOIN drivers d ON d.id = b.driver_id WHERE b.date BETWEEN :lo AND :hi "
                           "AND d.plate_three <> '' AND d.plate_two <> '' ORDER BY b.id LIMIT :n"),
            {{QStringLiteral("lo"), f.lo}, {QStringLiteral("hi"), f.hi}, {QStringLiteral("n"), FACTORY_ROWS}});
        QStringList lines {QStringLiteral("تاریخ حواله,شماره پلاک,تناژ تحویلی,شماره توزیع")};
        for (int i = 0; i < FACTORY_ROWS; ++i) {
            const QVariantMap r = rows.isEmpty() ? QVariantMap() : rows[i % rows.size()];
            lines << r.value(QStringLiteral("date")).toString() + QLatin1Char(',') +
                         r.value(QStringLiteral("plate_two")).toString() + QLatin1Char(' ') +
                         r.value(QStringLiteral("plate_letter")).toString() + QLatin1Char(' ') +
                         r.value(QStringLiteral("plate_three")).toString() + QStringLiteral(",24/") +
                         QString::number(100 + i % 900) + QLatin1Char(',') + QString::number(90000 + i);
        }
        f.path = scratch().filePath(QStringLiteral("factory.csv"));
        write_csv(f.path, lines);
        return f;
    }();
    return file;
}

// Opening rows of drivers on file, dated on days that hold no debt of theirs.
QString opening_file()
{
    static const QString path = [] {
        const auto names = context().db.fetchall(QStringLiteral("SELECT full_name FROM drivers ORDER BY id LIMIT 500"));
        QStringList lines {QStringLiteral("تاریخ,نام راننده,مبلغ بدهی,توضیحات")};
        for (int i = 0; i < OPENING_ROWS; ++i)
            lines << QStringLiteral("1390/01/%1,").arg(1 + i % 28, 2, 10, QLatin1Char('0')) +
                         names[i % names.size()].value(QStringLiteral("full_name")).toString() + QLatin1Char(',') +
                         QString::number(1000003 + i) + QStringLiteral(",بدهی قبلی");
        const QString p = scratch().filePath(QStringLiteral("opening.csv"));
        write_csv(p, lines);
        return p;
    }();
    return path;
}

// What the call may add over its floor: its own maps' keys and the matching.
constexpr double READ_AND_MATCH_X_FLOOR = 1.15;

void BM_read_and_match(benchmark::State& state)
{
    if (!big_company::have_file(state))
        return;
    const FactoryFile& f = factory_file();
    const double ref = big_company::raw_ms(
        QStringLiteral("SELECT b.id, b.date, b.bill_no, b.weight, b.freight_amount, b.delivered_weight, "
                       "b.is_after_receipt, b.ar_status, b.driver_name, d.full_name, d.plate_two, d.plate_letter, "
                       "d.plate_three, d.plate_iran FROM bills b JOIN drivers d ON d.id = b.driver_id "
                       "WHERE b.date BETWEEN :lo AND :hi"),
        {{QStringLiteral("lo"), app::core::jalali::add_days(f.lo, -1)},
         {QStringLiteral("hi"), app::core::jalali::add_days(f.hi, 1)}});
    big_company::measure(state, ref, [&] {
        const QVariantList items = delivery::read_items(f.path);
        return qint64(delivery::match(context(), items).value(QStringLiteral("matched")).toList().size());
    });
    // The floor of the work itself, measured in the same run: the raw range
    // read above, the factory file read bare (its lines cut at the commas) and
    // the answer's maps made and let go (every row read, entry and group the
    // call hands back, made again from the values of one answer). No reading
    // and matching can take less; floor_ratio is it over the raw read (about
    // 3, where a target of 3 times the raw read would leave nothing to the
    // call), and x_floor the call over it: the target is relative to the floor.
    const double csv = median_ms([&] {
        QFile file(f.path);
        file.open(QIODevice::ReadOnly);
        QList<QVariantList> cells;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QVariantList row;
            for (const QString& cell : line.split(QLatin1Char(',')))
                row.append(cell);
            cells.append(row);
        }
        benchmark::DoNotOptimize(cells.size());
    });
    const QVariantList items = delivery::read_items(f.path);
    const QVariantMap answer = delivery::match(context(), items);
    // Their keys and values laid out flat first, so that making them again
    // does not depend on how the call laid out its own.
    std::vector<std::vector<std::pair<QString, QVariant>>> entries;
    for (const QVariantList& maps : {items, answer.value(QStringLiteral("matched")).toList(),
                                     answer.value(QStringLiteral("unmatched")).toList()})
        for (const QVariant& m : maps) {
            const QVariantMap given = m.toMap();
            auto& flat = entries.emplace_back();
            for (auto it = given.cbegin(); it != given.cend(); ++it)
                flat.emplace_back(it.key(), it.value());
        }
    const double made = median_ms([&] {
        QVariantList again;
        again.reserve(qsizetype(entries.size()));
        for (const auto& map : entries) {
            std::map<QString, QVariant> fresh;
            for (const auto& [key, value] : map)
                fresh.emplace_hint(fresh.end(), key, value);
            again.append(QVariantMap(std::move(fresh)));
        }
        benchmark::DoNotOptimize(again.size());
    });
    const double floor = ref + csv + made;
    state.counters["floor_ms"] = floor;
    state.counters["floor_ratio"] = floor / ref;
    state.counters["x_floor"] = state.counters["ms"].value / floor;
    big_company::verdict(state, state.counters["x_floor"].value, READ_AND_MATCH_X_FLOOR, "x floor");
}

void BM_opening_preview(benchmark::State& state)
{
    if (!big_company::have_file(state))
        return;
    const QString path = opening_file();
    const auto names = context().db.fetchall(QStringLiteral("SELECT full_name FROM drivers ORDER BY id LIMIT 500"));
    // One joined lookup per row on a prepared statement, as a hand-written import would make.
    sqlite3* db = nullptr;
    sqlite3_open_v2(big_company::big_company_path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // Its processor time too (the mean of its runs), for the cpu_ratio that a
    // loaded machine leaves readable.
    const double ref_cpu_start = big_company::thread_cpu_ms();
    const double ref = [&] {
        std::vector<double> times;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer timer;
            timer.start();
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db,
                               "SELECT 1 FROM debts d JOIN drivers r ON r.id = d.driver_id "
                               "WHERE d.date = ?1 AND d.debit = ?2 AND r.full_name = ?3 LIMIT 1",
                               -1, &stmt, nullptr);
            for (int i = 0; i < OPENING_ROWS; ++i) {
                const QByteArray date = QStringLiteral("1390/01/%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')).toUtf8();
                const QByteArray name = names[i % names.size()].value(QStringLiteral("full_name")).toString().toUtf8();
                sqlite3_bind_text(stmt, 1, date.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(stmt, 2, 1000003 + i);
                sqlite3_bind_text(stmt, 3, name.constData(), -1, SQLITE_TRANSIENT);
                while (sqlite3_step(stmt) == SQLITE_ROW) {
                }
                sqlite3_reset(stmt);
            }
            sqlite3_finalize(stmt);
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(times.begin(), times.end());
        return times[1];
    }();
    big_company::raw_cpu_ms_pending() += (big_company::thread_cpu_ms() - ref_cpu_start) / 3;
    sqlite3_close(db);
    big_company::measure(state, ref, [&] {
        return qint64(debt_import::preview(context(), path).value(QStringLiteral("ready")).toInt());
    });
    big_company::within_ratio(state, 2, "raw look-ups");
}

void BM_opening_run(benchmark::State& state)
{
    if (!big_company::have_file(state))
        return;
    const QVariantList items = debt_import::preview(context(), opening_file()).value(QStringLiteral("items")).toList();
    const qint64 driver = context().db.scalar(QStringLiteral("SELECT MIN(id) FROM drivers")).toLongLong();
    // The reference's processor time too (the mean of its five runs), for the
    // cpu_ratio that a loaded machine leaves readable.
    const double ref_cpu_start = big_company::thread_cpu_ms();
    const double ref = big_company::raw_write_ms([&](sqlite3* db) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO debts (date, driver_id, debit, credit, description, status, source, category) "
                           "VALUES ('1390/01/01', ?1, ?2, 0, 'x', 'open', 'opening', 'opening')",
                           -1, &stmt, nullptr);
        for (int i = 0; i < OPENING_ROWS; ++i) {
            sqlite3_bind_int64(stmt, 1, driver);
            sqlite3_bind_int64(stmt, 2, 1000003 + i);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    big_company::raw_cpu_ms_pending() += (big_company::thread_cpu_ms() - ref_cpu_start) / 5;
    // Every run is undone at once, so the file stays as it was.
    big_company::measure(state, ref, [&] {
        const QVariantMap res = debt_import::run(context(), items, QStringLiteral("bench.csv"));
        debt_import::undo(context(), res.value(QStringLiteral("batch_id")).toLongLong());
        return qint64(res.value(QStringLiteral("added")).toInt());
    });
    big_company::within_ms(state, 5000);
}

}  // namespace

BENCHMARK(BM_read_and_match)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_opening_preview)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_opening_run)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
