// The read side of the debtors ledger: the filtered debt list with its display
// fields and offset trace, destinations and the receipts of a period; the sums
// (totals, due debts, statement, aging, per-driver balances) are in totals.cpp.
// Nothing here writes; callers guard access (but for destinations).
#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/services/debts/debts.h"
#include "app/services/debts/internal.h"
#include "app/services/drivers/drivers.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <climits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace app::services::debts {

namespace jalali = app::core::jalali;
using app::core::db::RowsWriter;
using app::core::db::TextReader;

struct AgeRange {
    const char* key;
    qint64 lowest;
    qint64 highest;
};

namespace {

const QString CARGO_PACKED = QStringLiteral("پاکت");
const QString CARGO_BULK = QStringLiteral("فله");
const QString SETTLED = QStringLiteral("settled");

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

}  // namespace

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

namespace {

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

}  // namespace

QString json_ids(const std::vector<qint64>& ids)
{
    QString list;
    list.reserve(qsizetype(ids.size()) * 8 + 2);
    list += QLatin1Char('[');
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0)
            list += QLatin1Char(',');
        list += QString::number(ids[i]);
    }
    list += QLatin1Char(']');
    return list;
}

QString plate_of(const CompactRow& row, int first, std::string& buffer)
{
    using app::core::db::ResultBlock;
    const ResultBlock* block = row.block();
    const qsizetype at = row.block_row();
    bool texts = block != nullptr;
    for (int column = first; texts && column < first + 4; ++column)
        texts = block->kind(at, column) == ResultBlock::Kind::Text;
    if (!texts)
        return drivers::plate_text(row.at(first), row.at(first + 1), row.at(first + 2), row.at(first + 3));
    return drivers::plate_text(block->utf8(at, first), block->utf8(at, first + 1), block->utf8(at, first + 2),
                               block->utf8(at, first + 3), buffer);
}

// The display fields every list row gains.
const QStringList& DISPLAY_KEYS()
{
    static const QStringList keys {QStringLiteral("plate"),        QStringLiteral("status_label"),
                                   QStringLiteral("category_label"), QStringLiteral("settled_flag"),
                                   QStringLiteral("overdue_days"), QStringLiteral("age_days")};
    return keys;
}

namespace {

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

}  // namespace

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
    // The plate parts read in place when they stand together in the plate's order.
    const int plate_at = index.position(QStringLiteral("plate_two"));
    const bool plate_together = plate_at >= 0 && index.position(QStringLiteral("plate_letter")) == plate_at + 1
                                && index.position(QStringLiteral("plate_three")) == plate_at + 2
                                && index.position(QStringLiteral("plate_iran")) == plate_at + 3;
    std::string plate_buffer;
    const auto plate_text = [&](const CompactRow& row) {
        return plate_together ? plate_of(row, plate_at, plate_buffer) : drivers::plate_text(row);
    };
    DayCounter days(reference);
    RowsWriter write(rows);
    TextReader text;
    // Status and category titles, one lookup per distinct code; plates one per driver.
    QHash<QString, RowsWriter::Text> status_titles;
    QHash<QString, RowsWriter::Text> category_titles;
    QHash<qint64, RowsWriter::Text> plates;
    RowsWriter::Text plate_without_driver;
    // What a row's status, due day, date and category give. The rows come
    // newest first, so neighbours mostly hold the same four cells (repeated
    // short texts are stored once in their block): it is worked out again only
    // when one of them differs from the row before, or the row lies in another
    // block (a cell's key names its value within its own block alone).
    struct Derived {
        std::array<quint64, 4> cells {};
        const app::core::db::ResultBlock* block = nullptr;
        bool in_age = true;
        bool settled = false;
        QVariant overdue;
        QVariant age_days;
        RowsWriter::Text* status_title = nullptr;
        RowsWriter::Text* category_title = nullptr;
    } last;
    const std::array<int, 4> inputs {status_at, due_at, date_at, category_at};
    const QVariant settled_flag = true;
    const QVariant unsettled_flag = false;
    qsizetype kept = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        CompactRow& row = rows[i];
        const app::core::db::ResultBlock* block = row.block();
        std::array<quint64, 4> cells {};
        if (block)
            for (size_t c = 0; c < inputs.size(); ++c)
                cells[c] = inputs[c] < 0 ? 0 : block->cell_key(row.block_row(), inputs[c]);
        if (!block || block != last.block || cells != last.cells) {
            const QString status = text(row, status_at);
            const QString due = text(row, due_at);
            const QString date = text(row, date_at);
            last = {};
            last.cells = cells;
            last.block = block;
            last.settled = status == SETTLED;
            last.overdue = 0;
            if (!last.settled && !due.isEmpty() && due < reference)
                last.overdue = days.days_from(due);
            last.age_days = date.isEmpty() ? QVariant(0) : days.days_from(date);
            last.in_age = !age || in_age(last.age_days, *age);
            if (last.in_age) {
                auto status_title = status_titles.find(status);
                if (status_title == status_titles.end())
                    status_title = status_titles.insert(status, {status_label(status)});
                last.status_title = &*status_title;
                const QString category = text(row, category_at);
                auto category_title = category_titles.find(category);
                if (category_title == category_titles.end())
                    category_title = category_titles.insert(category, {category_label(category)});
                last.category_title = &*category_title;
            }
        }
        if (!last.in_age)
            continue;
        // The rows carry the plate of their driver's record: one text per driver.
        bool has_driver = false;
        qint64 driver = 0;
        if (block && driver_at >= 0)
            driver = block->integer(row.block_row(), driver_at, &has_driver);
        if (!has_driver && driver_at >= 0)
            driver = row.at(driver_at).toLongLong(&has_driver);
        RowsWriter::Text* plate = &plate_without_driver;
        if (has_driver) {
            auto found = plates.find(driver);
            if (found == plates.end())
                found = plates.insert(driver, {plate_text(row)});
            plate = &*found;
        } else if (QVariant text = plate_text(row); text != plate_without_driver.value) {
            // Rows without a driver mostly repeat one plate text: stored once while it repeats.
            plate_without_driver = {std::move(text)};
        }
        write.set(row, at[0], *plate);
        write.set(row, at[1], *last.status_title);
        write.set(row, at[2], *last.category_title);
        write.set(row, at[3], last.settled ? settled_flag : unsettled_flag);
        write.set(row, at[4], last.overdue);
        write.set(row, at[5], last.age_days);
        if (kept != i)
            rows[kept] = std::move(row);
        ++kept;
    }
    rows.resize(kept);
}

namespace {

// The list rows; the offset trace only when asked; `extra` columns left null.
CompactRows list_rows(Context& ctx, const ListFilter& filter, bool with_offsets, const QStringList& extra = {},
                      const QStringList& debt_columns = {})
{
    const QString reference = reference_day(filter.as_of);
    // The offset trace is found by the debt's id.
    QStringList own = debt_columns;
    if (with_offsets && !own.isEmpty() && !own.contains(QStringLiteral("id")))
        own.prepend(QStringLiteral("id"));
    const auto [sql, params] = _list_query(ctx, filter, reference, own);
    CompactRows rows = ctx.db.fetch_compact(sql, params,
                                            (with_offsets ? DISPLAY_KEYS() + OFFSET_KEYS() : DISPLAY_KEYS()) + extra);
    add_display_fields(rows, reference, age_range(filter.age));
    if (with_offsets)
        _attach_offset_info(ctx, rows);
    return rows;
}

}  // namespace

// Whether `f` asks for the ledger as on a day before today.
bool on_past_day(const ListFilter& f) { return f.as_on_day && !f.as_of.isEmpty() && f.as_of < jalali::today(); }

namespace {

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

}  // namespace

QString unsettled_on_day_from_later(const QStringList& columns, bool with_settled_date)
{
    QString own;
    for (const QString& c : columns)
        own += QStringLiteral("x.") + c + QStringLiteral(", ");
    const QString on_day = QStringLiteral("x.credit - COALESCE(l.amount, 0)");
    const QString row = own + on_day + QStringLiteral(" AS credit, CASE WHEN ") + on_day
                        + QStringLiteral(" > 0 THEN 'partial' ELSE 'open' END AS status")
                        + (with_settled_date ? QStringLiteral(", NULL AS settled_date") : QString());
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
}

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

namespace {

// Every row of these statuses is unsettled on the day it is asked for.
bool unsettled_status(const QString& status)
{
    return status == QLatin1String("unsettled") || status == QLatin1String("overdue")
           || status == QLatin1String("due_today") || status == QLatin1String("open")
           || status == QLatin1String("partial");
}

// The ledger as on a past day with only the debts unsettled on it, read from
// the receipts after the day: every column of the debt, as `debts_on_day`
// gives them (an unsettled debt has no settled date).
const QString& unsettled_debts_on_day()
{
    static const QString sql = [] {
        QStringList columns;
        for (const QString& c : app::core::db::table(QStringLiteral("debts")).column_names())
            if (c != QLatin1String("credit") && c != QLatin1String("status") && c != QLatin1String("settled_date"))
                columns << c;
        return unsettled_on_day_from_later(columns, true);
    }();
    return sql;
}

}  // namespace

bool list_from_later(Context& ctx, const ListFilter& f)
{
    return on_past_day(f) && unsettled_status(f.status) && later_side_smaller(ctx, f.as_of);
}

// The debts table of a query for `f`: the stored one, or the ledger as on a past day.
QString debts_source(const ListFilter& f, QVariantMap& params, bool from_later)
{
    if (!on_past_day(f))
        return QStringLiteral("debts");
    params.insert(QStringLiteral("as_on_day"), f.as_of);
    return from_later ? unsettled_debts_on_day() : debts_on_day();
}

// The FROM and WHERE of the list for `f`, shared by the list and its aggregates.
std::pair<QString, QVariantMap> list_source(const ListFilter& f, const QString& reference, bool from_later)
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
    QString sql = QStringLiteral(" FROM ") + debts_source(f, params, from_later)
                  + QStringLiteral(" d JOIN drivers r ON r.id = d.driver_id");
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

namespace {

std::pair<QString, QVariantMap> list_query(const ListFilter& f, const QString& reference,
                                           const QStringList& debt_columns, bool from_later)
{
    auto [source, params] = list_source(f, reference, from_later);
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

}  // namespace

std::pair<QString, QVariantMap> _list_query(const ListFilter& f, const QString& reference,
                                            const QStringList& debt_columns)
{
    return list_query(f, reference, debt_columns, false);
}

std::pair<QString, QVariantMap> _list_query(Context& ctx, const ListFilter& f, const QString& reference,
                                            const QStringList& debt_columns)
{
    return list_query(f, reference, debt_columns, list_from_later(ctx, f));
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

namespace {

// Keeps of the debts `listed` (ascending, distinct) those the offset ledger
// may hold. A list about as long as the ledger or longer (the whole unsettled
// ledger) meets the ledger's debt index over the listed ids' range, read once:
// seeking each of tens of thousands of ids cost more than that walk, and most
// of them have no offset. A shorter list is sought id by id.
void keep_offset_debts(Context& ctx, std::vector<qint64>& listed)
{
    constexpr size_t SOUGHT_ONE_BY_ONE = 1000;
    if (listed.size() <= SOUGHT_ONE_BY_ONE)
        return;
    // The greatest id stands for the ledger's size (its rows are seldom deleted).
    const qint64 ledger = ctx.db.scalar(QStringLiteral("SELECT MAX(id) FROM offset_ledger")).toLongLong();
    if (qint64(listed.size()) * 2 < ledger)
        return;
    const CompactRows held = ctx.db.fetch_compact(
        QStringLiteral("SELECT DISTINCT debt_id FROM offset_ledger WHERE debt_id BETWEEN :lowest AND :highest"
                       " ORDER BY debt_id"),
        {{QStringLiteral("lowest"), listed.front()}, {QStringLiteral("highest"), listed.back()}});
    size_t kept = 0;
    qsizetype at = 0;
    for (const qint64 id : listed) {
        while (at < held.size() && held[at].at(0).toLongLong() < id)
            ++at;
        if (at < held.size() && held[at].at(0).toLongLong() == id)
            listed[kept++] = id;
    }
    listed.resize(kept);
}

}  // namespace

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
    std::vector<qint64> listed;
    listed.reserve(places.size());
    for (const auto& place : places)
        if (listed.empty() || listed.back() != place.first)
            listed.push_back(place.first);
    keep_offset_debts(ctx, listed);
    if (listed.empty())
        return;
    // The ids travel as one bound JSON array, whatever their number.
    const QString ids = json_ids(listed);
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
