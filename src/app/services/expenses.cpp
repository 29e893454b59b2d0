/*
 * Adds up the expenses of a date range, either as one figure or per top-level category group with
 * each group's share. Both functions run one read query on ctx.db with the dates bound as
 * inclusive bounds, and by_group then reshapes the fetched rows in place. They keep no state
 * between calls and do not depend on each other.
 */
#include "app/services/expenses.h"

namespace app::services::expenses {

qint64 total(Context& ctx, const QString& date_from, const QString& date_to, bool operating_only)
{
    // The join goes to the expense's own category, so a sub-category's in_profit decides even
    // where its parent's flag differs. COALESCE makes a range without expenses answer 0 instead of
    // null.
    const QString sql = operating_only
                            ? QStringLiteral("SELECT COALESCE(SUM(e.amount), 0) FROM expenses e"
                                             " JOIN expense_categories c ON c.id = e.category_id"
                                             " WHERE e.date BETWEEN :f AND :t AND c.in_profit = 1")
                            : QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM expenses WHERE date BETWEEN :f AND :t");
    return ctx.db.scalar(sql, {{QStringLiteral("f"), date_from}, {QStringLiteral("t"), date_to}}).toLongLong();
}

QList<QVariantMap> by_group(Context& ctx, const QString& date_from, const QString& date_to)
{
    // A category with a parent counts for the parent; one without is a group itself.
    QList<QVariantMap> rows = ctx.db.fetchall(
        QStringLiteral("SELECT g.id AS group_id, COALESCE(g.code, '') AS group_code, g.name AS name,"
                       " COUNT(*) AS count, SUM(e.amount) AS amount,"
                       " SUM(CASE WHEN c.in_profit = 1 THEN e.amount ELSE 0 END) AS operating"
                       " FROM expenses e JOIN expense_categories c ON c.id = e.category_id"
                       " JOIN expense_categories g ON g.id = COALESCE(c.parent_id, c.id)"
                       " WHERE e.date BETWEEN :f AND :t GROUP BY g.id ORDER BY amount DESC, g.id"),
        {{QStringLiteral("f"), date_from}, {QStringLiteral("t"), date_to}});
    // A separate pass, because no share can be worked out before all groups are added.
    qint64 whole = 0;
    for (const QVariantMap& row : rows)
        whole += row.value(QStringLiteral("amount")).toLongLong();
    for (QVariantMap& row : rows) {
        const QString code = row.value(QStringLiteral("group_code")).toString();
        // take also removes the bare name, so rows leave with the labelled names only.
        const QString name = row.take(QStringLiteral("name")).toString();
        const QString label = code.isEmpty() ? name : code + QStringLiteral(" - ") + name;
        const qint64 amount = row.value(QStringLiteral("amount")).toLongLong();
        row.insert(QStringLiteral("amount"), amount);
        row.insert(QStringLiteral("operating"), row.value(QStringLiteral("operating")).toLongLong());
        row.insert(QStringLiteral("count"), row.value(QStringLiteral("count")).toLongLong());
        // Amounts of 750 and 250 give 75.0 and 25.0; a zero total gives 0.0 instead of a division
        // by zero.
        row.insert(QStringLiteral("percent"), whole != 0 ? double(amount) * 100.0 / double(whole) : 0.0);
        row.insert(QStringLiteral("group_label"), label);
        row.insert(QStringLiteral("group_name"), label);
    }
    return rows;
}

}  // namespace app::services::expenses
