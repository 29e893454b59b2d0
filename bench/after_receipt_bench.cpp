// The after-receipt list and its issue detection on the big company file
// (about 3,000 pending after-receipt bills on 1,000 plates), and a payment of
// 500 bills on a fresh file, each beside a raw SQLite reference stepped
// through the C API.
//
// The file comes from VELCURIN_BIG_COMPANY (default "big_company.db" in the
// working folder), as written by the large-company generator. Counters: `ms`
// per call, `ref_ms` the raw reference (median of five runs), `ratio` the two
// divided, `rows` the size of the answer. Targets: list and checks under 1 s,
// the payment under 3 s.
#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/services/after_receipt/after_receipt.h"
#include "big_company.h"

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace ar = app::services::after_receipt;
using namespace big_company;

namespace {

// The list's own statement, raw: what the rows cost before basis, plan and display keys.
void BM_list_items_pending(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const auto [sql, params] = ar::_list_query({});
    const double ref = raw_ms(sql, params);
    measure(state, ref, [&] { return qint64(ar::list_items(context()).size()); });
    within_ms(state, 1000);
}

// Reference: the open debts dated after the pay date of every plate with pending
// freight, summed per plate in one statement (the heaviest of the checks' reads).
void BM_detect_issues_pending(benchmark::State& state)
{
    if (!have_file(state))
        return;
    const QList<QVariantMap> rows = ar::list_items(context());
    const QString pay_date = app::core::jalali::today();
    const double ref = raw_ms(
        QStringLiteral("SELECT d.plate_key, COUNT(x.id), COALESCE(SUM(x.debit - x.credit), 0)"
                       " FROM (SELECT DISTINCT d0.plate_key FROM bills b JOIN drivers d0 ON d0.id = b.driver_id"
                       "       WHERE b.is_after_receipt = 1 AND b.ar_status = 'pending') d"
                       " JOIN drivers h ON h.plate_key = d.plate_key"
                       " LEFT JOIN debts x ON x.driver_id = h.id AND x.status <> 'settled' AND x.date > :dt"
                       " GROUP BY d.plate_key"),
        {{QStringLiteral("dt"), pay_date}});
    measure(state, ref, [&] { return qint64(ar::detect_issues(context(), rows, pay_date).size()); });
    within_ms(state, 1000);
}

// ---- paying ----
//
// 500 bills, each of its own plate with three open debts, paid in one call on
// a fresh company file; the reference writes the same rows (per deduction a
// receipt with its audit entry, the debt's new credit and status and a ledger
// row; per bill its paid fields and audit entry) through the C API in one
// transaction on a copy of the same file. Target: under 3 s.

constexpr int PAY_BILLS = 500;
constexpr int DEBTS_PER_BILL = 3;
const QString PAY_DATE = QStringLiteral("1403/03/01");

// A fresh company of PAY_BILLS plates, each with one pending after-receipt bill and three debts.
QString make_pay_company(const QString& folder)
{
    const QString path = folder + QStringLiteral("/pay.db");
    app::core::db::Database db(path);
    db.initialize();
    db.write([&](app::core::db::Connection& c) {
        const auto& drivers = app::core::db::table(QStringLiteral("drivers"));
        const auto& bills = app::core::db::table(QStringLiteral("bills"));
        const auto& debts = app::core::db::table(QStringLiteral("debts"));
        for (int i = 0; i < PAY_BILLS; ++i) {
            const QString three = QString::number(100 + i);
            const qint64 driver = drivers.insert(c, {{"full_name", QStringLiteral("راننده %1").arg(i)},
                                                     {"plate_two", "12"}, {"plate_letter", "ع"},
                                                     {"plate_three", three}, {"plate_iran", "45"},
                                                     {"plate_key", three + QStringLiteral("45ع12")}});
            bills.insert(c, {{"date", "1403/02/01"}, {"bill_no", QString::number(5000 + i)}, {"driver_id", driver},
                             {"freight_amount", 9000000}, {"is_after_receipt", 1}});
            for (int d = 0; d < DEBTS_PER_BILL; ++d)
                debts.insert(c, {{"date", QStringLiteral("1403/01/0%1").arg(d + 1)}, {"driver_id", driver},
                                 {"debit", 1000000}, {"category", "manual"}});
        }
    });
    db.dispose();
    return path;
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    return stmt;
}

void step_reset(sqlite3_stmt* stmt)
{
    if (sqlite3_step(stmt) != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(stmt)));
    sqlite3_reset(stmt);
}

void bind_text(sqlite3_stmt* stmt, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// The payment's rows written directly: what the service writes, without its reads and checks.
double raw_pay_ms(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA foreign_keys=ON; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                 nullptr);
    QList<std::pair<qint64, QList<qint64>>> work;
    {
        sqlite3_stmt* s = prepare(db, "SELECT b.id, d.id FROM bills b JOIN debts d ON d.driver_id = b.driver_id"
                                      " WHERE b.is_after_receipt = 1 ORDER BY b.date, b.id, d.date, d.id");
        while (sqlite3_step(s) == SQLITE_ROW) {
            const qint64 bill = sqlite3_column_int64(s, 0);
            if (work.isEmpty() || work.last().first != bill)
                work.append(std::make_pair(bill, QList<qint64>()));
            work.last().second << sqlite3_column_int64(s, 1);
        }
        sqlite3_finalize(s);
    }
    const QString stamp = app::core::jalali::now_str();
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* receipt = prepare(db, "INSERT INTO debt_payments (debt_id, date, amount, method, in_daily_cash, notes,"
                                        " created_by, uid, created_at) VALUES (?, ?, ?, 'offset', 0, ?, NULL, ?, ?)");
    sqlite3_stmt* stamp_bill = prepare(db, "UPDATE debt_payments SET offset_bill_id = ? WHERE id = ?");
    sqlite3_stmt* credit = prepare(db, "UPDATE debts SET credit = credit + ?, status = CASE WHEN credit + ? >= debit"
                                       " THEN 'settled' ELSE 'partial' END, settled_date = CASE WHEN credit + ? >= debit"
                                       " THEN ? END WHERE id = ?");
    sqlite3_stmt* ledger = prepare(db, "INSERT INTO offset_ledger (pay_date, source_bill_id, debt_id, driver_id, plate_key,"
                                       " amount, debt_remaining_after, uid, created_at)"
                                       " SELECT ?, ?, id, driver_id, '', ?, debit - credit, ?, ? FROM debts WHERE id = ?");
    sqlite3_stmt* bill = prepare(db, "UPDATE bills SET ar_status = 'paid', ar_paid_date = ?, ar_paid_at = ?,"
                                     " ar_offset_amount = ?, ar_paid_amount = ? WHERE id = ?");
    sqlite3_stmt* audit = prepare(db, "INSERT INTO audit_log (ts, username, action, entity, entity_id, details)"
                                      " VALUES (?, 'system', ?, ?, ?, '{}')");
    const qint64 amount = 1000000;
    for (const auto& [bill_id, debt_ids] : work) {
        for (const qint64 debt_id : debt_ids) {
            sqlite3_bind_int64(receipt, 1, debt_id);
            bind_text(receipt, 2, PAY_DATE);
            sqlite3_bind_int64(receipt, 3, amount);
            bind_text(receipt, 4, QStringLiteral("تهاتر با کرایه بارنامه %1").arg(bill_id));
            bind_text(receipt, 5, app::core::db::new_uid());
            bind_text(receipt, 6, stamp);
            step_reset(receipt);
            const qint64 receipt_id = sqlite3_last_insert_rowid(db);
            bind_text(audit, 1, QStringLiteral("create"));
            bind_text(audit, 2, QStringLiteral("debt_payment"));
            sqlite3_bind_int64(audit, 3, receipt_id);
            bind_text(audit, 4, stamp);
            step_reset(audit);
            sqlite3_bind_int64(stamp_bill, 1, bill_id);
            sqlite3_bind_int64(stamp_bill, 2, receipt_id);
            step_reset(stamp_bill);
            for (int i = 1; i <= 3; ++i)
                sqlite3_bind_int64(credit, i, amount);
            bind_text(credit, 4, PAY_DATE);
            sqlite3_bind_int64(credit, 5, debt_id);
            step_reset(credit);
            bind_text(ledger, 1, PAY_DATE);
            sqlite3_bind_int64(ledger, 2, bill_id);
            sqlite3_bind_int64(ledger, 3, amount);
            bind_text(ledger, 4, app::core::db::new_uid());
            bind_text(ledger, 5, stamp);
            sqlite3_bind_int64(ledger, 6, debt_id);
            step_reset(ledger);
        }
        bind_text(bill, 1, PAY_DATE);
        bind_text(bill, 2, stamp);
        sqlite3_bind_int64(bill, 3, amount * debt_ids.size());
        sqlite3_bind_int64(bill, 4, 9000000 - amount * debt_ids.size());
        sqlite3_bind_int64(bill, 5, bill_id);
        step_reset(bill);
        bind_text(audit, 1, QStringLiteral("update"));
        bind_text(audit, 2, QStringLiteral("bill"));
        sqlite3_bind_int64(audit, 3, bill_id);
        bind_text(audit, 4, stamp);
        step_reset(audit);
    }
    for (sqlite3_stmt* s : {receipt, stamp_bill, credit, ledger, bill, audit})
        sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    return ms;
}

void BM_pay_500_bills_3_deductions(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString master = make_pay_company(folder.path());
    std::vector<double> service;
    std::vector<double> reference;
    qint64 deductions = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString run = folder.path() + QStringLiteral("/run.db");
        const QString raw = folder.path() + QStringLiteral("/raw.db");
        for (const QString& copy : {run, raw}) {
            QFile::remove(copy);
            QFile::copy(master, copy);
        }
        Context ctx(app::core::db::Database(run), app::services::base::system_session());
        QList<qint64> ids;
        for (const QVariantMap& row : ctx.db.fetchall(QStringLiteral("SELECT id FROM bills WHERE is_after_receipt = 1")))
            ids << row.value(QStringLiteral("id")).toLongLong();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const QVariantMap result = ar::pay(ctx, ids, PAY_DATE);
        service.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        deductions = ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM offset_ledger")).toLongLong();
        if (result.value(QStringLiteral("count")).toLongLong() != PAY_BILLS || deductions != PAY_BILLS * DEBTS_PER_BILL)
            state.SkipWithError("the payment did not record every deduction");
        ctx.db.dispose();
        reference.push_back(raw_pay_ms(raw));
        state.ResumeTiming();
    }
    std::sort(service.begin(), service.end());
    std::sort(reference.begin(), reference.end());
    const double ms = service[service.size() / 2];
    const double ref = reference[reference.size() / 2];
    state.counters["ms"] = ms;
    state.counters["ref_ms"] = ref;
    state.counters["ratio"] = ms / ref;
    state.counters["rows"] = double(deductions);
    within_ms(state, 3000);
    std::printf("pay 500 bills x 3 deductions: %.0f ms, raw SQLite %.0f ms, ratio %.1f (target < 3000 ms)\n", ms, ref,
                ms / ref);
}

}  // namespace

BENCHMARK(BM_list_items_pending)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_detect_issues_pending)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK(BM_pay_500_bills_3_deductions)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
