// Whose debts a freight can take: the plate's driver files, their pending
// after-receipt bills, their open debts and unbooked commissions.
#include "app/core/json.h"
#include "app/core/money.h"
#include "app/services/after_receipt/internal.h"
#include "app/services/debts/debts.h"

#include <algorithm>

namespace app::services::after_receipt {

using app::core::money::parse_amount;

namespace {

// Resolves a plate key to the ids of its drivers and turns those ids into what they owe, by
// reading bills, drivers and debts. Ids travel as one JSON array bound to json_each, so a query
// stays one statement however many drivers there are. _read_plates answers for many plates from
// shared reads; _plate_debts, _pending_ar_bill_ids and _unbooked_ordinary_entries answer for one
// list of drivers on the same conditions. offsettable_debts goes the whole way for a single bill:
// its plate key, the drivers, then their debts. Nothing is cached here between calls.
const QString DRIVER_ID = QStringLiteral("driver_id");

// Oldest first: by date (an empty one first), then by id.
bool older(const QVariantMap& a, const QVariantMap& b)
{
    // Dates compare as text, which follows the calendar only while they are written year first
    // with padded months and days. A null date reads as empty text and so sorts first.
    const QString da = a.value(DATE).toString();
    const QString db = b.value(DATE).toString();
    if (da != db)
        return da < db;
    // The id settles equal dates. std::sort does not keep the order of equal items, so without it
    // debts of one day could change places between calls.
    return a.value(ID).toLongLong() < b.value(ID).toLongLong();
}

QList<qint64> distinct(const QList<qint64>& ids)
{
    // Order of first appearance is kept: 5, 3, 5 gives 5, 3. The set only answers whether an id
    // was met.
    QList<qint64> out;
    QSet<qint64> seen;
    for (const qint64 id : ids)
        if (!seen.contains(id)) {
            seen.insert(id);
            out << id;
        }
    return out;
}

// The set bill ids of the rows, ascending.
QList<qint64> bill_ids_of(const QList<QVariantMap>& rows)
{
    QSet<qint64> ids;
    for (const QVariantMap& row : rows)
        if (!row.value(BILL_ID).isNull())
            ids.insert(row.value(BILL_ID).toLongLong());
    // A QSet has no dependable iteration order; the sort makes the bound id list the same for the
    // same rows.
    QList<qint64> sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// The bill columns of `ids` by bill id, one statement.
QHash<qint64, QVariantMap> bills_by_id(Context& ctx, const QList<qint64>& ids, const QString& columns)
{
    // `columns` is spliced into the statement text, so it has to be a fixed list written in code,
    // and it must include id, which keys the result. A bill that is not found has no entry, and a
    // value() lookup then yields an empty map.
    QHash<qint64, QVariantMap> found;
    if (ids.isEmpty())
        return found;
    const QList<QVariantMap> rows =
        ctx.db.fetchall(QStringLiteral("SELECT %1 FROM bills WHERE id IN (SELECT value FROM json_each(:ids))").arg(columns),
                        {{QStringLiteral("ids"), app::services::base::ids_json(ids)}});
    for (const QVariantMap& row : rows)
        found.insert(row.value(ID).toLongLong(), row);
    return found;
}

// The unsettled debts of the drivers from the ledger's list, oldest first.
QList<QVariantMap> unsettled_debts(Context& ctx, const QList<qint64>& driver_ids)
{
    if (driver_ids.isEmpty())
        return {};
    debts::ListFilter filter;
    filter.status = QStringLiteral("unsettled");
    filter.driver_ids = driver_ids;
    QList<QVariantMap> rows = app::core::db::to_maps(debts::list_debts(ctx, filter));
    std::sort(rows.begin(), rows.end(), older);
    return rows;
}

// The unbooked ordinary commissions of the drivers bound as :ids, by driver, oldest bill first.
// The unary plus keeps SQLite on the driver index: the after-receipt index would
// walk every ordinary bill of the company.
QHash<qint64, QList<QVariantMap>> unbooked_by_driver(Context& ctx, const QVariantMap& ids)
{
    // Any debts row for the bill, settled or not, makes its commission booked and keeps it out.
    // Each driver's list inherits the statement's date and id order, so a caller reading one
    // driver need not sort.
    QHash<qint64, QList<QVariantMap>> unbooked_of;
    for (const QVariantMap& bill : ctx.db.fetchall(
             QStringLiteral("SELECT b.id, b.driver_id, b.date, b.bill_no, b.destination, b.commission_amount FROM bills b"
                            " WHERE b.driver_id IN (SELECT value FROM json_each(:ids)) AND b.is_debtor=1"
                            " AND +b.is_after_receipt=0 AND b.commission_amount>0"
                            " AND NOT EXISTS (SELECT 1 FROM debts x WHERE x.bill_id=b.id)"
                            " ORDER BY b.date, b.id"),
             ids)) {
        // The null `debt` tells that no ledger row stands behind the entry; it is known by its
        // bill id instead.
        unbooked_of[bill.value(DRIVER_ID).toLongLong()]
            << QVariantMap {{QStringLiteral("debt"), QVariant()},
                            {BILL_ID, bill.value(ID).toLongLong()},
                            {DRIVER_ID, bill.value(DRIVER_ID).toLongLong()},
                            {QStringLiteral("kind"), QStringLiteral("unbooked_ordinary")},
                            {QStringLiteral("amount"), parse_amount(bill.value(QStringLiteral("commission_amount")))},
                            {DATE, bill.value(DATE)},
                            {QStringLiteral("bill_no"), bill.value(QStringLiteral("bill_no"))},
                            {QStringLiteral("destination"), bill.value(QStringLiteral("destination"))}};
    }
    return unbooked_of;
}

// Unbooked entries of several drivers, oldest bill first.
bool older_bill(const QVariantMap& a, const QVariantMap& b)
{
    // These entries carry no id of their own, so `older` would find nothing to settle equal dates
    // with; the bill id does it here.
    const QString da = a.value(DATE).toString();
    const QString db = b.value(DATE).toString();
    return da != db ? da < db : a.value(BILL_ID).toLongLong() < b.value(BILL_ID).toLongLong();
}

}  // namespace

QHash<QString, QList<qint64>> _plate_driver_ids_of(Context& ctx, const QStringList& keys)
{
    // The result is keyed by the trimmed plate key. A blank key is dropped and a key with no
    // driver has no entry. Within a plate, drivers without a retirement date come first, then the
    // retired ones from the earliest date, then by id.
    QHash<QString, QList<qint64>> found;
    QVariantList wanted;
    for (const QString& key : keys)
        if (!key.trimmed().isEmpty())
            wanted << key.trimmed();
    if (wanted.isEmpty())
        return found;
    const QList<QVariantMap> rows = ctx.db.fetchall(
        QStringLiteral("SELECT id, plate_key FROM drivers WHERE plate_key IN (SELECT value FROM json_each(:keys))"
                       " ORDER BY COALESCE(plate_retired_on,'') ASC, id"),
        {{QStringLiteral("keys"), app::core::json::dumps(wanted)}});
    for (const QVariantMap& row : rows)
        found[row.value(QStringLiteral("plate_key")).toString()] << row.value(ID).toLongLong();
    return found;
}

QList<PlateData> _read_plates(Context& ctx, const QList<QList<qint64>>& driver_sets)
{
    // The sets are merged so that a driver shared by several plates is read once: sets {3, 5} and
    // {5} read drivers 3 and 5, and the rows of 5 are then handed to both plates.
    QList<qint64> all;
    for (const QList<qint64>& set : driver_sets)
        all << set;
    all = distinct(all);
    // One entry per driver set, at the same index. This holds even when no set names a driver, so
    // a caller can match plates to its sets by position.
    QList<PlateData> plates(driver_sets.size());
    if (all.isEmpty())
        return plates;
    const QVariantMap ids {{QStringLiteral("ids"), app::services::base::ids_json(all)}};

    QHash<qint64, QList<qint64>> pending_of;
    for (const QVariantMap& row : ctx.db.fetchall(
             QStringLiteral("SELECT id, driver_id FROM bills WHERE driver_id IN (SELECT value FROM json_each(:ids))"
                            " AND is_after_receipt=1 AND ar_status='pending'"),
             ids))
        pending_of[row.value(DRIVER_ID).toLongLong()] << row.value(ID).toLongLong();

    QList<QVariantMap> debts = unsettled_debts(ctx, all);
    // The bill numbers of all the debts are fetched together rather than one query per debt.
    const QHash<qint64, QVariantMap> numbers = bills_by_id(ctx, bill_ids_of(debts), QStringLiteral("id, bill_no"));
    QHash<qint64, QList<QVariantMap>> debts_of;
    for (QVariantMap& debt : debts) {
        if (!debt.value(BILL_ID).isNull())
            debt.insert(QStringLiteral("bill_no"), numbers.value(debt.value(BILL_ID).toLongLong()).value(QStringLiteral("bill_no")));
        // `debts` is already oldest first, so appending in turn leaves each driver's list in that
        // order too.
        debts_of[debt.value(DRIVER_ID).toLongLong()] << debt;
    }

    const QHash<qint64, QList<QVariantMap>> unbooked_of = unbooked_by_driver(ctx, ids);

    for (qsizetype i = 0; i < driver_sets.size(); ++i) {
        // A driver named twice in one set would otherwise add its debts and commissions twice.
        const QList<qint64> set = distinct(driver_sets[i]);
        PlateData& plate = plates[i];
        for (const qint64 driver : set) {
            for (const qint64 bill : pending_of.value(driver))
                plate.pending_ar.insert(bill);
            plate.debts << debts_of.value(driver);
            plate.unbooked << unbooked_of.value(driver);
        }
        // Each driver's list is in order, but lists laid end to end are not: months 1 and 3 of one
        // driver followed by month 2 of the next must become 1, 2, 3. A single driver needs no
        // second sort.
        if (set.size() > 1) {
            std::sort(plate.debts.begin(), plate.debts.end(), older);
            std::sort(plate.unbooked.begin(), plate.unbooked.end(), older_bill);
        }
    }
    return plates;
}

QString _bill_plate_key(Context& ctx, const QVariantMap& bill)
{
    // The key held on the bill wins over the driver's present one, so a bill with its own key
    // stays with that plate even if the driver's key differs. With neither a key nor a driver the
    // result is empty.
    const QString own = bill.value(QStringLiteral("plate_key")).toString().trimmed();
    if (!own.isEmpty())
        return own;
    const qint64 driver = bill.value(DRIVER_ID).toLongLong();
    if (driver == 0)
        return {};
    return ctx.db.scalar(QStringLiteral("SELECT plate_key FROM drivers WHERE id=:i"), {{QStringLiteral("i"), driver}})
        .toString();
}

QList<qint64> plate_driver_ids(Context& ctx, const QString& plate_key)
{
    // The same trimmed text serves for the query and for picking the entry out of its result; an
    // unknown plate gives an empty list.
    const QString key = plate_key.trimmed();
    if (key.isEmpty())
        return {};
    return _plate_driver_ids_of(ctx, {key}).value(key);
}

QSet<qint64> _pending_ar_bill_ids(Context& ctx, const QList<qint64>& driver_ids)
{
    if (driver_ids.isEmpty())
        return {};
    QSet<qint64> ids;
    for (const QVariantMap& row : ctx.db.fetchall(
             QStringLiteral("SELECT id FROM bills WHERE driver_id IN (SELECT value FROM json_each(:ids))"
                            " AND is_after_receipt=1 AND ar_status='pending'"),
             {{QStringLiteral("ids"), app::services::base::ids_json(driver_ids)}}))
        ids.insert(row.value(ID).toLongLong());
    return ids;
}

QList<QVariantMap> _plate_debts(Context& ctx, const QList<qint64>& driver_ids)
{
    // Repeated ids are dropped before the ledger is asked. Debts without a bill get no bill_no
    // added.
    QList<QVariantMap> rows = unsettled_debts(ctx, distinct(driver_ids));
    const QHash<qint64, QVariantMap> numbers = bills_by_id(ctx, bill_ids_of(rows), QStringLiteral("id, bill_no"));
    for (QVariantMap& row : rows)
        if (!row.value(BILL_ID).isNull())
            row.insert(QStringLiteral("bill_no"), numbers.value(row.value(BILL_ID).toLongLong()).value(QStringLiteral("bill_no")));
    return rows;
}

QList<QVariantMap> _unbooked_ordinary_entries(Context& ctx, const QList<qint64>& driver_ids,
                                              const QSet<qint64>& exclude_bill_ids)
{
    if (driver_ids.isEmpty())
        return {};
    const QList<qint64> drivers = distinct(driver_ids);
    const QHash<qint64, QList<QVariantMap>> unbooked_of =
        unbooked_by_driver(ctx, {{QStringLiteral("ids"), app::services::base::ids_json(drivers)}});
    QList<QVariantMap> entries;
    for (const qint64 driver : drivers)
        entries << unbooked_of.value(driver);
    if (drivers.size() > 1)
        std::sort(entries.begin(), entries.end(), older_bill);
    // Exclusion comes last and works on bill ids, so the remaining entries keep their oldest-first
    // order.
    entries.removeIf([&](const QVariantMap& e) { return exclude_bill_ids.contains(e.value(BILL_ID).toLongLong()); });
    return entries;
}

qint64 ordinary_pool(Context& ctx, const QList<qint64>& driver_ids, const QString&)
{
    if (driver_ids.isEmpty())
        return 0;
    const QVariantMap ids {{QStringLiteral("ids"), app::services::base::ids_json(driver_ids)}};
    // Debts of pending after-receipt bills are left out, while a debt with no bill stays in, since
    // its null bill_id matches no bill. With open debts of 500 and 300, the 300 on a pending bill,
    // and 200 of unbooked commission, the pool is 500 + 200 = 700.
    const qint64 debts = parse_amount(ctx.db.scalar(
        QStringLiteral("SELECT COALESCE(SUM(d.debit - d.credit), 0) FROM debts d"
                       " WHERE d.driver_id IN (SELECT value FROM json_each(:ids)) AND d.status <> 'settled'"
                       " AND NOT EXISTS (SELECT 1 FROM bills b WHERE b.id = d.bill_id"
                       " AND b.is_after_receipt = 1 AND b.ar_status = 'pending')"),
        ids));
    // The NOT EXISTS keeps the two sums apart: a commission that already has a debts row is not
    // counted a second time here.
    const qint64 unbooked = parse_amount(ctx.db.scalar(
        QStringLiteral("SELECT COALESCE(SUM(b.commission_amount), 0) FROM bills b"
                       " WHERE b.driver_id IN (SELECT value FROM json_each(:ids)) AND b.is_debtor = 1"
                       " AND +b.is_after_receipt = 0 AND NOT EXISTS (SELECT 1 FROM debts x WHERE x.bill_id = b.id)"),
        ids));
    return debts + unbooked;
}

qint64 own_debt(Context& ctx, const QVariantMap& bill, const QString&)
{
    if (bill.value(QStringLiteral("ar_status")).toString() == QLatin1String("paid"))
        return 0;
    // Open ledger rows of the bill come first; the commission on the bill itself is used only when
    // they sum to zero.
    const qint64 booked = parse_amount(ctx.db.scalar(
        QStringLiteral("SELECT COALESCE(SUM(debit - credit), 0) FROM debts WHERE bill_id = :b AND status <> 'settled'"),
        {{QStringLiteral("b"), bill.value(ID).toLongLong()}}));
    if (booked != 0)
        return booked;
    // A debt_id means the commission was already booked. If that debt is since settled, the sum
    // above is 0, and this test keeps the commission from being owed again.
    if (!bill.value(QStringLiteral("is_debtor")).toBool() || bill.value(QStringLiteral("debt_id")).toLongLong() != 0)
        return 0;
    return parse_amount(bill.value(QStringLiteral("commission_amount")));
}

QList<QVariantMap> offsettable_debts(Context& ctx, const QVariantMap& bill)
{
    const qint64 bill_id = bill.value(ID).toLongLong();
    const QString key = _bill_plate_key(ctx, bill);
    // Without a plate key only the bill's own driver is looked at.
    QList<qint64> drivers = key.isEmpty() ? QList<qint64> {bill.value(DRIVER_ID).toLongLong()} : plate_driver_ids(ctx, key);
    // Debts tied to the plate's other pending after-receipt bills are held back from this freight.
    // For bill 7, with debts on bill 7, on pending bill 9, on ordinary bill 4 and on no bill, the
    // result is the debt of 7, then those of 4 and of no bill by age; that of 9 is left out.
    QSet<qint64> others = _pending_ar_bill_ids(ctx, drivers);
    others.remove(bill_id);
    QList<QVariantMap> own;
    QList<QVariantMap> rest;
    for (const QVariantMap& debt : unsettled_debts(ctx, drivers)) {
        const QVariant of_bill = debt.value(BILL_ID);
        if (!of_bill.isNull() && of_bill.toLongLong() == bill_id)
            own << debt;
        else if (of_bill.isNull() || !others.contains(of_bill.toLongLong()))
            rest << debt;
    }
    // The bill's own debts lead whatever their age, and each half keeps the oldest-first order it
    // was read in. Code that spends a freight down this list depends on that order.
    QList<QVariantMap> result = own + rest;
    const QHash<qint64, QVariantMap> found =
        bills_by_id(ctx, bill_ids_of(result), QStringLiteral("id, bill_no, date, destination"));
    for (QVariantMap& debt : result) {
        const QVariant of_bill = debt.value(BILL_ID);
        const QVariantMap source = of_bill.isNull() ? QVariantMap() : found.value(of_bill.toLongLong());
        debt.insert(QStringLiteral("bill_no"), source.value(QStringLiteral("bill_no")));
        debt.insert(QStringLiteral("bill_date"), source.value(DATE));
        // A destination already on the debt is kept; the bill's only fills a gap. bill_no and
        // bill_date are set on every debt, null where there is no bill.
        if (debt.value(QStringLiteral("destination")).toString().isEmpty() && !source.isEmpty())
            debt.insert(QStringLiteral("destination"), source.value(QStringLiteral("destination")));
    }
    return result;
}

}  // namespace app::services::after_receipt
