// Reading bills: the filtered list, one bill, the day's commission and debtor
// bills, recent choices, destination suggestions and list totals. The callers
// guard access.
#include "app/services/bills/bills.h"

#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/core/json.h"
#include "app/services/drivers/drivers.h"

#include <QHash>

namespace app::services::bills {

namespace {

// The stored texts of the two known cargo kinds; the filter must carry exactly the same text to
// narrow the list.
const QString CARGO_PACKED = QStringLiteral("پاکت");
const QString CARGO_BULK = QStringLiteral("فله");

// For rows held as maps. The row must already carry the driver file's plate columns, which
// DRIVER_FIELDS selects; compact rows go through fill_plates instead.
void add_plate(QVariantMap& row)
{
    row.insert(QStringLiteral("plate"), app::services::drivers::plate_text(row));
}

// Every column of the bill but its driver name, which the select fills from
// the driver file when the bill has none of its own.
const QString& bill_columns()
{
    // Built once, on the first call, from the schema's own column list, so a column added to the
    // table there reaches list_bills and debtor_bills without a change here.
    static const QString columns = [] {
        QStringList names;
        for (const QString& name : app::core::db::table(QStringLiteral("bills")).column_names())
            if (name != QLatin1String("driver_name"))
                names << QStringLiteral("b.") + name;
        return names.join(QStringLiteral(", "));
    }();
    return columns;
}

// NULLIF makes an empty name null so that COALESCE can fall back to the driver file. A bill with
// its own name keeps showing it even when the file's name differs. The statement using this must
// join drivers as `d`.
const QString DRIVER_FIELDS = QStringLiteral(
    "COALESCE(NULLIF(b.driver_name, ''), d.full_name) AS driver_name,"
    " d.mobile AS driver_mobile, d.plate_two, d.plate_letter, d.plate_three, d.plate_iran");

}  // namespace

namespace {

// The WHERE of the bill lists for `f` (empty when nothing narrows them), on
// bills as `b`; the driver file is matched through a subquery of its own.
QString list_where(const ListFilter& f, QVariantMap& params)
{
    // Only fixed text goes into the statement; the filter's values travel in `params`. Each
    // condition must bind exactly the names it uses, as both list queries hand the same map to the
    // database.
    QStringList where;
    if (f.branch_id != 0) {
        where << QStringLiteral("b.branch_id = :branch_id");
        params.insert(QStringLiteral("branch_id"), f.branch_id);
    }
    // Both bounds are inclusive, so the same date in date_from and date_to gives that one day.
    if (!f.date_from.isEmpty()) {
        where << QStringLiteral("b.date >= :date_from");
        params.insert(QStringLiteral("date_from"), f.date_from);
    }
    if (!f.date_to.isEmpty()) {
        where << QStringLiteral("b.date <= :date_to");
        params.insert(QStringLiteral("date_to"), f.date_to);
    }
    if (f.driver_id != 0) {
        where << QStringLiteral("b.driver_id = :driver_id");
        params.insert(QStringLiteral("driver_id"), f.driver_id);
    }
    // A bill with both ticks is listed under "after_receipt" and not under "debtor", so the two
    // choices don't overlap. "paid" means without the debtor tick. "all", or a flag not named
    // here, adds no condition.
    if (f.flag == QStringLiteral("debtor"))
        where << QStringLiteral("b.is_debtor = 1 AND b.is_after_receipt = 0");
    else if (f.flag == QStringLiteral("after_receipt"))
        where << QStringLiteral("b.is_after_receipt = 1");
    else if (f.flag == QStringLiteral("paid"))
        where << QStringLiteral("b.is_debtor = 0");
    // "unknown" finds both null and empty kinds, since a plain comparison with '' would miss the
    // nulls. Any other text is ignored and doesn't empty the list.
    if (f.cargo_kind == CARGO_PACKED || f.cargo_kind == CARGO_BULK) {
        where << QStringLiteral("b.cargo_kind = :cargo_kind");
        params.insert(QStringLiteral("cargo_kind"), f.cargo_kind);
    } else if (f.cargo_kind == QStringLiteral("unknown")) {
        where << QStringLiteral("(b.cargo_kind IS NULL OR b.cargo_kind = '')");
    }
    // The bounds are optionals because 0 is a real bound: amount_max = 0 keeps only bills whose
    // freight is 0 or less, while an unset one keeps them all.
    if (f.amount_min) {
        where << QStringLiteral("b.freight_amount >= :amount_min");
        params.insert(QStringLiteral("amount_min"), *f.amount_min);
    }
    if (f.amount_max) {
        where << QStringLiteral("b.freight_amount <= :amount_max");
        params.insert(QStringLiteral("amount_max"), *f.amount_max);
    }
    // Works beside `flag`, not in place of it: flag "after_receipt" with has_ar false asks for
    // both states at once and finds nothing.
    if (f.has_ar)
        where << (*f.has_ar ? QStringLiteral("b.is_after_receipt = 1") : QStringLiteral("b.is_after_receipt = 0"));
    // Digits typed in Persian are turned into Latin ones first, so a number typed either way gives
    // the same search. A text of spaces alone is trimmed to nothing and adds no condition.
    const QString q = app::core::jalali::to_latin_digits(f.q).trimmed();
    if (!q.isEmpty()) {
        // The driver file's fields are matched once per driver, not once per bill.
        where << QStringLiteral(
            "(b.driver_id IN (SELECT id FROM drivers WHERE full_name LIKE :q ESCAPE '\\'"
            " OR plate_key LIKE :q ESCAPE '\\'"
            "   OR (COALESCE(plate_three, '') || COALESCE(plate_two, '')) LIKE :q ESCAPE '\\')"
            " OR b.driver_name LIKE :q ESCAPE '\\' OR b.destination LIKE :q ESCAPE '\\'"
            " OR b.bill_no LIKE :q ESCAPE '\\' OR b.cargo LIKE :q ESCAPE '\\'"
            " OR b.receiver_name LIKE :q ESCAPE '\\' OR b.receiver_national_code LIKE :q ESCAPE '\\'"
            " OR b.address LIKE :q ESCAPE '\\'"
            " OR b.sender LIKE :q ESCAPE '\\')");
        // One bound pattern serves all the LIKEs of the group. The group's outer brackets matter:
        // without them its ORs would break out of the AND with the other filters. The COALESCEs in
        // the plate match are needed because joining text to a null gives null in SQL; plate_three
        // 345 and plate_two 12 are searched as "34512".
        params.insert(QStringLiteral("q"), base::like_contains(q));
    }

    // The leading space lets the callers append the text straight after their joins, and an empty
    // result leaves the statement without a WHERE.
    return where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
}

// Each row's `plate` from its driver file's plate fields; a driver's bills share one plate text.
void fill_plates(CompactRows& rows)
{
    // The column index is taken from the first row, so an empty result has to leave here.
    if (rows.isEmpty())
        return;
    // The two positions hold for all rows because they share one column index. A query whose rows
    // come here must select driver_id and the plate fields and reserve a "plate" column.
    const int plate_at = rows.first().columns()->position(QStringLiteral("plate"));
    const int driver_at = rows.first().columns()->position(QStringLiteral("driver_id"));
    app::core::db::RowsWriter write(rows);
    QHash<qint64, app::core::db::RowsWriter::Text> plates;
    for (CompactRow& row : rows) {
        const QVariant driver = row.at(driver_at);
        // Without a driver id there is no key to share a text under, so the plate is worked out
        // for this row alone.
        if (driver.isNull()) {
            write.set(row, plate_at, app::services::drivers::plate_text(row));
            continue;
        }
        // The first bill of a driver works out the text and later ones reuse it: three bills of
        // driver 7 call plate_text once. This relies on the plate fields coming from the driver
        // file, so they are equal on all bills of that driver.
        auto it = plates.find(driver.toLongLong());
        if (it == plates.end())
            it = plates.insert(driver.toLongLong(), {app::services::drivers::plate_text(row)});
        write.set(row, plate_at, *it);
    }
}

}  // namespace

std::pair<QString, QVariantMap> _list_query(const ListFilter& f)
{
    QVariantMap params;
    // Must run before the statement is returned, as it also fills `params`.
    const QString where = list_where(f, params);
    // The LEFT JOINs keep bills without a driver file or branch. The debt id comes from a subquery
    // with LIMIT 1 because a join would repeat a bill that has two debts, and so count it twice in
    // totals. The id in the ordering settles the order of bills within one date.
    QString sql = QStringLiteral("SELECT ") + bill_columns() + QStringLiteral(", ") + DRIVER_FIELDS
                  + QStringLiteral(
                        ", br.name AS branch_name,"
                        " (SELECT x.id FROM debts x WHERE x.bill_id = b.id LIMIT 1) AS debt_id"
                        " FROM bills b"
                        " LEFT JOIN drivers d ON d.id = b.driver_id"
                        " LEFT JOIN branches br ON br.id = b.branch_id")
                  + where + QStringLiteral(" ORDER BY b.date DESC, b.id DESC");
    return {sql, params};
}

std::pair<QString, QVariantMap> _report_query(const ListFilter& f)
{
    QVariantMap params;
    // Sharing list_where and the ordering with _list_query is what keeps the report's bills and
    // their order equal to the list's; change the ordering in both.
    const QString where = list_where(f, params);
    const QString sql = QStringLiteral(
                            "SELECT b.id, b.date, b.bill_no, b.driver_id,"
                            " COALESCE(NULLIF(b.driver_name, ''), d.full_name) AS driver_name, b.destination,"
                            " b.freight_amount, b.commission_amount, b.company_share,"
                            " d.plate_two, d.plate_letter, d.plate_three, d.plate_iran"
                            " FROM bills b LEFT JOIN drivers d ON d.id = b.driver_id")
                        + where + QStringLiteral(" ORDER BY b.date DESC, b.id DESC");
    return {sql, params};
}

CompactRows list_for_report(Context& ctx, const ListFilter& f)
{
    const auto [sql, params] = _report_query(f);
    // "plate" is no column of the statement: it is asked for as an extra column, which fill_plates
    // then writes.
    CompactRows rows = ctx.db.fetch_compact(sql, params, {QStringLiteral("plate")});
    fill_plates(rows);
    return rows;
}

CompactRows list_bills(Context& ctx, const ListFilter& f)
{
    const auto [sql, params] = _list_query(f);
    CompactRows rows = ctx.db.fetch_compact(sql, params, {QStringLiteral("plate")});
    fill_plates(rows);
    return rows;
}

std::optional<QVariantMap> get(Context& ctx, qint64 rid)
{
    std::optional<QVariantMap> bill = base::get_row(ctx, QStringLiteral("bills"), rid);
    // A missing bill gives an empty optional, which callers can tell from a stored bill whose
    // additional information is empty.
    if (!bill)
        return std::nullopt;
    // The additional information in the order its text stands: the file's
    // column order for an import. The stored text is left as it is.
    const std::optional<app::core::json::OrderedMap> extra =
        app::core::json::parse_object(bill->value(QStringLiteral("extra")).toString());
    // Inserted even when the text could not be parsed, so a caller can read extra_dict without
    // first testing for it.
    bill->insert(QStringLiteral("extra_dict"), QVariant::fromValue(extra.value_or(app::core::json::OrderedMap())));
    return bill;
}

// COALESCE makes a null source count as manual; comparing null with 'opening' would drop the row.
// Commissions of 100 (manual), 50 (null source) and 30 (opening) give 150. A date without bills
// gives 0.
qint64 commission_on(Context& ctx, const QString& date)
{
    // Opening bills are old bills brought in at the start: they were never part
    // of that day's cash, and the daily sheet's own refresh leaves them out too.
    return ctx.db
        .scalar(QStringLiteral("SELECT COALESCE(SUM(commission_amount), 0) FROM bills"
                               " WHERE date = :d AND COALESCE(source, 'manual') <> 'opening'"),
                {{QStringLiteral("d"), date}})
        .toLongLong();
}

// The inner join leaves out a bill whose driver has no file, unlike list_bills. Bills that also
// carry the after-receipt tick are included here, while the list's "debtor" flag leaves them out.
QList<QVariantMap> debtor_bills(Context& ctx, const QString& date)
{
    QList<QVariantMap> rows = ctx.db.fetchall(QStringLiteral("SELECT ") + bill_columns() + QStringLiteral(", ")
                                                  + DRIVER_FIELDS
                                                  + QStringLiteral(" FROM bills b JOIN drivers d ON d.id = b.driver_id"
                                                                   " WHERE b.date = :d AND b.is_debtor = 1 ORDER BY b.id"),
                                              {{QStringLiteral("d"), date}});
    for (QVariantMap& row : rows)
        add_plate(row);
    return rows;
}

QList<QPair<QString, qint64>> recent_options(Context& ctx, int limit)
{
    const QString dash = QStringLiteral(" — ");
    QList<QPair<QString, qint64>> options;
    // The name is the bill's own column, with no fallback to the driver file as in the lists.
    const QList<QVariantMap> rows =
        ctx.db.fetchall(QStringLiteral("SELECT id, bill_no, driver_name, date FROM bills"
                                       " ORDER BY date DESC, id DESC LIMIT :limit"),
                        {{QStringLiteral("limit"), limit}});
    for (const QVariantMap& row : rows) {
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        const QString bill_no = row.value(QStringLiteral("bill_no")).toString();
        // A bill without a number is shown by its id, so the label still tells it apart: id 57
        // without a number starts with "57 — ".
        const QString label = (bill_no.isEmpty() ? QString::number(id) : bill_no) + dash
                              + row.value(QStringLiteral("driver_name")).toString() + dash
                              + row.value(QStringLiteral("date")).toString();
        options.append({label, id});
    }
    return options;
}

QStringList destinations(Context& ctx)
{
    // UNION ALL is needed: a plain UNION would merge equal rows, so a place used 3 times in bills
    // and 3 times in debts would count 3 instead of 6. The test against '' drops null destinations
    // too.
    QStringList values;
    // Each table is counted over its destination index, then the counts are added.
    const QList<QVariantMap> rows = ctx.db.fetchall(QStringLiteral(
        "SELECT destination, SUM(uses) AS uses FROM ("
        " SELECT destination, COUNT(*) AS uses FROM bills WHERE destination <> '' GROUP BY destination"
        " UNION ALL"
        " SELECT destination, COUNT(*) FROM debts WHERE destination <> '' GROUP BY destination)"
        " GROUP BY destination ORDER BY uses DESC LIMIT 300"));
    for (const QVariantMap& row : rows)
        values << row.value(QStringLiteral("destination")).toString();
    return values;
}

namespace {

// The columns are found once per result, not by name in every row.
template <class Rows>
Totals totals_of(const Rows& rows)
{
    using app::core::db::ColumnReader;
    // Each reader stands for one column, so the readers are made anew for each call and not kept
    // between results.
    ColumnReader freight(QStringLiteral("freight_amount"));
    ColumnReader commission(QStringLiteral("commission_amount"));
    ColumnReader company(QStringLiteral("company_share"));
    ColumnReader terminal(QStringLiteral("terminal_share"));
    ColumnReader insurance(QStringLiteral("insurance_amount"));
    ColumnReader fees(QStringLiteral("fixed_fees"));
    ColumnReader debtor(QStringLiteral("is_debtor"));
    ColumnReader after_receipt(QStringLiteral("is_after_receipt"));
    ColumnReader weight(QStringLiteral("weight"));
    Totals t;
    for (const auto& row : rows) {
        // Amounts are summed as whole rials; only the weight goes through floating point.
        t.freight_amount += freight.integer(row);
        t.commission_amount += commission.integer(row);
        t.company_share += company.integer(row);
        t.terminal_share += terminal.integer(row);
        t.insurance_amount += insurance.integer(row);
        t.fixed_fees += fees.integer(row);
        t.count += 1;
        // A bill with both ticks is counted in debtors and in after_receipt, so the two can add up
        // to more than count.
        t.debtors += debtor(row).toBool() ? 1 : 0;
        t.after_receipt += after_receipt(row).toBool() ? 1 : 0;
        // A null weight reads as 0.0 and leaves the sum as it was.
        t.weight += weight(row).toDouble();
    }
    return t;
}

}  // namespace

// Both overloads go through one template, so the two row forms give the same sums.
Totals totals(const QList<QVariantMap>& rows) { return totals_of(rows); }
Totals totals(const CompactRows& rows) { return totals_of(rows); }

}  // namespace app::services::bills
