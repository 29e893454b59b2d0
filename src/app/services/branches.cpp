/*
 * Reads, saves and removes branch rows, and turns typed text into a branch id. Names and codes
 * pass through the same normalization when they are saved and when they are looked up, which is
 * what lets the two match by plain equality. Saving merges the caller's fields over the stored
 * row, checks the rules for the main branch, then does the duplicate check, the handover of the
 * main flag and the row write in one transaction. Removal first counts the bills and debts that
 * point at the branch and deletes only when there are none. Saving and removing announce the
 * change after the database work is done.
 */
#include "app/services/branches.h"

namespace app::services::branches {

using app::services::base::ServiceError;

namespace {

const QString BRANCHES = QStringLiteral("branches");
const QString BRANCH = QStringLiteral("branch");

// Numbers and booleans are judged by value, everything else by its text. The split matters for the
// string "0": toBool() would read it as false, but here it is non-empty text, so a branch with the
// code "0" can be saved and found.
bool is_falsy(const QVariant& s)
{
    if (s.isNull())
        return true;
    switch (s.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return !s.toBool();
    default:
        return s.toString().isEmpty();
    }
}

QVariant null_if_empty(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

}  // namespace

// Saved names and codes have gone through this function, and `resolve` compares against them
// directly. A change to the rules here would stop new lookups from matching rows stored under the
// old ones.
QString _norm(const QVariant& s)
{
    if (is_falsy(s))
        return {};
    QString text = base::trimmed_text(base::clean_text(s.toString()));
    text.replace(QChar(0x064A), QChar(0x06CC));
    text.replace(QChar(0x0643), QChar(0x06A9));
    return text;
}

QList<QVariantMap> list_branches(Context& ctx, bool include_inactive)
{
    ctx.require(QStringLiteral("branches.view"));
    QString sql = QStringLiteral(
        "SELECT br.*, (SELECT COUNT(*) FROM bills b WHERE b.branch_id = br.id) AS bills_count FROM branches br");
    if (!include_inactive)
        sql += QStringLiteral(" WHERE br.is_active = 1");
    sql += QStringLiteral(" ORDER BY br.is_main DESC, br.name COLLATE BINARY ASC");
    return ctx.db.fetchall(sql);
}

std::optional<QVariantMap> get(Context& ctx, qint64 rid)
{
    return base::get_row(ctx, BRANCHES, rid);
}

std::optional<QVariantMap> main_branch(Context& ctx, Connection* conn)
{
    const QString sql = QStringLiteral("SELECT * FROM branches WHERE is_main = 1 ORDER BY id LIMIT 1");
    // With `conn` the query runs on the caller's connection, so it also sees what that transaction
    // has written so far.
    return conn ? conn->fetchone(sql) : ctx.db.fetchone(sql);
}

qint64 ensure_main(Context& ctx, Connection* conn)
{
    // The lookup and the insert share one write, so no other writer can add a main branch between
    // them. The lookup has to use `c` for the same reason.
    return ctx.db.write(conn, [&](Connection& c) {
        if (const std::optional<QVariantMap> main = main_branch(ctx, &c))
            return main->value(QStringLiteral("id")).toLongLong();
        return base::insert_row(ctx, BRANCHES,
                                {{QStringLiteral("name"), QStringLiteral("شعبه مرکزی")},
                                 {QStringLiteral("code"), QStringLiteral("MAIN")},
                                 {QStringLiteral("is_main"), true},
                                 {QStringLiteral("is_active"), true}},
                                BRANCH, &c);
    });
}

QList<QPair<QString, qint64>> options(Context& ctx, bool include_inactive)
{
    // The rows and order of `list_branches`, without its bill counts.
    ctx.require(QStringLiteral("branches.view"));
    QString sql = QStringLiteral("SELECT br.name, br.id FROM branches br");
    if (!include_inactive)
        sql += QStringLiteral(" WHERE br.is_active = 1");
    sql += QStringLiteral(" ORDER BY br.is_main DESC, br.name COLLATE BINARY ASC");
    QList<QPair<QString, qint64>> pairs;
    for (const QVariantMap& row : ctx.db.fetchall(sql))
        pairs.append({row.value(QStringLiteral("name")).toString(), row.value(QStringLiteral("id")).toLongLong()});
    return pairs;
}

// Inactive branches match too, as the query has no filter on is_active. If the text is the name of
// branch 5 and the code of branch 2, the result is 2.
std::optional<qint64> resolve(Context& ctx, const QVariant& text_value)
{
    const QString text = _norm(text_value);
    if (text.isEmpty())
        return std::nullopt;
    const QVariant id = ctx.db.scalar(
        QStringLiteral("SELECT id FROM branches WHERE name = :t OR code = :t ORDER BY id LIMIT 1"),
        {{QStringLiteral("t"), text}});
    if (id.isNull())
        return std::nullopt;
    return id.toLongLong();
}

// An id with no row ends as an empty string, the same answer as for a null or 0 id.
QString branch_name(Context& ctx, const QVariant& rid)
{
    if (is_falsy(rid))
        return {};
    return ctx.db
        .scalar(QStringLiteral("SELECT name FROM branches WHERE id = :id"), {{QStringLiteral("id"), rid.toLongLong()}})
        .toString();
}

// A rid of 0 means a new branch; any other value must be the id of an existing row, or the save is
// refused.
qint64 save(Context& ctx, const QVariantMap& data, qint64 rid)
{
    ctx.require_write(QStringLiteral("branches.edit"));
    std::optional<QVariantMap> stored;
    if (rid) {
        stored = get(ctx, rid);
        if (!stored)
            throw ServiceError(QStringLiteral("شعبه یافت نشد."));
    }

    QVariantMap record;
    // Seeds the record with the stored values so that a caller may send only some fields; without
    // this, a missing phone would be written as null and a missing is_main would read as false.
    // The name is not carried over, so it has to come in `data` on updates too.
    if (stored) {
        for (const QString& key : {QStringLiteral("code"), QStringLiteral("phone"), QStringLiteral("address"),
                                   QStringLiteral("is_main"), QStringLiteral("is_active")})
            record.insert(key, stored->value(key));
    }
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        record.insert(it.key(), it.value());

    record.insert(QStringLiteral("name"),
                  _norm(base::require_text(record.value(QStringLiteral("name")), QStringLiteral("نام شعبه"))));
    const QString code = _norm(record.value(QStringLiteral("code")));
    // An empty code becomes null, and the duplicate check below is skipped for it, so several
    // branches can go without a code.
    record.insert(QStringLiteral("code"), null_if_empty(code));
    for (const QString& key : {QStringLiteral("phone"), QStringLiteral("address")})
        record.insert(key, null_if_empty(record.value(key).toString().trimmed()));
    const bool is_main = record.value(QStringLiteral("is_main")).toBool();
    const QVariant active = record.value(QStringLiteral("is_active"));
    // Only a missing or null flag defaults to active; an explicit false is kept.
    const bool is_active = active.isNull() ? true : active.toBool();

    if (is_main && !is_active)
        throw ServiceError(QStringLiteral("شعبه مرکزی باید فعال بماند."));
    // The main flag can leave a branch only when another one is saved as main. Clearing it
    // directly would leave no main branch at all.
    if (stored && stored->value(QStringLiteral("is_main")).toBool() && !is_main)
        throw ServiceError(QStringLiteral("شعبه مرکزی را نمی‌توان عادی کرد؛ اول شعبه دیگری را مرکزی کنید."));
    record.insert(QStringLiteral("is_main"), is_main);
    record.insert(QStringLiteral("is_active"), is_active);

    const qint64 id = ctx.db.write([&](Connection& c) {
        // Inside the write: a second window saving the same code at the same
        // moment waits for this transaction and then sees its row.
        if (!code.isEmpty()) {
            const QVariant other =
                c.scalar(QStringLiteral("SELECT id FROM branches WHERE code = :c AND id <> :id LIMIT 1"),
                         {{QStringLiteral("c"), code}, {QStringLiteral("id"), rid}});
            if (!other.isNull())
                throw ServiceError(QStringLiteral("کد «") + code + QStringLiteral("» قبلا برای شعبه دیگری ثبت شده است."));
        }
        // If branch 1 is main and branch 3 is saved as main, branch 1 loses the flag here before
        // branch 3 is written with it. Both happen in one transaction, so other connections do not
        // see a state with two main branches or none.
        if (is_main)
            c.execute(QStringLiteral("UPDATE branches SET is_main = 0 WHERE is_main = 1 AND id <> :id"),
                      {{QStringLiteral("id"), rid}});
        if (rid) {
            base::update_row(ctx, BRANCHES, rid, record, BRANCH, &c);
            return rid;
        }
        return base::insert_row(ctx, BRANCHES, record, BRANCH, &c);
    });
    // Reached only when the write has returned; a duplicate code throws out of the lambda and
    // nothing is announced.
    ctx.notify(BRANCHES);
    return id;
}

QString remove(Context& ctx, qint64 rid)
{
    ctx.require_write(QStringLiteral("branches.delete"));
    const std::optional<QVariantMap> stored = get(ctx, rid);
    // A branch that is already gone counts as deleted, so repeating a removal is not an error.
    if (!stored)
        return QStringLiteral("deleted");
    if (stored->value(QStringLiteral("is_main")).toBool())
        throw ServiceError(QStringLiteral("شعبه مرکزی قابل حذف نیست."));
    const QVariantMap params {{QStringLiteral("id"), rid}};
    // Bills and debts are added together, so a single reference of either kind is enough to keep
    // the row. It is then only switched off, and the old records can still look up its name
    // through `branch_name`.
    const qint64 uses =
        ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM bills WHERE branch_id = :id"), params).toLongLong()
        + ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM debts WHERE branch_id = :id"), params).toLongLong();
    if (uses > 0) {
        base::update_row(ctx, BRANCHES, rid, {{QStringLiteral("is_active"), false}}, BRANCH);
        ctx.notify(BRANCHES);
        return QStringLiteral("deactivated");
    }
    base::delete_row(ctx, BRANCHES, rid, BRANCH);
    ctx.notify(BRANCHES);
    return QStringLiteral("deleted");
}

}  // namespace app::services::branches
