// The checks of driver files and plates, and the flags beside the debtors report.
#include "app/services/smart_checks/smart_checks.h"

#include "app/core/json.h"
#include "app/core/money.h"
#include "app/services/drivers/drivers.h"
#include "app/services/plate_banks.h"

#include <QHash>

namespace app::services::smart_checks {

namespace drivers = app::services::drivers;

namespace {

using app::services::base::text_of;

// The plate keys that bear at least two distinct names; a superset guard only,
// the rows are then grouped exactly as the drivers list gives them.
const QString MULTI_NAME_KEYS = QStringLiteral(
    "SELECT TRIM(plate_key) AS k FROM drivers"
    " WHERE TRIM(COALESCE(plate_key, '')) <> '' AND TRIM(COALESCE(full_name, '')) <> ''"
    " GROUP BY TRIM(plate_key) HAVING COUNT(DISTINCT TRIM(full_name)) > 1");

// Works in two reads: MULTI_NAME_KEYS picks the suspect plates inside the database, then the full
// rows are loaded for those plates only, so check_plates doesn't pull the whole drivers table. The
// second read doesn't filter on names, so a file with a blank name on a suspect plate comes back
// too, and its id ends up in the flag's driver_ids.
QList<QVariantMap> multi_name_rows(Context& ctx)
{
    QStringList keys;
    for (const QVariantMap& row : ctx.db.fetchall(MULTI_NAME_KEYS))
        keys << row.value(QStringLiteral("k")).toString();
    if (keys.isEmpty())
        return {};
    // The keys travel as one JSON array in a single parameter, which keeps the SQL text the same
    // for one key or hundreds. The ORDER BY matters downstream: _multi_name_plates and
    // _distinct_names keep row order, so active files decide which plates and names come first.
    return ctx.db.fetchall(
        QStringLiteral("SELECT id, full_name, plate_key, plate_two, plate_letter, plate_three, plate_iran FROM drivers"
                       " WHERE TRIM(plate_key) IN (SELECT value FROM json_each(:keys))"
                       " ORDER BY is_active DESC, full_name"),
        {{QStringLiteral("keys"), app::core::json::dumps(keys)}});
}

}  // namespace

// Names are compared exactly after trimming, so a difference in case or inner spacing makes two
// names. Rows " A ", "B", "A" and "" give A, B.
QStringList _distinct_names(const QList<QVariantMap>& rows)
{
    QStringList names;
    for (const QVariantMap& row : rows) {
        const QString name = text_of(row.value(QStringLiteral("full_name"))).trimmed();
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names;
}

QList<QList<QVariantMap>> _multi_name_plates(const QList<QVariantMap>& driver_rows)
{
    // QHash has no stable order, so the keys are also listed as they first appear; without this
    // list the chosen plates could change from run to run.
    QStringList order;
    QHash<QString, QList<QVariantMap>> groups;
    for (const QVariantMap& row : driver_rows) {
        const QString key = text_of(row.value(QStringLiteral("plate_key"))).trimmed();
        // Without this skip, all files lacking a plate would form one group and look like a single
        // plate with many names.
        if (key.isEmpty())
            continue;
        if (!groups.contains(key))
            order << key;
        groups[key] << row;
    }
    QList<QList<QVariantMap>> plates;
    for (const QString& key : std::as_const(order)) {
        // The limit counts plates accepted so far, not keys looked at, so single-name plates don't
        // use up a place.
        if (plates.size() >= MAX_ITEMS)
            break;
        // SQL TRIM strips spaces only while trimmed() also strips tabs and line breaks, so a plate
        // with "A" and "A" plus a tab passes the query and is turned down here.
        if (_distinct_names(groups.value(key)).size() >= 2)
            plates << groups.value(key);
    }
    return plates;
}

// The group must hold at least one row, since the plate's key and text are taken from the first.
QVariantMap _plate_names_flag(const QList<QVariantMap>& group)
{
    const QStringList names = _distinct_names(group);
    QVariantList ids;
    for (const QVariantMap& row : group)
        ids << row.value(QStringLiteral("id")).toLongLong();
    bool mergeable = false;
    // Compares the first name with each later one and stops at the first match: for A, B, C it
    // tries A with B, then A with C, but not B with C. One match is enough to offer the merge.
    for (qsizetype i = 1; i < names.size() && !mergeable; ++i)
        mergeable = drivers::same_person(names.first(), names.at(i));
    const QString key = text_of(group.first().value(QStringLiteral("plate_key"))).trimmed();
    return _flag(QStringLiteral("plate_multi_names"), QStringLiteral("warn"), QStringLiteral("یک پلاک، چند نام"),
                 QStringLiteral("پلاک ") + drivers::plate_text(group.first()) + QStringLiteral(" — نام‌ها: ") +
                     _short_list(names) + QStringLiteral("."),
                 key, mergeable ? QVariant(QStringLiteral("merge_names")) : QVariant(),
                 mergeable ? QStringLiteral("یکی‌سازی نام‌ها") : QString(),
                 {{QStringLiteral("plate_key"), key},
                  {QStringLiteral("names"), QVariant(names)},
                  {QStringLiteral("driver_ids"), ids}});
}

// Builds up to ten flags in a fixed order: at most three for plates with several names, one for
// similar plates, three for missing accounts and three for drivers without a plate.
Flags check_plates(Context& ctx)
{
    ctx.require(QStringLiteral("drivers.view"));
    Flags flags;
    for (const QList<QVariantMap>& group : _multi_name_plates(multi_name_rows(ctx)))
        flags << _plate_names_flag(group);

    const QList<QVariantMap> similar = drivers::similar_plates(ctx);
    // All similar groups share one flag, which gives their number and shows the plates of the
    // first group as the example.
    if (!similar.isEmpty())
        flags << _flag(QStringLiteral("similar_plates"), QStringLiteral("warn"),
                       QStringLiteral("پلاک‌های شبیه به هم"),
                       QString::number(similar.size()) +
                           QStringLiteral(" گروه فقط در «کد ایران» فرق دارند — گروه اول: ") +
                           text_of(similar.first().value(QStringLiteral("plates"))) + QStringLiteral("."),
                       {}, QStringLiteral("open_similar"), QStringLiteral("مرور مشابه‌ها"),
                       {{QStringLiteral("groups"), qint64(similar.size())}});

    for (const QVariantMap& row : app::services::plate_banks::missing_for_after_receipt(ctx).mid(0, MAX_ITEMS)) {
        const QString key = text_of(row.value(QStringLiteral("plate_key")));
        // The readable plate text may be empty; the message then shows the raw key instead.
        const QString plate = text_of(row.value(QStringLiteral("plate")));
        flags << _flag(QStringLiteral("missing_account"), QStringLiteral("warn"), QStringLiteral("حساب پلاک ثبت نشده"),
                       QString::number(row.value(QStringLiteral("bills")).toLongLong()) +
                           QStringLiteral(" کرایه پس از رسید به جمع ") +
                           app::core::money::fmt_amount(row.value(QStringLiteral("freight")).toLongLong()) +
                           QStringLiteral(" ریال برای پلاک ") + (plate.isEmpty() ? key : plate) +
                           QStringLiteral(" در انتظار پرداخت است."),
                       key, QStringLiteral("open_bank"), QStringLiteral("تکمیل حساب"),
                       {{QStringLiteral("plate_key"), key}});
    }

    // The inner join leaves out bills without a driver, and COALESCE treats a null plate_key like
    // an empty one. The result is one row per driver file with its number of pending bills.
    const QList<QVariantMap> no_plate = ctx.db.fetchall(QStringLiteral(
        "SELECT d.id, d.full_name, COUNT(*) AS bills FROM bills b JOIN drivers d ON d.id = b.driver_id"
        " WHERE b.is_after_receipt = 1 AND b.ar_status = 'pending' AND COALESCE(d.plate_key, '') = ''"
        " GROUP BY d.id, d.full_name"));
    // There is no plate to name, so plate_key stays empty and data carries the driver_id. The
    // action is null, so this flag only informs.
    for (const QVariantMap& row : no_plate.mid(0, MAX_ITEMS))
        flags << _flag(QStringLiteral("driver_no_plate_ar"), QStringLiteral("warn"), QStringLiteral("راننده بدون پلاک"),
                       QString::number(row.value(QStringLiteral("bills")).toLongLong()) +
                           QStringLiteral(" کرایه پس از رسید برای «") + text_of(row.value(QStringLiteral("full_name"))) +
                           QStringLiteral("» در انتظار است؛ پلاک ثبت نشده."),
                       {}, {}, {}, {{QStringLiteral("driver_id"), row.value(QStringLiteral("id")).toLongLong()}});
    // Dismissed codes are dropped once over the finished list, so the setting is read once per
    // call and not for each flag.
    return _drop_dismissed(ctx, flags);
}

QList<QVariantMap> plate_files(Context& ctx, const QString& plate_key)
{
    ctx.require(QStringLiteral("drivers.view"));
    const QString key = plate_key.trimmed();
    // A blank key returns before the query, which would otherwise match files whose plate_key is
    // empty.
    if (key.isEmpty())
        return {};
    return ctx.db.fetchall(QStringLiteral("SELECT id, full_name FROM drivers WHERE TRIM(plate_key) = :k"
                                          " ORDER BY is_active DESC, full_name, id"),
                           {{QStringLiteral("k"), key}});
}

// Permissions are asked with can() before each half, because check_plates itself calls require()
// and would turn a missing right into a refusal of the whole report.
Flags check_debtors_report(Context& ctx)
{
    Flags flags;
    if (ctx.can(QStringLiteral("debts.view")))
        flags += check_debts(ctx);
    if (ctx.can(QStringLiteral("drivers.view")) && ctx.can(QStringLiteral("bills.view")))
        flags += check_plates(ctx);
    return flags;
}

}  // namespace app::services::smart_checks
