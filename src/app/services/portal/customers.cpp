// The customers of the report site and the one mobile number kept per
// national code.
#include "app/services/portal/internal.h"

#include "app/core/json_tree.h"
#include "app/core/money.h"
#include "app/core/sms_gateway/sms_gateway.h"
#include "app/services/base/base.h"

#include <QHash>

#include <algorithm>

namespace app::services::portal {

namespace db = app::core::db;
using base::ServiceError;

namespace {

// Checks length and digits only and works out no control digit. `isDigit` accepts decimal digits
// of other scripts too, so Persian digits pass. The answer feeds `has_code`; it has no part in the
// grouping.
bool valid_national_code(const QString& code)
{
    if (code.size() != 10 && code.size() != 11)
        return false;
    return std::all_of(code.cbegin(), code.cend(), [](QChar ch) { return ch.isDigit(); });
}

// Running totals of one customer while the groups from SQL are merged. An empty date means that
// none has been seen yet.
struct Group {
    QString code;
    QString name;
    qint64 bills = 0;
    double weight = 0;
    QString first_date;
    QString last_date;
};

// SQL's TRIM with one argument: blanks (U+0020) only, at both ends.
QString sql_trim(const QString& text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && text[from] == QLatin1Char(' '))
        ++from;
    while (to > from && text[to - 1] == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}

// Adds one SQL group to a customer: counts and weights are summed, the date range is widened.
// Dates are compared as text, so they must share one format that sorts by time.
void merge_into(Group& group, const db::Row& row)
{
    group.bills += row.value(QStringLiteral("bills")).toLongLong();
    group.weight += row.value(QStringLiteral("weight")).toDouble();
    const QString first = row.value(QStringLiteral("first_date")).toString();
    const QString last = row.value(QStringLiteral("last_date")).toString();
    // An empty `first` must not replace a known date, although empty text sorts before any other.
    if (group.first_date.isEmpty() || (!first.isEmpty() && first < group.first_date))
        group.first_date = first;
    // The comparison is strict, so when two groups end on the same date the name of the one merged
    // first stays.
    if (last > group.last_date) {
        group.last_date = last;
        // The name written on the latest bill stands for the customer.
        const QString name = base::trimmed_text(row.value(QStringLiteral("name")).toString());
        // A blank name on the latest bill does not wipe out a known one.
        if (!name.isEmpty() || group.name.isEmpty())
            group.name = name;
    } else if (group.name.isEmpty()) {
        group.name = base::trimmed_text(row.value(QStringLiteral("name")).toString());
    }
}

}  // namespace

// Lets SQL group by the raw code and name, then merges those groups per customer in memory, sorts
// them and turns them into rows.
QList<QVariantMap> customers(Context& ctx, const QString& date_from, const QString& date_to)
{
    ctx.require(QStringLiteral("bills.view"));
    db::Params params;
    QStringList where;
    if (!date_from.isEmpty()) {
        where << QStringLiteral("date >= :f");
        params.insert(QStringLiteral("f"), date_from);
    }
    if (!date_to.isEmpty()) {
        where << QStringLiteral("date <= :t");
        params.insert(QStringLiteral("t"), date_to);
    }
    // Grouped by the stored code and name, which the receiver index holds in
    // this order, so the bills are read from the index alone and never sorted;
    // the groups are then merged by the code trimmed as `bills_of` matches it
    // (SQL's TRIM: blanks only) or, without a code, by the trimmed name.
    const QString sql =
        QStringLiteral("SELECT receiver_national_code AS code, receiver_name AS name, COUNT(*) AS bills,"
                       " TOTAL(weight) AS weight, MIN(date) AS first_date, MAX(date) AS last_date FROM bills")
        + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")))
        + QStringLiteral(" GROUP BY receiver_national_code, receiver_name");
    QList<Group> groups;
    QHash<QString, qsizetype> index;
    for (const db::Row& row : ctx.db.fetchall(sql, params)) {
        const QString code = sql_trim(base::text_of(row.value(QStringLiteral("code"))));
        // The prefixes keep a code and a name with the same text apart. Codes stored as `123` and
        // ` 123 ` both give `#123` and become one customer, whatever names their bills carry.
        const QString key = code.isEmpty()
                                ? QStringLiteral("@") + base::trimmed_text(row.value(QStringLiteral("name")).toString())
                                : QStringLiteral("#") + code;
        // The hash stores positions in `groups`, not pointers, because `append` can move the
        // list's elements.
        auto found = index.constFind(key);
        if (found == index.cend()) {
            found = index.insert(key, groups.size());
            groups.append(Group{code, {}, 0, 0, {}, {}});
        }
        merge_into(groups[*found], row);
    }
    // Most bills first, then the latest bill; customers equal in both stay in the order in which
    // they were first met.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        if (a.bills != b.bills)
            return a.bills > b.bills;
        return a.last_date > b.last_date;
    });
    QList<QVariantMap> out;
    out.reserve(groups.size());
    for (const Group& g : groups) {
        QVariantMap row;
        row.insert(QStringLiteral("code"), g.code);
        // Only the shown name is replaced when no bill had one; the group was formed under the
        // blank name.
        row.insert(QStringLiteral("name"), g.name.isEmpty() ? UNKNOWN_NAME : g.name);
        row.insert(QStringLiteral("bills"), g.bills);
        row.insert(QStringLiteral("weight"), g.weight);
        row.insert(QStringLiteral("first_date"), g.first_date);
        row.insert(QStringLiteral("last_date"), g.last_date);
        row.insert(QStringLiteral("has_code"), valid_national_code(g.code));
        // The weight is in kilograms: 12346 becomes 12.35 tons. `weight` itself stays unrounded
        // beside it.
        row.insert(QStringLiteral("tons"), app::core::money::round_half_even(g.weight / 1000.0, 2));
        out.append(row);
    }
    return out;
}

// The code itself, or the name behind an `@` so that it cannot be mistaken for a code. Unlike the
// grouping key in `customers`, a code gets no prefix here.
QString customer_key(const QVariantMap& customer)
{
    const QString code = base::trimmed_text(base::text_of(customer.value(QStringLiteral("code"))));
    if (!code.isEmpty())
        return code;
    return QStringLiteral("@") + base::trimmed_text(base::text_of(customer.value(QStringLiteral("name"))));
}

namespace {

// The text of a JSON member value; null, false and 0 count as empty.
QString member_text(const app::core::json_tree::Value& v)
{
    using Kind = app::core::json_tree::Value::Kind;
    switch (v.kind) {
    case Kind::String:
        return QString::fromStdString(v.text);
    case Kind::Integer:
        return v.integer == 0 ? QString() : QString::number(v.integer);
    case Kind::Unsigned:
        return v.unsigned_integer == 0 ? QString() : QString::number(v.unsigned_integer);
    case Kind::Float:
        return v.number == 0 ? QString() : QString::fromStdString(v.text);
    case Kind::Bool:
        return v.boolean ? QStringLiteral("True") : QString();
    // Other kinds, objects among them, give empty text, so `phones` leaves such an entry out.
    default:
        return {};
    }
}

}  // namespace

// Reads the code-to-mobile map from one JSON setting. A list of pairs keeps the stored order,
// which `set_phone` relies on when it writes the map back.
QList<QPair<QString, QString>> phones(Context& ctx)
{
    QList<QPair<QString, QString>> out;
    const QString stored = base::text_of(ctx.db.get_setting(PHONES_KEY, QStringLiteral("{}")));
    const std::optional<app::core::json_tree::Value> parsed =
        app::core::json_tree::parse(stored.isEmpty() ? std::string("{}") : stored.toStdString());
    // Text that is not a JSON object counts as no phones at all instead of raising an error.
    if (!parsed || !parsed->is_object())
        return out;
    for (const app::core::json_tree::Member& member : parsed->members) {
        const QString value = member_text(member.value);
        // An entry with a blank number is skipped, so it also disappears from the setting at the
        // next `set_phone`.
        if (base::trimmed_text(value).isEmpty())
            continue;
        const QString code = QString::fromStdString(member.name);
        // A name written twice keeps its first place and its last value, as a
        // JSON object read into a map would.
        auto same = std::find_if(out.begin(), out.end(), [&](const auto& pair) { return pair.first == code; });
        if (same != out.end())
            same->second = value;
        else
            out.append({code, value});
    }
    return out;
}

// Reads and parses the setting on each call; for many customers, one call to `phones` is cheaper.
// Only the given code is trimmed, and the stored one must equal it exactly.
QString phone_of(Context& ctx, const QString& code)
{
    const QString key = base::trimmed_text(code);
    for (const auto& [stored_code, mobile] : phones(ctx)) {
        if (stored_code == key)
            return mobile;
    }
    return {};
}

// Reads the whole map, changes one entry and writes the map back. A blank mobile removes the
// entry. Returns the number as stored, or empty text after a removal; invalid input throws before
// anything is written.
QString set_phone(Context& ctx, const QString& code, const QString& mobile)
{
    ctx.require(QStringLiteral("settings.edit"));
    const QString key = base::trimmed_text(code);
    if (key.isEmpty())
        throw ServiceError(QStringLiteral("این مشتری کد ملی ندارد؛ بدون آن شماره‌اش ذخیره نمی‌شود."));
    QList<QPair<QString, QString>> map = phones(ctx);
    // `entry` points into `map`, so the list may change only once after this search, by the one
    // erase or append below.
    auto entry = std::find_if(map.begin(), map.end(), [&](const auto& pair) { return pair.first == key; });
    QString kept;
    const QString typed = base::trimmed_text(mobile);
    if (typed.isEmpty()) {
        if (entry != map.end())
            map.erase(entry);
    } else {
        const std::optional<QString> normal = app::core::sms_gateway::normalize_mobile(typed);
        if (!normal)
            throw ServiceError(QStringLiteral("شماره موبایل معتبر نیست. نمونه درست: ۰۹۱۲۱۲۳۴۵۶۷"));
        // The normalised form is what gets stored, so `phone_of` later returns that and not the
        // text as typed.
        kept = *normal;
        if (entry != map.end())
            entry->second = kept;
        else
            map.append({key, kept});
    }
    // An ordered map keeps the entries in their sequence: a changed number stays in its place and
    // a new code goes to the end.
    OrderedMap stored;
    for (const auto& [stored_code, number] : map)
        stored.add(stored_code, number);
    ctx.db.set_setting(PHONES_KEY, app::core::json::dumps(QVariant::fromValue(stored)));
    return kept;
}

}  // namespace app::services::portal
