// The read side of the debtors ledger: the filtered debt list with its display
// fields and offset trace, destinations, totals, the due debts of a day, the
// driver statement, aging buckets, per-driver balances and the receipts of a
// period. Nothing here writes; callers guard access (but for destinations).
#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/services/debts/debts.h"
#include "app/services/drivers/drivers.h"

#include <QHash>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace app::services::debts {

namespace jalali = app::core::jalali;
using app::core::db::RowsWriter;
using app::core::db::TextReader;

namespace {

const QString CARGO_PACKED = QStringLiteral("پاکت");
const QString CARGO_BULK = QStringLiteral("فله");
const QString SETTLED = QStringLiteral("settled");

// Whole days from each date to the reference day, computed once per distinct
// date; a stored text that is not a date gives null (an unknown count).
class DayCounter {
public:
    explicit DayCounter(QString reference) : reference_(std::move(reference)) {}
    QVariant days_from(const QString& date)
    {
        const auto found = cache_.constFind(date);
        if (found != cache_.constEnd())
            return *found;
        QVariant days;
        try {
            days = jalali::days_between(date, reference_);
        } catch (const jalali::InvalidDate&) {
        }
        cache_.insert(date, days);
        return days;
    }

private:
    QString reference_;
    QHash<QString, QVariant> cache_;
};

struct AgeRange {
    const char* key;
    qint64 lowest;
    qint64 highest;
};
constexpr AgeRange AGES[] = {{"0-7", 0, 7}, {"8-30", 8, 30}, {"31-90", 31, 90}, {"90+", 91, INT64_MAX}};

const AgeRange* age_range(const QString& key)
{
    for (const AgeRange& range : AGES)
        if (key == QLatin1String(range.key))
            return &range;
    return nullptr;
}

// The text of a search as stored digits compare: Latin digits, trimmed.
QString search_text(const QVariant& v) { return jalali::to_latin_digits(v.toString()).trimmed(); }

// The drivers that still have after-receipt freight to be paid.
const QString PENDING_AR_DRIVERS = QStringLiteral(
    "(SELECT driver_id FROM bills WHERE is_after_receipt = 1 AND ar_status = 'pending' AND driver_id IS NOT NULL)");

// The conditions shared by the debt list and the receipts of a period; `d` is the
// debt, `b` its bill (outer joined).
void add_common_filters(QStringList& where, QVariantMap& params, qint64 branch_id, const QString& cargo_kind,
                        const std::optional<bool>& has_ar)
{
    if (branch_id != 0) {
        where << QStringLiteral("d.branch_id = :branch_id");
        params.insert(QStringLiteral("branch_id"), branch_id);
    }
    if (cargo_kind == CARGO_PACKED || cargo_kind == CARGO_BULK) {
        where << QStringLiteral("b.cargo_kind = :cargo_kind");
        params.insert(QStringLiteral("cargo_kind"), cargo_kind);
    } else if (cargo_kind == QLatin1String("unknown")) {
        where << QStringLiteral("(b.id IS NULL OR b.cargo_kind IS NULL OR b.cargo_kind = '')");
    }
    if (has_ar) {
        where << (*has_ar ? QStringLiteral("d.driver_id IN ") + PENDING_AR_DRIVERS
                          : QStringLiteral("(d.driver_id IS NULL OR d.driver_id NOT IN ") + PENDING_AR_DRIVERS
                                + QStringLiteral(")"));
    }
}

void add_amount_bounds(QStringList& where, QVariantMap& params, const QString& expression,
                       const std::optional<qint64>& lowest, const std::optional<qint64>& highest)
{
    if (lowest) {
        where << expression + QStringLiteral(" >= :amount_min");
        params.insert(QStringLiteral("amount_min"), *lowest);
    }
    if (highest) {
        where << expression + QStringLiteral(" <= :amount_max");
        params.insert(QStringLiteral("amount_max"), *highest);
    }
}

QString status_condition(const QString& status, QVariantMap& params, const QString& reference)
{
    if (status == QLatin1String("unsettled"))
        return QStringLiteral("d.status <> 'settled'");
    if (status == QLatin1String("offset_settled"))
        return QStringLiteral("d.status = 'settled' AND EXISTS (SELECT 1 FROM offset_ledger o WHERE o.debt_id = d.id)");
    if (status == QLatin1String("overdue") || status == QLatin1String("due_today")) {
        params.insert(QStringLiteral("reference"), reference);
        return status == QLatin1String("overdue")
                   ? QStringLiteral("d.status <> 'settled' AND d.due_date IS NOT NULL AND d.due_date < :reference")
                   : QStringLiteral("d.status <> 'settled' AND d.due_date = :reference");
    }
    for (const auto& [key, title] : STATUS()) {
        if (status == key) {
            params.insert(QStringLiteral("status"), status);
            return QStringLiteral("d.status = :status");
        }
    }
    return {};
}

void add_plate_search(QStringList& where, QVariantMap& params, const QVariantMap& plate)
{
    QStringList groups;
    bool narrow = false;
    for (const char* part : {"plate_two", "plate_three", "plate_iran"}) {
        const QString group = search_text(plate.value(QLatin1String(part)));
        if (group.isEmpty())
            continue;
        groups << QLatin1String(part);
        params.insert(QLatin1String(part), base::like_contains(group));
        narrow = narrow || group.size() >= 3;
    }
    if (groups.isEmpty())
        return;
    const QString letter = plate.value(QStringLiteral("plate_letter")).toString().trimmed();
    if (!letter.isEmpty())
        params.insert(QStringLiteral("plate_letter"), letter);
    // Three digits or more match a few drivers: their debts are found through
    // the driver index instead of walking every unsettled debt by date (a
    // keystroke in the plate-debt window). Fewer digits match so many drivers
    // that the walk by date is the quicker one.
    const QString of = narrow ? QString() : QStringLiteral("r.");
    QStringList on_driver;
    for (const QString& part : groups)
        on_driver << QStringLiteral("COALESCE(%1%2, '') LIKE :%2 ESCAPE '\\'").arg(of, part);
    if (!letter.isEmpty())
        on_driver << QStringLiteral("COALESCE(%1plate_letter, '') = :plate_letter").arg(of);
    if (narrow)
        where << QStringLiteral("d.driver_id IN (SELECT id FROM drivers WHERE ") + on_driver.join(QStringLiteral(" AND "))
                     + QLatin1Char(')');
    else
        where << on_driver;
}

QString category_label(const QVariant& category)
{
    const QString key = category.toString();
    return app::core::db::title_of(app::core::db::DEBT_CATEGORIES(), key.isEmpty() ? QStringLiteral("manual") : key);
}

QString status_label(const QString& status)
{
    const QString title = app::core::db::title_of(STATUS(), status);
    return title.isEmpty() ? status : title;
}

// The display fields every list row gains.
const QStringList& DISPLAY_KEYS()
{
    static const QStringList keys {QStringLiteral("plate"),        QStringLiteral("status_label"),
                                   QStringLiteral("category_label"), QStringLiteral("settled_flag"),
                                   QStringLiteral("overdue_days"), QStringLiteral("age_days")};
    return keys;
}

const QStringList& OFFSET_KEYS()
{
    static const QStringList keys {QStringLiteral("has_offset"), QStringLiteral("offset_bill_no"),
                                   QStringLiteral("offset_label")};
    return keys;
}

// Positions of `names` in the rows' shared index (the rows of one read share it).
QList<int> positions(const CompactRows& rows, const QStringList& names)
{
    QList<int> out;
    for (const QString& name : names)
        out << (rows.isEmpty() ? -1 : rows.first().columns()->position(name));
    return out;
}

bool in_age(const QVariant& age_days, const AgeRange& range)
{
    if (age_days.isNull())
        return false;
    const qint64 age = age_days.toLongLong();
    return age >= range.lowest && age <= range.highest;
}

// Fills the display fields (DISPLAY_KEYS, already among the rows' columns)
// against the reference day, keeping the rows within `age` when given.
void add_display_fields(CompactRows& rows, const QString& reference, const AgeRange* age)
{
    if (rows.isEmpty())
        return;
    const QList<int> at = positions(rows, DISPLAY_KEYS());
    const auto& index = *rows.first().columns();
    const int status_at = index.position(QStringLiteral("status"));
    const int due_at = index.position(QStringLiteral("due_date"));
    const int date_at = index.position(QStringLiteral("date"));
    const int category_at = index.position(QStringLiteral("category"));
    const int driver_at = index.position(QStringLiteral("driver_id"));
    DayCounter days(reference);
    RowsWriter write(rows);
    TextReader text;
    // Status and category titles, one lookup per distinct code; plates one per driver.
    QHash<QString, RowsWriter::Text> status_titles;
    QHash<QString, RowsWriter::Text> category_titles;
    QHash<qint64, RowsWriter::Text> plates;
    RowsWriter::Text plate_without_driver;
    qsizetype kept = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        CompactRow& row = rows[i];
        const QString status = text(row, status_at);
        const QString due = text(row, due_at);
        const QString date = text(row, date_at);
        QVariant overdue = 0;
        if (status != SETTLED && !due.isEmpty() && due < reference)
            overdue = days.days_from(due);
        const QVariant age_days = date.isEmpty() ? QVariant(0) : days.days_from(date);
        if (age && !in_age(age_days, *age))
            continue;
        auto status_title = status_titles.find(status);
        if (status_title == status_titles.end())
            status_title = status_titles.insert(status, {status_label(status)});
        const QString category = text(row, category_at);
        auto category_title = category_titles.find(category);
        if (category_title == category_titles.end())
            category_title = category_titles.insert(category, {category_label(category)});
        // The rows carry the plate of their driver's record: one text per driver.
        bool has_driver = false;
        const qint64 driver = driver_at < 0 ? 0 : row.at(driver_at).toLongLong(&has_driver);
        RowsWriter::Text* plate = &plate_without_driver;
        if (has_driver) {
            auto found = plates.find(driver);
            if (found == plates.end())
                found = plates.insert(driver, {drivers::plate_text(row)});
            plate = &*found;
        } else if (QVariant text = drivers::plate_text(row); text != plate_without_driver.value) {
            // Rows without a driver mostly repeat one plate text: stored once while it repeats.
            plate_without_driver = {std::move(text)};
        }
        write.set(row, at[0], *plate);
        write.set(row, at[1], *status_title);
        write.set(row, at[2], *category_title);
        write.set(row, at[3], status == SETTLED);
        write.set(row, at[4], overdue);
        write.set(row, at[5], age_days);
        if (kept != i)
            rows[kept] = std::move(row);
        ++kept;
    }
    rows.resize(kept);
}

QString reference_day(const QString& as_of) { return as_of.isEmpty() ? jalali::today() : as_of; }

// The list rows; the offset trace only when asked; `extra` columns left null.
CompactRows list_rows(Context& ctx, const ListFilter& filter, bool with_offsets, const QStringList& extra = {},
                      const QStringList& debt_columns = {})
{
    const QString reference = reference_day(filter.as_of);
    // The offset trace is found by the debt's id.
    QStringList own = debt_columns;
    if (with_offsets && !own.isEmpty() && !own.contains(QStringLiteral("id")))
        own.prepend(QStringLiteral("id"));
    const auto [sql, params] = _list_query(filter, reference, own);
    CompactRows rows = ctx.db.fetch_compact(sql, params,
                                            (with_offsets ? DISPLAY_KEYS() + OFFSET_KEYS() : DISPLAY_KEYS()) + extra);
    add_display_fields(rows, reference, age_range(filter.age));
    if (with_offsets)
        _attach_offset_info(ctx, rows);
    return rows;
}

}  // namespace

namespace {

// Whether `f` asks for the ledger as on a day before today.
bool on_past_day(const ListFilter& f) { return f.as_on_day && !f.as_of.isEmpty() && f.as_of < jalali::today(); }

// The debts as they stood at the end of the day bound as :as_on_day: those
// dated up to it, their credit the receipts dated up to it, and status and
// settled date derived from that credit by the ledger's status rule.
const QString& debts_on_day()
{
    static const QString sql = [] {
        QStringList columns;
        for (const QString& c : app::core::db::table(QStringLiteral("debts")).column_names())
            if (c != QLatin1String("credit") && c != QLatin1String("status") && c != QLatin1String("settled_date"))
                columns << QStringLiteral("x.") + c;
        const QString paid = QStringLiteral("COALESCE(pp.paid, 0)");
        const QString settled = paid + QStringLiteral(" > 0 AND ") + paid + QStringLiteral(" >= x.debit");
        return QStringLiteral("(SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(", ") + paid
               + QStringLiteral(" AS credit, CASE WHEN ") + settled + QStringLiteral(" THEN 'settled' WHEN ") + paid
               + QStringLiteral(" > 0 THEN 'partial' ELSE 'open' END AS status, CASE WHEN ") + settled
               + QStringLiteral(" THEN pp.last END AS settled_date FROM debts x LEFT JOIN"
                                " (SELECT debt_id, SUM(amount) AS paid, MAX(date) AS last FROM debt_payments"
                                " WHERE date <= :as_on_day GROUP BY debt_id) pp ON pp.debt_id = x.id"
                                " WHERE x.date <= :as_on_day)");
    }();
    return sql;
}

// The debts unsettled at the end of the past day bound as :as_on_day (id,
// driver_id, date, due_date, debit, their credit on that day and the status it
// gives), read from the other side of the day: the stored credit less the
// receipts dated after it. Every write of a receipt, a debit or a debt sets the
// stored credit to the sum of the debt's receipts and the status from it by the
// ledger's rule, and a receipt is never below 1 rial, so a debt unsettled now
// was unsettled on every earlier day, and a debt settled now with no receipt
// after the day was settled on it: only the debts unsettled now (from their own
// index) and those the later receipts touch are read, not every debt of the
// years before the day.
const QString& unsettled_on_day_from_later()
{
    static const QString sql = [] {
        const QString on_day = QStringLiteral("x.credit - COALESCE(l.amount, 0)");
        const QString row = QStringLiteral("x.id, x.driver_id, x.date, x.due_date, x.debit, ") + on_day
                            + QStringLiteral(" AS credit, CASE WHEN ") + on_day
                            + QStringLiteral(" > 0 THEN 'partial' ELSE 'open' END AS status");
        // The later receipts are found by their date (a recent day has few), not
        // by walking the debt index in full for its grouping order.
        return QStringLiteral("(WITH later AS MATERIALIZED (SELECT debt_id, SUM(amount) AS amount FROM debt_payments"
                              " WHERE date > :as_on_day GROUP BY +debt_id)"
                              " SELECT ")
               + row
               + QStringLiteral(" FROM debts x LEFT JOIN later l ON l.debt_id = x.id"
                                " WHERE x.status <> 'settled' AND x.date <= :as_on_day"
                                " UNION ALL SELECT ")
               + row
               + QStringLiteral(" FROM later l JOIN debts x ON x.id = l.debt_id"
                                " WHERE x.status = 'settled' AND x.date <= :as_on_day AND NOT (")
               + on_day + QStringLiteral(" > 0 AND ") + on_day + QStringLiteral(" >= x.debit))");
    }();
    return sql;
}

// Whether the receipts dated after the past day `day` are fewer than the debts
// dated up to it: the aggregates then read the ledger of that day from the later
// receipts; a day far back has few debts before it and reads their receipts up
// to it instead. The count of the debts stops once it passes the other.
bool later_side_smaller(Context& ctx, const QString& day)
{
    const qint64 later = ctx.db
                             .scalar(QStringLiteral("SELECT COUNT(*) FROM debt_payments WHERE date > :day"),
                                     {{QStringLiteral("day"), day}})
                             .toLongLong();
    const qint64 before = ctx.db
                              .scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM debts WHERE date <= :day"
                                                     " LIMIT :enough)"),
                                      {{QStringLiteral("day"), day}, {QStringLiteral("enough"), later + 1}})
                              .toLongLong();
    return later < before;
}

// The pieces of the aggregates as on a past day read from the receipts after
// it (as `unsettled_on_day_from_later` reads the debts): the debts unsettled
// now are summed as today's aggregates sum them, from their own index, and
// beside them what the later receipts change: the credit they took off the
// debts still unsettled, and the whole of each debt settled since that was
// unsettled on the day.
namespace later_side {

const QString LATER = QStringLiteral("WITH later AS (SELECT debt_id, SUM(amount) AS amount FROM debt_payments"
                                     " WHERE date > :as_on_day GROUP BY +debt_id) ");
// The due day overdue on the reference day, of a debt unsettled on the past day.
const QString DUE = QStringLiteral(
    "CASE WHEN COALESCE(d.due_date, '') <> '' AND d.due_date < :as_of_day THEN d.due_date END");
const QString NEWEST = QStringLiteral("COALESCE(d.date, '') || printf('%020d', d.id)");
const QString SINCE = QStringLiteral("d.status = 'settled'");
// The debts unsettled now, dated up to the day (the date tested on each entry
// of the unsettled debts' driver index rather than read by date from the wide one).
const QString UNSETTLED_NOW = QStringLiteral(" FROM debts d");
const QString UNSETTLED_NOW_WHERE = QStringLiteral(" WHERE d.status <> 'settled' AND +d.date <= :as_on_day");
// The debts the later receipts touch that were unsettled on the day.
const QString TOUCHED = QStringLiteral(" FROM later l JOIN debts d ON d.id = l.debt_id");
const QString TOUCHED_WHERE = QStringLiteral(" WHERE d.date <= :as_on_day AND (NOT ") + SINCE
                              + QStringLiteral(" OR NOT (d.credit - l.amount > 0 AND d.credit - l.amount >= d.debit))");
const QString WITH_DRIVER = QStringLiteral(" JOIN drivers r ON r.id = d.driver_id");

QString since(const QString& value, const QString& otherwise = QStringLiteral("NULL"))
{
    return QStringLiteral("CASE WHEN ") + SINCE + QStringLiteral(" THEN ") + value + QStringLiteral(" ELSE ") + otherwise
           + QStringLiteral(" END");
}

// Aging's groups: the same due day may come twice, the buckets add them.
const QString& aging()
{
    static const QString sql = LATER + QStringLiteral("SELECT ") + DUE
                               + QStringLiteral(" AS due, COUNT(*) AS n, SUM(d.debit - d.credit) AS amount")
                               + UNSETTLED_NOW + WITH_DRIVER + UNSETTLED_NOW_WHERE
                               + QStringLiteral(" GROUP BY 1 UNION ALL SELECT ") + DUE + QStringLiteral(", SUM(")
                               + since(QStringLiteral("1"), QStringLiteral("0")) + QStringLiteral("), SUM(")
                               + since(QStringLiteral("d.debit - d.credit + l.amount"), QStringLiteral("l.amount"))
                               + QStringLiteral(")") + TOUCHED + WITH_DRIVER + TOUCHED_WHERE + QStringLiteral(" GROUP BY 1");
    return sql;
}

// The per-driver sums.
const QString& by_driver()
{
    static const QString sql =
        LATER
        + QStringLiteral("SELECT driver_id, SUM(count) AS count, SUM(debit) AS debit, SUM(credit) AS credit,"
                         " SUM(remaining) AS remaining, MIN(overdue_from) AS overdue_from, MIN(oldest) AS oldest,"
                         " MAX(newest) AS newest FROM (SELECT d.driver_id, COUNT(*) AS count, SUM(d.debit) AS debit,"
                         " SUM(d.credit) AS credit, SUM(d.debit - d.credit) AS remaining, MIN(")
        + DUE + QStringLiteral(") AS overdue_from, MIN(COALESCE(d.date, '')) AS oldest, MAX(") + NEWEST
        + QStringLiteral(") AS newest") + UNSETTLED_NOW + UNSETTLED_NOW_WHERE
        + QStringLiteral(" GROUP BY d.driver_id UNION ALL SELECT d.driver_id, SUM(")
        + since(QStringLiteral("1"), QStringLiteral("0")) + QStringLiteral("), SUM(")
        + since(QStringLiteral("d.debit"), QStringLiteral("0")) + QStringLiteral("), SUM(")
        + since(QStringLiteral("d.credit - l.amount"), QStringLiteral("-l.amount")) + QStringLiteral("), SUM(")
        + since(QStringLiteral("d.debit - d.credit + l.amount"), QStringLiteral("l.amount")) + QStringLiteral("), MIN(")
        + since(DUE) + QStringLiteral("), MIN(") + since(QStringLiteral("COALESCE(d.date, '')")) + QStringLiteral("), MAX(")
        + since(NEWEST) + QStringLiteral(")") + TOUCHED + TOUCHED_WHERE
        + QStringLiteral(" GROUP BY d.driver_id) GROUP BY driver_id");
    return sql;
}

}  // namespace later_side

// The debts table of a query for `f`: the stored one, or the ledger as on a past day.
QString debts_source(const ListFilter& f, QVariantMap& params)
{
    if (!on_past_day(f))
        return QStringLiteral("debts");
    params.insert(QStringLiteral("as_on_day"), f.as_of);
    return debts_on_day();
}

// The FROM and WHERE of the list for `f`, shared by the list and its aggregates.
std::pair<QString, QVariantMap> list_source(const ListFilter& f, const QString& reference)
{
    QStringList where;
    QVariantMap params;
    const QString status = status_condition(f.status, params, reference);
    if (!status.isEmpty())
        where << status;
    if (!f.date_from.isEmpty()) {
        where << QStringLiteral("d.date >= :date_from");
        params.insert(QStringLiteral("date_from"), f.date_from);
    }
    if (!f.date_to.isEmpty()) {
        where << QStringLiteral("d.date <= :date_to");
        params.insert(QStringLiteral("date_to"), f.date_to);
    }
    if (f.driver_id != 0) {
        where << QStringLiteral("d.driver_id = :driver_id");
        params.insert(QStringLiteral("driver_id"), f.driver_id);
    }
    if (!f.driver_ids.isEmpty()) {
        QStringList ids;
        for (const qint64 id : f.driver_ids)
            ids << QString::number(id);
        where << QStringLiteral("d.driver_id IN (SELECT value FROM json_each(:driver_ids))");
        params.insert(QStringLiteral("driver_ids"), QStringLiteral("[") + ids.join(QLatin1Char(',')) + QStringLiteral("]"));
    }
    if (!f.category.isEmpty()) {
        where << QStringLiteral("d.category = :category");
        params.insert(QStringLiteral("category"), f.category);
    }
    add_common_filters(where, params, f.branch_id, f.cargo_kind, f.has_ar);
    add_amount_bounds(where, params, QStringLiteral("(d.debit - d.credit)"), f.amount_min, f.amount_max);
    add_plate_search(where, params, f.plate);
    const QString destination = f.destination.trimmed();
    if (!destination.isEmpty()) {
        where << QStringLiteral("d.destination = :destination");
        params.insert(QStringLiteral("destination"), destination);
    }
    const QString q = search_text(f.q);
    if (!q.isEmpty()) {
        where << QStringLiteral(
            "(r.full_name LIKE :q ESCAPE '\\' OR r.mobile LIKE :q ESCAPE '\\' OR r.plate_key LIKE :q ESCAPE '\\'"
            " OR d.destination LIKE :q ESCAPE '\\'"
            " OR d.description LIKE :q ESCAPE '\\'"
            " OR (COALESCE(r.plate_three, '') || COALESCE(r.plate_two, '')) LIKE :q ESCAPE '\\')");
        params.insert(QStringLiteral("q"), base::like_contains(q));
    }
    // The bill is joined only for the cargo kind; it is at most one row per debt.
    const bool bill_needed = f.cargo_kind == CARGO_PACKED || f.cargo_kind == CARGO_BULK
                             || f.cargo_kind == QLatin1String("unknown");
    QString sql = QStringLiteral(" FROM ") + debts_source(f, params) + QStringLiteral(" d JOIN drivers r ON r.id = d.driver_id");
    if (bill_needed)
        sql += QStringLiteral(" LEFT JOIN bills b ON b.id = d.bill_id");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    return {sql, params};
}

// The due day of a row counted as overdue on the reference day (bound as
// :as_of_day), else null; the rows' day counts follow from it.
const QString OVERDUE_DUE = QStringLiteral(
    "CASE WHEN COALESCE(d.status, '') <> 'settled' AND COALESCE(d.due_date, '') <> ''"
    " AND d.due_date < :as_of_day THEN d.due_date END");

}  // namespace

std::pair<QString, QVariantMap> _list_query(const ListFilter& f, const QString& reference,
                                            const QStringList& debt_columns)
{
    auto [source, params] = list_source(f, reference);
    QString own = QStringLiteral("d.*");
    if (!debt_columns.isEmpty()) {
        // Names of the ledger's own columns only, checked against its schema;
        // the display fields' inputs always come along.
        static const QStringList known = app::core::db::table(QStringLiteral("debts")).column_names();
        QStringList names {QStringLiteral("date"), QStringLiteral("due_date"), QStringLiteral("status"),
                           QStringLiteral("category"), QStringLiteral("driver_id")};
        for (const QString& name : debt_columns) {
            if (!known.contains(name))
                throw std::invalid_argument("no such ledger column: " + name.toStdString());
            if (!names.contains(name))
                names << name;
        }
        own.clear();
        for (const QString& name : names)
            own += (own.isEmpty() ? QStringLiteral("d.") : QStringLiteral(", d.")) + name;
    }
    const QString sql = QStringLiteral("SELECT ") + own + QStringLiteral(
        ", r.full_name AS driver_name, r.mobile AS driver_mobile, r.plate_key, r.plate_two,"
        " r.plate_letter, r.plate_three, r.plate_iran, (d.debit - d.credit) AS remaining")
        + source + QStringLiteral(" ORDER BY d.date DESC, d.id DESC");
    return {sql, params};
}

CompactRows list_debts(Context& ctx, const ListFilter& filter, const QStringList& extra_columns,
                       const QStringList& debt_columns)
{
    return list_rows(ctx, filter, true, extra_columns, debt_columns);
}

const QStringList& LIST_COLUMNS()
{
    static const QStringList columns {QStringLiteral("id"),           QStringLiteral("date"),
                                      QStringLiteral("driver_id"),    QStringLiteral("destination"),
                                      QStringLiteral("debit"),        QStringLiteral("credit"),
                                      QStringLiteral("description"),  QStringLiteral("due_date"),
                                      QStringLiteral("settled_date"), QStringLiteral("status"),
                                      QStringLiteral("category"),     QStringLiteral("daily_sheet_id")};
    return columns;
}
CompactRows list_debts_plain(Context& ctx, const ListFilter& filter) { return list_rows(ctx, filter, false); }
CompactRows list_debts_plain(Context& ctx, const ListFilter& filter, const QStringList& debt_columns)
{
    return list_rows(ctx, filter, false, {}, debt_columns);
}

void _attach_offset_info(Context& ctx, CompactRows& rows)
{
    if (rows.isEmpty())
        return;
    if (positions(rows, OFFSET_KEYS()).contains(-1) || positions(rows, {QStringLiteral("id")}).contains(-1))
        app::core::db::widen(rows, OFFSET_KEYS() + QStringList {QStringLiteral("id")});
    const QList<int> at = positions(rows, OFFSET_KEYS());
    const int id_at = rows.first().columns()->position(QStringLiteral("id"));
    RowsWriter write(rows);
    RowsWriter::Text no_offset_label {QStringLiteral("—")};
    const QVariant no = false;
    const QVariant none;
    // Each row's debt id beside the row's place, sorted by id: the rows of one
    // debt found by a search, without a list per debt.
    std::vector<std::pair<qint64, int>> places;
    places.reserve(static_cast<size_t>(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        CompactRow& row = rows[i];
        write.set(row, at[0], no);
        write.set(row, at[1], none);
        write.set(row, at[2], no_offset_label);
        bool ok = false;
        const qint64 id = row.at(id_at).toLongLong(&ok);
        if (ok)
            places.emplace_back(id, i);
    }
    if (places.empty())
        return;
    std::sort(places.begin(), places.end());
    // The ids travel as one bound JSON array, whatever their number.
    QString ids;
    ids.reserve(static_cast<qsizetype>(places.size()) * 8 + 2);
    ids += QLatin1Char('[');
    for (size_t i = 0; i < places.size(); ++i) {
        if (i > 0 && places[i].first == places[i - 1].first)
            continue;
        if (i > 0)
            ids += QLatin1Char(',');
        ids += QString::number(places[i].first);
    }
    ids += QLatin1Char(']');
    const CompactRows ledger = ctx.db.fetch_compact(
        QStringLiteral("SELECT o.debt_id, b.bill_no FROM offset_ledger o JOIN bills b ON b.id = o.source_bill_id"
                       " WHERE o.debt_id IN (SELECT value FROM json_each(:ids))"
                       " ORDER BY o.pay_date DESC, o.id DESC"),
        {{QStringLiteral("ids"), ids}});
    QSet<qint64> traced;
    for (const CompactRow& entry : ledger) {
        const qint64 debt_id = entry.at(0).toLongLong();
        if (traced.contains(debt_id))
            continue;
        traced.insert(debt_id);
        const QString bill_no = entry.at(1).toString();
        auto place = std::lower_bound(places.begin(), places.end(), std::pair<qint64, int>(debt_id, INT_MIN));
        for (; place != places.end() && place->first == debt_id; ++place) {
            CompactRow& row = rows[place->second];
            write.set(row, at[0], QVariant(true));
            write.set(row, at[1], entry.at(1));
            write.set(row, at[2], bill_no.isEmpty() ? QStringLiteral("تهاتر") : QStringLiteral("بارنامه ") + bill_no);
        }
    }
}

QStringList distinct_destinations(Context& ctx)
{
    ctx.require(QStringLiteral("debts.view"));
    // Each step finds the next name above the previous one: one index seek per
    // destination. Every non-empty text sorts above '', and NULL matches nothing.
    QStringList out;
    for (const QVariantMap& row : ctx.db.fetchall(QStringLiteral(
             "WITH RECURSIVE seen(destination) AS ("
             " SELECT MIN(destination) FROM debts WHERE destination > ''"
             " UNION ALL"
             " SELECT (SELECT MIN(d.destination) FROM debts d WHERE d.destination > seen.destination)"
             " FROM seen WHERE seen.destination IS NOT NULL)"
             " SELECT destination FROM seen WHERE destination IS NOT NULL")))
        out << row.value(QStringLiteral("destination")).toString();
    return out;
}

namespace {

template <class Rows>
QVariantMap totals_of(const Rows& rows)
{
    qint64 debit = 0;
    qint64 credit = 0;
    for (const auto& row : rows) {
        debit += row.value(QStringLiteral("debit")).toLongLong();
        credit += row.value(QStringLiteral("credit")).toLongLong();
    }
    return {{QStringLiteral("debit"), debit},
            {QStringLiteral("credit"), credit},
            {QStringLiteral("remaining"), debit - credit},
            {QStringLiteral("count"), qint64(rows.size())}};
}

// The FROM and WHERE of the debts due on `date` for the daily cash sheet,
// leaving out those of the sheet `except_sheet` (0: none).
std::pair<QString, QVariantMap> due_source(Context& ctx, const QString& date, qint64 except_sheet)
{
    ListFilter filter;
    filter.as_of = date;
    filter.date_to = date;
    auto [source, params] = list_source(filter, date);
    // The unsettled status always stands, so the source has its WHERE.
    if (ctx.db.get_bool(QStringLiteral("use_due_dates"), false)) {
        source += QStringLiteral(" AND COALESCE(d.due_date, '') <> '' AND d.due_date <= :due_day");
        params.insert(QStringLiteral("due_day"), date);
    }
    if (except_sheet != 0) {
        source += QStringLiteral(" AND COALESCE(d.daily_sheet_id, 0) <> :except_sheet");
        params.insert(QStringLiteral("except_sheet"), except_sheet);
    }
    return {source, params};
}

}  // namespace

QVariantMap totals(const QList<QVariantMap>& rows) { return totals_of(rows); }
QVariantMap totals(const CompactRows& rows) { return totals_of(rows); }

CompactRows due_for_date(Context& ctx, const QString& date, qint64 except_sheet)
{
    const auto [source, params] = due_source(ctx, date, except_sheet);
    CompactRows rows = ctx.db.fetch_compact(
        QStringLiteral("SELECT d.id, d.date, d.driver_id, d.bill_id, d.daily_sheet_id, d.debit, d.credit,"
                       " (d.debit - d.credit) AS remaining, d.due_date, d.destination, d.description, d.category,"
                       " d.status, r.full_name AS driver_name, r.mobile AS driver_mobile, r.plate_two, r.plate_letter,"
                       " r.plate_three, r.plate_iran")
            + source + QStringLiteral(" ORDER BY d.date DESC, d.id DESC"),
        params, DISPLAY_KEYS());
    add_display_fields(rows, date, nullptr);
    return rows;
}

QVariantMap due_totals(Context& ctx, const QString& date, qint64 except_sheet)
{
    const auto [source, params] = due_source(ctx, date, except_sheet);
    const CompactRows sums = ctx.db.fetch_compact(
        QStringLiteral("SELECT COALESCE(SUM(d.debit), 0), COALESCE(SUM(d.credit), 0), COUNT(*)") + source, params);
    const qint64 debit = sums.first().at(0).toLongLong();
    const qint64 credit = sums.first().at(1).toLongLong();
    return {{QStringLiteral("debit"), debit},
            {QStringLiteral("credit"), credit},
            {QStringLiteral("remaining"), debit - credit},
            {QStringLiteral("count"), sums.first().at(2).toLongLong()}};
}

const QList<AgingBucket>& AGING_BUCKETS()
{
    static const QList<AgingBucket> buckets {
        {0, 0, QStringLiteral("در موعد / بدون سررسید")},
        {1, 7, QStringLiteral("۱ تا ۷ روز")},
        {8, 30, QStringLiteral("۸ تا ۳۰ روز")},
        {31, 90, QStringLiteral("۳۱ تا ۹۰ روز")},
        {91, 1000000, QStringLiteral("بیش از ۹۰ روز")},
    };
    return buckets;
}

QVariantMap driver_statement(Context& ctx, qint64 driver_id, const QString& date_from, const QString& date_to)
{
    const QVariantMap driver_param {{QStringLiteral("driver"), driver_id}};
    qint64 opening = 0;
    if (!date_from.isEmpty()) {
        QVariantMap params = driver_param;
        params.insert(QStringLiteral("from"), date_from);
        opening = ctx.db
                      .scalar(QStringLiteral("SELECT COALESCE(SUM(debit), 0) FROM debts"
                                             " WHERE driver_id = :driver AND date < :from"),
                              params)
                      .toLongLong()
                  - ctx.db
                        .scalar(QStringLiteral("SELECT COALESCE(SUM(p.amount), 0) FROM debt_payments p"
                                               " JOIN debts d ON d.id = p.debt_id"
                                               " WHERE d.driver_id = :driver AND p.date < :from"),
                                params)
                        .toLongLong();
    }
    QVariantMap params = driver_param;
    params.insert(QStringLiteral("from"), date_from.isEmpty() ? QStringLiteral("0000/00/00") : date_from);
    params.insert(QStringLiteral("to"), date_to.isEmpty() ? QStringLiteral("9999/99/99") : date_to);
    QList<QVariantMap> items = ctx.db.fetchall(
        QStringLiteral(
            "SELECT date, id AS ref, 'debt' AS kind, destination, description, debit, 0 AS credit, due_date, id AS seq"
            " FROM debts WHERE driver_id = :driver AND date >= :from AND date <= :to"
            " UNION ALL"
            " SELECT p.date, p.debt_id, 'payment', d.destination, p.notes, 0, p.amount, NULL, p.id"
            " FROM debt_payments p JOIN debts d ON d.id = p.debt_id"
            " WHERE d.driver_id = :driver AND p.date >= :from AND p.date <= :to"
            " ORDER BY date, kind DESC, ref, seq"),
        params);
    qint64 balance = opening;
    qint64 debit = 0;
    qint64 credit = 0;
    for (QVariantMap& item : items) {
        item.remove(QStringLiteral("seq"));
        const qint64 d = item.value(QStringLiteral("debit")).toLongLong();
        const qint64 c = item.value(QStringLiteral("credit")).toLongLong();
        debit += d;
        credit += c;
        balance += d - c;
        item.insert(QStringLiteral("balance"), balance);
    }
    QVariantMap driver = ctx.db.fetchone(QStringLiteral("SELECT * FROM drivers WHERE id = :driver"), driver_param)
                             .value_or(QVariantMap());
    driver.insert(QStringLiteral("plate"), driver.isEmpty() ? QString() : drivers::plate_text(driver));
    QVariantList lines;
    lines.reserve(items.size());
    for (const QVariantMap& item : items)
        lines.append(item);
    return {{QStringLiteral("driver"), driver},     {QStringLiteral("opening"), opening},
            {QStringLiteral("items"), lines},       {QStringLiteral("closing"), balance},
            {QStringLiteral("debit"), debit},       {QStringLiteral("credit"), credit}};
}

namespace {

// The unsettled debts aging and the per-driver balances take for `as_of` (the
// ledger as on a past day, or the stored one), joined to their driver files,
// with :as_of_day bound to the reference day: the list's source, or on a
// recent past day the same debts read from the receipts after it.
std::pair<QString, QVariantMap> unsettled_source(Context& ctx, const QString& as_of, bool* from_later = nullptr)
{
    ListFilter filter;
    filter.as_of = as_of;
    filter.as_on_day = true;
    const QString reference = reference_day(as_of);
    const bool later = on_past_day(filter) && later_side_smaller(ctx, filter.as_of);
    if (from_later)
        *from_later = later;
    if (!later) {
        auto [source, params] = list_source(filter, reference);
        params.insert(QStringLiteral("as_of_day"), reference);
        return {source, params};
    }
    return {QStringLiteral(" FROM ") + unsettled_on_day_from_later() + QStringLiteral(" d JOIN drivers r ON r.id = d.driver_id"),
            {{QStringLiteral("as_on_day"), filter.as_of}, {QStringLiteral("as_of_day"), reference}}};
}

}  // namespace

std::pair<QString, QVariantMap> _aging_query(Context& ctx, const QString& as_of)
{
    bool from_later = false;
    const auto [source, params] = unsettled_source(ctx, as_of, &from_later);
    if (from_later)
        return {later_side::aging(), params};
    return {QStringLiteral("SELECT ") + OVERDUE_DUE
                + QStringLiteral(" AS due, COUNT(*) AS n, SUM(d.debit - d.credit) AS amount") + source
                + QStringLiteral(" GROUP BY 1"),
            params};
}

// Summed by SQL per overdue due day (a few thousand groups on a large ledger);
// only the day counts of those due days are taken here.
QList<QVariantMap> aging(Context& ctx, const QString& as_of)
{
    const QString reference = reference_day(as_of);
    const auto [sql, params] = _aging_query(ctx, as_of);
    const auto groups = ctx.db.fetch_compact(sql, params);
    const QList<AgingBucket>& bounds = AGING_BUCKETS();
    QList<qint64> counts(bounds.size(), 0);
    QList<qint64> amounts(bounds.size(), 0);
    DayCounter days(reference);
    for (const auto& group : groups) {
        const QVariant due = group.at(0);
        const QVariant overdue = due.isNull() ? QVariant(0) : days.days_from(due.toString());
        if (overdue.isNull())
            continue;
        const qint64 day_count = overdue.toLongLong();
        for (int i = 0; i < bounds.size(); ++i) {
            if (day_count >= bounds[i].lowest && day_count <= bounds[i].highest) {
                counts[i] += group.at(1).toLongLong();
                amounts[i] += group.at(2).toLongLong();
                break;
            }
        }
    }
    QList<QVariantMap> buckets;
    for (int i = 0; i < bounds.size(); ++i)
        buckets.append({{QStringLiteral("label"), bounds[i].label},
                        {QStringLiteral("count"), counts[i]},
                        {QStringLiteral("amount"), amounts[i]}});
    return buckets;
}

namespace {

// The most overdue days among a driver's due days that are real dates: asked
// only when the earliest due text of the driver is not a date.
qint64 oldest_real_due(Context& ctx, const QString& source, QVariantMap params, const QVariant& driver_id,
                       DayCounter& days)
{
    params.insert(QStringLiteral("one_driver"), driver_id);
    const QString where = source.contains(QLatin1String(" WHERE ")) ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ");
    qint64 most = 0;
    for (const auto& due : ctx.db.fetch_compact(QStringLiteral("SELECT DISTINCT ") + OVERDUE_DUE + QStringLiteral(" AS due")
                                                    + source + where + QStringLiteral("d.driver_id = :one_driver"),
                                                params)) {
        if (!due.at(0).isNull())
            most = std::max(most, days.days_from(due.at(0).toString()).toLongLong());
    }
    return most;
}

// The per-driver sums of the ledger as it stood at the end of the past day bound
// as :as_on_day (the rows `debts_on_day` gives, less the settled ones), with
// each debt's receipts up to the day summed from the receipts' (debt_id, date,
// amount) index while the debts are read in date order from their own covering
// index: no table row is read and the receipts are sought close to id order.
// The inner select is kept apart (LIMIT -1) so each debt's sum is taken once.
const QString& past_day_groups()
{
    static const QString sql = QStringLiteral(
        "SELECT d.driver_id, COUNT(*) AS count, SUM(d.debit) AS debit, SUM(d.credit) AS credit,"
        " SUM(d.debit - d.credit) AS remaining,"
        " MIN(CASE WHEN COALESCE(d.due_date, '') <> '' AND d.due_date < :as_of_day THEN d.due_date END) AS overdue_from,"
        " MIN(COALESCE(d.date, '')) AS oldest, MAX(COALESCE(d.date, '') || printf('%020d', d.id)) AS newest"
        " FROM (SELECT x.id, x.driver_id, x.date, x.due_date, x.debit,"
        " COALESCE((SELECT SUM(p.amount) FROM debt_payments p WHERE p.debt_id = x.id AND p.date <= :as_on_day), 0)"
        " AS credit FROM debts x WHERE x.date <= :as_on_day LIMIT -1) d"
        " WHERE CASE WHEN d.credit > 0 AND d.credit >= d.debit THEN 0 ELSE 1 END"
        " GROUP BY d.driver_id");
    return sql;
}

}  // namespace

namespace {

// The per-driver statement for `as_of` and the source of its debts (for the
// rare driver whose earliest due text is not a date).
struct DriverGroups {
    QString sql;
    QVariantMap params;
    QString source;
    QVariantMap source_params;
};

DriverGroups driver_groups(Context& ctx, const QString& as_of)
{
    ListFilter filter;
    filter.as_of = as_of;
    filter.as_on_day = true;
    const QString reference = reference_day(as_of);
    bool from_later = false;
    auto [source, params] = unsettled_source(ctx, as_of, &from_later);
    QVariantMap group_params;
    QString grouped;
    if (on_past_day(filter)) {
        group_params.insert(QStringLiteral("as_on_day"), filter.as_of);
        grouped = from_later ? later_side::by_driver() : past_day_groups();
    } else {
        const QString debts_table = debts_source(filter, group_params);
        const QString status = status_condition(filter.status, group_params, reference);
        grouped = QStringLiteral("SELECT d.driver_id, COUNT(*) AS count, SUM(d.debit) AS debit, SUM(d.credit) AS credit,"
                                 " SUM(d.debit - d.credit) AS remaining, MIN(")
                  + OVERDUE_DUE
                  + QStringLiteral(") AS overdue_from, MIN(COALESCE(d.date, '')) AS oldest,"
                                   " MAX(COALESCE(d.date, '') || printf('%020d', d.id)) AS newest FROM ")
                  + debts_table + QStringLiteral(" d") + (status.isEmpty() ? QString() : QStringLiteral(" WHERE ") + status)
                  + QStringLiteral(" GROUP BY d.driver_id");
    }
    group_params.insert(QStringLiteral("as_of_day"), reference);
    return {QStringLiteral("SELECT g.driver_id, r.full_name AS driver_name, r.mobile AS driver_mobile, r.plate_two,"
                           " r.plate_letter, r.plate_three, r.plate_iran, g.count, g.debit, g.credit, g.remaining,"
                           " g.overdue_from, g.oldest FROM (")
                + grouped
                + QStringLiteral(") g JOIN drivers r ON r.id = g.driver_id ORDER BY g.remaining DESC, g.newest DESC"),
            group_params, source, params};
}

}  // namespace

std::pair<QString, QVariantMap> _by_driver_query(Context& ctx, const QString& as_of)
{
    DriverGroups g = driver_groups(ctx, as_of);
    return {g.sql, g.params};
}

// Summed by SQL per driver. Equal remainders keep the order of the list: the
// driver whose newest debt (date, then id) is newer comes first. The debts are
// grouped first (from the unsettled debts' driver index alone) and only the
// groups are joined to their driver files; a group without a driver file is
// left out, as the list leaves out its rows.
QList<QVariantMap> by_driver(Context& ctx, const QString& as_of)
{
    const QString reference = reference_day(as_of);
    const auto [sql, group_params, source, params] = driver_groups(ctx, as_of);
    const auto groups = ctx.db.fetch_compact(sql, group_params);
    DayCounter days(reference);
    QList<QVariantMap> balances;
    balances.reserve(groups.size());
    if (groups.isEmpty())
        return balances;
    const auto& index = *groups.first().columns();
    const auto at = [&](const char* name) { return index.position(QLatin1String(name)); };
    const int driver_at = at("driver_id"), name_at = at("driver_name"), mobile_at = at("driver_mobile");
    const int count_at = at("count"), debit_at = at("debit"), credit_at = at("credit"), remaining_at = at("remaining");
    const int from_at = at("overdue_from"), oldest_at = at("oldest");
    const QStringList keys {QStringLiteral("count"),       QStringLiteral("credit"), QStringLiteral("debit"),
                            QStringLiteral("driver_id"),   QStringLiteral("driver_name"),
                            QStringLiteral("max_overdue"), QStringLiteral("mobile"), QStringLiteral("oldest"),
                            QStringLiteral("plate"),       QStringLiteral("remaining")};
    QVariantMap shape;
    for (const QString& key : keys)
        shape.insert(key, QVariant());
    Q_ASSERT(shape.keys() == keys);  // the order the values are set in below
    for (const auto& g : groups) {
        const QVariant from = g.at(from_at);
        qint64 max_overdue = 0;
        if (!from.isNull()) {
            const QVariant counted = days.days_from(from.toString());
            max_overdue = counted.isNull() ? oldest_real_due(ctx, source, params, g.at(driver_at), days)
                                           : counted.toLongLong();
        }
        // Each balance is a copy of one shape holding every key, its values set in
        // key order: no key comparisons or rebalancing per driver.
        QVariantMap balance = shape;
        auto it = balance.begin();
        (it++).value() = g.at(count_at).toLongLong();
        (it++).value() = g.at(credit_at).toLongLong();
        (it++).value() = g.at(debit_at).toLongLong();
        (it++).value() = g.at(driver_at).toLongLong();
        (it++).value() = g.at(name_at);
        (it++).value() = std::max<qint64>(max_overdue, 0);
        (it++).value() = g.at(mobile_at);
        (it++).value() = g.at(oldest_at);
        (it++).value() = drivers::plate_text(g);
        (it++).value() = g.at(remaining_at).toLongLong();
        balances.append(std::move(balance));
    }
    return balances;
}

QList<QVariantMap> payments_between(Context& ctx, const QString& date_from, const QString& date_to,
                                    const PaymentFilter& f)
{
    QStringList where {QStringLiteral("p.date >= :from"), QStringLiteral("p.date <= :to")};
    QVariantMap params {{QStringLiteral("from"), date_from},
                        {QStringLiteral("to"), date_to},
                        {QStringLiteral("gone"), QStringLiteral("— بدهی حذف‌شده —")}};
    add_common_filters(where, params, f.branch_id, f.cargo_kind, f.has_ar);
    add_amount_bounds(where, params, QStringLiteral("p.amount"), f.amount_min, f.amount_max);
    QList<QVariantMap> rows = ctx.db.fetchall(
        QStringLiteral("SELECT p.*, d.date AS debt_date, d.destination,"
                       " CASE WHEN r.id IS NULL THEN :gone ELSE r.full_name END AS driver_name,"
                       " r.plate_two, r.plate_letter, r.plate_three, r.plate_iran"
                       " FROM debt_payments p LEFT JOIN debts d ON d.id = p.debt_id"
                       " LEFT JOIN drivers r ON r.id = d.driver_id LEFT JOIN bills b ON b.id = d.bill_id"
                       " WHERE ")
            + where.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY p.date, p.id"),
        params);
    for (QVariantMap& row : rows)
        row.insert(QStringLiteral("plate"), drivers::plate_text(row));
    return rows;
}

}  // namespace app::services::debts
