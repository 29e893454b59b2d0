// Vehicle vocabulary, vehicle details from bills, names on one plate and
// similar plates.
#include "app/services/drivers/drivers.h"

#include "app/core/db/db.h"
#include "app/services/base/base.h"

#include <algorithm>

namespace app::services::drivers {

using app::services::base::ServiceError;

namespace {

// Cuts the text at each bar, trims the pieces and drops blank ones, so "a | |b" gives a and b.
// Order and duplicates are kept. The vocabulary settings and the cargo_kinds column of a driver
// both use this format.
QStringList split_list(const QString& text)
{
    QStringList out;
    for (const QString& piece : text.split(QLatin1Char('|'))) {
        const QString t = piece.trimmed();
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

}  // namespace

// Nothing is kept here between calls: the setting is asked for and split again each time, so the
// returned list belongs to the caller and changing it does not change the setting.
QStringList _list_setting(Context& ctx, const QString& key)
{
    return split_list(_text_of(ctx.db.get_setting(key)));
}

QStringList vehicle_types(Context& ctx)
{
    return _list_setting(ctx, QStringLiteral("vehicle_types"));
}

QStringList body_types(Context& ctx)
{
    return _list_setting(ctx, QStringLiteral("body_types"));
}

QStringList cargo_kinds(Context& ctx)
{
    return _list_setting(ctx, QStringLiteral("cargo_kinds"));
}

// Completes a driver's file from one bill without replacing what is there: body_type is written
// only when blank, while cargo_kinds grows by one entry. Returns just the fields it wrote, so an
// empty map means nothing changed. The caller uses that to count its work.
QVariantMap fill_vehicle_from_bill(Context& ctx, const QVariant& driver_id, const QVariantMap& bill, Connection* conn)
{
    const qint64 did = driver_id.toLongLong();
    // A null or non-numeric id converts to 0, so a bill without a driver stops here before any
    // query.
    if (did == 0 || bill.isEmpty())
        return {};
    // Inside the caller's transaction the file is read as it stands there (a
    // file the same transaction created included).
    // Only the two fields it fills are read: it runs for every bill an import saves.
    const QString sql = QStringLiteral("SELECT body_type, cargo_kinds FROM drivers WHERE id=:id");
    const QVariantMap params{{QStringLiteral("id"), did}};
    // With no connection given, the read goes through ctx.db. The same conn must also reach the
    // update and the notification below, so that all three belong to the caller's transaction.
    const auto row = conn ? conn->fetchone(sql, params) : ctx.db.fetchone(sql, params);
    if (!row)
        return {};
    QVariantMap filled;
    const QString body = _text_of(bill.value(QStringLiteral("body_type"))).trimmed();
    // Both sides are trimmed first, so a stored value of spaces alone counts as blank and can be
    // filled, while a bill holding only spaces fills nothing.
    if (!body.isEmpty() && _text_of(row->value(QStringLiteral("body_type"))).trimmed().isEmpty())
        filled[QStringLiteral("body_type")] = body;
    const QString cargo = _text_of(bill.value(QStringLiteral("cargo"))).trimmed();
    if (!cargo.isEmpty()) {
        const QStringList existing = split_list(_text_of(row->value(QStringLiteral("cargo_kinds"))));
        // The comparison is exact and case-sensitive. With "a|b" stored, cargo "c" gives "a|b|c"
        // and cargo "b" gives no change. The whole list is rewritten from its cleaned pieces, so
        // stray blanks in the stored text go away at the same time.
        if (!existing.contains(cargo))
            filled[QStringLiteral("cargo_kinds")] = (existing + QStringList{cargo}).join(QLatin1Char('|'));
    }
    // A bill that adds nothing causes neither a write nor a notification.
    if (!filled.isEmpty()) {
        base::update_row(ctx, QStringLiteral("drivers"), did, filled, QStringLiteral("driver"), conn);
        ctx.notify(QStringLiteral("drivers"), conn);
    }
    return filled;
}

// Runs the single-bill fill over the latest 20 bills of every driver that list_drivers returns.
// Newest first matters: the first bill with a body type settles it for a blank file, and older
// ones then find the field taken. Cargo kinds are gathered from all 20.
QVariantMap fill_vehicle_from_bills(Context& ctx)
{
    ctx.require_write(QStringLiteral("drivers.edit"));
    int updated = 0;
    int filled_count = 0;
    for (const CompactRow& d : list_drivers(ctx)) {
        const qint64 did = d.value(QStringLiteral("id")).toLongLong();
        const QList<QVariantMap> rows =
            ctx.db.fetchall(QStringLiteral("SELECT body_type, cargo FROM bills WHERE driver_id=:d "
                                           "ORDER BY date DESC, id DESC LIMIT 20"),
                            {{QStringLiteral("d"), did}});
        bool changed = false;
        for (const QVariantMap& b : rows) {
            // Each call reads the driver's row again, so it sees what the previous bill has just
            // filled in.
            const QVariantMap got = fill_vehicle_from_bill(ctx, did, b);
            if (!got.isEmpty()) {
                changed = true;
                // Counts field writes, not distinct fields. If one bill fills body type and cargo
                // and the next adds another cargo, fields_filled rises by 3 and drivers_updated by
                // 1.
                filled_count += int(got.size());
            }
        }
        if (changed)
            ++updated;
    }
    return {{QStringLiteral("drivers_updated"), updated}, {QStringLiteral("fields_filled"), filled_count}};
}

// Gives the other files on a plate the full name of the kept one. Only names change: the rows stay
// separate and none is deleted. All checks come before the first update, so a refused call leaves
// the names as they were.
QVariantMap merge_plate_names(Context& ctx, const QString& plate_key_in, const QVariant& keep_id, bool force)
{
    ctx.require_write(QStringLiteral("drivers.edit"));
    const QString key = plate_key_in.trimmed();
    if (key.isEmpty())
        throw ServiceError(QStringLiteral("پلاک مشخص نیست."));
    bool ok = false;
    // Text that is not a number leaves ok false and skips the lookup. It then ends in the same
    // error as an id with no file.
    const qint64 kid = _text_of(keep_id).trimmed().toLongLong(&ok);
    const auto kept = ok ? base::get_row(ctx, QStringLiteral("drivers"), kid) : std::nullopt;
    // The kept file must carry this very plate key. Otherwise an id from another plate would
    // spread its driver's name over these files.
    if (!kept || _text_of(kept->value(QStringLiteral("plate_key"))) != key)
        throw ServiceError(QStringLiteral("پرونده نگه‌داشته‌شده برای این پلاک پیدا نشد."));
    const QString keep_name = _text_of(kept->value(QStringLiteral("full_name"))).trimmed();
    if (keep_name.isEmpty())
        throw ServiceError(QStringLiteral("پرونده نگه‌داشته‌شده نامی ندارد."));

    QList<QVariantMap> others;
    for (const QVariantMap& r : ctx.db.fetchall(QStringLiteral("SELECT * FROM drivers WHERE plate_key=:k ORDER BY id"),
                                                {{QStringLiteral("k"), key}}))
        if (r.value(QStringLiteral("id")).toLongLong() != kid)
            others.append(r);
    if (others.isEmpty())
        throw ServiceError(QStringLiteral("برای این پلاک فقط یک پرونده هست؛ چیزی برای یکی‌سازی نیست."));
    // Without force, a single name that same_person rejects stops the whole merge. The loop
    // collects all such names before throwing, so the message shows the user everything to be
    // confirmed at once.
    if (!force) {
        QStringList differing;
        for (const QVariantMap& r : others)
            if (!same_person(keep_name, _text_of(r.value(QStringLiteral("full_name")))))
                differing.append(_text_of(r.value(QStringLiteral("full_name"))));
        if (!differing.isEmpty())
            throw ServiceError(QStringLiteral("نام‌های «") + differing.join(QStringLiteral("، ")) +
                               QStringLiteral("» با «") + keep_name +
                               QStringLiteral("» همخوانی ندارند؛ به نظر دو رانندهٔ متفاوت‌اند. اگر مطمئن‌اید یک "
                                              "نفرند، یکی‌سازی را با تایید صریح انجام دهید."));
    }
    QVariantList renamed;
    QVariantList renamed_texts;
    for (const QVariantMap& r : others) {
        // Names are compared after trimming, so a file differing only by outer spaces is neither
        // updated nor reported as renamed.
        const QString former = _text_of(r.value(QStringLiteral("full_name"))).trimmed();
        if (former == keep_name)
            continue;
        const qint64 id = r.value(QStringLiteral("id")).toLongLong();
        base::update_row(ctx, QStringLiteral("drivers"), id, {{QStringLiteral("full_name"), keep_name}},
                         QStringLiteral("driver"));
        renamed.append(QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("from"), former},
                                   {QStringLiteral("to"), keep_name}});
        renamed_texts.append(former + QStringLiteral(" ← پرونده ") + QString::number(id));
    }
    // One audit entry, filed under the kept driver, covers the whole merge and keeps each former
    // name with its file id. It is written even if no file needed renaming, with an empty list.
    ctx.audit(QStringLiteral("merge_names"), QStringLiteral("driver"), kid,
              QVariantMap{{QStringLiteral("plate"), plate_text(*kept)},
                          {QStringLiteral("keep_name"), keep_name},
                          {QStringLiteral("renamed"), renamed_texts}});
    ctx.notify(QStringLiteral("drivers"));
    return {{QStringLiteral("plate_key"), key},
            {QStringLiteral("keep_id"), kid},
            {QStringLiteral("keep_name"), keep_name},
            {QStringLiteral("renamed"), renamed}};
}

// Finds plates that look alike but carry different plate_iran codes. Files are grouped by a key
// built without that code, groups with no difference are dropped, and the rest are loaded in full
// and totalled.
QList<QVariantMap> similar_plates(Context& ctx)
{
    ctx.require(QStringLiteral("drivers.view"));
    // A light pass over every plate finds the groups; only their files are then
    // read whole, with their bill counts and balances.
    const QList<QVariantMap> rows = ctx.db.fetchall(QStringLiteral(
        "SELECT d.id, d.plate_two, d.plate_letter, d.plate_three, d.plate_iran FROM drivers d "
        "WHERE COALESCE(d.plate_three,'') <> '' OR COALESCE(d.plate_two,'') <> '' ORDER BY d.full_name"));
    // QHash has no dependable order, so the keys are also listed as first met. As the rows come
    // sorted by full name, this list fixes the order of groups that tie in the final sort.
    QStringList order;
    QHash<QString, QList<QVariantMap>> groups;
    for (const QVariantMap& r : rows) {
        const QString loose = plate_loose_key(r.value(QStringLiteral("plate_two")),
                                              r.value(QStringLiteral("plate_letter")),
                                              r.value(QStringLiteral("plate_three")));
        // Files without a usable key are left out, or they would all fall into one group under the
        // empty key.
        if (loose.isEmpty())
            continue;
        auto it = groups.find(loose);
        if (it == groups.end()) {
            order.append(loose);
            it = groups.insert(loose, {});
        }
        it->append(r);
    }
    QStringList similar;
    QList<QVariant> ids;
    for (const QString& loose : order) {
        const QList<QVariantMap>& files = groups[loose];
        QSet<QString> codes;
        for (const QVariantMap& f : files)
            codes.insert(_text_of(f.value(QStringLiteral("plate_iran"))).trimmed());
        // A group needs two files and two distinct codes, and a blank code counts as one. Codes
        // "11" and "11" are dropped, as are two blanks, but "11" and blank are kept.
        if (files.size() < 2 || codes.size() < 2)
            continue;
        similar.append(loose);
        for (const QVariantMap& f : files)
            ids.append(f.value(QStringLiteral("id")));
    }
    // Keyed by id because the IN query promises no order. The groups pick their files from here in
    // the order of the light pass.
    QHash<qint64, QVariantMap> whole;
    constexpr qsizetype kChunk = 500;
    // Limits the bound parameters of one statement: 1,200 ids go out as 500, 500 and 200.
    // Placeholder names start again at i0 in each round, matching that round's own params.
    for (qsizetype from = 0; from < ids.size(); from += kChunk) {
        app::core::db::Params params;
        QStringList holders;
        for (qsizetype i = from; i < ids.size() && i < from + kChunk; ++i) {
            const QString name = QStringLiteral("i") + QString::number(i - from);
            holders.append(QLatin1Char(':') + name);
            params.insert(name, ids.at(i));
        }
        // Count and sum are subqueries because joining bills and debts together would multiply
        // their rows and inflate both. SUM over no debts is NULL, which COALESCE turns into 0. A
        // positive balance means more debit than credit.
        for (const QVariantMap& r : ctx.db.fetchall(
                 QStringLiteral("SELECT d.*, COALESCE((SELECT COUNT(*) FROM bills b WHERE b.driver_id=d.id), 0) "
                                "AS bills_count, COALESCE((SELECT SUM(x.debit-x.credit) FROM debts x "
                                "WHERE x.driver_id=d.id), 0) AS balance FROM drivers d WHERE d.id IN (") +
                     holders.join(QLatin1Char(',')) + QLatin1Char(')'),
                 params))
            whole.insert(r.value(QStringLiteral("id")).toLongLong(), r);
    }
    QList<QVariantMap> kept;
    for (const QString& loose : similar) {
        QList<QVariantMap> files;
        for (const QVariantMap& light : groups.value(loose))
            files.append(whole.value(light.value(QStringLiteral("id")).toLongLong()));
        qint64 bills = 0;
        qint64 balance = 0;
        int missing = 0;
        QStringList names;
        QStringList plates;
        QVariantList list;
        // The loop variable is a non-const reference because the plate text is added to the file
        // before it is copied into the result list.
        for (QVariantMap& f : files) {
            f[QStringLiteral("plate")] = plate_text(f);
            bills += f.value(QStringLiteral("bills_count")).toLongLong();
            balance += f.value(QStringLiteral("balance")).toLongLong();
            if (_text_of(f.value(QStringLiteral("plate_iran"))).trimmed().isEmpty())
                ++missing;
            names.append(_text_of(f.value(QStringLiteral("full_name"))));
            plates.append(f.value(QStringLiteral("plate")).toString());
            list.append(f);
        }
        kept.append({{QStringLiteral("key"), loose},
                     {QStringLiteral("drivers"), list},
                     {QStringLiteral("count"), int(files.size())},
                     {QStringLiteral("missing_iran"), missing},
                     {QStringLiteral("bills"), bills},
                     {QStringLiteral("balance"), balance},
                     {QStringLiteral("names"), names.join(QStringLiteral("، "))},
                     {QStringLiteral("plates"), plates.join(QStringLiteral(" | "))}});
    }
    // More bills come first, then more files. Groups with 12 bills and 2 files, 12 bills and 3
    // files, and 5 bills and 4 files end up as second, first and third. The stable sort leaves
    // full ties in name order.
    std::stable_sort(kept.begin(), kept.end(), [](const QVariantMap& a, const QVariantMap& b) {
        const qint64 ba = a.value(QStringLiteral("bills")).toLongLong();
        const qint64 bb = b.value(QStringLiteral("bills")).toLongLong();
        if (ba != bb)
            return ba > bb;
        return a.value(QStringLiteral("count")).toInt() > b.value(QStringLiteral("count")).toInt();
    });
    return kept;
}

}  // namespace app::services::drivers
