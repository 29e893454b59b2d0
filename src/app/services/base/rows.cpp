/*
 * Writes single table rows together with their audit entries. Values are first reduced to known
 * columns, cleaned and checked for length; then the row change and its entry run on the same
 * connection, so that they are committed or rolled back together. Update and delete read the
 * stored row first, because the entry needs the old values. The helpers at the top decide what
 * counts as a change and in which order the fields are listed.
 */
#include "app/services/base/base.h"

#include "app/core/db/schema.h"
#include "app/core/json.h"

#include <algorithm>

namespace app::services::base {

namespace db = app::core::db;

namespace {

// Bool is included so that a flag given as true equals a stored 1 and does not show up as a
// change.
bool is_number(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool is_real(const QVariant& v) { return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float; }

bool is_binary(const QVariant& v) { return v.typeId() == QMetaType::QByteArray; }

// Equal as values: 1, 1.0 and true are equal; a number and its text differ; two nulls are equal.
bool same_value(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    // Whole numbers are compared as 64-bit integers, since a double cannot tell 9007199254740993
    // from 9007199254740992. A double is used only when one side is real, as for 1 and 1.0.
    if (is_number(a) && is_number(b)) {
        if (is_real(a) || is_real(b))
            return a.toDouble() == b.toDouble();
        return a.toLongLong() == b.toLongLong();
    }
    // The number 5 and the text "5" are different here, so an update from one to the other is
    // audited.
    if (is_number(a) != is_number(b))
        return false;
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
        return a.toString() == b.toString();
    return a == b;
}

// An SQL parameter cannot stand for a table name, so the name is put into the text, taken from the
// schema's table; the id is bound.
std::optional<Row> stored_row(db::Connection& c, const db::Table& t, qint64 rid)
{
    return c.fetchone(QStringLiteral("SELECT * FROM %1 WHERE id=:id").arg(t.name), {{QStringLiteral("id"), rid}});
}

}  // namespace

Row clean(const Row& data, const QString& table)
{
    const db::Table& t = db::table(table);
    Row out;
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        // Unknown fields are dropped without an error, so a misspelled column name is silently not
        // saved.
        if (it.key() == QLatin1String("id") || !t.has_column(it.key()))
            continue;
        QVariant value = it.value();
        if (value.typeId() == QMetaType::QString) {
            // `column` can be dereferenced here because `has_column` was checked above.
            const bool multiline = t.column(it.key())->type == db::Type::Text;
            const QString text = trimmed_text(clean_text(value.toString(), multiline));
            // "  Ali " is stored as "Ali" and "   " as null, so one column does not hold both
            // empty texts and nulls.
            value = text.isEmpty() ? QVariant() : QVariant(text);
        }
        out.insert(it.key(), value);
    }
    return out;
}

Row _brief(const Row& values)
{
    if (std::none_of(values.cbegin(), values.cend(), is_binary))
        return values;
    Row out;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!is_binary(it.value()))
            out.insert(it.key(), it.value());
    }
    return out;
}

namespace {

// Audit details with the fields in the table's column order (a map would list
// them by name), then any other field; the audit entry masks their secrets.
QVariant ordered_details(const db::Table& t, const Row& values)
{
    app::core::json::OrderedMap details;
    qsizetype of_columns = 0;
    for (const db::Column& column : t.columns)
        if (const auto found = values.constFind(column.name); found != values.cend()) {
            details.add(column.name, *found);
            ++of_columns;
        }
    // Fewer matches than values means that some field is no column: with 3 values and 2 matches, a
    // second pass adds the third at the end.
    if (of_columns < values.size())
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            if (!t.has_column(it.key()))
                details.add(it.key(), it.value());
    return QVariant::fromValue(details);
}

}  // namespace

qint64 insert_row(Context& ctx, const QString& table, const Row& data, const QString& entity, db::Connection* conn)
{
    const db::Table& t = db::table(table);
    // Cleaning comes before the length check, so outer spaces and removed characters do not count
    // against the limit.
    Row values = clean(data, table);
    check_lengths(values, table);
    const QVariant user = ctx.user_id();
    // A `created_by` given by the caller wins, even a null one. The system session has no user id,
    // so its rows get none from here.
    if (t.has_column(QStringLiteral("created_by")) && !user.isNull() && !values.contains(QStringLiteral("created_by")))
        values.insert(QStringLiteral("created_by"), user);
    return ctx.db.write(conn, [&](db::Connection& c) {
        const qint64 id = t.insert(c, values);
        ctx.audit(QStringLiteral("create"), entity, id, ordered_details(t, _brief(values)), &c);
        return id;
    });
}

void update_row(Context& ctx, const QString& table, qint64 rid, const Row& data, const QString& entity,
                db::Connection* conn)
{
    const db::Table& t = db::table(table);
    Row values = clean(data, table);
    check_lengths(values, table);
    // Who created a row, and when, is fixed at insertion; such fields in the data are ignored
    // without an error.
    values.remove(QStringLiteral("created_by"));
    values.remove(QStringLiteral("created_at"));
    ctx.db.write(conn, [&](db::Connection& c) {
        // This must be read before the update, or the old values for the entry would be lost.
        const std::optional<Row> old = stored_row(c, t, rid);
        if (!old)
            throw ServiceError(QStringLiteral("رکورد مورد نظر یافت نشد (ممکن است حذف شده باشد)."));
        t.update(c, rid, values);
        QVariantMap changes;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const QVariant before = old->value(it.key());
            // Binary columns and "logo" are written but left out of the entry. If nothing else
            // changed, no entry is written at all.
            if (it.key() == QLatin1String("logo") || is_binary(before) || is_binary(it.value())
                || same_value(before, it.value()))
                continue;
            // Each change is kept as [old, new]: a phone going from "12" to "34" gives {"phone":
            // ["12", "34"]}.
            changes.insert(it.key(), QVariantList{before, it.value()});
        }
        if (!changes.isEmpty())
            ctx.audit(QStringLiteral("update"), entity, rid, ordered_details(t, changes), &c);
    });
}

void delete_row(Context& ctx, const QString& table, qint64 rid, const QString& entity, db::Connection* conn)
{
    const db::Table& t = db::table(table);
    ctx.db.write(conn, [&](db::Connection& c) {
        const std::optional<Row> old = stored_row(c, t, rid);
        if (!old)
            return;
        c.execute(QStringLiteral("DELETE FROM %1 WHERE id=:id").arg(t.name), {{QStringLiteral("id"), rid}});
        // The entry holds the deleted row's fields except binary ones, which cannot be recovered
        // from it.
        ctx.audit(QStringLiteral("delete"), entity, rid, ordered_details(t, _brief(*old)), &c);
    });
}

// The row comes back complete, with binary and secret columns; masking applies only to audit
// details. An unknown id gives an empty optional.
std::optional<Row> get_row(Context& ctx, const QString& table, qint64 rid)
{
    const db::Table& t = db::table(table);
    return ctx.db.fetchone(QStringLiteral("SELECT * FROM %1 WHERE id=:id").arg(t.name), {{QStringLiteral("id"), rid}});
}

QVariantList as_list(const QList<Row>& rows)
{
    QVariantList list;
    list.reserve(rows.size());
    for (const Row& row : rows)
        list.append(row);
    return list;
}

}  // namespace app::services::base
