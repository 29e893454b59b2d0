// The offsetting plan: how much of each after-receipt bill's freight goes to
// the open debts of its truck's plate, and how much to the driver. The list,
// the preview and the payment all run this one plan, so they agree to the rial.
//
// Pay-date rule (agreed with the payment): the plan takes every open debt of
// the plate whatever its date, and the pay date changes no amount. A debt
// dated after the pay date is still deducted, with an offset receipt on the
// pay date like every other (the issue checks warn of such debts before the
// payment). So a payment records exactly what the preview showed, on any pay
// date.
#include "app/core/money.h"
#include "app/services/after_receipt/internal.h"

#include <algorithm>

namespace app::services::after_receipt {

using app::core::money::parse_amount;

namespace {

const QString BILL_NO = QStringLiteral("bill_no");
const QString DESTINATION = QStringLiteral("destination");
const QString REMAINING = QStringLiteral("remaining");

// The one shape of a plan entry, which the payment reads back by the same keys. A null `debt`
// marks a commission not yet booked: record_bill() sees an empty map and looks for the debt by
// bill id.
QVariantMap entry(const QVariant& debt, const QVariant& bill_id, const QString& kind, qint64 amount,
                  const QVariant& date, const QVariant& bill_no, const QVariant& destination)
{
    return {{DEBT, debt},
            {BILL_ID, bill_id},
            {KIND, kind},
            {AMOUNT, amount},
            {DATE, date.isNull() ? QString() : date.toString()},
            {BILL_NO, bill_no},
            {DESTINATION, destination}};
}

// Carries the whole debt row along, so the payment can write its receipt and ledger row without
// reading the debt again.
QVariantMap debt_entry(const QVariantMap& debt, const QVariant& bill_id, const QString& kind, qint64 amount)
{
    return entry(debt, bill_id, kind, amount, debt.value(DATE), debt.value(BILL_NO), debt.value(DESTINATION));
}

// A debt or commission waiting in a plate's pool, taken in ascending order of
// (date, booked before unbooked, debt or bill id).
struct PoolEntry {
    QString date;
    // 0 for a booked debt, 1 for an unbooked commission. It also says what `id` is: a debt id for
    // 0, a bill id for 1.
    int rank = 0;
    qint64 id = 0;
    QVariantMap debt;         // booked: the debt row
    QVariantMap unbooked;     // unbooked: its entry (the whole commission in `amount`)
    // Booked debts leave this at 0; their rest is kept in `remaining`, by debt id.
    qint64 left = 0;          // unbooked: what is still to be taken
};

// Bills that draw on the same debts. `rows` holds indexes into the caller's list in its order, and
// that order decides who is served first.
struct Group {
    QString key;
    bool by_driver = false;
    QList<qsizetype> rows;
};

// The rest of each debt is carried from bill to bill. With a pool of 90, a first bill of freight
// 100 and own debt 30 takes 30 and then 70 from the pool, and the next bill finds 20 there.
void plan_group(const QList<QVariantMap>& rows, const Group& group, const PlateData& plate, Plans& plans)
{
    QSet<qint64> batch_ids;
    for (const qsizetype i : group.rows)
        batch_ids.insert(rows[i].value(ID).toLongLong());
    const QSet<qint64>& pending = plate.pending_ar;

    // One counter per debt, whichever way it is reached. A debt can stand both in `own_debts` and
    // in the pool when its bill is not in `pending`, and would otherwise be deducted twice.
    QHash<qint64, qint64> remaining;
    QHash<qint64, QList<qsizetype>> own_debts;  // bill id -> indexes into plate.debts
    QList<QVariantMap> held_back;
    QList<PoolEntry> pool;
    for (qsizetype i = 0; i < plate.debts.size(); ++i) {
        const QVariantMap& debt = plate.debts[i];
        const qint64 debt_id = debt.value(ID).toLongLong();
        remaining.insert(debt_id, parse_amount(debt.value(REMAINING)));
        const QVariant bill = debt.value(BILL_ID);
        // A debt of a pending after-receipt bill stays out of the pool and waits for that bill's
        // own freight. If that bill is in this group it is taken as "own", if not it is listed as
        // held back; every other debt goes to the pool.
        const bool of_pending = !bill.isNull() && pending.contains(bill.toLongLong());
        if (!bill.isNull())
            own_debts[bill.toLongLong()] << i;
        if (of_pending && !batch_ids.contains(bill.toLongLong())) {
            QVariantMap held = debt_entry(debt, bill, QStringLiteral("held_back"), parse_amount(debt.value(REMAINING)));
            held.insert(QStringLiteral("reason"), HELD_BACK_REASON);
            held_back << held;
        }
        if (!of_pending)
            pool << PoolEntry {debt.value(DATE).toString(), 0, debt_id, debt, {}, 0};
    }
    for (const QVariantMap& unbooked : plate.unbooked) {
        const qint64 bill = unbooked.value(BILL_ID).toLongLong();
        // These bills take their own commission below as "unbooked_own"; in the pool it would
        // count a second time. pay() leaves the same bills out when it books commissions.
        if (batch_ids.contains(bill))
            continue;
        pool << PoolEntry {unbooked.value(DATE).toString(), 1, bill, {}, unbooked, parse_amount(unbooked.value(AMOUNT))};
    }
    // Ids are compared only within one rank, where they are of the same kind, so the order does
    // not depend on how the data was read.
    std::sort(pool.begin(), pool.end(), [](const PoolEntry& a, const PoolEntry& b) {
        if (a.date != b.date)
            return a.date < b.date;
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return a.id < b.id;
    });

    for (const qsizetype i : group.rows) {
        const QVariantMap& row = rows[i];
        const qint64 bill_id = row.value(ID).toLongLong();
        const qint64 freight = _plan_freight(row);
        qint64 left = freight;
        qint64 own_total = 0;
        BillPlan plan;

        // Own debts come before the pool, so other debts cannot use up the freight a bill needs
        // for its own.
        for (const qsizetype d : own_debts.value(bill_id)) {
            const QVariantMap& debt = plate.debts[d];
            // The key was inserted above, so this lookup adds nothing to the hash and the
            // reference stays valid.
            qint64& rest = remaining[debt.value(ID).toLongLong()];
            const qint64 amt = std::min(rest, left);
            if (amt <= 0)
                continue;
            rest -= amt;
            left -= amt;
            own_total += amt;
            plan.entries << debt_entry(debt, bill_id, QStringLiteral("own"), amt);
        }
        // Lets the preview count a commission that has no debt row yet. The payment does not book
        // this entry: check_bills() refuses such a bill when debts are offset.
        if (row.value(QStringLiteral("is_debtor")).toBool() && !_has_debt_row(row)) {
            const qint64 amt = std::min(parse_amount(row.value(QStringLiteral("commission_amount"))), left);
            if (amt > 0) {
                left -= amt;
                own_total += amt;
                plan.entries << entry(QVariant(), bill_id, QStringLiteral("unbooked_own"), amt, row.value(DATE),
                                      row.value(BILL_NO), row.value(DESTINATION));
            }
        }

        qint64 other_total = 0;
        // Taken by reference, since `left` must keep its new value for the next bill. A commission
        // of 50 met by 20 of freight leaves 30 to the bill after it.
        for (PoolEntry& e : pool) {
            if (left <= 0)
                break;
            qint64 amt = 0;
            if (e.rank == 0) {
                qint64& rest = remaining[e.id];
                amt = std::min(rest, left);
                // A debt already used up is passed over, not a reason to stop: later ones may
                // still have something left.
                if (amt <= 0)
                    continue;
                rest -= amt;
                plan.entries << debt_entry(e.debt, e.debt.value(BILL_ID), QStringLiteral("ordinary"), amt);
            } else {
                amt = std::min(e.left, left);
                if (amt <= 0)
                    continue;
                e.left -= amt;
                // The bill id is the link to the payment: _materialize_unbooked() books the debt,
                // and booked_commissions() then finds it by this id.
                plan.entries << entry(QVariant(), e.id, QStringLiteral("unbooked_ordinary"), amt, e.unbooked.value(DATE),
                                      e.unbooked.value(BILL_NO), e.unbooked.value(DESTINATION));
            }
            left -= amt;
            other_total += amt;
        }

        // Each bill of the group carries the same list, so adding it up over bills would repeat
        // it. Held-back amounts are no part of the deduction.
        plan.held_back = held_back;
        plan.own = own_total;
        plan.other = other_total;
        plan.deduction = own_total + other_total;
        // Equals what is still in `left`. No amount taken exceeds `left`, so deductions cannot
        // push it below zero.
        plan.payable = freight - own_total - other_total;
        plans.insert(bill_id, plan);
    }
}

}  // namespace

// A zero pay_freight means none is set: 0 with freight_amount 900 gives 900. record_bill() chooses
// in the same way, and the two must agree or the paid amount would differ from the plan.
qint64 _plan_freight(const QVariantMap& row)
{
    const qint64 pay = parse_amount(row.value(QStringLiteral("pay_freight")));
    return pay != 0 ? pay : parse_amount(row.value(QStringLiteral("freight_amount")));
}

bool _has_debt_row(const QVariantMap& row)
{
    const QVariant debt_id = row.value(QStringLiteral("debt_id"));
    return !debt_id.isNull() && !debt_id.toString().isEmpty() && debt_id.toLongLong() != 0;
}

// Gives every row a plan, by bill id. Paid bills are set aside first, the rest are grouped by
// plate, and the data of all groups is read before any is planned.
Plans plan_offsets(Context& ctx, const QList<QVariantMap>& rows, const QString& date)
{
    if (!date.isEmpty())
        base::require_date(date, QStringLiteral("تاریخ پرداخت"));
    Plans plans;
    QList<Group> groups;
    QHash<QString, qsizetype> group_of;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QVariantMap& row = rows[i];
        // A paid bill shows the amounts stored when it was paid. It joins no group, so it takes
        // nothing from the debts left for the others.
        if (row.value(QStringLiteral("ar_status")).toString() == QLatin1String("paid")) {
            BillPlan fixed;
            fixed.deduction = parse_amount(row.value(QStringLiteral("ar_offset_amount")));
            fixed.payable = parse_amount(row.value(QStringLiteral("ar_paid_amount")));
            plans.insert(row.value(ID).toLongLong(), fixed);
            continue;
        }
        QString key = row.value(QStringLiteral("plate_key")).toString().trimmed();
        const bool by_driver = key.isEmpty();
        // Without a plate the driver stands in, as "__driver_7" for driver 7; the prefix keeps
        // such a key apart from plate keys.
        if (by_driver)
            key = QStringLiteral("__driver_") + QString::number(row.value(QStringLiteral("driver_id")).toLongLong());
        auto found = group_of.constFind(key);
        if (found == group_of.constEnd()) {
            // The size is read before the append below, so it is the index the new group will get.
            found = group_of.insert(key, groups.size());
            groups << Group {key, by_driver, {}};
        }
        groups[*found].rows << i;
    }
    if (groups.isEmpty())
        return plans;

    QStringList keys;
    for (const Group& group : groups)
        if (!group.by_driver)
            keys << group.key;
    const QHash<QString, QList<qint64>> holders = _plate_driver_ids_of(ctx, keys);
    QList<QList<qint64>> driver_sets;
    for (const Group& group : groups) {
        QList<qint64> ids = group.by_driver ? QList<qint64>() : holders.value(group.key);
        // When no driver file holds the plate, the driver of the group's first bill is used, so no
        // set is ever empty.
        if (ids.isEmpty())
            ids << rows[group.rows.first()].value(QStringLiteral("driver_id")).toLongLong();
        driver_sets << ids;
    }
    // `plates` is matched to `groups` by position, so `driver_sets` needs exactly one entry per
    // group, in the same order.
    const QList<PlateData> plates = _read_plates(ctx, driver_sets);
    for (qsizetype g = 0; g < groups.size(); ++g)
        plan_group(rows, groups[g], plates[g], plans);
    return plans;
}

// Writes the plan's amounts into the rows, where totals() later reads deduction and payable. The
// entries and the held-back list are not copied.
void _allocate(Context& ctx, QList<QVariantMap>& rows, const QString& date)
{
    const Plans plans = plan_offsets(ctx, rows, date);
    for (QVariantMap& row : rows) {
        const auto found = plans.constFind(row.value(ID).toLongLong());
        if (found == plans.constEnd())
            continue;
        row.insert(QStringLiteral("own_debt"), found->own);
        row.insert(QStringLiteral("other_deduction"), found->other);
        row.insert(QStringLiteral("deduction"), found->deduction);
        row.insert(QStringLiteral("payable"), found->payable);
    }
}

}  // namespace app::services::after_receipt
