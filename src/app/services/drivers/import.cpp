// The drivers workbook import: columns recognised by the words of their titles,
// every row through the ordinary driver save.
#include "app/services/drivers/drivers.h"

#include "app/core/db/checkpoints.h"
#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/services/bill_import/bill_import.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace app::services::drivers {

using app::core::jalali::to_latin_digits;
using app::services::base::ServiceError;

// The order matters: _match_headers tries the entries from the top and gives a title to the first
// free key with a matching word. An entry placed higher can therefore take titles away from those
// below it.
const QList<HeaderHint> HEADER_HINTS = {
    {QStringLiteral("full_name"), {QStringLiteral("نام"), QStringLiteral("راننده"), QStringLiteral("name")}},
    {QStringLiteral("mobile"),
     {QStringLiteral("موبایل"), QStringLiteral("تلفن"), QStringLiteral("همراه"), QStringLiteral("mobile"),
      QStringLiteral("phone")}},
    {QStringLiteral("national_code"), {QStringLiteral("کد ملی"), QStringLiteral("کدملی"), QStringLiteral("national")}},
    {QStringLiteral("plate_iran"), {QStringLiteral("سریال"), QStringLiteral("ایران")}},
    {QStringLiteral("plate_full"), {QStringLiteral("پلاک کامل"), QStringLiteral("پلاک")}},
    {QStringLiteral("vehicle_type"),
     {QStringLiteral("نوع خودرو"), QStringLiteral("نوع ناوگان"), QStringLiteral("vehicle")}},
    {QStringLiteral("body_type"),
     {QStringLiteral("نوع بارگیر"), QStringLiteral("بارگیر"), QStringLiteral("اتاق بار"), QStringLiteral("نوع اتاق")}},
    {QStringLiteral("capacity_ton"),
     {QStringLiteral("ظرفیت"), QStringLiteral("تناژ مجاز"), QStringLiteral("ظرفیت بارگیری")}},
    {QStringLiteral("smart_card_no"), {QStringLiteral("هوشمند")}},
};

// Maps each recognised key to a column index. A title fills at most one key, and the leftmost
// title that claims a key keeps it. A title whose key is already taken is still tried against the
// later hints.
QHash<QString, int> _match_headers(const QVariantList& headers)
{
    QHash<QString, int> columns;
    for (int i = 0; i < headers.size(); ++i) {
        const QString title = _text_of(headers.at(i)).trimmed();
        if (title.isEmpty())
            continue;
        // A title such as "موبایل راننده" also contains the word for driver. Without this test it
        // could claim full_name, which comes first in the hints.
        const bool phone = title.contains(QStringLiteral("تلفن")) || title.contains(QStringLiteral("موبایل"));
        for (const HeaderHint& hint : HEADER_HINTS) {
            if (columns.contains(hint.key))
                continue;
            if (hint.key == QLatin1String("full_name") && phone)
                continue;
            const bool hit = std::any_of(hint.words.cbegin(), hint.words.cend(),
                                         [&](const QString& w) { return title.contains(w); });
            if (hit) {
                columns.insert(hint.key, i);
                break;
            }
        }
    }
    return columns;
}

namespace {

// Limits only the messages that are kept; the skipped count goes on past it.
constexpr int kMaxErrors = 50;

// One data row as the driver save receives it; nullopt for a row without a name.
std::optional<QVariantMap> row_map(const QVariantList& cells, const QHash<QString, int>& cols,
                                   const QList<int>& plate_cols)
{
    // Gives nullopt both for a column the sheet lacks and for a row that ends before it. The key
    // is then left out of the map, which differs from a cell that is present but blank.
    auto cell = [&](const QString& key) -> std::optional<QVariant> {
        const int i = cols.value(key, -1);
        if (i < 0 || i >= cells.size())
            return std::nullopt;
        return cells.at(i);
    };
    const QString name = _text_of(cell(QStringLiteral("full_name")).value_or(QVariant())).trimmed();
    // The name decides whether a row is data at all. Rows without one are passed over by
    // import_excel and count neither as added nor as skipped.
    if (name.isEmpty())
        return std::nullopt;
    QVariantMap d{{QStringLiteral("full_name"), name}};
    if (const auto v = cell(QStringLiteral("mobile")))
        d[QStringLiteral("mobile")] = _opt(normalize_mobile(_text_of(*v)));
    if (const auto v = cell(QStringLiteral("national_code")))
        d[QStringLiteral("national_code")] = _text_of(*v).trimmed();
    if (const auto v = cell(QStringLiteral("vehicle_type")))
        d[QStringLiteral("vehicle_type")] = _text_of(*v).trimmed();
    if (const auto v = cell(QStringLiteral("body_type"))) {
        const QString body = _text_of(*v).trimmed();
        d[QStringLiteral("body_type")] = body.isEmpty() ? QVariant() : QVariant(body);
    }
    if (const auto v = cell(QStringLiteral("capacity_ton"))) {
        bool ok = false;
        const double tons = to_latin_digits(_text_of(*v)).trimmed().toDouble(&ok);
        if (ok && std::isfinite(tons))
            d[QStringLiteral("capacity_ton")] = tons;
    }
    std::optional<QVariantMap> found;
    // Every column with the plate word in its title is tried from left to right, and the first
    // cell that parses wins. A blank or unreadable plate cell thus does not hide a good one
    // further right.
    for (int i : plate_cols) {
        if (i >= cells.size())
            continue;
        found = parse_plate_string(cells.at(i));
        if (found)
            break;
    }
    if (found) {
        d.insert(*found);
        // The separate Iran column only completes a plate that was read without its code; it never
        // overrides a code found in the plate text. Anything but exactly two digits is ignored, so
        // "22" is taken and "2" is not.
        if (found->value(QStringLiteral("plate_iran")).toString().isEmpty())
            if (const auto v = cell(QStringLiteral("plate_iran"))) {
                const QString iran = to_latin_digits(_text_of(*v)).trimmed();
                static const QRegularExpression kTwoDigits(QStringLiteral("^[0-9]{2}$"));
                if (kTwoDigits.match(iran).hasMatch())
                    d[QStringLiteral("plate_iran")] = iran;
            }
    }
    static const QRegularExpression kMobile(QStringLiteral("^09[0-9]{9}$"));
    const QString mobile = _text_of(d.value(QStringLiteral("mobile")));
    // A mobile or national code that fails its test becomes null, so one bad optional value does
    // not cost the whole row. The mobile was normalised above, so the pattern sees the 09 form
    // where one could be made.
    if (!mobile.isEmpty() && !kMobile.match(mobile).hasMatch())
        d[QStringLiteral("mobile")] = QVariant();
    const QString code = _text_of(d.value(QStringLiteral("national_code")));
    if (!code.isEmpty() && !valid_national_code(code))
        d[QStringLiteral("national_code")] = QVariant();
    return d;
}

}  // namespace

// Saves the named rows one by one and returns the counts with the messages of refused rows. The
// counters live outside the callback because they run across sheets and decide its answer.
QVariantMap import_excel(Context& ctx, const QString& path)
{
    // The right is checked before the workbook is opened, so a user without it changes nothing.
    ctx.require_write(QStringLiteral("drivers.edit"));
    int added = 0;
    int skipped = 0;
    QStringList errors;
    // A row a transaction: the log is copied into the file every few thousand
    // rows and once when the import ends, not every fifty rows.
    app::core::db::DeferredCheckpoints checkpoints(ctx.db);
    bill_import::_each_xlsx_sheet(path, [&](const QString& title, bill_import::Rows&& rows) {
        if (rows.isEmpty())
            return true;
        const QHash<QString, int> cols = _match_headers(rows.first());
        // Without a name column row_map could return no row, so the sheet is left at once.
        if (!cols.contains(QStringLiteral("full_name")))
            return true;
        // Collected apart from _match_headers, which keeps a single column per key, while a sheet
        // may spread plates over several.
        QList<int> plate_cols;
        for (int i = 0; i < rows.first().size(); ++i) {
            const QString t = _text_of(rows.first().at(i)).trimmed();
            if (!t.isEmpty() && t.contains(QStringLiteral("پلاک")))
                plate_cols.append(i);
        }
        for (qsizetype r = 1; r < rows.size(); ++r) {
            const auto data = row_map(rows.at(r), cols, plate_cols);
            if (!data)
                continue;
            // Only ServiceError is taken as a refused row. Any other exception leaves the loop and
            // ends the import.
            try {
                save(ctx, *data);
                ++added;
            } catch (const ServiceError& e) {
                ++skipped;
                // The header is row 1 in the messages, so r = 1 is reported as row 2.
                if (errors.size() < kMaxErrors)
                    errors.append(QStringLiteral("برگه ") + title + QStringLiteral(" ردیف ") + QString::number(r + 1) +
                                  QStringLiteral(": ") + e.message());
            }
        }
        // True only while no row has been added or refused, the same answer as for a sheet without
        // a name column. The first sheet that yields either one turns it to false.
        return added == 0 && skipped == 0;
    });
    return {{QStringLiteral("added"), added}, {QStringLiteral("skipped"), skipped}, {QStringLiteral("errors"), errors}};
}

}  // namespace app::services::drivers
