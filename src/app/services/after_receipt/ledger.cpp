// The offset ledger: what a freight payment took, from which bill, for which
// debt, and what the debt still owed afterwards.
#include "app/core/db/schema.h"
#include "app/services/after_receipt/after_receipt.h"

#include <stdexcept>

namespace app::services::after_receipt {

namespace {

// An id or amount that must be a whole number; anything else is a fault of
// the caller, raised before anything is written.
qint64 whole(const QVariant& value, const char* what)
{
    // An invalid value or text such as "abc" leaves `ok` false; without the test it would pass on
    // as 0 and be stored as a real id or amount.
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    if (!ok)
        throw std::invalid_argument(std::string("offset ledger: not a whole number: ") + what);
    return n;
}

}  // namespace

// What a debt still owes: a debit of 5,000,000 and a credit of 2,000,000 give 3,000,000. If either
// column is null the difference is null and COALESCE makes it 0.
qint64 _debt_remaining(Context& ctx, qint64 debt_id, Connection* conn)
{
    const QString sql = QStringLiteral("SELECT COALESCE(debit - credit, 0) FROM debts WHERE id = :i");
    const QVariantMap params {{QStringLiteral("i"), debt_id}};
    // Inside a payment the read must take the payment's own connection: another
    // connection would not yet see the receipt just recorded.
    const QVariant value = conn ? conn->scalar(sql, params) : ctx.db.scalar(sql, params);
    // No debt row with this id also gives 0, so a 0 from here does not by itself prove that the
    // debt exists and is settled.
    return value.isNull() ? 0 : value.toLongLong();
}

// Records one deduction. Call it after the receipt has been booked on the debt, because the
// remaining debt is read here and stored as it stands: for a debt of 5,000,000 and a receipt of
// 2,000,000 the row keeps 3,000,000, but called too early it would keep 5,000,000.
qint64 _write_ledger(Context& ctx, const QString& pay_date, const QVariant& source_bill_id, const QVariantMap& debt,
                     const QString& plate_key, const QVariant& amount, Connection* conn)
{
    const qint64 debt_id = whole(debt.value(QStringLiteral("id")), "debt id");
    QVariantMap row {{QStringLiteral("pay_date"), pay_date},
                     {QStringLiteral("source_bill_id"), whole(source_bill_id, "source bill id")},
                     {QStringLiteral("debt_id"), debt_id},
                     {QStringLiteral("driver_id"), whole(debt.value(QStringLiteral("driver_id")), "driver id")},
                     // Stored as given: a plate-less driver's offsets are kept under the empty key.
                     {QStringLiteral("plate_key"), plate_key.isNull() ? QStringLiteral("") : plate_key},
                     {QStringLiteral("amount"), whole(amount, "amount")}};
    // Without a known user the column is left out of the insert rather than filled with a made-up
    // id.
    const QVariant user = ctx.user_id();
    if (!user.isNull())
        row.insert(QStringLiteral("created_by"), user);
    return ctx.db.write(conn, [&](Connection& c) {
        // Read through `c`, the connection that also inserts the row, so both see the same state
        // of the debt.
        row.insert(QStringLiteral("debt_remaining_after"), _debt_remaining(ctx, debt_id, &c));
        return app::core::db::table(QStringLiteral("offset_ledger")).insert(c, row);
    });
}

// The deductions taken from one bill's freight, in the order they were written. The debt's bill is
// left-joined, so a debt that belongs to no bill still shows, with null bill columns.
// `payment_detail` reads the `debt_` aliases by name.
QList<QVariantMap> ledger_for_bill(Context& ctx, const QVariant& bill_id)
{
    return ctx.db.fetchall(
        QStringLiteral("SELECT o.*, d.bill_id AS debt_bill_id, d.category AS debt_category,"
                       " d.destination AS debt_destination, d.date AS debt_date,"
                       " db.bill_no AS debt_bill_no, db.date AS debt_bill_date"
                       " FROM offset_ledger o JOIN debts d ON d.id = o.debt_id"
                       " LEFT JOIN bills db ON db.id = d.bill_id"
                       " WHERE o.source_bill_id = :b ORDER BY o.id"),
        {{QStringLiteral("b"), whole(bill_id, "bill id")}});
}

// The same ledger seen from the debt: which bills' freight paid it off, by pay date. The source
// bill is inner-joined, so an entry whose source bill no longer exists is left out.
QList<QVariantMap> ledger_for_debt(Context& ctx, const QVariant& debt_id)
{
    return ctx.db.fetchall(
        QStringLiteral("SELECT o.*, sb.bill_no AS source_bill_no, sb.date AS source_bill_date,"
                       " sb.destination AS source_destination"
                       " FROM offset_ledger o JOIN bills sb ON sb.id = o.source_bill_id"
                       " WHERE o.debt_id = :d ORDER BY o.pay_date, o.id"),
        {{QStringLiteral("d"), whole(debt_id, "debt id")}});
}

QList<QVariantMap> ledger_for_plate(Context& ctx, const QString& plate_key, const QString& date_from,
                                    const QString& date_to)
{
    QString sql = QStringLiteral(
        "SELECT o.*, sb.bill_no AS source_bill_no, sb.date AS source_bill_date,"
        " d.bill_id AS debt_bill_id, d.category AS debt_category, d.destination AS debt_destination,"
        " d.date AS debt_date, db.bill_no AS debt_bill_no"
        " FROM offset_ledger o JOIN bills sb ON sb.id = o.source_bill_id"
        " JOIN debts d ON d.id = o.debt_id LEFT JOIN bills db ON db.id = d.bill_id"
        " WHERE o.plate_key = :k");
    // A null key becomes the empty one, as in `_write_ledger`, so the offsets of drivers without a
    // plate are found under it.
    QVariantMap params {{QStringLiteral("k"), plate_key.isNull() ? QStringLiteral("") : plate_key}};
    // Each bound is optional and includes its own day; with both empty the whole history of the
    // plate is returned. The dates are compared as the column stores them, so the bounds must be
    // written in the same format.
    if (!date_from.isEmpty()) {
        sql += QStringLiteral(" AND o.pay_date >= :f");
        params.insert(QStringLiteral("f"), date_from);
    }
    if (!date_to.isEmpty()) {
        sql += QStringLiteral(" AND o.pay_date <= :t");
        params.insert(QStringLiteral("t"), date_to);
    }
    // The order is added last because the date conditions have to join the WHERE clause before it.
    // The id keeps entries of one day in the order they were written.
    sql += QStringLiteral(" ORDER BY o.pay_date, o.id");
    return ctx.db.fetchall(sql, params);
}

}  // namespace app::services::after_receipt
