// Paying after-receipt freight and undoing a payment.
//
// A payment is all or nothing: the whole call is one transaction. The plan is
// built first, from committed data, exactly as the preview builds it; then one
// transaction books the plate's unbooked commissions as debts, records every
// deduction (an "offset" receipt on the debt and a ledger row) and marks the
// bills paid. Any refusal rolls all of it back, and the topics are announced
// only after the commit. An undo is one transaction as well.
#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/services/after_receipt/internal.h"
#include "app/services/debts/debts.h"

#include <QSet>

namespace app::services::after_receipt {

using app::services::base::ServiceError;
namespace base = app::services::base;
namespace debts = app::services::debts;

namespace {

const QString BILL = QStringLiteral("bill");
const QString PAID = QStringLiteral("paid");
const QString PAY_DATE_LABEL = QStringLiteral("تاریخ پرداخت");

// How messages and notes name a bill: its number, or its id without one.
QString bill_number(const QVariantMap& row)
{
    const QString no = row.value(QStringLiteral("bill_no")).toString().trimmed();
    return no.isEmpty() ? row.value(ID).toString() : no;
}

QList<QVariantMap> load_bills(Context& ctx, const QList<qint64>& bill_ids)
{
    return ctx.db.fetchall(
        QStringLiteral("SELECT b.*, (SELECT x.id FROM debts x WHERE x.bill_id = b.id LIMIT 1) AS debt_id"
                       " FROM bills b WHERE b.id IN (SELECT value FROM json_each(:ids)) ORDER BY b.date, b.id"),
        {{QStringLiteral("ids"), base::ids_json(bill_ids)}});
}

// Sets each row's `plate_key` from its driver file ("" when the file has none);
// answers the ids of the driver files that exist.
QSet<qint64> attach_plate_keys(Context& ctx, QList<QVariantMap>& rows)
{
    QList<qint64> driver_ids;
    for (const QVariantMap& row : rows) {
        const qint64 id = row.value(QStringLiteral("driver_id")).toLongLong();
        if (!driver_ids.contains(id))
            driver_ids << id;
    }
    QHash<qint64, QString> keys;
    const QList<QVariantMap> drivers =
        ctx.db.fetchall(QStringLiteral("SELECT id, plate_key FROM drivers WHERE id IN (SELECT value FROM json_each(:ids))"),
                        {{QStringLiteral("ids"), base::ids_json(driver_ids)}});
    for (const QVariantMap& d : drivers)
        keys.insert(d.value(ID).toLongLong(), d.value(QStringLiteral("plate_key")).toString());
    for (QVariantMap& row : rows)
        row.insert(QStringLiteral("plate_key"), keys.value(row.value(QStringLiteral("driver_id")).toLongLong(), QString("")));
    const QList<qint64> found = keys.keys();
    return QSet<qint64>(found.cbegin(), found.cend());
}

// Every check of every bill comes before the first write.
void check_bills(const QList<QVariantMap>& rows, const QSet<qint64>& known_drivers, bool offset_debts)
{
    for (const QVariantMap& row : rows) {
        const QString no = bill_number(row);
        if (!row.value(QStringLiteral("is_after_receipt")).toBool())
            throw ServiceError(QStringLiteral("بارنامه ") + no + QStringLiteral(" پس از رسید نیست."));
        if (row.value(QStringLiteral("ar_status")).toString() == PAID)
            throw ServiceError(QStringLiteral("کرایه بارنامه ") + no + QStringLiteral(" قبلا پرداخت شده است."));
        if (!known_drivers.contains(row.value(QStringLiteral("driver_id")).toLongLong()))
            throw ServiceError(QStringLiteral("بارنامه ") + no
                               + QStringLiteral(" راننده ندارد؛ ابتدا راننده آن را مشخص کنید."));
        if (offset_debts) {
            const QString unsaved = unsaved_commission(row);
            if (!unsaved.isEmpty())
                throw ServiceError(unsaved);
        }
    }
}

// The driver files whose unbooked commissions the payment books: every file of
// each bill's plate, or the bill's own file when its plate has none.
QList<qint64> payment_driver_ids(Context& ctx, const QList<QVariantMap>& rows)
{
    QStringList keys;
    for (const QVariantMap& row : rows)
        keys << row.value(QStringLiteral("plate_key")).toString().trimmed();
    const QHash<QString, QList<qint64>> by_key = _plate_driver_ids_of(ctx, keys);
    QList<qint64> all;
    QSet<qint64> seen;
    for (int i = 0; i < rows.size(); ++i) {
        QList<qint64> ids = keys[i].isEmpty() ? QList<qint64>() : by_key.value(keys[i]);
        if (ids.isEmpty())
            ids << rows[i].value(QStringLiteral("driver_id")).toLongLong();
        for (const qint64 id : ids) {
            if (!seen.contains(id)) {
                seen.insert(id);
                all << id;
            }
        }
    }
    return all;
}

// The debts booked for the plan's unbooked commissions, by bill id, read on
// the payment's connection (the highest id wins where a bill has several).
QHash<qint64, QVariantMap> booked_commissions(Connection& c, const BillPlan& plan)
{
    QList<qint64> bill_ids;
    for (const QVariantMap& e : plan.entries) {
        if (e.value(KIND).toString() == QStringLiteral("unbooked_ordinary") && !e.value(BILL_ID).isNull())
            bill_ids << e.value(BILL_ID).toLongLong();
    }
    QHash<qint64, QVariantMap> found;
    if (bill_ids.isEmpty())
        return found;
    const QList<QVariantMap> rows = c.fetchall(
        QStringLiteral("SELECT * FROM debts WHERE bill_id IN (SELECT value FROM json_each(:ids))"
                       " AND status <> 'settled' ORDER BY id"),
        {{QStringLiteral("ids"), base::ids_json(bill_ids)}});
    for (const QVariantMap& d : rows)
        found.insert(d.value(BILL_ID).toLongLong(), d);
    return found;
}

struct PaidBill {
    qint64 paid = 0;
    qint64 offset = 0;
};

// Records one bill's deductions and marks it paid, on the payment's connection.
PaidBill record_bill(Context& ctx, Connection& c, const QVariantMap& row, const BillPlan& plan, const QString& pay_date)
{
    const qint64 bill_id = row.value(ID).toLongLong();
    const qint64 pay_freight = row.value(QStringLiteral("pay_freight")).toLongLong();
    const qint64 freight = pay_freight != 0 ? pay_freight : row.value(QStringLiteral("freight_amount")).toLongLong();
    const QString plate_key = row.value(QStringLiteral("plate_key")).toString();
    const QString notes = QStringLiteral("تهاتر با کرایه بارنامه ") + bill_number(row);
    const QHash<qint64, QVariantMap> booked = booked_commissions(c, plan);
    qint64 offset_total = 0;
    for (const QVariantMap& entry : plan.entries) {
        if (offset_total >= freight)
            break;
        const qint64 amount = entry.value(AMOUNT).toLongLong();
        if (amount <= 0)
            continue;
        QVariantMap debt = entry.value(DEBT).toMap();
        if (debt.isEmpty()) {
            if (entry.value(KIND).toString() == QStringLiteral("unbooked_own"))
                throw ServiceError(QStringLiteral("کمیسیون ثبت‌نشده بارنامه در طرح تهاتر ماند؛ پرداخت متوقف شد."));
            debt = booked.value(entry.value(BILL_ID).toLongLong());
            if (debt.isEmpty())
                continue;
        }
        const qint64 debt_id = debt.value(ID).toLongLong();
        // Receipt and ledger row share the pay date: each ledger row stands beside one
        // offset receipt of the same debt, amount and date.
        const qint64 receipt =
            debts::add_payment(ctx, debt_id, pay_date, amount, QStringLiteral("offset"), false, notes, &c);
        _set_offset_bill(ctx, receipt, bill_id, &c);
        _write_ledger(ctx, pay_date, bill_id, debt, plate_key, amount, &c);
        offset_total += amount;
    }
    base::update_row(ctx, QStringLiteral("bills"), bill_id,
                     {{QStringLiteral("ar_status"), PAID},
                      {QStringLiteral("ar_paid_date"), pay_date},
                      {QStringLiteral("ar_paid_at"), app::core::jalali::now_str()},
                      {QStringLiteral("ar_offset_amount"), offset_total},
                      {QStringLiteral("ar_paid_amount"), freight - offset_total}},
                     BILL, &c);
    return {freight - offset_total, offset_total};
}

}  // namespace

void _set_offset_bill(Context& ctx, qint64 payment_id, qint64 bill_id, Connection* conn)
{
    ctx.db.write(conn, [&](Connection& c) {
        c.execute(QStringLiteral("UPDATE debt_payments SET offset_bill_id = :b WHERE id = :p"),
                  {{QStringLiteral("b"), bill_id}, {QStringLiteral("p"), payment_id}});
    });
}

int _materialize_unbooked(Context& ctx, const QList<qint64>& driver_ids, const QString& pay_date,
                          const QSet<qint64>& exclude_bill_ids, Connection* conn)
{
    Q_UNUSED(pay_date)  // a commission becomes a debt whatever its date
    if (driver_ids.isEmpty())
        return 0;
    const QString sql = QStringLiteral(
        "SELECT id, driver_id, date, bill_no, destination, commission_amount FROM bills b"
        " WHERE b.driver_id IN (SELECT value FROM json_each(:drivers)) AND b.is_debtor = 1"
        " AND b.is_after_receipt = 0 AND b.commission_amount > 0"
        " AND b.id NOT IN (SELECT value FROM json_each(:excluded))"
        " AND NOT EXISTS (SELECT 1 FROM debts x WHERE x.bill_id = b.id) ORDER BY b.date, b.id");
    const QVariantMap params {{QStringLiteral("drivers"), base::ids_json(driver_ids)},
                              {QStringLiteral("excluded"),
                               base::ids_json(QList<qint64>(exclude_bill_ids.cbegin(), exclude_bill_ids.cend()))}};
    // Inside a payment the selection must see the payment's own writes.
    const QList<QVariantMap> bills = conn ? conn->fetchall(sql, params) : ctx.db.fetchall(sql, params);
    for (const QVariantMap& bill : bills) {
        const QString no = bill_number(bill);
        base::insert_row(ctx, QStringLiteral("debts"),
                         {{QStringLiteral("driver_id"), bill.value(QStringLiteral("driver_id"))},
                          {QStringLiteral("date"), bill.value(QStringLiteral("date"))},
                          {QStringLiteral("debit"), bill.value(QStringLiteral("commission_amount")).toLongLong()},
                          {QStringLiteral("destination"), bill.value(QStringLiteral("destination"))},
                          {QStringLiteral("description"), QStringLiteral("کمیسیون بارنامه ") + no},
                          {QStringLiteral("category"), QStringLiteral("commission")},
                          {QStringLiteral("bill_id"), bill.value(ID)},
                          {QStringLiteral("status"), QStringLiteral("open")},
                          {QStringLiteral("source"), QStringLiteral("manual")},
                          {QStringLiteral("booked_by_payment"), 1}},
                         DEBT, conn);
    }
    // Inside the caller's transaction the caller announces, after its commit.
    if (!bills.isEmpty() && !conn)
        ctx.notify(QStringLiteral("debts"));
    return static_cast<int>(bills.size());
}

QVariantMap pay(Context& ctx, const QList<qint64>& bill_ids, const QVariant& date, bool offset_debts,
                const QString& basis)
{
    ctx.require_write(QStringLiteral("bills.edit"));
    const QString pay_date = base::require_date(date, PAY_DATE_LABEL);
    if (bill_ids.isEmpty())
        throw ServiceError(QStringLiteral("هیچ بارنامه‌ای انتخاب نشده است."));

    QList<QVariantMap> rows = load_bills(ctx, bill_ids);
    apply_basis(rows, basis_of(ctx, basis.isEmpty() ? QVariant() : QVariant(basis)));
    const QSet<qint64> drivers = attach_plate_keys(ctx, rows);
    check_bills(rows, drivers, offset_debts);

    // The very plan the preview sums, on the same committed data.
    Plans plans;
    QList<qint64> driver_ids;
    QSet<qint64> chosen;
    if (offset_debts) {
        plans = plan_offsets(ctx, rows, pay_date);
        driver_ids = payment_driver_ids(ctx, rows);
        for (const QVariantMap& row : rows)
            chosen.insert(row.value(ID).toLongLong());
    }

    qint64 count = 0;
    qint64 paid = 0;
    qint64 offset = 0;
    // The offset receipts are dated on the pay date: a closed day takes none, as it
    // takes no typed receipt. Tested inside the write, so a day closed meanwhile counts.
    bool deducts = false;
    for (const BillPlan& plan : plans)
        deducts = deducts || plan.deduction > 0;
    ctx.db.write([&](Connection& c) {
        if (deducts)
            debts::_ensure_day_open(ctx, pay_date, &c);
        if (offset_debts)
            _materialize_unbooked(ctx, driver_ids, pay_date, chosen, &c);
        for (const QVariantMap& row : rows) {
            const PaidBill done = record_bill(ctx, c, row, plans.value(row.value(ID).toLongLong()), pay_date);
            ++count;
            paid += done.paid;
            offset += done.offset;
        }
    });
    ctx.notify(QStringLiteral("bills"));
    ctx.notify(QStringLiteral("debts"));
    return {{QStringLiteral("count"), count}, {QStringLiteral("paid"), paid}, {QStringLiteral("offset"), offset}};
}

QString unsaved_commission(const QVariantMap& row)
{
    if (!row.value(QStringLiteral("is_debtor")).toBool() || _has_debt_row(row))
        return {};
    return QStringLiteral("بدهی کمیسیون بارنامه ") + bill_number(row) + QStringLiteral(" هنوز در صندوق روز ")
           + row.value(QStringLiteral("date")).toString()
           + QStringLiteral(" ثبت نشده است. ابتدا صندوق آن روز را ذخیره کنید.");
}

void check_pay_date(Context& ctx, const QVariant& date, bool deducts)
{
    const QString pay_date = base::require_date(date, PAY_DATE_LABEL);
    if (deducts)
        debts::_ensure_day_open(ctx, pay_date);
}

void unpay(Context& ctx, qint64 bill_id)
{
    ctx.require_write(QStringLiteral("bills.delete"));
    const std::optional<QVariantMap> bill =
        ctx.db.fetchone(QStringLiteral("SELECT ar_status FROM bills WHERE id = :i"), {{QStringLiteral("i"), bill_id}});
    if (!bill || bill->value(QStringLiteral("ar_status")).toString() != PAID)
        throw ServiceError(QStringLiteral("این بارنامه پرداخت‌شده نیست."));

    QStringList receipt_dates;
    ctx.db.write([&](Connection& c) {
        const QList<QVariantMap> receipts =
            c.fetchall(QStringLiteral("SELECT id, date FROM debt_payments WHERE offset_bill_id = :b ORDER BY id"),
                       {{QStringLiteral("b"), bill_id}});
        for (const QVariantMap& receipt : receipts) {
            debts::delete_payment(ctx, receipt.value(ID).toLongLong(), true, &c);
            if (!receipt_dates.contains(receipt.value(QStringLiteral("date")).toString()))
                receipt_dates << receipt.value(QStringLiteral("date")).toString();
        }
        c.execute(QStringLiteral("DELETE FROM offset_ledger WHERE source_bill_id = :b"), {{QStringLiteral("b"), bill_id}});
        base::update_row(ctx, QStringLiteral("bills"), bill_id,
                         {{QStringLiteral("ar_status"), QStringLiteral("pending")},
                          {QStringLiteral("ar_paid_date"), QVariant()},
                          {QStringLiteral("ar_paid_at"), QVariant()},
                          {QStringLiteral("ar_offset_amount"), 0},
                          {QStringLiteral("ar_paid_amount"), 0}},
                         BILL, &c);
    });
    for (const QString& date : receipt_dates)
        debts::_refresh_daily(ctx, date);
    ctx.notify(QStringLiteral("bills"));
    ctx.notify(QStringLiteral("debts"));
}

}  // namespace app::services::after_receipt
