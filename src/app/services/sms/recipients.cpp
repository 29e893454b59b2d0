/*
 * Builds recipient lists for text messages from four sources: debtors, a filtered fleet, stored
 * contacts and typed-in numbers. Both driver paths compose an SQL statement and hand it to
 * `_driver_rows`, which writes one compact block in `DRIVER_ROW_KEYS` order and returns views of
 * it, while contacts and typed numbers come back as maps. Each source passes the mobile through
 * the same normal form and records in `valid` whether one was found, so a row with a bad number is
 * kept and marked unless the caller filters it out. `dedupe` then works on map rows and keeps one
 * row per number. The remaining functions supply choices and figures for the filters: capacities,
 * destinations, contact groups and a fleet summary.
 */
#include "app/services/sms/recipients.h"

#include "app/core/db/compact.h"
#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/core/sms_gateway/sms_gateway.h"
#include "app/services/drivers/drivers.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace app::services::sms {

namespace db = app::core::db;
using base::text_of;

namespace {

// Eleven Latin digits beginning "09": already the normal form.
bool is_normal_mobile(const QString& text)
{
    // The length is tested first, so `at(0)` and `at(1)` are never reached on a shorter text.
    if (text.size() != 11 || text.at(0) != QLatin1Char('0') || text.at(1) != QLatin1Char('9'))
        return false;
    // The range is compared by hand because `QChar::isDigit` also accepts Persian and Arabic
    // digits, which still need normalising.
    return std::all_of(text.cbegin(), text.cend(), [](QChar ch) { return ch >= QLatin1Char('0') && ch <= QLatin1Char('9'); });
}

// A null result means that no mobile could be read from the value; callers derive `valid` from
// exactly that, so a failure must not turn into an empty string here.
QVariant normal_mobile(const QVariant& raw)
{
    // Most stored numbers are in the normal form already: kept as they are, not rebuilt.
    if (raw.typeId() == QMetaType::QString && is_normal_mobile(raw.toString()))
        return raw;
    const std::optional<QString> normal = app::core::sms_gateway::normalize_mobile(raw);
    return normal ? QVariant(*normal) : QVariant();
}

bool empty_text(const QVariant& value)
{
    return value.isNull() || text_of(value).isEmpty();
}

// A whole number of rials from a column value: a fraction is cut toward zero.
qint64 whole_rials(const QVariant& value)
{
    if (value.isNull())
        return 0;
    // `trunc` comes before the integer conversion because QVariant rounds a double when asked for
    // an integer: 1999.9 must give 1999, not 2000, and -1250.75 gives -1250. Infinity and NaN
    // become 0, as casting them to an integer is undefined.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double whole = std::trunc(value.toDouble());
        return std::isfinite(whole) ? static_cast<qint64>(whole) : 0;
    }
    // Integers and numeric text end here; text that does not parse as an integer yields 0.
    return value.toLongLong();
}

// The position of a column in a result, -1 when the statement does not select it.
struct DriverColumns {
    // Statements differ in what they select: `debtors` has no `last_bill`, and neither statement
    // built in `debtors` or `filter_drivers` selects `destination`. Such positions stay -1 and are
    // read through `at` or `stored_text`, which both accept that.
    int id, full_name, mobile, mobile2, debt, vehicle_type, body_type, capacity_ton, cargo_kinds, destination,
        last_bill, plate_two, plate_letter, plate_three, plate_iran;
    explicit DriverColumns(const db::ColumnIndex& index)
        : id(index.position(QStringLiteral("id"))), full_name(index.position(QStringLiteral("full_name"))),
          mobile(index.position(QStringLiteral("mobile"))), mobile2(index.position(QStringLiteral("mobile2"))),
          debt(index.position(QStringLiteral("debt"))), vehicle_type(index.position(QStringLiteral("vehicle_type"))),
          body_type(index.position(QStringLiteral("body_type"))),
          capacity_ton(index.position(QStringLiteral("capacity_ton"))),
          cargo_kinds(index.position(QStringLiteral("cargo_kinds"))),
          destination(index.position(QStringLiteral("destination"))),
          last_bill(index.position(QStringLiteral("last_bill"))),
          plate_two(index.position(QStringLiteral("plate_two"))),
          plate_letter(index.position(QStringLiteral("plate_letter"))),
          plate_three(index.position(QStringLiteral("plate_three"))),
          plate_iran(index.position(QStringLiteral("plate_iran")))
    {
    }
};

// A column the statement lacks reads like an SQL NULL, so the row builders need no case of their
// own for it.
QVariant at(const db::CompactRow& row, int position)
{
    return position < 0 ? QVariant() : row.at(position);
}

QString text_at(const db::CompactRow& row, int position)
{
    return text_of(at(row, position));
}

bool has_space(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.isSpace(); });
}

const QString IRAN_WORD = QStringLiteral("ایران ");

// drivers::plate_text of the row, built in one piece when no part holds white
// space or is empty (the common case), so there is nothing to simplify.
QString plate_of(const db::CompactRow& row, int two, int letter, int three, int iran)
{
    const QString t2 = text_of(at(row, two));
    const QString ch = text_of(at(row, letter));
    const QString t3 = text_of(at(row, three));
    const QString ir = text_of(at(row, iran));
    // An empty `ir` is allowed on the quick path, since the prefix is simply left out; any of the
    // other three being empty sends the row to `plate_text`.
    if (t2.isEmpty() || ch.isEmpty() || t3.isEmpty() || has_space(t2) || has_space(ch) || has_space(t3) ||
        has_space(ir))
        return app::services::drivers::plate_text(row);
    QString text;
    // The fixed pieces take at most 11 characters: 6 for the word with its space, 3 for " - " and
    // 2 for the single spaces. The 12 therefore covers them without a second allocation.
    text.reserve(t2.size() + ch.size() + t3.size() + ir.size() + 12);
    if (!ir.isEmpty())
        text.append(IRAN_WORD).append(ir).append(QStringLiteral(" - "));
    // The order is three, letter, two. Parts two=12, letter=ب, three=345, iran=67 give the Iran
    // word, then "67 - ", then 345, ب and 12 separated by single spaces.
    text.append(t3).append(QLatin1Char(' ')).append(ch).append(QLatin1Char(' ')).append(t2);
    return text;
}

// The stored UTF-8 of a text cell of a read row, no bytes for a null cell or a
// column the statement lacks; nullopt for any other value (a number) and for a
// row that is not a plain view of its block, which go the way of their text.
std::optional<QByteArrayView> stored_text(const db::CompactRow& row, int position)
{
    // An absent column and a null cell both give an empty view, which is a usable answer; only
    // nullopt forces the caller onto the slower path.
    if (position < 0)
        return QByteArrayView();
    const db::ResultBlock* block = row.block();
    if (!block)
        return std::nullopt;
    switch (block->kind(row.block_row(), position)) {
    case db::ResultBlock::Kind::Text:
        // The view does not own its bytes, so it must be used while the rows that were read are
        // still alive.
        return block->utf8(row.block_row(), position);
    case db::ResultBlock::Kind::Null:
        return QByteArrayView();
    default:
        return std::nullopt;
    }
}

// Eleven Latin digits beginning "09", as bytes.
bool is_normal_mobile(QByteArrayView bytes)
{
    // A digit outside ASCII is stored as several bytes, none of them between '0' and '9', so a
    // number in Persian digits fails here and is normalised through its text instead.
    return bytes.size() == 11 && bytes.startsWith("09") &&
           std::all_of(bytes.cbegin(), bytes.cend(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// A plate part that plate_of takes as it stands: visible ASCII and two-byte
// letters and digits of the Arabic-script block only (so no white space and
// nothing malformed); anything else goes the way of its text.
bool plain_plate_part(QByteArrayView bytes)
{
    // An empty part passes, which the Iran code relies on; `put_stored_bytes` tests the other
    // three parts for emptiness itself.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto ch = static_cast<unsigned char>(bytes[i]);
        // The bounds shut out the space (0x20), the control characters below it and DEL (0x7F).
        if (ch > 0x20 && ch < 0x7F)
            continue;
        // Lead bytes D8 to DB cover U+0600 to U+06FF, and the next byte must exist and be a
        // continuation byte. The letter ب is D8 A8: D8 is in range and A8 & C0 is 80, so it
        // passes. A no-break space starts with C2 and a zero-width non-joiner with E2, so both are
        // refused.
        if (ch < 0xD8 || ch > 0xDB || i + 1 == bytes.size() || (static_cast<unsigned char>(bytes[i + 1]) & 0xC0) != 0x80)
            return false;
        // Steps over the continuation byte just checked, which would be refused if it were looked
        // at as a lead byte.
        ++i;
    }
    return true;
}

// The recipient columns of a read row written from the bytes the read stored:
// the texts of a whole fleet would otherwise each be made and encoded again.
// Answers false, having written nothing, when some cell needs its text.
bool put_stored_bytes(db::ResultBlock& block, qsizetype into, const db::CompactRow& row, const DriverColumns& c)
{
    // Only a first number that is null or empty gives way to the second. A first number stored as
    // a numeric value is nullopt, does not fall back, and makes the function answer false below.
    std::optional<QByteArrayView> mobile = stored_text(row, c.mobile);
    if (mobile && mobile->isEmpty())
        mobile = stored_text(row, c.mobile2);
    const auto two = stored_text(row, c.plate_two);
    const auto letter = stored_text(row, c.plate_letter);
    const auto three = stored_text(row, c.plate_three);
    const auto iran = stored_text(row, c.plate_iran);
    const std::optional<QByteArrayView> texts[] = {stored_text(row, c.full_name),   stored_text(row, c.vehicle_type),
                                                   stored_text(row, c.body_type),   stored_text(row, c.cargo_kinds),
                                                   stored_text(row, c.destination), stored_text(row, c.last_bill)};
    // Every test stands before the first write, because on false the caller fills the same row by
    // the other path. A new column that can fail must be tested here, not between the writes.
    if (!mobile || !is_normal_mobile(*mobile) || !two || !letter || !three || !iran || two->isEmpty() ||
        letter->isEmpty() || three->isEmpty() || !plain_plate_part(*two) || !plain_plate_part(*letter) ||
        !plain_plate_part(*three) || !plain_plate_part(*iran) ||
        std::any_of(std::begin(texts), std::end(texts), [](const auto& text) { return !text; }))
        return false;
    // One buffer per thread serves all rows, so its memory is reused instead of being allocated
    // for each plate.
    thread_local std::string plate;
    app::services::drivers::join_plate_utf8(*two, *letter, *three, *iran, plate);
    const auto put = [&](int column, QByteArrayView bytes) { block.set_utf8(into, column, bytes.data(), bytes.size()); };
    // The column numbers 0 to 12 from here on are positions in `DRIVER_ROW_KEYS`. Changing that
    // list means changing these numbers and the `made` array in `put_driver_recipient` as well, or
    // values land under the wrong key.
    block.set_utf8(into, 0, "driver", 6);
    block.set(into, 1, at(row, c.id));
    put(2, *texts[0]);
    put(3, *mobile);
    put(4, QByteArrayView(plate.data(), qsizetype(plate.size())));
    block.set(into, 5, whole_rials(at(row, c.debt)));
    put(6, *texts[1]);
    put(7, *texts[2]);
    block.set(into, 8, at(row, c.capacity_ton));
    put(9, *texts[3]);
    put(10, *texts[4]);
    put(11, *texts[5]);
    // Constant here: a row gets this far only if its mobile passed `is_normal_mobile`.
    block.set(into, 12, true);
    return true;
}

// One index is built on first use and shared by every recipient block, so the keys are not indexed
// again for each query.
const std::shared_ptr<const db::ColumnIndex>& driver_row_index()
{
    static const std::shared_ptr<const db::ColumnIndex> index =
        std::make_shared<const db::ColumnIndex>(DRIVER_ROW_KEYS());
    return index;
}

// Writes the recipient row of the read driver row `row` as row `into` of
// `block` (texts as their UTF-8 bytes, in DRIVER_ROW_KEYS order).
void put_driver_recipient(db::ResultBlock& block, qsizetype into, const db::CompactRow& row, const DriverColumns& c)
{
    // When this answers false the row is still unwritten, so the code below can fill all its
    // columns from scratch.
    if (put_stored_bytes(block, into, row, c))
        return;
    const QVariant first = at(row, c.mobile);
    // The second number stands in only for an empty first one, not for a wrong one.
    QVariant mobile = normal_mobile(empty_text(first) ? at(row, c.mobile2) : first);
    // Taken before `mobile` is moved into the array, after which its content can no longer be
    // relied on.
    const bool valid = !mobile.isNull();
    QVariant made[] = {QStringLiteral("driver"), at(row, c.id), text_at(row, c.full_name), std::move(mobile),
                       plate_of(row, c.plate_two, c.plate_letter, c.plate_three, c.plate_iran),
                       whole_rials(at(row, c.debt)), text_at(row, c.vehicle_type), text_at(row, c.body_type),
                       at(row, c.capacity_ton), text_at(row, c.cargo_kinds), text_at(row, c.destination),
                       text_at(row, c.last_bill), valid};
    // Catches an added or dropped value at compile time, but not two values swapped; their order
    // has to be compared with `DRIVER_ROW_KEYS` by eye.
    static_assert(std::size(made) == 13);
    for (int i = 0; i < int(std::size(made)); ++i) {
        const QVariant& v = made[i];
        // A mobile that could not be read is a null QVariant, not a string, so it goes through
        // `set` and stays null. Missing names and types were already turned into empty text and
        // are stored as such.
        if (v.typeId() == QMetaType::QString) {
            const QByteArray bytes = v.toString().toUtf8();
            block.set_utf8(into, i, bytes.constData(), bytes.size());
        } else {
            block.set(into, i, v);
        }
    }
}

// The entries of a list argument whose text form is not blank, trimmed.
QVariantList non_blank(const QVariantList& values)
{
    // Blank entries have to go before `_like_any` sees them: one would become the pattern '%%',
    // which matches every driver and cancels the filter.
    QVariantList out;
    for (const QVariant& value : values) {
        const QString text = text_of(value).trimmed();
        if (!text.isEmpty())
            out.append(text);
    }
    return out;
}

// A capacity in tons from a number or its text (Persian digits read as Latin ones).
double capacity_of(const QVariant& value)
{
    // Numbers of these four types are taken directly; everything else is parsed from its text, so
    // "۲۲" gives 22.0.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Int ||
        value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Float)
        return value.toDouble();
    bool ok = false;
    const double number = app::core::jalali::to_latin_digits(text_of(value)).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        throw std::invalid_argument("capacity is not a number: " + text_of(value).toStdString());
    return number;
}

// The columns of drivers a driver row is made of (reading every column would
// only cost time: a driver row keeps these alone).
#define SMS_DRIVER_COLUMNS                                                                                          \
    "d.id, d.full_name, d.mobile, d.mobile2, d.plate_two, d.plate_letter, d.plate_three, d.plate_iran, "          \
    "d.vehicle_type, d.body_type, d.capacity_ton, d.cargo_kinds"

// `WHERE 1=1` lets every criterion be appended as " AND ..." without asking whether it is the
// first. The debt and last bill are subqueries, not joins, so a driver with several bills and
// debts is still one row with an unmultiplied sum. Without open debts the debt is 0; without bills
// `last_bill` is NULL.
const QString FLEET_BASE = QStringLiteral(
    "SELECT " SMS_DRIVER_COLUMNS ", "
    "COALESCE((SELECT SUM(x.debit-x.credit) FROM debts x "
    "WHERE x.driver_id=d.id AND x.status<>'settled'), 0) AS debt, "
    "(SELECT MAX(b.date) FROM bills b WHERE b.driver_id=d.id) AS last_bill "
    "FROM drivers d WHERE 1=1");

}  // namespace

// The order is part of the contract: `put_stored_bytes` and `put_driver_recipient` write by
// position in this list.
const QStringList& DRIVER_ROW_KEYS()
{
    static const QStringList keys{"kind",         "id",          "name",        "mobile",    "plate",
                                  "debt",         "vehicle_type", "body_type",  "capacity_ton", "cargo_kinds",
                                  "destination",  "last_bill",   "valid"};
    return keys;
}

// The rows of `contacts` are QVariantMaps, which sort by key, so the intended column order exists
// only in this list.
const QStringList& CONTACT_ROW_KEYS()
{
    static const QStringList keys{"kind", "id", "name", "mobile", "group", "plate", "debt", "valid"};
    return keys;
}

// Same role for the rows of `manual_numbers`; `raw`, the piece as typed, exists in these rows
// alone.
const QStringList& MANUAL_ROW_KEYS()
{
    static const QStringList keys{"kind", "id", "name", "mobile", "plate", "debt", "valid", "raw"};
    return keys;
}

// Checks no permission itself; `debtors` and `filter_drivers` do so before calling. Columns are
// found by name, so computed ones must carry the aliases `debt` and `last_bill` to be picked up.
// The order of the statement is kept.
DriverRows _driver_rows(Context& ctx, const QString& sql, const db::Params& params)
{
    // The recipient rows are written into one block of their own, and the
    // list holds views of it: no value array per row.
    const db::CompactRows read = ctx.db.fetch_compact(sql, params);
    auto block = std::make_shared<db::ResultBlock>(driver_row_index());
    block->reserve(read.size());
    // Rows of one statement share their column index: the positions are looked up once.
    std::shared_ptr<const db::ColumnIndex> index;
    // Optional because the positions can be worked out only from a row's index, and a result
    // without rows has none to offer.
    std::optional<DriverColumns> columns;
    for (const db::CompactRow& row : read) {
        // Compares pointers, not contents. `index` starts null, so the first row fills `columns`
        // before it is dereferenced below.
        if (row.columns() != index) {
            index = row.columns();
            columns.emplace(*index);
        }
        put_driver_recipient(*block, block->add_row(), row, *columns);
    }
    // Comes after the last write and before the first view is handed out, so no row changes once
    // callers can see it.
    block->seal();
    DriverRows rows;
    rows.reserve(read.size());
    // Exactly one block row was added per row read, so the two counts match and `i` addresses
    // both. Each view is given the shared pointer to the block, which outlives this function that
    // way.
    for (qsizetype i = 0; i < read.size(); ++i)
        rows.append(db::CompactRow(block, i));
    return rows;
}

// Inactive drivers are included, as the statement has no `is_active` condition. The inner join
// drops drivers without an open debt, and the largest debt comes first.
DriverRows debtors(Context& ctx, qint64 min_amount)
{
    ctx.require(QStringLiteral("debts.view"));
    // Raises zero and negative thresholds to 1, so a driver whose debits and credits cancel out
    // (500 - 500 = 0), or who is in credit, is never listed as a debtor.
    const qint64 m = std::max<qint64>(min_amount, 1);
    return _driver_rows(ctx,
                        QStringLiteral("SELECT " SMS_DRIVER_COLUMNS ", COALESCE(SUM(x.debit - x.credit), 0) AS debt "
                                       "FROM drivers d JOIN debts x ON x.driver_id = d.id AND x.status <> 'settled' "
                                       "GROUP BY d.id HAVING debt >= :m ORDER BY debt DESC"),
                        {{QStringLiteral("m"), m}});
}

// A piece of the setting that is not a finite number is passed over, unlike in `capacity_of`,
// where the same text throws.
QList<double> capacity_tons(Context& ctx)
{
    QList<double> values;
    for (const QString& piece : _list_setting(ctx, QStringLiteral("capacity_tons"))) {
        bool ok = false;
        const double number = app::core::jalali::to_latin_digits(piece).toDouble(&ok);
        if (ok && std::isfinite(number))
            values.append(number);
    }
    std::sort(values.begin(), values.end());
    // `unique` removes only neighbouring duplicates, so it depends on the sort above: 22, 10, 22
    // becomes 10, 22, 22 and then 10, 22.
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

QStringList destinations(Context& ctx, int limit)
{
    // Each step finds the next stored destination above the previous one along
    // the destination index and counts its bills on the same index, so the few
    // distinct names are grouped after trimming instead of every bill. Every
    // non-empty text sorts above '', and NULL matches nothing.
    QStringList out;
    // After the last name the inner MIN finds nothing and gives NULL, which ends the recursion and
    // is left out of `counted`. A name stored with a trailing space is counted apart and merged by
    // the outer GROUP BY: 5 bills for "Qom" and 2 for "Qom " give one "Qom" with 7. Equal counts
    // are ordered by name, so the cut at the limit is stable.
    for (const db::Row& row : ctx.db.fetchall(
             QStringLiteral("WITH RECURSIVE seen(destination) AS ("
                            " SELECT MIN(destination) FROM bills WHERE destination > ''"
                            " UNION ALL"
                            " SELECT (SELECT MIN(b.destination) FROM bills b WHERE b.destination > seen.destination)"
                            " FROM seen WHERE seen.destination IS NOT NULL),"
                            " counted(d, times) AS ("
                            " SELECT TRIM(destination),"
                            " (SELECT COUNT(*) FROM bills b WHERE b.destination = seen.destination)"
                            " FROM seen WHERE destination IS NOT NULL)"
                            " SELECT d, SUM(times) AS n FROM counted WHERE d <> '' GROUP BY d ORDER BY n DESC, d LIMIT :l"),
             {{QStringLiteral("l"), limit}}))
        out.append(text_of(row.value(QStringLiteral("d"))));
    return out;
}

// `column` and `prefix` become part of the SQL text and must be constants of the code; only the
// values are bound. Calls that share one `params` need different prefixes, or the later call
// overwrites the earlier values.
QString _like_any(const QString& column, const QVariantList& values, const QString& prefix, db::Params& params)
{
    QStringList conditions;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString name = prefix + QString::number(i);
        conditions.append(QStringLiteral("COALESCE(") + column + QStringLiteral(",'') LIKE :") + name);
        params.insert(name, QLatin1Char('%') + text_of(values.at(i)) + QLatin1Char('%'));
    }
    // An empty result means "no condition", and the caller must then leave out the AND too.
    if (conditions.isEmpty())
        return {};
    // The brackets keep the ORs together once the condition is joined to others with AND. Two
    // values with prefix b give "(... LIKE :b0 OR ... LIKE :b1)".
    return QLatin1Char('(') + conditions.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// Criteria are joined with AND, while the values inside one list are alternatives. An unset
// criterion adds nothing, so a filter with none set returns the whole fleet.
DriverRows filter_drivers(Context& ctx, const FleetFilter& filter)
{
    ctx.require(QStringLiteral("drivers.view"));
    db::Params params;
    QString sql = FLEET_BASE;
    if (filter.active_only)
        sql += QStringLiteral(" AND d.is_active=1");
    // The prefixes v, b and k, together with c, dst, since and md further down, keep all bound
    // names in the shared `params` apart.
    const struct {
        const QVariantList& values;
        const char* column;
        const char* prefix;
    } lists[] = {{filter.vehicle, "d.vehicle_type", "v"}, {filter.body, "d.body_type", "b"},
                 {filter.cargo, "d.cargo_kinds", "k"}};
    for (const auto& list : lists) {
        const QString condition = _like_any(QLatin1String(list.column), non_blank(list.values),
                                            QLatin1String(list.prefix), params);
        if (!condition.isEmpty())
            sql += QStringLiteral(" AND ") + condition;
    }
    QStringList caps;
    for (const QVariant& cap : filter.caps) {
        if (text_of(cap).trimmed().isEmpty())
            continue;
        // Numbered by the capacities accepted so far, not by the position in the input: "", 10, 22
        // become :c0 and :c1 without a gap.
        const QString name = QStringLiteral("c") + QString::number(caps.size());
        params.insert(name, capacity_of(cap));
        caps.append(QLatin1Char(':') + name);
    }
    if (!caps.isEmpty())
        sql += QStringLiteral(" AND d.capacity_ton IN (") + caps.join(QLatin1Char(',')) + QLatin1Char(')');
    const QString destination = filter.destination.trimmed();
    // EXISTS keeps a driver with many matching bills to a single row. This test and the `since`
    // test below are separate, so one bill may satisfy the destination and a different one the
    // date.
    if (!destination.isEmpty()) {
        sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM bills b WHERE b.driver_id=d.id "
                              "AND COALESCE(b.destination,'') LIKE :dst)");
        params.insert(QStringLiteral("dst"), QLatin1Char('%') + destination + QLatin1Char('%'));
    }
    // Drivers with no bill on or after this value drop out, including those with no bill at all.
    if (!filter.since.isNull() && !text_of(filter.since).isEmpty()) {
        sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM bills b WHERE b.driver_id=d.id AND b.date >= :since)");
        params.insert(QStringLiteral("since"), filter.since);
    }
    // Zero stands for "no debt criterion". The sum repeats the one in `FLEET_BASE`, since a WHERE
    // clause cannot portably use the select alias `debt`; the two have to change together so that
    // the filter agrees with the debt shown.
    if (filter.min_debt != 0) {
        sql += QStringLiteral(" AND COALESCE((SELECT SUM(x.debit-x.credit) FROM debts x "
                              "WHERE x.driver_id=d.id AND x.status<>'settled'), 0) >= :md");
        params.insert(QStringLiteral("md"), filter.min_debt);
    }
    sql += QStringLiteral(" ORDER BY d.full_name");
    DriverRows rows = _driver_rows(ctx, sql, params);
    // Done after the query because `valid` depends on the normalising in C++ and on the fallback
    // to the second number, neither of which the SQL knows.
    if (filter.with_mobile_only)
        rows.removeIf([](const db::CompactRow& row) { return !row.value(QStringLiteral("valid")).toBool(); });
    return rows;
}

// An empty list, or one holding only blanks, sets no vehicle condition and so returns every driver
// that `active_only` admits. The permission is checked inside `filter_drivers`.
DriverRows drivers_by_vehicle(Context& ctx, const QVariantList& vehicle_types, bool active_only)
{
    FleetFilter filter;
    filter.vehicle = vehicle_types;
    filter.active_only = active_only;
    return filter_drivers(ctx, filter);
}

// Follows the same rule as `drivers_by_vehicle`: no usable entry in `body` means no restriction by
// body type.
DriverRows drivers_by_body(Context& ctx, const QVariantList& body, bool active_only)
{
    FleetFilter filter;
    filter.body = body;
    filter.active_only = active_only;
    return filter_drivers(ctx, filter);
}

QList<QVariantMap> fleet_summary(Context& ctx)
{
    ctx.require(QStringLiteral("drivers.view"));
    // NULL and blank body types fall into one group under `NO_BODY_TYPE`. `with_mobile` counts a
    // non-blank first number only, without checking its form or looking at `mobile2`, so it can
    // differ from the number of rows `filter_drivers` marks valid.
    QList<QVariantMap> rows = ctx.db.fetchall(
        QStringLiteral("SELECT COALESCE(NULLIF(TRIM(body_type),''), :none) AS body, "
                       "COUNT(*) AS drivers, "
                       "SUM(CASE WHEN COALESCE(TRIM(mobile),'') <> '' THEN 1 ELSE 0 END) AS with_mobile, "
                       "AVG(capacity_ton) AS avg_cap "
                       "FROM drivers WHERE is_active = 1 "
                       "GROUP BY COALESCE(NULLIF(TRIM(body_type),''), :none) "
                       "ORDER BY drivers DESC"),
        {{QStringLiteral("none"), NO_BODY_TYPE}});
    for (QVariantMap& row : rows) {
        const QVariant avg = row.value(QStringLiteral("avg_cap"));
        // AVG skips NULL capacities and is NULL when a group has none; an average of 0 is reported
        // the same way, as no value.
        if (avg.isNull() || avg.toDouble() == 0)
            row.insert(QStringLiteral("avg_cap"), QVariant());
        else
            row.insert(QStringLiteral("avg_cap"), app::core::money::round_half_even(avg.toDouble(), 1));
        const qint64 drivers = row.value(QStringLiteral("drivers")).toLongLong();
        const qint64 with_mobile = row.value(QStringLiteral("with_mobile")).toLongLong();
        // The counts are written back as qint64, so all three have one type whatever the database
        // returned. With 40 drivers and 33 mobiles, `no_mobile` is 7.
        row.insert(QStringLiteral("drivers"), drivers);
        row.insert(QStringLiteral("with_mobile"), with_mobile);
        row.insert(QStringLiteral("no_mobile"), drivers - with_mobile);
    }
    return rows;
}

// Names are returned exactly as stored, without trimming, because `contacts` compares them for
// equality.
QStringList contact_groups(Context& ctx)
{
    QStringList out;
    for (const db::Row& row : ctx.db.fetchall(
             QStringLiteral("SELECT DISTINCT COALESCE(group_name,'') AS g FROM contacts "
                            "WHERE is_active=1 AND COALESCE(group_name,'')<>'' ORDER BY g")))
        out.append(text_of(row.value(QStringLiteral("g"))));
    return out;
}

Recipients contacts(Context& ctx, const QStringList& groups)
{
    db::Params params;
    QString sql = QStringLiteral("SELECT * FROM contacts WHERE is_active=1");
    QStringList names;
    for (const QString& group : groups) {
        // Empty names are ignored. If none remain, no group condition is added and all active
        // contacts are returned, so a list holding just "" acts like an empty list.
        if (group.isEmpty())
            continue;
        const QString name = QStringLiteral("g") + QString::number(names.size());
        params.insert(name, group);
        names.append(QLatin1Char(':') + name);
    }
    if (!names.isEmpty())
        sql += QStringLiteral(" AND group_name IN (") + names.join(QLatin1Char(',')) + QLatin1Char(')');
    sql += QStringLiteral(" ORDER BY full_name");
    Recipients out;
    for (const db::Row& row : ctx.db.fetchall(sql, params)) {
        // A contact whose number cannot be read is still returned, with a null `mobile` and
        // `valid` false.
        const QVariant mobile = normal_mobile(row.value(QStringLiteral("mobile")));
        out.append({
            {QStringLiteral("kind"), QStringLiteral("contact")},
            {QStringLiteral("id"), row.value(QStringLiteral("id"))},
            {QStringLiteral("name"), text_of(row.value(QStringLiteral("full_name")))},
            {QStringLiteral("mobile"), mobile},
            {QStringLiteral("group"), text_of(row.value(QStringLiteral("group_name")))},
            {QStringLiteral("plate"), QString()},
            {QStringLiteral("debt"), qint64(0)},
            {QStringLiteral("valid"), !mobile.isNull()},
        });
    }
    return out;
}

Recipients manual_numbers(const QVariant& text)
{
    // "\r\n" is listed first so that it counts as one break; the class covers the other line and
    // paragraph separators.
    static const QRegularExpression line_breaks(
        QStringLiteral("\\r\\n|[\\n\\r\\x{000B}\\x{000C}\\x{001C}-\\x{001E}\\x{0085}\\x{2028}\\x{2029}]"));
    QString all = text_of(text);
    // U+060C and U+061B are the Arabic comma and semicolon. All separators are reduced to a comma
    // and then to a newline, so a single split serves them all. A space does not separate, so a
    // number typed in groups stays one piece.
    all.replace(QChar(0x060C), QLatin1Char(','));
    all.replace(QLatin1Char(';'), QLatin1Char(','));
    all.replace(QChar(0x061B), QLatin1Char(','));
    all.replace(QLatin1Char(','), QLatin1Char('\n'));
    Recipients out;
    QSet<QString> seen;
    for (const QString& line : all.split(line_breaks)) {
        const QString piece = line.trimmed();
        if (piece.isEmpty())
            continue;
        const QVariant mobile = normal_mobile(piece);
        // A readable number is compared in its normal form, so two writings of it count once and
        // `raw` keeps the first. Unreadable pieces are compared as typed: "abc, abc" gives one row
        // with `valid` false.
        const QString key = mobile.isNull() ? piece : mobile.toString();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out.append({
            {QStringLiteral("kind"), QStringLiteral("manual")},
            {QStringLiteral("id"), QVariant()},
            {QStringLiteral("name"), QString()},
            {QStringLiteral("mobile"), mobile},
            {QStringLiteral("plate"), QString()},
            {QStringLiteral("debt"), qint64(0)},
            {QStringLiteral("valid"), !mobile.isNull()},
            {QStringLiteral("raw"), piece},
        });
    }
    return out;
}

// The first row of a number wins and the input order is kept. Rows are passed on unchanged, so
// `mobile` may still be in its original writing, and a caller comparing numbers must normalise it
// itself, as `preview` does.
Recipients dedupe(const Recipients& recipients)
{
    Recipients out;
    out.reserve(recipients.size());
    QSet<QString> seen;
    for (const QVariantMap& row : recipients) {
        const QVariant mobile = row.value(QStringLiteral("mobile"));
        // Rows without a number have nothing to be compared by, so all of them are kept instead of
        // collapsing into one; `preview` can then count each.
        if (empty_text(mobile)) {
            out.append(row);
            continue;
        }
        // One mobile in any of its writings is one target.
        const QVariant normal = normal_mobile(mobile);
        // A value that is no mobile is compared by its own text, so repeats of the same wrong
        // number are also reduced to one row.
        const QString number = normal.isNull() ? mobile.toString() : normal.toString();
        if (seen.contains(number))
            continue;
        seen.insert(number);
        out.append(row);
    }
    return out;
}

}  // namespace app::services::sms
