/*
 * Manages named groups of SMS recipients, whose members are a driver, a contact or a number typed
 * by hand. Driver and contact members are stored as references, and _MEMBER_SQL() looks up their
 * name and mobile at each read, so a change in either register shows in the groups. members() adds
 * plate, title and validity to those rows, and recipients() flattens them for several groups.
 * Writers check their permission first, then change, audit and announce on one connection.
 * key_of() decides when two members of a group count as the same.
 */
#include "app/services/sms/groups.h"

#include "app/core/jalali.h"
#include "app/core/sms_gateway/sms_gateway.h"
#include "app/services/drivers/drivers.h"

#include <stdexcept>

namespace app::services::sms_groups {

namespace db = app::core::db;
using app::services::base::ServiceError;
using app::services::base::text_of;

namespace {

const QString GROUPS = QStringLiteral("sms_groups");
// Group writes are SMS data: announced under the SMS topic after their commit.
const QString TOPIC = QStringLiteral("sms");

// An id given by a caller as a whole number; anything else is a fault of the caller.
qint64 whole(const QVariant& value)
{
    // A null is refused separately, so that it cannot pass as id 0. The exception is not a
    // ServiceError, which this code uses for messages meant for the user.
    bool ok = false;
    const qint64 id = value.toLongLong(&ok);
    if (!ok || value.isNull())
        throw std::invalid_argument("sms_groups: an id that is no whole number");
    return id;
}

// An empty string stands for "no usable number": members() marks such a row as not valid, and
// add_members() passes over such an entry.
QString normal_or_empty(const QVariant& raw)
{
    return app::core::sms_gateway::normalize_mobile(raw).value_or(QString());
}

QString title_of(const QString& source)
{
    for (const auto& [key, title] : _SOURCE_TITLES()) {
        if (key == source)
            return title;
    }
    return source;
}

// Identity of a member within its group. The prefix keeps the kinds apart, so driver 5 ("d5") and
// contact 5 ("c5") can both belong. The order of the tests matches the CASE in _MEMBER_SQL():
// driver, then contact, then number. A row with none of the three gives an empty key, which
// callers leave out. The mobile is taken as stored, which works because add_members() stores it
// normalised.
QString key_of(const QVariant& driver_id, const QVariant& contact_id, const QVariant& mobile)
{
    if (!driver_id.isNull())
        return QStringLiteral("d") + QString::number(driver_id.toLongLong());
    if (!contact_id.isNull())
        return QStringLiteral("c") + QString::number(contact_id.toLongLong());
    const QString m = text_of(mobile);
    return m.isEmpty() ? QString() : QStringLiteral("m") + m;
}

QVariant null_if_blank(const QVariant& value)
{
    const QString text = base::trimmed_text(text_of(value));
    return text.isEmpty() ? QVariant() : QVariant(text);
}

}  // namespace

const QList<QPair<QString, QString>>& _SOURCE_TITLES()
{
    static const QList<QPair<QString, QString>> titles = {
        {QStringLiteral("driver"), QStringLiteral("راننده")},
        {QStringLiteral("contact"), QStringLiteral("مخاطب")},
        {QStringLiteral("manual"), QStringLiteral("شماره دستی")},
    };
    return titles;
}

// A name or mobile on the member row itself wins over the register; a blank one falls through to
// the driver, then the contact. The LEFT JOINs keep a member whose driver or contact no longer
// exists: it appears as '—' with an empty mobile. Its source is still right, because the CASE
// reads the reference on the member row, not the joined table. Sorting by source puts contact
// before driver before manual. members() finds these columns by name, so the aliases must not
// change on one side alone.
const QString& _MEMBER_SQL()
{
    static const QString sql = QStringLiteral(
        "SELECT m.id, m.group_id, m.driver_id, m.contact_id,"
        " COALESCE(NULLIF(TRIM(m.name),''), d.full_name, c.full_name, '—') AS name,"
        " COALESCE(NULLIF(TRIM(m.mobile),''), d.mobile, c.mobile, '') AS mobile,"
        " d.plate_two, d.plate_letter, d.plate_three, d.plate_iran, d.vehicle_type, d.body_type, d.capacity_ton,"
        " c.group_name AS contact_group, c.company,"
        " CASE WHEN m.driver_id IS NOT NULL THEN 'driver' WHEN m.contact_id IS NOT NULL THEN 'contact'"
        " ELSE 'manual' END AS source"
        " FROM sms_group_members m"
        " LEFT JOIN drivers d ON d.id = m.driver_id"
        " LEFT JOIN contacts c ON c.id = m.contact_id"
        " WHERE m.group_id = :g"
        " ORDER BY source, name");
    return sql;
}

db::Rows list_groups(Context& ctx, const QString& q, const QString& active)
{
    ctx.require(QStringLiteral("sms.view"));
    // The count is a subquery, so a group without members is listed with 0. It counts member rows,
    // including those whose number is unusable.
    QString sql = QStringLiteral(
        "SELECT g.*, (SELECT COUNT(*) FROM sms_group_members m WHERE m.group_id = g.id) AS members"
        " FROM sms_groups g WHERE 1=1");
    db::Params params;
    const QString text = base::trimmed_text(q);
    if (!text.isEmpty()) {
        // A typed name part is found literally: "%" and "_" are characters, not wildcards.
        sql += QStringLiteral(" AND g.name LIKE :q ESCAPE '\\'");
        params.insert(QStringLiteral("q"), base::like_contains(text));
    }
    // Any value other than these two sets no condition and lists both kinds.
    if (active == QLatin1String("active"))
        sql += QStringLiteral(" AND g.is_active = 1");
    else if (active == QLatin1String("inactive"))
        sql += QStringLiteral(" AND g.is_active = 0");
    sql += QStringLiteral(" ORDER BY g.name");
    return ctx.db.fetchall(sql, params);
}

std::optional<QVariantMap> get(Context& ctx, qint64 gid)
{
    ctx.require(QStringLiteral("sms.view"));
    return ctx.db.fetchone(QStringLiteral("SELECT * FROM sms_groups WHERE id = :id"), {{QStringLiteral("id"), gid}});
}

qint64 save(Context& ctx, const QVariantMap& data, qint64 gid)
{
    ctx.require_write(QStringLiteral("sms.edit"));
    // Cleaned before the uniqueness test, which compares names exactly. The same cleaned form is
    // then stored, so later tests compare like with like.
    const QString name = base::trimmed_text(base::clean_text(text_of(data.value(QStringLiteral("name")))));
    if (name.isEmpty())
        throw ServiceError(NAME_MISSING_TEXT);
    const QVariant active = data.value(QStringLiteral("is_active"));
    // All four fields are set whatever the caller passed: missing notes or colour become null, and
    // a missing is_active becomes true, on an update as well. A caller editing a group should
    // therefore pass its full state. In the last line && binds tighter than ?:, so the null test
    // covers the whole expression.
    const QVariantMap values = {
        {QStringLiteral("name"), name},
        {QStringLiteral("notes"), null_if_blank(data.value(QStringLiteral("notes")))},
        {QStringLiteral("color"), null_if_blank(data.value(QStringLiteral("color")))},
        {QStringLiteral("is_active"), active.isNull() ? true : base::text_of(active) != QLatin1String("0") && active.toBool()},
    };
    return ctx.db.write([&](db::Connection& c) {
        // Tested inside the write, so two saves of one name cannot both pass.
        const QVariant other = c.scalar(QStringLiteral("SELECT id FROM sms_groups WHERE name = :n AND id <> :i LIMIT 1"),
                                        {{QStringLiteral("n"), name}, {QStringLiteral("i"), gid}});
        if (!other.isNull())
            throw ServiceError(QStringLiteral("گروهی با نام «") + name + QStringLiteral("» از قبل وجود دارد."));
        qint64 id = gid;
        if (gid)
            base::update_row(ctx, GROUPS, gid, values, ENTITY, &c);
        else
            id = base::insert_row(ctx, GROUPS, values, ENTITY, &c);
        ctx.notify(TOPIC, &c);
        return id;
    });
}

void remove(Context& ctx, qint64 gid)
{
    ctx.require_write(QStringLiteral("sms.delete"));
    // Members and group go together: a failing delete leaves the group whole.
    ctx.db.write([&](db::Connection& c) {
        // Removes the memberships alone; the drivers and contacts they refer to stay in their own
        // tables.
        c.execute(QStringLiteral("DELETE FROM sms_group_members WHERE group_id = :g"), {{QStringLiteral("g"), gid}});
        base::delete_row(ctx, GROUPS, gid, ENTITY, &c);
        ctx.notify(TOPIC, &c);
    });
}

// Runs the member query with three extra columns and fills them row by row. Members without a
// usable number are kept and marked, so the user can see who will not be reached.
db::CompactRows members(Context& ctx, qint64 gid)
{
    ctx.require(QStringLiteral("sms.view"));
    db::CompactRows rows = ctx.db.fetch_compact(_MEMBER_SQL(), {{QStringLiteral("g"), gid}},
                                                {QStringLiteral("plate"), QStringLiteral("source_title"),
                                                 QStringLiteral("valid")});
    // The positions below are taken from the first row, so an empty group returns before them.
    if (rows.isEmpty())
        return rows;
    const auto& columns = *rows.first().columns();
    const int mobile_at = columns.position(QStringLiteral("mobile"));
    const int source_at = columns.position(QStringLiteral("source"));
    const int two_at = columns.position(QStringLiteral("plate_two"));
    const int letter_at = columns.position(QStringLiteral("plate_letter"));
    const int three_at = columns.position(QStringLiteral("plate_three"));
    const int iran_at = columns.position(QStringLiteral("plate_iran"));
    const int plate_at = columns.position(QStringLiteral("plate"));
    const int title_at = columns.position(QStringLiteral("source_title"));
    const int valid_at = columns.position(QStringLiteral("valid"));
    const QString driver_title = title_of(QStringLiteral("driver"));
    const QString contact_title = title_of(QStringLiteral("contact"));
    const QString manual_title = title_of(QStringLiteral("manual"));
    for (db::CompactRow& row : rows) {
        const QString mobile = normal_or_empty(row.at(mobile_at));
        // Replaces the number as stored with its normal form, or with an empty string if it has
        // none. Callers therefore don't see the original spelling.
        row.set(mobile_at, mobile);
        const QString source = row.at(source_at).toString();
        if (source == QLatin1String("driver")) {
            row.set(plate_at, app::services::drivers::plate_text(row.at(two_at), row.at(letter_at), row.at(three_at),
                                                                 row.at(iran_at)));
            row.set(title_at, driver_title);
        } else {
            // Plates come from the driver table, so other members get an empty string rather than
            // a null.
            row.set(plate_at, QString());
            row.set(title_at, source == QLatin1String("contact") ? contact_title : manual_title);
        }
        row.set(valid_at, !mobile.isEmpty());
    }
    return rows;
}

// Follows the same query and key rule as add_members(), which reads on its write connection
// instead. A change in what makes two members equal belongs in key_of(), so that both follow it.
QSet<QString> _existing_keys(Context& ctx, qint64 gid)
{
    QSet<QString> keys;
    for (const db::Row& row :
         ctx.db.fetchall(QStringLiteral("SELECT driver_id, contact_id, mobile FROM sms_group_members WHERE group_id = :g"),
                         {{QStringLiteral("g"), gid}})) {
        const QString key = key_of(row.value(QStringLiteral("driver_id")), row.value(QStringLiteral("contact_id")),
                                   row.value(QStringLiteral("mobile")));
        if (!key.isEmpty())
            keys.insert(key);
    }
    return keys;
}

// Adds the three kinds in one transaction and answers how many rows were new. Members already
// present are passed over without an error, so repeating a call adds nothing.
int add_members(Context& ctx, qint64 gid, const QVariantList& driver_ids, const QVariantList& contact_ids,
                const QList<QVariantMap>& manual)
{
    ctx.require_write(QStringLiteral("sms.edit"));
    // An early answer before a write is opened. get() also checks "sms.view", so adding members
    // passes through that permission as well as "sms.edit". The group is looked up again inside
    // the write because it may be deleted in between.
    if (!get(ctx, gid))
        throw ServiceError(NOT_FOUND_TEXT);
    return ctx.db.write([&](db::Connection& c) {
        // Read inside the write: a second writer adding to the group waits, then sees these rows.
        if (c.scalar(QStringLiteral("SELECT id FROM sms_groups WHERE id = :g"), {{QStringLiteral("g"), gid}}).isNull())
            throw ServiceError(NOT_FOUND_TEXT);
        QSet<QString> keys;
        for (const db::Row& row : c.fetchall(
                 QStringLiteral("SELECT driver_id, contact_id, mobile FROM sms_group_members WHERE group_id = :g"),
                 {{QStringLiteral("g"), gid}})) {
            const QString key = key_of(row.value(QStringLiteral("driver_id")), row.value(QStringLiteral("contact_id")),
                                       row.value(QStringLiteral("mobile")));
            if (!key.isEmpty())
                keys.insert(key);
        }
        int added = 0;
        const QString stamp = app::core::jalali::now_str();
        // The letter must be the prefix key_of() uses for the same column, or existing members
        // would not be recognised. The column name is pasted into the SQL, so it must stay a
        // literal; the values are bound.
        const auto add_ref = [&](const QVariantList& ids, const char* letter, const QString& column) {
            for (const QVariant& raw : ids) {
                // An id that is no whole number throws in the middle of the write, so the rows
                // inserted before it do not stay either.
                const qint64 id = whole(raw);
                const QString key = QLatin1String(letter) + QString::number(id);
                if (keys.contains(key))
                    continue;
                c.execute(QStringLiteral("INSERT INTO sms_group_members (group_id, %1, created_at) VALUES (:g, :id, :t)")
                              .arg(column),
                          {{QStringLiteral("g"), gid}, {QStringLiteral("id"), id}, {QStringLiteral("t"), stamp}});
                // Recorded at once, so a repeat within the same list is caught too: ids 5, 5 and
                // 8, with 8 already a member, add one row.
                keys.insert(key);
                ++added;
            }
        };
        add_ref(driver_ids, "d", QStringLiteral("driver_id"));
        add_ref(contact_ids, "c", QStringLiteral("contact_id"));
        for (const QVariantMap& entry : manual) {
            const QString mobile = normal_or_empty(entry.value(QStringLiteral("mobile")));
            // Unusable and repeated numbers are passed over silently; a caller can tell by
            // comparing the returned count with what it sent. The number is compared with other
            // manual entries, not with drivers or contacts: a driver with the same mobile has a
            // "d" key, so both remain members.
            if (mobile.isEmpty() || keys.contains(QStringLiteral("m") + mobile))
                continue;
            c.execute(QStringLiteral("INSERT INTO sms_group_members (group_id, mobile, name, created_at)"
                                     " VALUES (:g, :m, :n, :t)"),
                      {{QStringLiteral("g"), gid},
                       {QStringLiteral("t"), stamp},
                       {QStringLiteral("m"), mobile},
                       {QStringLiteral("n"), null_if_blank(base::clean_text(text_of(entry.value(QStringLiteral("name")))))}});
            keys.insert(QStringLiteral("m") + mobile);
            ++added;
        }
        // Audited and announced even when nothing was new, with added as 0.
        ctx.audit(QStringLiteral("edit"), ENTITY, gid, QVariantMap{{QStringLiteral("added"), added}}, &c);
        ctx.notify(TOPIC, &c);
        return added;
    });
}

int remove_members(Context& ctx, const QVariantList& member_ids)
{
    ctx.require_write(QStringLiteral("sms.edit"));
    QList<qint64> ids;
    // Ids are converted before the write opens, so a bad one throws before anything is deleted.
    for (const QVariant& raw : member_ids)
        ids.append(whole(raw));
    if (ids.isEmpty())
        return 0;
    ctx.db.write([&](db::Connection& c) {
        int removed = 0;
        for (const qint64 id : ids)
            removed += c.execute(QStringLiteral("DELETE FROM sms_group_members WHERE id = :id"), {{QStringLiteral("id"), id}});
        // No group id is given, since the members may come from several groups. The entry keeps
        // both the number of ids asked for and the number of rows deleted.
        ctx.audit(QStringLiteral("remove_members"), ENTITY, {},
                  QVariantMap{{QStringLiteral("members"), int(ids.size())}, {QStringLiteral("removed"), removed}}, &c);
        ctx.notify(TOPIC, &c);
    });
    // Answers the number of ids passed in, not of rows deleted. For 4, 4 and 9, where 9 does not
    // exist, it returns 3 while the audit entry records 1 removed.
    return int(ids.size());
}

// Empties the group but keeps the group itself, unlike remove().
void clear(Context& ctx, qint64 gid)
{
    ctx.require_write(QStringLiteral("sms.edit"));
    ctx.db.write([&](db::Connection& c) {
        const int removed =
            c.execute(QStringLiteral("DELETE FROM sms_group_members WHERE group_id = :g"), {{QStringLiteral("g"), gid}});
        ctx.audit(QStringLiteral("clear"), ENTITY, gid, QVariantMap{{QStringLiteral("removed"), removed}}, &c);
        ctx.notify(TOPIC, &c);
    });
}

// Joins the members of the groups in the order given. Nothing is merged: someone in two of the
// groups appears twice, and so does a group listed twice. Rows without a usable number are
// included with valid set to false, so the caller has to test that flag before sending. Whether a
// group is active is not looked at here.
QList<QVariantMap> recipients(Context& ctx, const QVariantList& group_ids)
{
    ctx.require(QStringLiteral("sms.view"));
    QList<QVariantMap> out;
    for (const QVariant& raw : group_ids) {
        for (const db::CompactRow& row : members(ctx, whole(raw))) {
            const QVariant mobile = row.value(QStringLiteral("mobile"));
            // Both "mobile" and "raw" carry the value members() has already normalised, so they
            // are equal here.
            out.append({
                {QStringLiteral("name"), row.value(QStringLiteral("name"))},
                {QStringLiteral("mobile"), mobile},
                {QStringLiteral("plate"), text_of(row.value(QStringLiteral("plate")))},
                {QStringLiteral("valid"), row.value(QStringLiteral("valid"))},
                {QStringLiteral("driver_id"), row.value(QStringLiteral("driver_id"))},
                {QStringLiteral("contact_id"), row.value(QStringLiteral("contact_id"))},
                {QStringLiteral("raw"), mobile},
            });
        }
    }
    return out;
}

// Counts member rows, not people: a driver in two groups counts as two. Inactive groups are
// included.
QVariantMap counts(Context& ctx)
{
    ctx.require(QStringLiteral("sms.view"));
    return {{QStringLiteral("groups"), ctx.db.scalar(QStringLiteral("SELECT COUNT(*) AS groups FROM sms_groups"))},
            {QStringLiteral("members"), ctx.db.scalar(QStringLiteral("SELECT COUNT(*) AS members FROM sms_group_members"))}};
}

}  // namespace app::services::sms_groups
