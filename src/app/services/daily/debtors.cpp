// The day's debtor bills and the sheet's driver-debt rows: the pull that keeps
// the rows in step with the bills, and the count of bills without a debt.
#include "app/core/jalali.h"
#include "app/services/bills/bills.h"
#include "app/services/daily/daily.h"
#include "app/services/daily/internal.h"

#include <QHash>
#include <QSet>

namespace app::services::daily {

namespace base = app::services::base;
namespace jalali = app::core::jalali;

namespace {

// A new row for a debtor bill that the caller's list lacks, from the bill and
// the debt that already refers to it, if any.
QVariantMap new_row(Context& ctx, const QVariantMap& bill, const QString& date, const QString& category,
                    bool use_due_dates, qint64 due_days)
{
    const qint64 bill_id = bill.value(QStringLiteral("id")).toLongLong();
    // Should several debts refer to the bill, the one with the lowest id is taken.
    const std::optional<QVariantMap> debt =
        ctx.db.fetchone(QStringLiteral("SELECT id, credit, due_date FROM debts WHERE bill_id = :b ORDER BY id LIMIT 1"),
                        {{QStringLiteral("b"), bill_id}});
    // The debt's own due date comes first. Without one, the default applies if due dates are in
    // use: a sheet of 1405/07/12 with 7 days gives 1405/07/19. Otherwise the row has no due date.
    QVariant due = debt ? debt->value(QStringLiteral("due_date")) : QVariant();
    if (due.toString().isEmpty())
        due = use_due_dates ? QVariant(jalali::add_days(date, due_days)) : QVariant();
    const QString bill_no = bill.value(QStringLiteral("bill_no")).toString();
    // The id is null when the bill has no debt yet. `paid` is the debt's credit, which a later
    // pull looks at before dropping the row, while the debit comes from the bill's present
    // commission and not from the debt. A bill without a number is described by its id.
    return {
        {QStringLiteral("id"), debt ? debt->value(QStringLiteral("id")) : QVariant()},
        {QStringLiteral("paid"), debt ? debt->value(QStringLiteral("credit")).toLongLong() : qint64(0)},
        {QStringLiteral("bill_id"), bill_id},
        {QStringLiteral("driver_id"), bill.value(QStringLiteral("driver_id"))},
        {QStringLiteral("debit"), bill.value(QStringLiteral("commission_amount")).toLongLong()},
        {QStringLiteral("destination"), bill.value(QStringLiteral("destination"))},
        {QStringLiteral("category"), category},
        {QStringLiteral("due_date"), due},
        {QStringLiteral("description"),
         QStringLiteral("بارنامه ") + (bill_no.isEmpty() ? QString::number(bill_id) : bill_no)},
    };
}

}  // namespace

QVariantMap pull_debtors(Context& ctx, const QVariant& date_value, const QList<QVariantMap>& current_rows)
{
    const QString date = base::require_date(date_value);

    QHash<qint64, QVariantMap> by_bill;
    QList<qint64> bill_order;  // first appearance of each bill in the caller's list
    QVariantList hand_made;
    for (const QVariantMap& row : current_rows) {
        const QVariant bill = row.value(QStringLiteral("bill_id"));
        // Rows tied to no bill cannot be matched against the bills, so they are set aside and
        // returned unchanged at the end.
        if (!_given(bill)) {
            hand_made.append(row);
            continue;
        }
        const qint64 id = _whole(bill);
        if (!by_bill.contains(id))
            bill_order.append(id);
        // If two rows name the same bill, the later one replaces the earlier, but the place in
        // bill_order stays that of the first.
        by_bill.insert(id, row);
    }

    const bool use_due_dates = ctx.db.get_bool(QStringLiteral("use_due_dates"), false);
    const qint64 due_days = _due_days(ctx);
    QVariantList rows;
    QSet<qint64> seen;
    qint64 added = 0, kept = 0;
    for (const QVariantMap& bill : bills::debtor_bills(ctx, date)) {
        const qint64 bill_id = bill.value(QStringLiteral("id")).toLongLong();
        seen.insert(bill_id);
        const QString category = bill.value(QStringLiteral("is_after_receipt")).toBool() ? QStringLiteral("after_receipt")
                                                                                           : QStringLiteral("commission");
        QVariantMap row;
        if (by_bill.contains(bill_id)) {
            // A kept row holds on to the caller's debit, due date and description, so edits not
            // yet saved survive the pull. Only the category, and below it the driver's name, plate
            // and mobile, are taken afresh from the bill.
            row = by_bill.value(bill_id);
            row.insert(QStringLiteral("category"), category);
            ++kept;
        } else {
            row = new_row(ctx, bill, date, category, use_due_dates, due_days);
            ++added;
        }
        row.insert(QStringLiteral("driver_name"), bill.value(QStringLiteral("driver_name")));
        row.insert(QStringLiteral("plate"), bill.value(QStringLiteral("plate")));
        row.insert(QStringLiteral("mobile"), bill.value(QStringLiteral("driver_mobile")));
        rows.append(row);
    }

    qint64 removed = 0, blocked = 0;
    // What remains are rows whose bill is not among the day's debtor bills now. Each id in
    // bill_order has an entry in by_bill, so the lookup below adds nothing to the hash.
    for (qint64 bill_id : bill_order) {
        if (seen.contains(bill_id))
            continue;
        const QVariantMap& row = by_bill[bill_id];
        // A row with money already paid on it is kept and counted as blocked; an unpaid one is
        // left out of the result. Say the caller has bills 5, 7 (partly paid) and 9 (unpaid) and
        // the day's debtor bills are 5 and 8: the rows become 5, 8, 7 with kept, added, removed
        // and blocked each 1.
        if (_given(row.value(QStringLiteral("paid")))) {
            rows.append(row);
            ++blocked;
        } else {
            ++removed;
        }
    }
    // Appending one QVariantList to another adds its elements one by one, so the hand-made rows do
    // not end up as a nested list.
    rows.append(hand_made);
    return {
        {QStringLiteral("rows"), rows},
        {QStringLiteral("added"), added},
        {QStringLiteral("kept"), kept},
        {QStringLiteral("removed"), removed},
        {QStringLiteral("blocked"), blocked},
    };
}

qint64 pending_debtors(Context& ctx, const QString& date, const QVariant&)
{
    // A debt on any sheet, or on none, is enough for a bill not to count as pending.
    return ctx.db
        .scalar(QStringLiteral("SELECT COUNT(*) FROM bills b WHERE b.date=:d AND b.is_debtor=1\n"
                               "AND NOT EXISTS (SELECT 1 FROM debts x WHERE x.bill_id=b.id)"),
                {{QStringLiteral("d"), date}})
        .toLongLong();
}

}  // namespace app::services::daily
