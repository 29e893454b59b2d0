/*
 * Keeps the contacts table: searching it, saving and deleting single rows, and importing many at
 * once. Numbers pass through normalized() before they are stored or compared, because holder_of()
 * looks for an exact match. save() and import_rows() both run that holder test on the connection
 * of the write that follows it. They differ in how they treat bad input: save() throws,
 * import_rows() counts the row as skipped and goes on.
 */
#include "app/services/sms/contacts.h"

#include "app/core/jalali.h"
#include "app/core/sms_gateway/sms_gateway.h"

namespace app::services::contacts {

namespace db = app::core::db;
using app::services::base::ServiceError;
using app::services::base::text_of;

namespace {

const QString CONTACTS = QStringLiteral("contacts");

bool mobile_ok(const QVariant& stored)
{
    return app::core::sms_gateway::normalize_mobile(stored).has_value();
}

// Turns a number that cannot be normalised into a null QVariant, which the callers test with
// isNull() and which a contact without a mobile carries.
QVariant normalized(const QVariant& raw)
{
    const std::optional<QString> mob = app::core::sms_gateway::normalize_mobile(raw);
    return mob ? QVariant(*mob) : QVariant();
}

// Finds the contact with the lowest id that has this mobile, active or not, or gives a null
// QVariant. The mobile must already be normalised. The column list is pasted into the SQL text
// rather than bound, so it has to stay a literal written in this code.
QVariant holder_of(db::Connection& c, const QString& mobile, const char* columns)
{
    const std::optional<db::Row> row =
        c.fetchone(QStringLiteral("SELECT %1 FROM contacts WHERE mobile = :m ORDER BY id LIMIT 1")
                       .arg(QLatin1String(columns)),
                   {{QStringLiteral("m"), mobile}});
    return row ? QVariant(*row) : QVariant();
}

}  // namespace

const QStringList& DEFAULT_GROUPS()
{
    static const QStringList groups = {QStringLiteral("مشتریان"), QStringLiteral("پیمانکاران"),
                                       QStringLiteral("کارکنان"), QStringLiteral("سایر")};
    return groups;
}

QStringList groups(Context& ctx)
{
    QStringList out;
    for (const db::Row& row :
         ctx.db.fetchall(QStringLiteral("SELECT DISTINCT COALESCE(group_name,'') AS g FROM contacts "
                                        "WHERE COALESCE(group_name,'')<>'' ORDER BY g")))
        out.append(text_of(row.value(QStringLiteral("g"))));
    // Used names come first, in SQL order. A default already among them is not added again, so a
    // list holding one of the four defaults grows by three.
    for (const QString& name : DEFAULT_GROUPS()) {
        if (!out.contains(name))
            out.append(name);
    }
    return out;
}

db::CompactRows list_contacts(Context& ctx, const QString& q, const QString& group, const QString& active)
{
    ctx.require(QStringLiteral("sms.view"));
    // The condition that always holds lets each filter below begin with AND, whichever of them
    // apply.
    QString sql = QStringLiteral("SELECT * FROM contacts WHERE 1=1");
    db::Params params;
    if (!group.isEmpty()) {
        sql += QStringLiteral(" AND group_name = :g");
        params.insert(QStringLiteral("g"), group);
    }
    // Any value other than "active" sets no condition, so inactive contacts are included.
    if (active == QLatin1String("active"))
        sql += QStringLiteral(" AND is_active = 1");
    // Digits are converted before the search because stored mobiles use Latin ones: "۰۹۱۲" is
    // searched as "0912".
    const QString text = base::trimmed_text(app::core::jalali::to_latin_digits(q));
    if (!text.isEmpty()) {
        // What is typed is found literally: "%" and "_" are characters, not wildcards.
        sql += QStringLiteral(" AND (full_name LIKE :q ESCAPE '\\' OR mobile LIKE :q ESCAPE '\\'"
                              " OR COALESCE(company,'') LIKE :q ESCAPE '\\')");
        params.insert(QStringLiteral("q"), base::like_contains(text));
    }
    sql += QStringLiteral(" ORDER BY is_active DESC, full_name");
    db::CompactRows rows = ctx.db.fetch_compact(sql, params, {QStringLiteral("mobile_ok")});
    // The column positions below are read from the first row, so an empty result has to leave
    // here.
    if (rows.isEmpty())
        return rows;
    const int mobile_at = rows.first().columns()->position(QStringLiteral("mobile"));
    const int ok_at = rows.first().columns()->position(QStringLiteral("mobile_ok"));
    // Validity is worked out at each read rather than stored. A row with an unusable number stays
    // in the list and is only marked. The positions are looked up once, which spares a search by
    // name for each of many rows.
    for (db::CompactRow& row : rows)
        row.set(ok_at, mobile_ok(row.at(mobile_at)));
    return rows;
}

std::optional<QVariantMap> get(Context& ctx, qint64 rid)
{
    return ctx.db.fetchone(QStringLiteral("SELECT * FROM contacts WHERE id = :id"), {{QStringLiteral("id"), rid}});
}

qint64 save(Context& ctx, const QVariantMap& data, qint64 rid)
{
    ctx.require_write(QStringLiteral("sms.edit"));
    // Starts from all the caller's fields and replaces name, mobile and group with their checked
    // forms. The other fields go on to the base functions as given.
    QVariantMap record = data;
    record.insert(QStringLiteral("full_name"), base::require_text(data.value(QStringLiteral("full_name")), NAME_LABEL));

    const QVariant given = data.value(QStringLiteral("mobile"));
    const QVariant mob = normalized(given);
    // Three cases: an empty mobile is accepted and saved as null, one that is given but cannot be
    // normalised is refused, and a valid one is saved in its normal form.
    if (!text_of(given).isEmpty() && mob.isNull())
        throw ServiceError(BAD_MOBILE_TEXT);
    record.insert(QStringLiteral("mobile"), mob);

    const QString group = base::trimmed_text(text_of(data.value(QStringLiteral("group_name"))));
    record.insert(QStringLiteral("group_name"), group.isEmpty() ? QVariant() : QVariant(group));

    return ctx.db.write([&](db::Connection& c) {
        // The holder test runs inside the write, so two saves of one number
        // at the same moment cannot both pass it.
        if (!mob.isNull()) {
            const QVariant holder = holder_of(c, mob.toString(), "id, full_name");
            if (!holder.isNull()) {
                const QVariantMap h = holder.toMap();
                // A contact may keep its own number. If contact 7 holds it, saving with rid 7
                // passes, while rid 8 or rid 0 for a new contact is refused.
                if (h.value(QStringLiteral("id")).toLongLong() != rid)
                    throw ServiceError(QStringLiteral("این شماره قبلا برای «") + text_of(h.value(QStringLiteral("full_name")))
                                       + QStringLiteral("» ثبت شده است."));
            }
        }
        qint64 id = rid;
        if (rid)
            base::update_row(ctx, CONTACTS, rid, record, ENTITY, &c);
        else
            id = base::insert_row(ctx, CONTACTS, record, ENTITY, &c);
        ctx.notify(TOPIC, &c);
        return id;
    });
}

void remove(Context& ctx, qint64 rid)
{
    ctx.require_write(QStringLiteral("sms.delete"));
    ctx.db.write([&](db::Connection& c) {
        base::delete_row(ctx, CONTACTS, rid, ENTITY, &c);
        ctx.notify(TOPIC, &c);
    });
}

QVariantMap import_rows(Context& ctx, const QList<QVariantMap>& rows, const QString& group)
{
    ctx.require_write(QStringLiteral("sms.edit"));
    int added = 0;
    int skipped = 0;
    const QString fallback_group = base::trimmed_text(group);
    for (const QVariantMap& row : rows) {
        const QVariant mob = normalized(row.value(QStringLiteral("mobile")));
        const QString name = base::trimmed_text(text_of(row.value(QStringLiteral("full_name"))));
        // Tested before a transaction is opened, so unusable rows cost no write. Unlike in save(),
        // a missing mobile is not accepted here.
        if (name.isEmpty() || mob.isNull()) {
            ++skipped;
            continue;
        }
        const QString own_group = base::trimmed_text(text_of(row.value(QStringLiteral("group_name"))));
        const QString company = base::trimmed_text(text_of(row.value(QStringLiteral("company"))));
        const QString chosen_group = own_group.isEmpty() ? fallback_group : own_group;
        // Each row is its own transaction: an added row stays when a later one fails.
        const bool inserted = ctx.db.write([&](db::Connection& c) {
            // Existing contacts are left untouched. The test also catches repeats within one
            // import, since the earlier row is already stored: two valid rows with the same new
            // number and one without a name give added 1, skipped 2.
            if (!holder_of(c, mob.toString(), "id").isNull())
                return false;
            base::insert_row(ctx, CONTACTS,
                             {{QStringLiteral("full_name"), name},
                              {QStringLiteral("mobile"), mob},
                              {QStringLiteral("group_name"), chosen_group.isEmpty() ? QVariant() : QVariant(chosen_group)},
                              {QStringLiteral("company"), company.isEmpty() ? QVariant() : QVariant(company)}},
                             ENTITY, &c);
            return true;
        });
        if (inserted)
            ++added;
        else
            ++skipped;
    }
    // Announced once after the loop rather than per row, which spares listeners a refresh for each
    // contact.
    ctx.notify(TOPIC);
    return {{QStringLiteral("added"), added}, {QStringLiteral("skipped"), skipped}};
}

}  // namespace app::services::contacts
