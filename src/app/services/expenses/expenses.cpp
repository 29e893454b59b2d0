/*
 * Reads expenses, their category tree and the other incomes, for lists, choices and period
 * figures; nothing here writes. Expense lists build their filter first, fetch the expense rows,
 * then read the categories and copy their texts into the rows in memory. When a row's category is
 * gone by then, the list is fetched again with everything joined in one statement. The list
 * functions and get require expenses.view, while the totals, groupings and category reads check no
 * right themselves. Category codes are ordered through _code_less, so that numeric codes sort by
 * value.
 */
#include "app/services/expenses/expenses.h"

#include "app/core/db/constants.h"
#include "app/core/jalali.h"

#include <QHash>
#include <QPair>
#include <QSet>

#include <algorithm>
#include <limits>

namespace app::services::expenses {

using app::core::db::CompactRow;

qint64 total(Context& ctx, const QString& date_from, const QString& date_to, bool operating_only)
{
    // Profit is decided by the category an expense is booked on, not by its group. The other form
    // needs no category and so skips the join; in both, COALESCE turns the null sum of an empty
    // range into 0.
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
    // Summed over the groups first, because each percentage needs the finished total.
    qint64 whole = 0;
    for (const QVariantMap& row : rows)
        whole += row.value(QStringLiteral("amount")).toLongLong();
    for (QVariantMap& row : rows) {
        const QString code = row.value(QStringLiteral("group_code")).toString();
        // Taken out, not just read: the row carries the name on only inside group_label and
        // group_name.
        const QString name = row.take(QStringLiteral("name")).toString();
        const QString label = code.isEmpty() ? name : code + QStringLiteral(" - ") + name;
        const qint64 amount = row.value(QStringLiteral("amount")).toLongLong();
        row.insert(QStringLiteral("amount"), amount);
        row.insert(QStringLiteral("operating"), row.value(QStringLiteral("operating")).toLongLong());
        row.insert(QStringLiteral("count"), row.value(QStringLiteral("count")).toLongLong());
        // With groups of 300 and 100 the shares are 75.0 and 25.0. The zero test also covers
        // expenses that cancel out or are all zero.
        row.insert(QStringLiteral("percent"), whole != 0 ? double(amount) * 100.0 / double(whole) : 0.0);
        row.insert(QStringLiteral("group_label"), label);
        row.insert(QStringLiteral("group_name"), label);
    }
    return rows;
}

namespace {

// The leading blank belongs to the text, since it is appended straight to a category's label.
const QString NOT_IN_PROFIT = QStringLiteral(" (خارج از سود)");

// QChar::isDigit accepts decimal digits of any script, so a code in Persian digits passes as well.
// An empty text is no number, and neither is one with a sign or a point.
bool all_digits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (!c.isDigit())
            return false;
    return true;
}

using app::services::base::text_of;

QString method_label(const QVariant& method)
{
    return app::core::db::title_of(app::core::db::PAYMENT_METHODS(), text_of(method));
}

}  // namespace

// Makes a sortable key: first is 0 for a numeric code with its value in second, or 1 for other
// codes with their text. "9" and "10" become {0, 9} and {0, 10} and sort in that order, where
// plain text would put "10" first. "A1" becomes {1, "A1"}.
std::pair<int, QVariant> _code_key(const QVariant& code)
{
    const QString s = text_of(code);
    if (all_digits(s)) {
        bool ok = false;
        const qulonglong n = app::core::jalali::to_latin_digits(s).toULongLong(&ok);
        // A run of digits too long for 64 bits still counts as a number and takes the largest
        // value, so it sorts last among the numbers; two such codes compare as equal.
        return {0, ok ? QVariant(n) : QVariant(std::numeric_limits<qulonglong>::max())};
    }
    return {1, s};
}

// Numbers come before texts, and each kind is compared within itself, which gives the strict
// ordering std::stable_sort needs. An empty code is a text, so it follows the numeric codes. "07"
// and "7" have the same value and neither is less.
bool _code_less(const QVariant& a, const QVariant& b)
{
    const auto ka = _code_key(a);
    const auto kb = _code_key(b);
    if (ka.first != kb.first)
        return ka.first < kb.first;
    if (ka.first == 0)
        return ka.second.toULongLong() < kb.second.toULongLong();
    return ka.second.toString() < kb.second.toString();
}

// Code 12 and name X give "12 - X"; without a code the name stands alone, with no separator.
QString label(const QVariant& code, const QString& name)
{
    const QString c = text_of(code);
    return c.isEmpty() ? name : c + QStringLiteral(" - ") + name;
}

// Reads the whole tree, even for active_only, because names, sorting and the active test of a
// sub-category all need its parent.
QList<QVariantMap> categories(Context& ctx, bool active_only)
{
    QList<QVariantMap> rows = ctx.db.fetchall(QStringLiteral("SELECT * FROM expense_categories ORDER BY id"));
    // Holds its own copies of the rows, so parent lookups stay valid while the sort below moves
    // the list's elements.
    QHash<qint64, QVariantMap> by_id;
    for (const QVariantMap& r : rows)
        by_id.insert(r.value(QStringLiteral("id")).toLongLong(), r);
    const QString parent_id = QStringLiteral("parent_id");
    for (QVariantMap& r : rows) {
        const QVariant pid = r.value(parent_id);
        // The end iterator stands for both "has no parent" and "parent not found"; either way
        // parent_name becomes null.
        const auto parent = pid.isNull() ? by_id.constEnd() : by_id.constFind(pid.toLongLong());
        r.insert(QStringLiteral("parent_name"),
                 parent == by_id.constEnd() ? QVariant() : parent->value(QStringLiteral("name")));
        r.insert(QStringLiteral("label"), label(r.value(QStringLiteral("code")), r.value(QStringLiteral("name")).toString()));
    }
    // A group answers with its own code and a sub-category with its parent's, so that both share
    // the first sort key and stay together.
    const auto group_code = [&](const QVariantMap& r) {
        const QVariant pid = r.value(parent_id);
        if (pid.isNull())
            return r.value(QStringLiteral("code"));
        return by_id.value(pid.toLongLong()).value(QStringLiteral("code"));
    };
    // Compares group code, group before sub-category, own code, sort and name, in that order.
    // Codes 2, 102, 1 and 101, the three-digit ones under group 1, come out as 1, 101, 102, 2.
    // Full ties keep the id order of the query, since the sort is stable.
    std::stable_sort(rows.begin(), rows.end(), [&](const QVariantMap& a, const QVariantMap& b) {
        const QVariant ga = group_code(a), gb = group_code(b);
        // Neither code being less than the other means they are equal, and only then does the next
        // criterion decide. The same test is used for the own codes below.
        if (_code_less(ga, gb) || _code_less(gb, ga))
            return _code_less(ga, gb);
        const int la = a.value(parent_id).isNull() ? 0 : 1, lb = b.value(parent_id).isNull() ? 0 : 1;
        if (la != lb)
            return la < lb;
        const QVariant ca = a.value(QStringLiteral("code")), cb = b.value(QStringLiteral("code"));
        if (_code_less(ca, cb) || _code_less(cb, ca))
            return _code_less(ca, cb);
        const qint64 sa = a.value(QStringLiteral("sort")).toLongLong(), sb = b.value(QStringLiteral("sort")).toLongLong();
        if (sa != sb)
            return sa < sb;
        return a.value(QStringLiteral("name")).toString() < b.value(QStringLiteral("name")).toString();
    });
    if (!active_only)
        return rows;
    QList<QVariantMap> active;
    for (const QVariantMap& r : rows) {
        if (!r.value(QStringLiteral("is_active")).toBool())
            continue;
        const QVariant pid = r.value(parent_id);
        // A sub-category whose own flag is on is still left out when its group is switched off. A
        // parent that is not found reads as inactive too.
        if (!pid.isNull() && !by_id.value(pid.toLongLong()).value(QStringLiteral("is_active")).toBool())
            continue;
        active.append(r);
    }
    return active;
}

// The choices for booking an expense: sub-categories, and groups that have none to choose from.
QList<std::pair<QString, qint64>> expense_options(Context& ctx)
{
    const QList<QVariantMap> rows = categories(ctx, true);
    // Built from active rows only, so a group whose sub-categories are all switched off can be
    // chosen itself.
    QSet<qint64> with_children;
    for (const QVariantMap& r : rows)
        if (!r.value(QStringLiteral("parent_id")).isNull())
            with_children.insert(r.value(QStringLiteral("parent_id")).toLongLong());
    QList<std::pair<QString, qint64>> out;
    for (const QVariantMap& r : rows) {
        const qint64 id = r.value(QStringLiteral("id")).toLongLong();
        const bool group = r.value(QStringLiteral("parent_id")).isNull();
        if (group && with_children.contains(id))
            continue;
        // The name comes first and the group after it: sub-category X of group Y reads "X — Y".
        // Codes are left out of the text.
        QString text = r.value(QStringLiteral("name")).toString();
        const QString parent = text_of(r.value(QStringLiteral("parent_name")));
        if (!parent.isEmpty())
            text += QStringLiteral(" — ") + parent;
        out.append({text, id});
    }
    return out;
}

// Nests the sorted list in two passes: first every group gets a node, then each sub-category is
// added to its group. Both levels keep the order of categories(), and the result does not depend
// on a group standing before its sub-categories.
QList<QVariantMap> category_tree(Context& ctx, bool active_only)
{
    const QList<QVariantMap> rows = categories(ctx, active_only);
    QList<QVariantMap> groups;
    // Positions in groups rather than pointers, because appending may move the list's elements.
    QHash<qint64, qsizetype> at;
    for (const QVariantMap& r : rows) {
        if (!r.value(QStringLiteral("parent_id")).isNull())
            continue;
        QVariantMap node = r;
        // Set even for groups without sub-categories, so that callers find a list under this key
        // in each node.
        node.insert(QStringLiteral("children"), QVariantList());
        at.insert(r.value(QStringLiteral("id")).toLongLong(), groups.size());
        groups.append(node);
    }
    for (const QVariantMap& r : rows) {
        const QVariant pid = r.value(QStringLiteral("parent_id"));
        // A sub-category whose group is not in the list is dropped.
        if (pid.isNull() || !at.contains(pid.toLongLong()))
            continue;
        QVariantMap& group = groups[at.value(pid.toLongLong())];
        // toList gives a copy, so the lengthened list has to be put back into the node.
        QVariantList children = group.value(QStringLiteral("children")).toList();
        children.append(r);
        group.insert(QStringLiteral("children"), children);
    }
    return groups;
}

// Proposes the number after the highest one in use at this level. It does not look at other
// branches or reserve anything; save_category checks that the code is free when it stores it.
QString next_code(Context& ctx, qint64 parent_id)
{
    // Codes that are not numbers are passed over and do not affect the count.
    const auto numeric = [](const QList<QVariantMap>& rows) {
        QList<qulonglong> out;
        for (const QVariantMap& r : rows) {
            const auto key = _code_key(r.value(QStringLiteral("code")));
            if (key.first == 0)
                out.append(key.second.toULongLong());
        }
        return out;
    };
    if (parent_id == 0) {
        // Groups with codes 1, 2 and 7 give "8", without filling the gap; with no numeric code at
        // all the first is "1".
        qulonglong most = 0;
        for (const qulonglong n :
             numeric(ctx.db.fetchall(QStringLiteral("SELECT code FROM expense_categories WHERE parent_id IS NULL"))))
            most = std::max(most, n);
        return QString::number(most + 1);
    }
    const QVariantMap id {{QStringLiteral("i"), parent_id}};
    const auto own = _code_key(ctx.db.scalar(QStringLiteral("SELECT code FROM expense_categories WHERE id = :i"), id));
    // A parent without a numeric code offers no base to count from, so the answer is empty and the
    // caller goes on without a code.
    if (own.first != 0)
        return {};
    // Sub-codes are the group's number followed by two digits: under group 5 the base is 500 and
    // the first code "501". With 501 and 512 in use the next is "513". Codes not above the base,
    // such as 7, are ignored, or a group with odd sub-codes would start below its own range.
    const qulonglong base = own.second.toULongLong() * 100;
    qulonglong most = base;
    for (const qulonglong n :
         numeric(ctx.db.fetchall(QStringLiteral("SELECT code FROM expense_categories WHERE parent_id = :i"), id)))
        if (n > base)
            most = std::max(most, n);
    return QString::number(most + 1);
}

namespace {

// The category columns of an expense row, as the join of the full statement
// gives them, and the row's `category_full`.
struct CategoryColumns {
    // The order is shared with category_column_names and CATEGORY_SELECT, and values are copied by
    // index, so the three must be changed together.
    QVariant values[6];  // category_name, group_name, category_code, group_code, in_profit, group_id
    QVariant full;
};

const QStringList& category_column_names()
{
    static const QStringList names {QStringLiteral("category_name"), QStringLiteral("group_name"),
                                    QStringLiteral("category_code"), QStringLiteral("group_code"),
                                    QStringLiteral("in_profit"),     QStringLiteral("group_id")};
    return names;
}

// Expects the category as c and its parent, left-joined, as p. For a top-level category group_name
// and group_code are null, while group_id falls back to its own id.
const QString CATEGORY_SELECT = QStringLiteral(
    "c.name AS category_name, p.name AS group_name, c.code AS category_code, p.code AS group_code,"
    " c.in_profit AS in_profit, COALESCE(p.id, c.id) AS group_id");

// Code 501, name X and group Y give "501 - X (Y)"; a top-level category has no brackets.
QString category_full(const QVariant& code, const QVariant& name, const QVariant& group)
{
    QString full = label(code, name.toString());
    const QString g = text_of(group);
    if (!g.isEmpty())
        full += QStringLiteral(" (") + g + QStringLiteral(")");
    return full;
}

// The payment method's title, made once per method.
class MethodLabels {
public:
    // The titles are wrapped as QVariant once here, so that filling a long list copies ready
    // values instead of converting a title for each row.
    MethodLabels()
    {
        for (const auto& [key, title] : app::core::db::PAYMENT_METHODS())
            known_.append({key, QVariant(title)});
    }
    QVariant operator()(const QVariant& method) const
    {
        const QString key = text_of(method);
        for (const auto& [k, title] : known_)
            if (k == key)
                return title;
        // A method that is not in the table gets an empty text, not null.
        return QVariant(QString());
    }

private:
    QList<QPair<QString, QVariant>> known_;
};

// The statement's rows with `category_full`, `method_label` and, when the
// rows have them, the category columns filled from `categories`; nullopt when
// a row's category is not among them (changed meanwhile).
std::optional<CompactRows> with_categories(CompactRows rows, const QHash<qint64, CategoryColumns>& categories)
{
    // Needed before first() below, which requires at least one row.
    if (rows.isEmpty())
        return rows;
    // The positions are looked up by name on the first row and used for all rows, which come from
    // one statement and share their columns.
    const auto& columns = *rows.first().columns();
    const int category_at = columns.position(QStringLiteral("category_id"));
    int category_columns[6];
    // One past the last category column the rows have: 6 for the full list, 0 for list_shown. The
    // copy loop writes every index below it, so rows must carry these columns from the first on
    // without a gap.
    int filled = 0;
    for (int i = 0; i < 6; ++i) {
        category_columns[i] = columns.position(category_column_names()[i]);
        if (category_columns[i] >= 0)
            filled = i + 1;
    }
    const int method_at = columns.position(QStringLiteral("payment_method"));
    const int full_at = columns.position(QStringLiteral("category_full"));
    const int label_at = columns.position(QStringLiteral("method_label"));
    const MethodLabels methods;
    // Neighbouring rows often share a category, so the last one found is kept and looked up again
    // only on a change. The pointer stays valid because the hash is not modified here.
    qint64 last_id = 0;
    const CategoryColumns* last = nullptr;
    app::core::db::RowsWriter write(rows);
    for (CompactRow& r : rows) {
        const qint64 category = r.at(category_at).toLongLong();
        if (!last || category != last_id) {
            const auto found = categories.constFind(category);
            // Rows before this one may already be filled, but the list was passed by value and is
            // given up as a whole, so the caller never sees a partly filled one.
            if (found == categories.constEnd())
                return std::nullopt;
            last = &*found;
            last_id = category;
        }
        for (int i = 0; i < filled; ++i)
            write.set(r, category_columns[i], last->values[i]);
        write.set(r, full_at, last->full);
        write.set(r, label_at, methods(r.at(method_at)));
    }
    return rows;
}

// Every category's columns as the list's join gives them, by id.
QHash<qint64, CategoryColumns> read_categories(Context& ctx)
{
    QHash<qint64, CategoryColumns> categories;
    for (const CompactRow& c : ctx.db.fetch_compact(QStringLiteral("SELECT c.id, ") + CATEGORY_SELECT
                                                     + QStringLiteral(" FROM expense_categories c"
                                                                      " LEFT JOIN expense_categories p ON p.id = c.parent_id"))) {
        // Column 0 is the id; the six columns of CATEGORY_SELECT follow from 1.
        CategoryColumns& columns = categories[c.at(0).toLongLong()];
        for (int i = 0; i < 6; ++i)
            columns.values[i] = c.at(1 + i);
        // Columns 3, 1 and 2 are the category's code, its name and the group's name.
        columns.full = category_full(c.at(3), c.at(1), c.at(2));
    }
    return categories;
}

// The WHERE and ORDER BY of the expense list with their parameters.
std::pair<QString, QVariantMap> list_filter(const QString& date_from, const QString& date_to, qint64 category_id,
                                            const QString& q)
{
    // An always true start lets each condition below be added with AND, whichever of them are
    // present. The text relies on the aliases e for expenses and c for the category.
    QString where = QStringLiteral(" WHERE 1 = 1");
    QVariantMap params;
    if (!date_from.isEmpty()) {
        where += QStringLiteral(" AND e.date >= :f");
        params.insert(QStringLiteral("f"), date_from);
    }
    if (!date_to.isEmpty()) {
        where += QStringLiteral(" AND e.date <= :t");
        params.insert(QStringLiteral("t"), date_to);
    }
    // Choosing a group also finds the expenses of its sub-categories; for a sub-category the
    // second half matches nothing, as the tree has two levels.
    if (category_id != 0) {
        where += QStringLiteral(" AND (e.category_id = :c OR c.parent_id = :c)");
        params.insert(QStringLiteral("c"), category_id);
    }
    if (!q.isEmpty()) {
        const QString text = q.trimmed();
        // Tests for the letters a to z only, as these are what LIKE folds by default. One such
        // letter in a mixed text is enough to take the LIKE branch.
        const bool latin = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
            return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        });
        if (latin) {
            // LIKE finds a Latin letter in either case.
            where += QStringLiteral(" AND (e.description LIKE :q ESCAPE '\\' OR e.payee LIKE :q ESCAPE '\\'"
                                    " OR e.doc_no LIKE :q ESCAPE '\\' OR c.name LIKE :q ESCAPE '\\')");
            params.insert(QStringLiteral("q"), base::like_contains(text));
        } else {
            // LIKE folds the case of Latin letters alone: a text without any is
            // found by the plain substring search, at half the cost per row.
            where += QStringLiteral(" AND (instr(e.description, :q) > 0 OR instr(e.payee, :q) > 0"
                                    " OR instr(e.doc_no, :q) > 0 OR instr(c.name, :q) > 0)");
            params.insert(QStringLiteral("q"), text);
        }
    }
    // The id settles the order within one day, newest entry first, so equal dates do not change
    // places between reads.
    return {where + QStringLiteral(" ORDER BY e.date DESC, e.id DESC"), params};
}

// The expenses' own columns `columns` (with the join kept for the filters),
// then `extra` added; the rows filled by `with_categories`.
std::optional<CompactRows> read_list(Context& ctx, const QString& columns, const QStringList& extra,
                                     const std::pair<QString, QVariantMap>& filter)
{
    // The join is kept although no category column is selected, because the filter may refer to c.
    // The names in extra become additional columns that with_categories fills afterwards.
    CompactRows rows = ctx.db.fetch_compact(QStringLiteral("SELECT ") + columns
                                                + QStringLiteral(" FROM expenses e"
                                                                 " JOIN expense_categories c ON c.id = e.category_id")
                                                + filter.first,
                                            filter.second, extra);
    // With no expenses there is nothing to fill, so the category read is saved.
    if (rows.isEmpty())
        return rows;
    // The categories are read after the expenses, so every category a row
    // names was there; one changed meanwhile shows as it is now.
    return with_categories(std::move(rows), read_categories(ctx));
}

}  // namespace

CompactRows list_expenses(Context& ctx, const QString& date_from, const QString& date_to, qint64 category_id,
                          const QString& q)
{
    ctx.require(QStringLiteral("expenses.view"));
    const auto filter = list_filter(date_from, date_to, category_id, q);
    // The few categories are read once and their columns copied into the rows:
    // the expenses' statement reads only the expense columns, and no row
    // converts the same category texts again.
    QStringList extra = category_column_names();
    // with_categories finds these two by name, so the spelling must be the same there.
    extra << QStringLiteral("category_full") << QStringLiteral("method_label");
    // An empty list is a result as well and returns here; only nullopt, a category missing from
    // the second read, goes on to the joined statement.
    if (std::optional<CompactRows> rows = read_list(ctx, QStringLiteral("e.*"), extra, filter))
        return std::move(*rows);

    // A category went away between the two reads: the whole list in one statement.
    CompactRows rows = ctx.db.fetch_compact(
        QStringLiteral("SELECT e.*, ") + CATEGORY_SELECT
            + QStringLiteral(" FROM expenses e JOIN expense_categories c ON c.id = e.category_id"
                             " LEFT JOIN expense_categories p ON p.id = c.parent_id")
            + filter.first,
        filter.second, {QStringLiteral("category_full"), QStringLiteral("method_label")});
    // Returns before first() is called on an empty list.
    if (rows.isEmpty())
        return rows;
    const auto& columns = *rows.first().columns();
    const int code_at = columns.position(QStringLiteral("category_code"));
    const int name_at = columns.position(QStringLiteral("category_name"));
    const int group_at = columns.position(QStringLiteral("group_name"));
    const int method_at = columns.position(QStringLiteral("payment_method"));
    const int full_at = columns.position(QStringLiteral("category_full"));
    const int label_at = columns.position(QStringLiteral("method_label"));
    const MethodLabels methods;
    app::core::db::RowsWriter write(rows);
    for (CompactRow& r : rows) {
        // The six category columns came with the statement this time, so just the two composed
        // texts are left to fill.
        write.set(r, full_at, category_full(r.at(code_at), r.at(name_at), r.at(group_at)));
        write.set(r, label_at, methods(r.at(method_at)));
    }
    return rows;
}

// Gives one row per category with expenses in the range, where by_group folds sub-categories into
// their group. Expenses booked directly on a group get a row of their own, with "-" as the
// category name.
QList<QVariantMap> by_category(Context& ctx, const QString& date_from, const QString& date_to)
{
    QList<QVariantMap> rows = ctx.db.fetchall(
        QStringLiteral("SELECT COALESCE(p.name, c.name) AS group_name, COALESCE(p.code, c.code) AS group_code,"
                       " CASE WHEN p.id IS NULL THEN '-' ELSE c.name END AS category_name, c.code AS category_code,"
                       " c.in_profit AS in_profit, COUNT(*) AS count, SUM(e.amount) AS amount"
                       // The range's expenses first, read from the date index (a plan that walks
                       // the categories first reads every expense of each).
                       " FROM expenses e CROSS JOIN expense_categories c ON c.id = e.category_id"
                       " LEFT JOIN expense_categories p ON p.id = c.parent_id"
                       " WHERE e.date BETWEEN :f AND :t GROUP BY c.id"
                       " ORDER BY group_code, category_code, amount DESC"),
        {{QStringLiteral("f"), date_from}, {QStringLiteral("t"), date_to}});
    for (QVariantMap& r : rows) {
        // Only the name is replaced by its label; group_code stays in the row because the sort
        // below needs it.
        r.insert(QStringLiteral("group_name"), label(r.value(QStringLiteral("group_code")), r.value(QStringLiteral("group_name")).toString()));
        const QString name = r.value(QStringLiteral("category_name")).toString();
        // The "-" of a group's own row is left as it is, without code or profit mark; the row's
        // in_profit still tells whether it counts.
        if (name != QLatin1String("-")) {
            QString text = label(r.value(QStringLiteral("category_code")), name);
            if (r.value(QStringLiteral("in_profit")).toLongLong() == 0)
                text += NOT_IN_PROFIT;
            r.insert(QStringLiteral("category_name"), text);
        }
        r.insert(QStringLiteral("count"), r.value(QStringLiteral("count")).toLongLong());
        r.insert(QStringLiteral("amount"), r.value(QStringLiteral("amount")).toLongLong());
    }
    // The query orders codes as the database compares them, which for text puts "10" before "9";
    // this sort puts numbers in order of value. Being stable, it keeps the query's larger amounts
    // first where both codes are equal.
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap& a, const QVariantMap& b) {
        const QVariant ga = a.value(QStringLiteral("group_code")), gb = b.value(QStringLiteral("group_code"));
        if (_code_less(ga, gb) || _code_less(gb, ga))
            return _code_less(ga, gb);
        return _code_less(a.value(QStringLiteral("category_code")), b.value(QStringLiteral("category_code")));
    });
    return rows;
}

std::optional<QVariantMap> get(Context& ctx, qint64 rid)
{
    ctx.require(QStringLiteral("expenses.view"));
    return app::services::base::get_row(ctx, QStringLiteral("expenses"), rid);
}

// Lists the other incomes, newest first, with the same optional bounds as the expense list: an
// empty date or search text adds no condition and binds no parameter.
QList<QVariantMap> list_incomes(Context& ctx, const QString& date_from, const QString& date_to, const QString& q)
{
    ctx.require(QStringLiteral("expenses.view"));
    QString sql = QStringLiteral("SELECT * FROM other_incomes WHERE 1 = 1");
    QVariantMap params;
    if (!date_from.isEmpty()) {
        sql += QStringLiteral(" AND date >= :f");
        params.insert(QStringLiteral("f"), date_from);
    }
    if (!date_to.isEmpty()) {
        sql += QStringLiteral(" AND date <= :t");
        params.insert(QStringLiteral("t"), date_to);
    }
    if (!q.isEmpty()) {
        sql += QStringLiteral(" AND (title LIKE :q ESCAPE '\\' OR description LIKE :q ESCAPE '\\')");
        // The search text is used as given, not trimmed, and goes through LIKE whatever its
        // script, unlike in list_filter.
        params.insert(QStringLiteral("q"), base::like_contains(q));
    }
    sql += QStringLiteral(" ORDER BY date DESC, id DESC");
    QList<QVariantMap> rows = ctx.db.fetchall(sql, params);
    for (QVariantMap& r : rows)
        r.insert(QStringLiteral("method_label"), method_label(r.value(QStringLiteral("payment_method"))));
    return rows;
}

// The lighter form of list_expenses for display: the same filter and order, but only the listed
// expense columns and the two composed texts. The six category columns are not asked for, so
// with_categories skips copying them.
CompactRows list_shown(Context& ctx, const QString& date_from, const QString& date_to, qint64 category_id,
                       const QString& q)
{
    ctx.require(QStringLiteral("expenses.view"));
    // The fallback below returns rows with more columns in other positions, so callers should find
    // columns by name and not by a fixed index.
    if (std::optional<CompactRows> rows =
            read_list(ctx,
                      QStringLiteral("e.id, e.date, e.category_id, e.amount, e.payment_method, e.payee, e.doc_no,"
                                     " e.description"),
                      {QStringLiteral("category_full"), QStringLiteral("method_label")},
                      list_filter(date_from, date_to, category_id, q)))
        return std::move(*rows);
    // A category went away between the two reads: the full rows.
    return list_expenses(ctx, date_from, date_to, category_id, q);
}

}  // namespace app::services::expenses
