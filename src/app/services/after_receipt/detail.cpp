// The detail of one bill's freight payment: the figures and one line per
// deduction with the bill its debt came from.
#include "app/services/after_receipt/after_receipt.h"
#include "app/services/drivers/drivers.h"

#include <stdexcept>

namespace app::services::after_receipt {

using app::services::base::ServiceError;

namespace {

// Turns a row of `ledger_for_bill` into the item shape of the detail. The `debt_` prefixes fall
// away because an item speaks of one bill only, the one the debt came from; `date` is the day of
// the payment, not of the debt. Except for `category`, `remaining_after` and `plate_key`, the keys
// are those `receipt_items` selects, so a key renamed here must be renamed there too.
QVariantMap ledger_item(const QVariantMap& entry)
{
    return {{QStringLiteral("amount"), entry.value(QStringLiteral("amount")).toLongLong()},
            {QStringLiteral("date"), entry.value(QStringLiteral("pay_date"))},
            {QStringLiteral("bill_no"), entry.value(QStringLiteral("debt_bill_no"))},
            {QStringLiteral("bill_date"), entry.value(QStringLiteral("debt_bill_date"))},
            {QStringLiteral("destination"), entry.value(QStringLiteral("debt_destination"))},
            {QStringLiteral("category"), entry.value(QStringLiteral("debt_category"))},
            {QStringLiteral("remaining_after"), entry.value(QStringLiteral("debt_remaining_after")).toLongLong()},
            {QStringLiteral("plate_key"), entry.value(QStringLiteral("plate_key"))},
            {QStringLiteral("notes"), QStringLiteral("")},
            {QStringLiteral("src_bill_id"), entry.value(QStringLiteral("debt_bill_id"))}};
}

// Payments recorded before the offset ledger existed left only their receipts.
QList<QVariantMap> receipt_items(Context& ctx, qint64 bill_id)
{
    // The left join keeps a receipt whose debt belongs to no bill; its number, date and
    // destination are then null. COALESCE gives such a receipt an empty date, which sorts before
    // the dated ones, and the receipt id settles the order within one date.
    QList<QVariantMap> items = ctx.db.fetchall(
        QStringLiteral("SELECT p.amount, p.date, p.notes, d.bill_id AS src_bill_id, sb.bill_no, sb.date AS bill_date,"
                       " sb.destination"
                       " FROM debt_payments p JOIN debts d ON d.id = p.debt_id LEFT JOIN bills sb ON sb.id = d.bill_id"
                       " WHERE p.offset_bill_id = :b ORDER BY COALESCE(sb.date, ''), p.id"),
        {{QStringLiteral("b"), bill_id}});
    for (QVariantMap& item : items)
        item.insert(QStringLiteral("amount"), item.value(QStringLiteral("amount")).toLongLong());
    return items;
}

// Finds the smallest `created_at` among the receipts this bill's freight paid, or an empty string
// when there is none. Stamps are compared as text, which gives the time order only while they
// share one format that starts with the largest unit.
QString earliest_receipt_stamp(Context& ctx, qint64 bill_id)
{
    QString earliest;
    const QList<QVariantMap> rows = ctx.db.fetchall(
        QStringLiteral("SELECT created_at FROM debt_payments WHERE offset_bill_id = :b AND created_at IS NOT NULL"),
        {{QStringLiteral("b"), bill_id}});
    for (const QVariantMap& row : rows) {
        const QString stamp = row.value(QStringLiteral("created_at")).toString();
        if (!stamp.isEmpty() && (earliest.isEmpty() || stamp < earliest))
            earliest = stamp;
    }
    return earliest;
}

}  // namespace

QVariantMap payment_detail(Context& ctx, const QVariant& bill_id_value)
{
    bool ok = false;
    const qint64 bill_id = bill_id_value.toLongLong(&ok);
    // A null id or text such as "abc" ends here as a caller's fault, while a well-formed id
    // without a bill gets the ServiceError below.
    if (!ok)
        throw std::invalid_argument("payment_detail: the bill id is not a whole number");
    // The left join lets a bill without a driver file through, with null plate columns. NULLIF
    // turns an empty driver name into null, so that COALESCE moves on to the full name in the
    // driver file.
    std::optional<QVariantMap> found = ctx.db.fetchone(
        QStringLiteral("SELECT b.*, d.plate_key AS plate_key,"
                       " COALESCE(NULLIF(b.driver_name, ''), d.full_name) AS driver_name,"
                       " d.plate_two AS plate_two, d.plate_letter AS plate_letter, d.plate_three AS plate_three,"
                       " d.plate_iran AS plate_iran"
                       " FROM bills b LEFT JOIN drivers d ON d.id = b.driver_id WHERE b.id = :i"),
        {{QStringLiteral("i"), bill_id}});
    if (!found)
        throw ServiceError(QStringLiteral("بارنامه پیدا نشد."));
    // The driver file's plate parts only make the plate text; the bill keeps its own columns.
    QVariantMap plate_parts;
    // `take` reads each part and removes it from the row in one step, so the returned `bill`
    // carries the finished `plate` text but not the four parts.
    for (const char* part : {"plate_two", "plate_letter", "plate_three", "plate_iran"})
        plate_parts.insert(QLatin1String(part), found->take(QLatin1String(part)));
    QVariantMap bill = *found;
    bill.insert(QStringLiteral("plate"), app::services::drivers::plate_text(plate_parts));

    // A bill is read from one source only: its ledger rows, or failing those its receipts.
    QVariantList items;
    const QList<QVariantMap> ledger = ledger_for_bill(ctx, bill_id);
    for (const QVariantMap& entry : ledger)
        items.append(ledger_item(entry));
    // Receipts are read only when the ledger has no row at all. With one ledger row and three
    // receipts, the detail shows the one ledger row.
    if (ledger.isEmpty()) {
        for (const QVariantMap& item : receipt_items(ctx, bill_id))
            items.append(item);
    }

    // The bill's own stamp wins; the receipts only stand in when it is blank. A bill with neither
    // gives an empty `paid_at`.
    QString paid_at = bill.value(QStringLiteral("ar_paid_at")).toString().trimmed();
    if (paid_at.isEmpty())
        paid_at = earliest_receipt_stamp(ctx, bill_id);
    // Both figures come from what was recorded at payment, and the freight is their sum: 7,000,000
    // paid out and 3,000,000 offset give 10,000,000. Null columns count as 0, so a bill without
    // recorded amounts shows a freight of 0.
    const qint64 offset = bill.value(QStringLiteral("ar_offset_amount")).toLongLong();
    const qint64 payable = bill.value(QStringLiteral("ar_paid_amount")).toLongLong();
    const QVariant paid_date = bill.value(QStringLiteral("ar_paid_date"));
    // The bill's own recorded debt (its commission), which the offsetting plan
    // needs so that it does not count that commission a second time.
    const QVariant debt_id = ctx.db.scalar(
        QStringLiteral("SELECT id FROM debts WHERE bill_id = :b ORDER BY id LIMIT 1"), {{QStringLiteral("b"), bill_id}});
    // `paid` follows `ar_status` alone; the items and figures are filled in whatever the status
    // is.
    return {{QStringLiteral("bill"), bill},
            {QStringLiteral("debt_id"), debt_id.isValid() ? debt_id : QVariant()},
            {QStringLiteral("paid"), bill.value(QStringLiteral("ar_status")).toString() == QStringLiteral("paid")},
            {QStringLiteral("paid_at"), paid_at},
            {QStringLiteral("paid_date"), paid_date.isNull() ? QStringLiteral("") : paid_date.toString()},
            {QStringLiteral("freight"), payable + offset},
            {QStringLiteral("offset"), offset},
            {QStringLiteral("payable"), payable},
            {QStringLiteral("items"), items}};
}

}  // namespace app::services::after_receipt
