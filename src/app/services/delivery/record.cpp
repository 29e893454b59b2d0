// Recording delivered tonnage on the bills: the matched weights written in
// one transaction, the bills of closed days refused, and the weights cleared
// or set by hand.
#include "app/services/delivery/internal.h"
#include "app/services/base/base.h"
#include "app/services/bills/bills.h"

#include "app/core/jalali.h"

#include <QHash>
#include <QSet>

#include <optional>

namespace app::services::delivery {

namespace {

using base::ServiceError;

// The dates of the bills as stored now; a missing bill has none.
QHash<qint64, QString> bill_dates(Context& ctx, const QList<qint64>& ids)
{
    QHash<qint64, QString> dates;
    for (qint64 id : ids) {
        // Spares a second query when several match entries point at one bill.
        if (dates.contains(id))
            continue;
        const QVariant d = ctx.db.scalar(QStringLiteral("SELECT date FROM bills WHERE id = :id"), {{QStringLiteral("id"), id}});
        // A bill stored with a null date is left out just like a missing one, so callers cannot
        // tell the two apart.
        if (!d.isNull())
            dates.insert(id, d.toString());
    }
    return dates;
}

// The refusal of the bills service for a locked day, or empty when the day is open.
QString day_refusal(Context& ctx, const QString& date)
{
    // Turns the two checks' exceptions into a text, so that a locked day can be skipped instead of
    // ending the whole run. The first check to refuse gives the message; exceptions other than
    // ServiceError pass through.
    try {
        bills::ensure_day_open(ctx, {date});
        bills::_ensure_daily_open(ctx, {date});
    } catch (const ServiceError& e) {
        return e.message();
    }
    return {};
}

// Asks about each distinct date once: 200 bills over 3 days cost 3 rounds of checks. An empty date
// is not asked about and so counts as open.
QSet<QString> locked_dates(Context& ctx, const QHash<qint64, QString>& dates)
{
    QSet<QString> seen;
    QSet<QString> locked;
    for (const QString& d : dates) {
        if (d.isEmpty() || seen.contains(d))
            continue;
        seen.insert(d);
        if (!day_refusal(ctx, d).isEmpty())
            locked.insert(d);
    }
    return locked;
}

const QString REF_SEPARATOR = QStringLiteral("، ");
// The limit applies to the joined text, separators included, so the last reference may be cut in
// the middle.
constexpr int REF_LENGTH = 60;

}  // namespace

// Returns the given bills whose day refuses changes. A bill with no date found is not among them,
// so "not locked" does not prove that the bill exists.
QSet<qint64> locked_bills(Context& ctx, const QList<qint64>& bill_ids)
{
    const QHash<qint64, QString> dates = bill_dates(ctx, bill_ids);
    const QSet<QString> locked = locked_dates(ctx, dates);
    QSet<qint64> out;
    for (auto it = dates.cbegin(); it != dates.cend(); ++it)
        if (locked.contains(it.value()))
            out.insert(it.key());
    return out;
}

// Goes over the entries twice: first to count how many claim each bill and to find the locked
// ones, then to write. The counts must be complete before the first write, or the first of two
// rival entries would already be stored when the second turned up.
QVariantMap apply(Context& ctx, const QVariantList& matched)
{
    ctx.require_write(QStringLiteral("bills.edit"));
    // Counts only entries that would write. Two such entries for bill 7 leave it untouched and
    // count as one conflict, while one live entry beside a skipped one is still written.
    QHash<qint64, int> reach;
    QList<qint64> ids;
    for (const QVariant& v : matched) {
        const QVariantMap e = v.toMap();
        if (e.value(QStringLiteral("skip")).toBool() || is_set_weight(e.value(QStringLiteral("old_delivered"))))
            continue;
        // A malformed id stops the run before any write begins, and lets the second pass convert
        // the same field without checking again.
        bool ok = false;
        const qint64 id = e.value(QStringLiteral("bill_id")).toLongLong(&ok);
        if (!ok)
            throw std::runtime_error("match entry without a bill id");
        reach[id] += 1;
        ids << id;
    }
    const QSet<qint64> locked = locked_bills(ctx, ids);
    int updated = 0;
    int already = 0;
    QSet<qint64> conflicts;
    QSet<qint64> locked_seen;
    QVariantList written;
    ctx.db.write([&](app::core::db::Connection& c) {
        for (const QVariant& v : matched) {
            const QVariantMap e = v.toMap();
            // The order of these tests decides which counter an entry falls under. A skipped entry
            // is counted nowhere, one with a weight already set is never a conflict, and a bill
            // both contested and locked counts as a conflict only.
            if (e.value(QStringLiteral("skip")).toBool())
                continue;
            if (is_set_weight(e.value(QStringLiteral("old_delivered")))) {
                ++already;
                continue;
            }
            const qint64 id = e.value(QStringLiteral("bill_id")).toLongLong();
            if (reach.value(id) > 1) {
                conflicts.insert(id);
                continue;
            }
            if (locked.contains(id)) {
                locked_seen.insert(id);
                continue;
            }
            bool ok = false;
            const double kg = e.value(QStringLiteral("new_delivered")).toDouble(&ok);
            // The null test is needed besides ok, because a null of a numeric type converts to 0
            // with ok set to true.
            if (!ok || e.value(QStringLiteral("new_delivered")).isNull())
                throw std::runtime_error("match entry without a delivered weight");
            // References "A1" and "B2" become one text with REF_SEPARATOR between them. With no
            // references the column is set to null, while the audit entry keeps the empty text.
            const QString refs = e.value(QStringLiteral("refs")).toStringList().join(REF_SEPARATOR).left(REF_LENGTH);
            app::core::db::table(QStringLiteral("bills"))
                .update(c, id, {{QStringLiteral("delivered_weight"), kg},
                                {QStringLiteral("delivery_ref"), refs.isEmpty() ? QVariant() : QVariant(refs)}});
            ++updated;
            written.append(QVariantMap{{QStringLiteral("bill_id"), id},
                                       {QStringLiteral("delivered_weight"), kg},
                                       {QStringLiteral("delivery_ref"), refs}});
        }
        // One audit entry covers the whole batch and is left out when nothing was written; the
        // notification goes out either way. Both use the write's own connection.
        if (!written.isEmpty())
            ctx.audit(QStringLiteral("update"), QStringLiteral("bills"), {},
                      QVariantMap{{QStringLiteral("delivery_apply"), written}}, &c);
        ctx.notify(QStringLiteral("bills"), &c);
    });
    // "already_had" counts entries, whereas "conflicts" and "locked" count distinct bills, so the
    // four numbers need not add up to the number of entries.
    return {{QStringLiteral("updated"), updated},
            {QStringLiteral("already_had"), already},
            {QStringLiteral("conflicts"), int(conflicts.size())},
            {QStringLiteral("locked"), int(locked_seen.size())}};
}

// Reads, matches and applies in one go. The result is the match result with the counts from apply
// laid over it; where a key occurs in both, the one from apply stands.
QVariantMap import_file(Context& ctx, const QString& path, const ColumnMapping& mapping,
                        const std::optional<QString>& default_date, int date_window)
{
    const QVariantList items = read_items(path, mapping, default_date);
    QVariantMap res = match(ctx, items, date_window);
    const QVariantMap applied = apply(ctx, res.value(QStringLiteral("matched")).toList());
    for (auto it = applied.cbegin(); it != applied.cend(); ++it)
        res.insert(it.key(), it.value());
    return res;
}

// Empties the weight and its reference together, so no reference outlives the weight it explains.
// Locked bills are passed over and counted, not treated as an error.
QVariantMap clear(Context& ctx, const QList<qint64>& bill_ids)
{
    ctx.require_write(QStringLiteral("bills.edit"));
    // Returns before the write, so an empty list sends no notification.
    if (bill_ids.isEmpty())
        return {{QStringLiteral("cleared"), 0}, {QStringLiteral("locked"), 0}};
    const QSet<qint64> locked = locked_bills(ctx, bill_ids);
    int cleared = 0;
    QVariantList written;
    ctx.db.write([&](app::core::db::Connection& c) {
        for (qint64 id : bill_ids) {
            if (locked.contains(id))
                continue;
            app::core::db::table(QStringLiteral("bills"))
                .update(c, id, {{QStringLiteral("delivered_weight"), QVariant()},
                                {QStringLiteral("delivery_ref"), QVariant()}});
            ++cleared;
            written.append(id);
        }
        if (!written.isEmpty())
            ctx.audit(QStringLiteral("update"), QStringLiteral("bills"), {},
                      QVariantMap{{QStringLiteral("delivery_clear"), written}}, &c);
        ctx.notify(QStringLiteral("bills"), &c);
    });
    return {{QStringLiteral("cleared"), cleared}, {QStringLiteral("locked"), int(locked.size())}};
}

// All or nothing, unlike apply and clear: one bill without a stored date, or one locked day,
// refuses the whole set before anything is written.
int set_delivered_weights(Context& ctx, const QMap<qint64, std::optional<double>>& weights)
{
    ctx.require_write(QStringLiteral("bills.edit"));
    if (weights.isEmpty())
        return 0;
    const QList<qint64> ids = weights.keys();
    const QHash<qint64, QString> dates = bill_dates(ctx, ids);
    for (qint64 id : ids)
        if (!dates.contains(id))
            throw ServiceError(QStringLiteral("رکورد مورد نظر یافت نشد (ممکن است حذف شده باشد)."));
    // Each day is listed once for the checks, however many bills share it.
    QStringList distinct;
    for (qint64 id : ids)
        if (!distinct.contains(dates.value(id)))
            distinct << dates.value(id);
    // Called directly and not through day_refusal, so the service's own message reaches the
    // caller.
    bills::ensure_day_open(ctx, distinct);
    bills::_ensure_daily_open(ctx, distinct);
    ctx.db.write([&](app::core::db::Connection& c) {
        for (auto it = weights.cbegin(); it != weights.cend(); ++it) {
            const std::optional<double>& kg = it.value();
            // No value and 0 both store null, so entering 0 by hand clears the weight. The
            // delivery reference is left as it was.
            const QVariant value = kg && *kg != 0.0 ? QVariant(*kg) : QVariant();
            base::update_row(ctx, QStringLiteral("bills"), it.key(), {{QStringLiteral("delivered_weight"), value}},
                             QStringLiteral("bill"), &c);
        }
        ctx.notify(QStringLiteral("bills"), &c);
    });
    // Counts all entries, those that cleared a weight included.
    return int(weights.size());
}

}  // namespace app::services::delivery
