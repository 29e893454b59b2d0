// The sums of the debtors ledger: the totals of a list, the due debts of a day
// and their totals, the driver statement, aging buckets and per-driver
// balances, today or as the ledger stood on a past day. Nothing here writes;
// callers guard access.
#include "app/core/jalali.h"
#include "app/services/debts/debts.h"
#include "app/services/debts/internal.h"
#include "app/services/drivers/drivers.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app::services::debts {

namespace {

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

// The per-driver sums (the remaining is the debit less the credit).
const QString& by_driver()
{
    static const QString sql =
        LATER
        + QStringLiteral("SELECT driver_id, SUM(count) AS count, SUM(debit) AS debit, SUM(credit) AS credit,"
                         " MIN(overdue_from) AS overdue_from, MIN(oldest) AS oldest,"
                         " MAX(newest) AS newest FROM (SELECT d.driver_id, COUNT(*) AS count, SUM(d.debit) AS debit,"
                         " SUM(d.credit) AS credit, MIN(")
        + DUE + QStringLiteral(") AS overdue_from, MIN(COALESCE(d.date, '')) AS oldest, MAX(") + NEWEST
        + QStringLiteral(") AS newest") + UNSETTLED_NOW + UNSETTLED_NOW_WHERE
        + QStringLiteral(" GROUP BY d.driver_id UNION ALL SELECT d.driver_id, SUM(")
        + since(QStringLiteral("1"), QStringLiteral("0")) + QStringLiteral("), SUM(")
        + since(QStringLiteral("d.debit"), QStringLiteral("0")) + QStringLiteral("), SUM(")
        + since(QStringLiteral("d.credit - l.amount"), QStringLiteral("-l.amount")) + QStringLiteral("), MIN(")
        + since(DUE) + QStringLiteral("), MIN(") + since(QStringLiteral("COALESCE(d.date, '')")) + QStringLiteral("), MAX(")
        + since(NEWEST) + QStringLiteral(")") + TOUCHED + TOUCHED_WHERE
        + QStringLiteral(" GROUP BY d.driver_id) GROUP BY driver_id");
    return sql;
}

}  // namespace later_side

}  // namespace

namespace {

// The debts page totals every row it lists on the UI thread: the columns are
// found once per result, not by name in each of tens of thousands of rows.
template <class Rows>
QVariantMap totals_of(const Rows& rows)
{
    app::core::db::ColumnReader read_debit(QStringLiteral("debit"));
    app::core::db::ColumnReader read_credit(QStringLiteral("credit"));
    qint64 debit = 0;
    qint64 credit = 0;
    for (const auto& row : rows) {
        debit += read_debit.integer(row);
        credit += read_credit.integer(row);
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
    static const QString unsettled_on_day = unsettled_on_day_from_later(
        {QStringLiteral("id"), QStringLiteral("driver_id"), QStringLiteral("date"), QStringLiteral("due_date"),
         QStringLiteral("debit")});
    return {QStringLiteral(" FROM ") + unsettled_on_day + QStringLiteral(" d JOIN drivers r ON r.id = d.driver_id"),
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

// The per-driver statement of a past `as_of` and the source of its debts (for
// the rare driver whose earliest due text is not a date).
struct DriverGroups {
    QString sql;
    QVariantMap params;
    QString source;
    QVariantMap source_params;
};

DriverGroups past_driver_groups(Context& ctx, const QString& as_of)
{
    bool from_later = false;
    auto [source, params] = unsettled_source(ctx, as_of, &from_later);
    const QVariantMap group_params {{QStringLiteral("as_on_day"), as_of}, {QStringLiteral("as_of_day"), reference_day(as_of)}};
    const QString& grouped = from_later ? later_side::by_driver() : past_day_groups();
    // The groups come in driver order and are put in the balances' order by
    // `by_driver`: a sort in SQL carried every driver's texts through a
    // sorter of its own.
    return {QStringLiteral("SELECT g.driver_id, r.full_name AS driver_name, r.mobile AS driver_mobile, r.plate_two,"
                           " r.plate_letter, r.plate_three, r.plate_iran, g.count, g.debit, g.credit,"
                           " g.debit - g.credit AS remaining, g.overdue_from, g.oldest, g.newest FROM (")
                + grouped + QStringLiteral(") g JOIN drivers r ON r.id = g.driver_id"),
            group_params, source, params};
}

// Today's unsettled debts in driver order, from the unsettled debts' driver
// index alone (it holds every column read): `todays_balances` folds them.
const QString TODAYS_DEBTS = QStringLiteral(
    "SELECT d.driver_id, d.date, d.due_date, d.debit, d.credit, d.id FROM debts d"
    " WHERE d.status <> 'settled' ORDER BY d.driver_id");

bool is_today(const QString& as_of)
{
    ListFilter filter;
    filter.as_of = as_of;
    filter.as_on_day = true;
    return !on_past_day(filter);
}

}  // namespace

std::pair<QString, QVariantMap> _by_driver_query(Context& ctx, const QString& as_of)
{
    if (is_today(as_of))
        return {TODAYS_DEBTS, {}};
    DriverGroups g = past_driver_groups(ctx, as_of);
    return {g.sql, g.params};
}

QVariantMap DriverBalance::to_map() const
{
    return {{QStringLiteral("count"), count},           {QStringLiteral("credit"), credit},
            {QStringLiteral("debit"), debit},           {QStringLiteral("driver_id"), driver_id},
            {QStringLiteral("driver_name"), driver_name}, {QStringLiteral("max_overdue"), max_overdue},
            {QStringLiteral("mobile"), mobile},         {QStringLiteral("oldest"), oldest},
            {QStringLiteral("plate"), plate},           {QStringLiteral("remaining"), remaining}};
}

namespace {

// The cells of one read, taken in place from its block: no QVariant per cell.
class Cells {
public:
    // A cell that is not a text is read as its text once and kept here.
    explicit Cells(std::deque<QByteArray>& kept) : kept_(kept) {}
    static qint64 integer(const CompactRow& row, int column)
    {
        if (const app::core::db::ResultBlock* block = row.block()) {
            bool ok = false;
            const qint64 v = block->integer(row.block_row(), column, &ok);
            if (ok)
                return v;
        }
        return row.at(column).toLongLong();
    }
    static bool is_null(const CompactRow& row, int column)
    {
        const app::core::db::ResultBlock* block = row.block();
        return block ? block->kind(row.block_row(), column) == app::core::db::ResultBlock::Kind::Null
                     : row.at(column).isNull();
    }
    // The UTF-8 bytes of a cell as SQLite compares texts; empty for null.
    QByteArrayView text(const CompactRow& row, int column)
    {
        const app::core::db::ResultBlock* block = row.block();
        if (block && block->kind(row.block_row(), column) == app::core::db::ResultBlock::Kind::Text)
            return block->utf8(row.block_row(), column);
        if (is_null(row, column))
            return {};
        return kept_.emplace_back(row.at(column).toString().toUtf8());
    }

private:
    std::deque<QByteArray>& kept_;
};

// A balance's place in the balances' order, and its balance.
struct Order {
    qint64 remaining;
    QByteArrayView newest_date;  // the date of the driver's newest debt, then its id
    qint64 newest_id;
    qsizetype at;
};

// Largest remaining first; on equal remainders the newer newest debt (date,
// then id; the dates compared as SQLite orders texts, by their UTF-8 bytes):
// thousands of drivers tie on round sums.
QList<DriverBalance> in_balance_order(std::vector<DriverBalance>& made, std::vector<Order>& order)
{
    std::sort(order.begin(), order.end(), [](const Order& a, const Order& b) {
        if (a.remaining != b.remaining)
            return a.remaining > b.remaining;
        if (const int c = a.newest_date.compare(b.newest_date))
            return c > 0;
        return a.newest_id > b.newest_id;
    });
    QList<DriverBalance> balances;
    balances.reserve(qsizetype(order.size()));
    for (const Order& o : order)
        balances.append(std::move(made[size_t(o.at)]));
    return balances;
}

// The driver files' fields of the balances, as one row per file in id order;
// `ids` ascending. Most drivers of a large office owe something: their files
// are then read along the id range at once, not sought one by one.
CompactRows driver_files(Context& ctx, const std::vector<qint64>& ids)
{
    const QString fields = QStringLiteral(
        "SELECT r.id, r.full_name AS driver_name, r.mobile AS driver_mobile, r.plate_two, r.plate_letter,"
        " r.plate_three, r.plate_iran FROM drivers r WHERE ");
    const qint64 lowest = ids.front();
    const qint64 highest = ids.back();
    if (qint64(ids.size()) * 2 >= highest - lowest + 1)
        return ctx.db.fetch_compact(fields + QStringLiteral("r.id BETWEEN :lowest AND :highest ORDER BY r.id"),
                                    {{QStringLiteral("lowest"), lowest}, {QStringLiteral("highest"), highest}});
    return ctx.db.fetch_compact(fields + QStringLiteral("r.id IN (SELECT value FROM json_each(:ids)) ORDER BY r.id"),
                                {{QStringLiteral("ids"), json_ids(ids)}});
}

// One driver's unsettled debts of today, rows [first, end) of the read.
struct DebtsGroup {
    qint64 driver_id = 0;
    qsizetype first = 0;
    qsizetype end = 0;
    qint64 count = 0;
    qint64 debit = 0;
    qint64 credit = 0;
    QByteArrayView oldest;
    QByteArrayView newest_date;
    qint64 newest_id = 0;
    std::optional<QByteArrayView> overdue_from;  // the earliest due day before the reference day
};

// The sums of each driver's debts in one pass over `debts`, read in driver
// order: the debt rows of one driver lie together.
std::vector<DebtsGroup> fold_by_driver(const CompactRows& debts, QByteArrayView reference, Cells& cells)
{
    constexpr int DRIVER = 0, DATE = 1, DUE = 2, DEBIT = 3, CREDIT = 4, ID = 5;
    std::vector<DebtsGroup> groups;
    for (qsizetype i = 0; i < debts.size(); ++i) {
        const CompactRow& row = debts[i];
        const qint64 driver_id = Cells::integer(row, DRIVER);
        const QByteArrayView date = cells.text(row, DATE);
        const qint64 id = Cells::integer(row, ID);
        if (groups.empty() || groups.back().driver_id != driver_id) {
            DebtsGroup& g = groups.emplace_back();
            g.driver_id = driver_id;
            g.first = i;
            g.oldest = date;
            g.newest_date = date;
            g.newest_id = id;
        }
        DebtsGroup& g = groups.back();
        g.end = i + 1;
        ++g.count;
        g.debit += Cells::integer(row, DEBIT);
        g.credit += Cells::integer(row, CREDIT);
        if (date.compare(g.oldest) < 0)
            g.oldest = date;
        if (const int c = date.compare(g.newest_date); c > 0 || (c == 0 && id > g.newest_id)) {
            g.newest_date = date;
            g.newest_id = id;
        }
        const QByteArrayView due = cells.text(row, DUE);
        if (!due.isEmpty() && due.compare(reference) < 0 && (!g.overdue_from || due.compare(*g.overdue_from) < 0))
            g.overdue_from = due;
    }
    return groups;
}

// The most overdue days of a group: those of its earliest due day, or, when
// that text is not a date, the most of those among its due days that are dates.
qint64 most_overdue(const DebtsGroup& g, const CompactRows& debts, QByteArrayView reference, Cells& cells,
                    DayCounter& days)
{
    if (!g.overdue_from)
        return 0;
    const QVariant counted = days.days_from(QString::fromUtf8(*g.overdue_from));
    if (!counted.isNull())
        return std::max<qint64>(counted.toLongLong(), 0);
    qint64 most = 0;
    for (qsizetype i = g.first; i < g.end; ++i) {
        const QByteArrayView due = cells.text(debts[i], 2);
        if (!due.isEmpty() && due.compare(reference) < 0)
            most = std::max(most, days.days_from(QString::fromUtf8(due)).toLongLong());
    }
    return most;
}

// Today's balances in one pass: the unsettled debts read from their driver
// index, folded per driver here, and the driver files of the indebted drivers
// read beside them. Summed by SQL, the text minimums and the newest debt's key
// cost more than reading the rows, and the grouped result was materialized
// before its join.
QList<DriverBalance> todays_balances(Context& ctx, const QString& reference)
{
    const CompactRows debts = ctx.db.fetch_compact(TODAYS_DEBTS);
    if (debts.isEmpty())
        return {};
    std::deque<QByteArray> kept;
    Cells cells(kept);
    const QByteArray reference_utf8 = reference.toUtf8();
    const std::vector<DebtsGroup> groups = fold_by_driver(debts, reference_utf8, cells);
    std::vector<qint64> ids;
    ids.reserve(groups.size());
    for (const DebtsGroup& g : groups)
        ids.push_back(g.driver_id);
    const CompactRows files = driver_files(ctx, ids);
    DayCounter days(reference);
    std::vector<DriverBalance> made;
    made.reserve(groups.size());
    std::vector<Order> order;
    order.reserve(groups.size());
    std::string buffer;
    // Both come in driver order: each group meets its file by walking the two.
    qsizetype file = 0;
    for (const DebtsGroup& g : groups) {
        while (file < files.size() && Cells::integer(files[file], 0) < g.driver_id)
            ++file;
        // A group without a driver file is left out, as the list leaves out its rows.
        if (file == files.size() || Cells::integer(files[file], 0) != g.driver_id)
            continue;
        const CompactRow& f = files[file];
        DriverBalance& b = made.emplace_back();
        b.driver_id = g.driver_id;
        b.driver_name = f.at(1).toString();
        b.mobile = f.at(2);
        b.plate = plate_of(f, 3, buffer);
        b.count = g.count;
        b.debit = g.debit;
        b.credit = g.credit;
        b.remaining = g.debit - g.credit;
        b.max_overdue = most_overdue(g, debts, reference_utf8, cells, days);
        b.oldest = QString::fromUtf8(g.oldest);
        order.push_back({b.remaining, g.newest_date, g.newest_id, qsizetype(made.size()) - 1});
    }
    return in_balance_order(made, order);
}

// The balances of a past day: summed by SQL per driver, the groups joined to
// their driver files.
QList<DriverBalance> past_balances(Context& ctx, const QString& as_of)
{
    const QString reference = reference_day(as_of);
    const auto [sql, group_params, source, params] = past_driver_groups(ctx, as_of);
    const auto groups = ctx.db.fetch_compact(sql, group_params);
    if (groups.isEmpty())
        return {};
    const auto& index = *groups.first().columns();
    const auto at = [&](const char* name) { return index.position(QLatin1String(name)); };
    const int driver_at = at("driver_id"), name_at = at("driver_name"), mobile_at = at("driver_mobile");
    const int plate_at = at("plate_two");
    const int count_at = at("count"), debit_at = at("debit"), credit_at = at("credit"), remaining_at = at("remaining");
    const int from_at = at("overdue_from"), oldest_at = at("oldest"), newest_at = at("newest");
    DayCounter days(reference);
    std::deque<QByteArray> kept;
    Cells cells(kept);
    std::vector<Order> order;
    order.reserve(size_t(groups.size()));
    // Each balance is made in the groups' own order, where a row's cells lie
    // together, and only the finished balances are put in order: made in the
    // sorted order, every driver's cells were a handful of cache misses.
    std::vector<DriverBalance> made;
    made.reserve(size_t(groups.size()));
    std::string buffer;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const CompactRow& g = groups[i];
        qint64 max_overdue = 0;
        if (!Cells::is_null(g, from_at)) {
            const QVariant counted = days.days_from(g.at(from_at).toString());
            max_overdue = counted.isNull() ? oldest_real_due(ctx, source, params, g.at(driver_at), days)
                                           : counted.toLongLong();
        }
        DriverBalance& b = made.emplace_back();
        b.driver_id = Cells::integer(g, driver_at);
        b.driver_name = g.at(name_at).toString();
        b.mobile = g.at(mobile_at);
        b.plate = plate_of(g, plate_at, buffer);
        b.count = Cells::integer(g, count_at);
        b.debit = Cells::integer(g, debit_at);
        b.credit = Cells::integer(g, credit_at);
        b.remaining = Cells::integer(g, remaining_at);
        b.max_overdue = std::max<qint64>(max_overdue, 0);
        b.oldest = g.at(oldest_at).toString();
        // The key is the newest debt's date and id as one text: its bytes order both.
        order.push_back({b.remaining, cells.text(g, newest_at), 0, i});
    }
    return in_balance_order(made, order);
}

}  // namespace

// One balance per driver. Equal remainders keep the order of the list: the
// driver whose newest debt (date, then id) is newer comes first. A group
// without a driver file is left out, as the list leaves out its rows.
QList<DriverBalance> by_driver(Context& ctx, const QString& as_of)
{
    return is_today(as_of) ? todays_balances(ctx, reference_day(as_of)) : past_balances(ctx, as_of);
}

}  // namespace app::services::debts
