/*
 * Walks the sheets of an xlsx file, finds the header row by its debit caption and reads the rows
 * below through a map from field key to column. The map is worked out anew for each sheet, so
 * sheets may order their columns differently. A usable row passes through import_row, which finds
 * or creates the driver, settles the dates, saves the debt and then books the receipt against the
 * id that save returned. _cell_text and _cell_date decide what counts as empty, and with that
 * which defaults apply. Counts and error lines gather in locals of import_excel, which the sheet
 * callback changes by reference.
 */
#include "app/services/debt_import/debt_import.h"

#include "app/core/db/checkpoints.h"
#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/services/bill_import/bill_import.h"
#include "app/services/debts/debts.h"
#include "app/services/drivers/drivers.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <functional>

namespace app::services::debt_import {

using app::services::base::ServiceError;
namespace base = app::services::base;
namespace jalali = app::core::jalali;
namespace money = app::core::money;

namespace {

constexpr int MAX_ERRORS = 50;
constexpr int HEADER_SEARCH_ROWS = 10;
const QString DEBIT_HEADER = QStringLiteral("بدهکار");
const QString FROM_EXCEL = QStringLiteral("ورود از اکسل");
const QString DATE_HEADER = QStringLiteral("تاریخ");

struct FieldNames {
    const char* key;
    // The order of the names carries no weight: the search runs over the headers, so the leftmost
    // matching header wins whichever name it matched.
    QStringList names;
};

const QList<FieldNames>& SHEET_FIELDS()
{
    static const QList<FieldNames> fields {
        {"date", {DATE_HEADER}},
        {"name", {QStringLiteral("نام راننده"), QStringLiteral("راننده"), QStringLiteral("نام")}},
        {"mobile", {QStringLiteral("موبایل"), QStringLiteral("تلفن")}},
        {"plate", {QStringLiteral("پلاک")}},
        {"destination", {QStringLiteral("مقصد")}},
        {"debit", {DEBIT_HEADER}},
        {"credit", {QStringLiteral("بستانکار")}},
        {"description", {QStringLiteral("توضیحات"), QStringLiteral("شرح")}},
        {"settled", {QStringLiteral("تاریخ تسویه"), QStringLiteral("تسویه")}},
    };
    return fields;
}

int first_column(const QStringList& headers, const std::function<bool(const QString&)>& matches)
{
    for (int i = 0; i < headers.size(); ++i)
        if (matches(headers[i]))
            return i;
    return -1;
}

// One data row, read through the column map.
class RowReader {
public:
    // Both arguments are kept as references, so the row and the column map must outlive the
    // reader.
    RowReader(const QVariantList& cells, const QHash<QString, int>& columns) : cells_(cells), columns_(columns) {}
    QVariant cell(const char* key) const
    {
        // A field without a column and a row shorter than its header both read as a null value, so
        // callers need no bounds check of their own.
        const int i = columns_.value(QLatin1String(key), -1);
        return i >= 0 && i < cells_.size() ? cells_[i] : QVariant();
    }
    QString text(const char* key) const { return _cell_text(cell(key)).trimmed(); }

private:
    const QVariantList& cells_;
    const QHash<QString, int>& columns_;
};

// A plate that yields no key, or a key that no driver has, falls through to the exact full name.
std::optional<qint64> find_driver(Context& ctx, const std::optional<QVariantMap>& plate, const QString& name)
{
    if (plate) {
        const QVariant key = drivers::plate_key_of(*plate);
        if (!key.isNull()) {
            const QVariant id = ctx.db.scalar(QStringLiteral("SELECT id FROM drivers WHERE plate_key = :k LIMIT 1"),
                                              {{QStringLiteral("k"), key}});
            if (!id.isNull())
                return id.toLongLong();
        }
    }
    const QVariant id = ctx.db.scalar(QStringLiteral("SELECT id FROM drivers WHERE full_name = :n LIMIT 1"),
                                      {{QStringLiteral("n"), name}});
    return id.isNull() ? std::nullopt : std::optional<qint64>(id.toLongLong());
}

qint64 driver_of(Context& ctx, const RowReader& row, const QString& name)
{
    const QString plate_cell = row.text("plate");
    const std::optional<QVariantMap> plate =
        plate_cell.isEmpty() ? std::nullopt : drivers::parse_plate_string(plate_cell);
    // A driver already on file is returned as stored; the sheet's mobile and plate serve only to
    // create a new one.
    if (const std::optional<qint64> found = find_driver(ctx, plate, name))
        return *found;
    QVariantMap data {{QStringLiteral("full_name"), name}};
    const QString mobile = drivers::normalize_mobile(row.text("mobile")).value_or(QString());
    // A mobile that does not normalise to 11 characters is left out, and the driver is created
    // without it.
    if (mobile.size() == 11)
        data.insert(QStringLiteral("mobile"), mobile);
    if (plate)
        data.insert(*plate);
    return drivers::save(ctx, data);
}

// One row into a debt and its receipt; a refusal is a ServiceError.
void import_row(Context& ctx, const RowReader& row, qint64 debit, const QString& name)
{
    const qint64 driver_id = driver_of(ctx, row, name);
    QString date = _cell_date(row.cell("date")).value_or(QString());
    if (date.isEmpty()) {
        // An empty cell is today; a cell that holds something unreadable is this row's error.
        if (!row.text("date").isEmpty())
            base::require_date(row.text("date"));
        date = jalali::today();
    }
    const QString settled = _cell_date(row.cell("settled")).value_or(QString());
    // The dates are compared as text, which relies on the normalised form sorting in date order. A
    // settlement before the debt's own date is ignored: the debt gets no due date and the receipt
    // takes the debt's date.
    const bool settled_counts = !settled.isEmpty() && settled >= date;
    const QString destination = row.text("destination");
    const QString description = row.text("description");
    const qint64 debt = debts::save(ctx, {{QStringLiteral("date"), date},
                                          {QStringLiteral("driver_id"), driver_id},
                                          {QStringLiteral("debit"), debit},
                                          {QStringLiteral("destination"), destination.isEmpty() ? QVariant() : destination},
                                          {QStringLiteral("description"), description.isEmpty() ? FROM_EXCEL : description},
                                          {QStringLiteral("due_date"), settled_counts ? QVariant(settled) : QVariant()}});
    // The receipt is capped at the debt: a debit of 500 with a credit of 700 books 500. A credit
    // of zero or less books no receipt.
    const qint64 credit = std::min(money::parse_amount(row.cell("credit")), debit);
    if (credit > 0)
        debts::add_payment(ctx, debt, settled_counts ? settled : date, credit, QStringLiteral("cash"), false, FROM_EXCEL);
}

}  // namespace

QString _cell_text(const QVariant& value)
{
    const int type = value.typeId();
    const bool number = type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::Double;
    // A numeric 0 counts as empty, so a 0 in the date column leads to today's date in import_row.
    // The text "0" is not a number type and is kept.
    if (value.isNull() || (number && value.toDouble() == 0))
        return {};
    return drivers::_text_of(value);
}

std::optional<QString> _cell_date(const QVariant& value)
{
    QDate day;
    if (value.typeId() == QMetaType::QDateTime)
        day = value.toDateTime().date();
    else if (value.typeId() == QMetaType::QDate)
        day = value.toDate();
    if (day.isValid()) {
        // A date cell whose year is 1700 or earlier, such as 1403, is refused rather than
        // converted as if it were Gregorian.
        if (day.year() <= 1700)
            return std::nullopt;
        return jalali::from_gregorian(day);
    }
    // Cells that hold no valid date value, plain numbers included, are read as text and must
    // normalise to a date.
    const QString text = _cell_text(value);
    if (text.isEmpty())
        return std::nullopt;
    const QString date = jalali::normalize(text);
    return date.isNull() ? std::nullopt : std::optional<QString>(date);
}

QHash<QString, int> _map_columns(const QStringList& headers)
{
    QHash<QString, int> columns;
    for (const FieldNames& field : SHEET_FIELDS()) {
        // Equality is tried over all headers before containment. With the headers "تاریخ تسویه"
        // and "تاریخ", containment alone would put the debt date on column 0; the equality pass
        // puts it on 1 and leaves 0 to the settlement date.
        int column = first_column(headers, [&](const QString& h) { return field.names.contains(h); });
        if (column < 0)
            column = first_column(headers, [&](const QString& h) {
                return std::any_of(field.names.cbegin(), field.names.cend(),
                                   [&](const QString& name) { return h.contains(name); });
            });
        if (column >= 0)
            columns.insert(QLatin1String(field.key), column);
    }
    if (columns.contains(QStringLiteral("date")) && columns.value(QStringLiteral("date")) == columns.value(QStringLiteral("settled"), -1)) {
        const int exact = first_column(headers, [](const QString& h) { return h == DATE_HEADER; });
        if (exact >= 0)
            columns.insert(QStringLiteral("date"), exact);
    }
    return columns;
}

QVariantMap import_excel(Context& ctx, const QString& path)
{
    ctx.require_write(QStringLiteral("debts.edit"));
    qint64 added = 0;
    qint64 skipped = 0;
    QStringList errors;
    // A row a transaction: the log is copied into the file every few thousand
    // rows and once when the import ends, not every fifty rows.
    app::core::db::DeferredCheckpoints checkpoints(ctx.db);
    bill_import::_each_xlsx_sheet(path, [&](const QString&, bill_import::Rows&& rows) {
        int header = -1;
        for (int i = 0; i < std::min<qsizetype>(HEADER_SEARCH_ROWS, rows.size()) && header < 0; ++i) {
            for (const QVariant& cell : rows[i])
                if (_cell_text(cell).trimmed() == DEBIT_HEADER)
                    header = i;
        }
        // A sheet without the debit caption in its first ten rows is passed over silently and the
        // import goes on.
        if (header < 0)
            return true;
        QStringList headers;
        for (const QVariant& cell : rows[header])
            headers << _cell_text(cell).trimmed();
        const QHash<QString, int> columns = _map_columns(headers);
        for (int i = header + 1; i < rows.size(); ++i) {
            const RowReader row(rows[i], columns);
            const qint64 debit = money::parse_amount(row.cell("debit"));
            const QString name = row.text("name");
            // Such rows, for example blank lines or lines without a name, count neither as added
            // nor as skipped.
            if (debit <= 0 || name.isEmpty())
                continue;
            try {
                import_row(ctx, row, debit, name);
                ++added;
            } catch (const ServiceError& e) {
                ++skipped;
                if (errors.size() < MAX_ERRORS)
                    errors << QStringLiteral("ردیف ") + QString::number(i + 1) + QStringLiteral(": ") + e.message();
            }
        }
        return true;
    });
    ctx.notify(QStringLiteral("debts"));
    return {{QStringLiteral("added"), added}, {QStringLiteral("skipped"), skipped}, {QStringLiteral("errors"), errors}};
}

}  // namespace app::services::debt_import
