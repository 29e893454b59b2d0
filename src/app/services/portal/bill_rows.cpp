// Each customer's bill rows with the driver's details, the columns a customer
// table can show, and the cells that travel in a customer's package.
#include "app/services/portal/internal.h"

#include "app/core/value_kind.h"
#include "app/services/base/base.h"
#include "app/services/drivers/drivers.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <stdexcept>

namespace app::services::portal {

namespace db = app::core::db;

// Pairs of column key and heading. `columns_of` accepts only keys found here, so a column missing
// from this list cannot be chosen for a customer table.
const QList<QPair<QString, QString>>& COLUMNS()
{
    static const QList<QPair<QString, QString>> columns{
        {QStringLiteral("date"), QStringLiteral("تاریخ")},
        {QStringLiteral("bill_no"), QStringLiteral("شماره بارنامه")},
        {QStringLiteral("driver_name"), QStringLiteral("نام راننده")},
        {QStringLiteral("driver_mobile"), QStringLiteral("موبایل راننده")},
        {QStringLiteral("plate"), QStringLiteral("پلاک")},
        {QStringLiteral("origin"), QStringLiteral("مبدأ")},
        {QStringLiteral("destination"), QStringLiteral("مقصد")},
        {QStringLiteral("address"), QStringLiteral("آدرس تخلیه")},
        {QStringLiteral("sender"), QStringLiteral("فرستنده")},
        {QStringLiteral("receiver_name"), QStringLiteral("گیرنده")},
        {QStringLiteral("cargo"), QStringLiteral("نوع بار")},
        {QStringLiteral("weight"), QStringLiteral("تناژ (کیلوگرم)")},
        {QStringLiteral("delivered_weight"), QStringLiteral("تناژ تحویلی")},
        {QStringLiteral("freight_amount"), QStringLiteral("کرایه (ریال)")},
    };
    return columns;
}

// An unknown key gives empty text, which `columns_of` uses as its test for a valid column; a
// column therefore needs a heading that is not empty.
QString column_title(const QString& key)
{
    for (const auto& [column, title] : COLUMNS()) {
        if (column == key)
            return title;
    }
    return {};
}

// Used when no valid column was chosen. The freight amount is not among these, so it shows only
// when it is picked explicitly.
const QStringList& DEFAULT_COLUMNS()
{
    static const QStringList columns{QStringLiteral("date"),          QStringLiteral("bill_no"),
                                     QStringLiteral("driver_name"),   QStringLiteral("driver_mobile"),
                                     QStringLiteral("plate"),         QStringLiteral("destination"),
                                     QStringLiteral("address"),       QStringLiteral("weight")};
    return columns;
}

// Membership here sends a column through `money_cell`, which yields whole numbers. A money column
// left out of this set would travel as text.
const QSet<QString>& MONEY_COLUMNS()
{
    static const QSet<QString> columns{QStringLiteral("freight_amount")};
    return columns;
}

// Columns whose cells pass through `quantity_cell` and may carry fractions.
const QSet<QString>& QUANTITY_COLUMNS()
{
    static const QSet<QString> columns{QStringLiteral("weight"), QStringLiteral("delivered_weight")};
    return columns;
}

namespace {

// The bills of one customer as `bills_of` matches them: the WHERE text and its parameters.
QString customer_filter(const QString& code, const QString& name, const QString& date_from,
                        const QString& date_to, db::Params& params)
{
    QStringList where;
    const QString wanted_code = base::trimmed_text(code);
    // The code alone decides when there is one, and `name` is then ignored. With neither code nor
    // name, the filter matches the bills that have both fields blank.
    if (!wanted_code.isEmpty()) {
        // The very expression of the index on the receiver's code.
        where << QStringLiteral("TRIM(b.receiver_national_code) = :code");
        params.insert(QStringLiteral("code"), wanted_code);
    } else {
        // Only the bills without a code: those are the bills of the name's
        // customer row; a bill with a code belongs to that code's customer.
        where << QStringLiteral("TRIM(COALESCE(b.receiver_national_code, '')) = ''")
              << QStringLiteral("TRIM(COALESCE(b.receiver_name, '')) = :name");
        params.insert(QStringLiteral("name"), base::trimmed_text(name));
    }
    // Both bounds are inclusive, and an empty bound leaves that side open.
    if (!date_from.isEmpty()) {
        where << QStringLiteral("b.date >= :f");
        params.insert(QStringLiteral("f"), date_from);
    }
    if (!date_to.isEmpty()) {
        where << QStringLiteral("b.date <= :t");
        params.insert(QStringLiteral("t"), date_to);
    }
    // One of the two customer branches has always added a condition, so this text is never empty
    // and callers can put it straight after WHERE.
    return where.join(QStringLiteral(" AND "));
}

}  // namespace

// Returns the bills in order of date and then id, so bills of the same day keep a fixed order. A
// driver name written on the bill wins over the one in the driver file; mobile and plate come from
// the file.
CompactRows bills_of(Context& ctx, const QString& code, const QString& name, const QString& date_from,
                     const QString& date_to)
{
    ctx.require(QStringLiteral("bills.view"));
    db::Params params;
    const QString where = customer_filter(code, name, date_from, date_to, params);
    // Only what a customer's rows and totals read: the columns a customer
    // table can show, with the driver file's details. Converting the other
    // columns of the wide bill rows would be most of the read's cost.
    const QString sql =
        QStringLiteral("SELECT b.id AS id, b.date AS date, b.bill_no AS bill_no, b.driver_id AS driver_id,"
                       " CASE WHEN b.driver_name IS NULL OR b.driver_name = '' THEN d.full_name"
                       " ELSE b.driver_name END AS driver_name, d.mobile AS driver_mobile,"
                       " d.plate_two AS plate_two, d.plate_letter AS plate_letter, d.plate_three AS plate_three,"
                       " d.plate_iran AS plate_iran, b.origin AS origin, b.destination AS destination,"
                       " b.address AS address, b.sender AS sender, b.receiver_name AS receiver_name,"
                       " b.receiver_national_code AS receiver_national_code, b.cargo AS cargo,"
                       " b.weight AS weight, b.delivered_weight AS delivered_weight,"
                       " b.freight_amount AS freight_amount"
                       " FROM bills b LEFT JOIN drivers d ON d.id = b.driver_id WHERE ")
        + where + QStringLiteral(" ORDER BY b.date, b.id");
    // The SELECT does not deliver this column. It is passed to `fetch_compact` as an extra one,
    // whose cells the loop below fills.
    const QString plate = QStringLiteral("plate");
    CompactRows rows = ctx.db.fetch_compact(sql, params, {plate});
    // `first()` below needs at least one row.
    if (rows.isEmpty())
        return rows;
    // The positions are looked up once, from the first row, and used for all rows of this result,
    // instead of searching by name for each cell.
    const auto& index = rows.first().columns();
    const int plate_at = index->position(plate);
    const int two = index->position(QStringLiteral("plate_two"));
    const int letter = index->position(QStringLiteral("plate_letter"));
    const int three = index->position(QStringLiteral("plate_three"));
    const int iran = index->position(QStringLiteral("plate_iran"));
    // A bill without a driver file has four NULL parts from the left join, and `plate_text` has to
    // cope with them.
    for (db::CompactRow& row : rows)
        row.set(plate_at, app::services::drivers::plate_text(row.at(two), row.at(letter), row.at(three), row.at(iran)));
    return rows;
}

// Condenses the bills that `bills_of` would return into a short text, so a change can be noticed
// without reading the rows. Both use `customer_filter` and so cover the same bills. A deleted bill
// changes the count, a new one the count and the highest id, an edited one the latest
// `updated_at`. Only `bills` is read: the driver details that `bills_of` joins in are not part of
// the stamp.
BillsStamp bills_stamp(Context& ctx, const QString& code, const QString& name, const QString& date_from,
                       const QString& date_to)
{
    ctx.require(QStringLiteral("bills.view"));
    db::Params params;
    const QString where = customer_filter(code, name, date_from, date_to, params);
    // With a code, the stamp's own index answers from its entries alone.
    const QString from = base::trimmed_text(code).isEmpty()
                             ? QStringLiteral(" FROM bills b WHERE ")
                             : QStringLiteral(" FROM bills b INDEXED BY ix_bills_receiver_code_stamp WHERE ");
    // SQLite rejects a statement whose `INDEXED BY` index is absent or cannot serve the query. The
    // index must therefore exist under this name, and the code condition in `customer_filter` must
    // keep the indexed expression.
    const auto row = ctx.db.fetchone(
        QStringLiteral("SELECT COUNT(*) AS n, MAX(b.id) AS top, MAX(COALESCE(b.updated_at, '')) AS upd,"
                       " MAX(COALESCE(b.created_at, '')) AS made")
            + from + where,
        params);
    // An aggregate without GROUP BY gives one row even when no bill matches, so this covers only a
    // fetch that returns none.
    if (!row)
        return {};
    const QString changed = base::text_of(row->value(QStringLiteral("upd")));
    const QString made = base::text_of(row->value(QStringLiteral("made")));
    BillsStamp out;
    // All four texts go into one `arg` call, which replaces the markers in a single pass; chained
    // calls could take a `%1` inside a value for a marker.
    out.text = QStringLiteral("%1|%2|%3|%4").arg(base::text_of(row->value(QStringLiteral("n"))),
                                                 base::text_of(row->value(QStringLiteral("top"))), changed, made);
    // The later of the two times as text. A newly entered bill may have no `updated_at`, so its
    // creation time has to count too.
    out.latest = qMax(changed, made);
    return out;
}

// A given list takes precedence over the stored setting, even when it is empty, in which case the
// defaults apply. Order and repeated keys are kept as they come.
QStringList columns_of(Context& ctx, const std::optional<QStringList>& columns)
{
    QStringList wanted;
    if (columns) {
        wanted = *columns;
    } else {
        // The setting is a comma-separated list. From `date, foo,plate` the blanks are trimmed and
        // the unknown `foo` is dropped further down, leaving date and plate.
        const QString stored = base::text_of(ctx.db.get_setting(COLUMNS_KEY, QString()));
        for (const QString& piece : stored.split(QLatin1Char(','))) {
            const QString key = base::trimmed_text(piece);
            if (!key.isEmpty())
                wanted << key;
        }
    }
    QStringList kept;
    for (const QString& key : wanted) {
        if (!column_title(key).isEmpty())
            kept << key;
    }
    return kept.isEmpty() ? DEFAULT_COLUMNS() : kept;
}

namespace {

using app::core::value_kind::Kind;

double quantity_cell(const QVariant& value)
{
    if (!app::core::value_kind::is_set(value))
        return 0;
    if (app::core::value_kind::of(value) == Kind::Bool)
        return 1;
    // Text is trimmed and parsed, so ` 12.5 ` gives 12.5, while a word throws.
    bool ok = false;
    const double n = app::core::value_kind::of(value) == Kind::Text
                         ? base::trimmed_text(value.toString()).toDouble(&ok)
                         : value.toDouble(&ok);
    if (!ok || !std::isfinite(n))
        throw std::invalid_argument("a quantity cell holds no number");
    return n;
}

// Gives whole amounts only, and 0 for an unset cell. The stored kind decides how strict it is: a
// real 1500.5 is cut to 1500, but the text `1500.5` throws.
qint64 money_cell(const QVariant& value)
{
    if (!app::core::value_kind::is_set(value))
        return 0;
    switch (app::core::value_kind::of(value)) {
    case Kind::Bool:
        return 1;
    case Kind::Integer:
    case Kind::Unsigned:
        return value.toLongLong();
    case Kind::Real: {
        // Converting an infinity or NaN to an integer is undefined in C++, so this test must come
        // before the cast. `trunc` cuts towards zero: -1500.9 becomes -1500.
        const double n = value.toDouble();
        if (!std::isfinite(n))
            throw std::invalid_argument("a money cell holds no number");
        return qint64(std::trunc(n));
    }
    default: {
        bool ok = false;
        const qint64 n = base::trimmed_text(value.toString()).toLongLong(&ok);
        if (!ok)
            throw std::invalid_argument("a money cell holds no whole number");
        return n;
    }
    }
}

QVariant text_cell(const QVariant& value)
{
    // A NULL becomes a text value, so cells of text columns hold strings throughout.
    if (value.isNull())
        return QString();
    if (app::core::value_kind::of(value) == Kind::Real) {
        // The shortest text that reads back as the same number.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    return value.toString();
}

}  // namespace

// Each row becomes a plain list of cells in the order of `columns`, without their names, so the
// reader must know the same column list. A cell that is no number makes the whole call throw.
QList<QVariantList> _rows_payload(Context&, const CompactRows& rows, const QStringList& columns)
{
    QList<QVariantList> out;
    out.reserve(rows.size());
    if (rows.isEmpty())
        return out;
    // Kind and position depend only on the column, so they are worked out once here and not again
    // for each cell.
    enum class Cell { Quantity, Money, Text };
    QList<Cell> kinds;
    QList<int> positions;
    const auto& index = rows.first().columns();
    for (const QString& key : columns) {
        kinds << (QUANTITY_COLUMNS().contains(key) ? Cell::Quantity
                  : MONEY_COLUMNS().contains(key)  ? Cell::Money
                                                   : Cell::Text);
        // -1 marks a column the rows do not have. Its cells are then read as null, which gives 0
        // in a number column and empty text elsewhere.
        positions << (index ? index->position(key) : -1);
    }
    for (const db::CompactRow& row : rows) {
        // The positions hold only for rows that share the first row's column index; a row with
        // another index is read by column name.
        const bool shared = row.columns() == index;
        QVariantList cells;
        cells.reserve(columns.size());
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const QVariant value =
                shared ? (positions[i] < 0 ? QVariant() : row.at(positions[i])) : row.value(columns[i]);
            switch (kinds[i]) {
            case Cell::Quantity:
                cells << quantity_cell(value);
                break;
            case Cell::Money:
                cells << money_cell(value);
                break;
            case Cell::Text:
                cells << text_cell(value);
                break;
            }
        }
        out.append(cells);
    }
    return out;
}

// Makes a name fit for use in a file name. Each run of forbidden characters becomes one
// underscore, then outer blanks and outer dots go: ` ..a/b?. ` ends as `a_b_`. A name with nothing
// left becomes `customer`.
QString _safe(const QVariant& name, int limit)
{
    QString text = app::core::value_kind::is_set(name) ? name.toString() : QString();
    static const QRegularExpression forbidden(QStringLiteral(R"([\\/:*?"<>|]+)"));
    text.replace(forbidden, QStringLiteral("_"));
    text = text.trimmed();
    // Only dots at the two ends are dropped; a dot inside the name stays.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == QLatin1Char('.'))
        ++start;
    while (end > start && text.at(end - 1) == QLatin1Char('.'))
        --end;
    text = text.mid(start, end - start);
    // Characters, not UTF-16 units: a letter outside the basic plane stays whole.
    const QList<uint> code_points = text.toUcs4();
    // `limit` must not be negative: `fromUcs4` takes a size of -1 to mean zero-terminated text,
    // which this list is not.
    if (code_points.size() > limit)
        text = QString::fromUcs4(reinterpret_cast<const char32_t*>(code_points.constData()), limit);
    return text.isEmpty() ? QStringLiteral("customer") : text;
}

}  // namespace app::services::portal
