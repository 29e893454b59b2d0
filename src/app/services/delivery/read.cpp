// Reading a factory's delivered-quantity file: its header found, its rows
// read as dated plates and tonnages, its blank and total rows passed over.
#include "app/services/delivery/internal.h"
#include "app/services/base/base.h"
#include "app/services/drivers/drivers.h"

#include "app/core/jalali.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace app::services::delivery {

namespace {

using base::ServiceError;
using bill_import::Row;
using bill_import::Rows;

// Only this many leading rows are tried as the header. A header lower down is not found, and
// preview then works with the best of the rows it did try.
constexpr int HEADER_SEARCH = 15;

// Joins the trimmed three-digit part, the letter as _key_letter gives it, and the two-digit part,
// with no separator: "345", a letter and "12" give "345", that letter's key form, then "12". Bills
// and file rows both get their keys here, so a change to the order or the trimming reaches both
// sides at once. The Iran code is not part of the key.
QString key_of(const QVariant& three, const QVariant& letter, const QVariant& two)
{
    const QString a = drivers::_text_of(three).trimmed();
    const QString b = drivers::_key_letter(drivers::_text_of(letter).trimmed());
    const QString c = drivers::_text_of(two).trimmed();
    QString key;
    key.reserve(a.size() + b.size() + c.size());
    return key.append(a).append(b).append(c);
}

// Gives one text for each cell, empty ones included, so a position in the list is also the
// column's index in the row. Dropping blanks here would shift the columns of the mapping built
// from it.
QStringList texts_of(const Row& row)
{
    QStringList texts;
    texts.reserve(row.size());
    for (const QVariant& v : row)
        texts << _cell_text(v);
    return texts;
}

// An absent text becomes a null QVariant rather than an empty string, so a reader of the item can
// tell the two apart.
QVariant opt(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }


}  // namespace

// Parses the plate and hands its parts to _bill_plate_key. The result is empty when the parse
// fails or when either number part is blank.
std::optional<QString> _plate_key(const QVariant& value, const QVariant& iran)
{
    const std::optional<QVariantMap> p = drivers::parse_plate_string(value, iran);
    if (!p)
        return std::nullopt;
    return _bill_plate_key(*p);
}

// Takes a bill's row or a parsed plate, since both carry the same plate_ fields. Both number parts
// are needed for a key; a missing letter is let through and adds only what _key_letter makes of an
// empty text.
std::optional<QString> _bill_plate_key(const QVariantMap& row)
{
    const QString three = drivers::_text_of(row.value(QStringLiteral("plate_three"))).trimmed();
    const QString two = drivers::_text_of(row.value(QStringLiteral("plate_two"))).trimmed();
    if (three.isEmpty() || two.isEmpty())
        return std::nullopt;
    return key_of(three, row.value(QStringLiteral("plate_letter")), two);
}

// True for any row to be passed over, not only an empty one. Three tests run in turn: no cell
// shows any text, required columns are mapped but all empty in this row, or the row holds nothing
// but a total's word.
bool _is_blank(const Row& r, const ColumnMapping& mapping)
{
    // Each cell's text read once: whether it holds more than blanks, and what
    // a total row's words are looked for in (a text cell is its own text).
    QStringList parts;
    parts.reserve(r.size());
    for (const QVariant& v : r)
        parts << (v.typeId() == QMetaType::QString ? v.toString()
                  : bill_import::_is_false(v)      ? QString()
                                                   : bill_import::_text_form(v));
    const auto holds = [](const QString& text) {
        return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
    };
    if (std::none_of(parts.cbegin(), parts.cend(), holds))
        return true;
    // Keeps "no required column is mapped" apart from "mapped but empty". Without it, a file whose
    // header was not recognised would lose all its rows here.
    bool required = false;
    bool filled = false;
    for (const QString& key : REQUIRED) {
        if (!mapping.contains(key))
            continue;
        required = true;
        const int i = mapping.value(key);
        // One filled required cell is enough to keep the row. A column past the end of a short row
        // counts as empty.
        filled = filled || (i >= 0 && i < parts.size() && holds(parts[i]));
    }
    if (required && !filled)
        return true;
    // A total's word stands within one cell, with no blank inside it; a
    // cell without a meem or a T holds none of the words.
    const bool worded = std::any_of(parts.cbegin(), parts.cend(), [](const QString& part) {
        const bool may = std::any_of(part.cbegin(), part.cend(), [](QChar c) { return c == u'\u0645' || c == u'T'; });
        return may && (part.contains(QStringLiteral("جمع")) || part.contains(QStringLiteral("مجموع")) ||
                       part.contains(QStringLiteral("Total")));
    });
    if (!worded)
        return false;
    // The anchors make the word the whole of the joined row, give or take blanks and a colon.
    // Cells "", "Total", "" join and trim to "Total" and match; "Total", "1200" does not, nor does
    // a longer name that merely contains one of the words.
    static const QRegularExpression total(QStringLiteral("^\\s*(جمع|جمع کل|مجموع|Total)\\s*[:：]?\\s*$"));
    return total.match(parts.join(QLatin1Char(' ')).trimmed()).hasMatch();
}

// Only "rows" is cut to the sample size; "total" and "all_rows" cover all the data rows, which is
// why read_items can ask for a sample of 0.
QVariantMap preview(const QString& path, int sample)
{
    const Rows rows = bill_import::_read_rows(path);
    int header = 0;
    ColumnMapping best;
    for (int i = 0; i < std::min<qsizetype>(HEADER_SEARCH, rows.size()); ++i) {
        const ColumnMapping m = auto_mapping(texts_of(rows[i]));
        // The row that maps the most columns wins, and the strict comparison keeps the earliest on
        // a tie: rows mapping 1, 4 and 4 columns give header 1. If no row maps any column, row 0
        // stays the header with an empty mapping.
        if (m.size() > best.size()) {
            best = m;
            header = i;
        }
    }
    QStringList headers;
    if (!rows.isEmpty()) {
        const Row& h = rows[header];
        for (int j = 0; j < h.size(); ++j) {
            const QString t = _cell_text(h[j]);
            // A blank header cell is named by its position counted from 1, so the cell at j = 2
            // gets the number 3.
            headers << (t.isEmpty() ? QStringLiteral("ستون ") + QString::number(j + 1) : t);
        }
    }
    QVariantList data;
    // Data starts below the header, so title lines above it are dropped. The QVariant wrapper adds
    // the row as one nested list; appending the bare list would splice its cells into data.
    for (int i = header + 1; i < rows.size(); ++i)
        if (!app::services::delivery::_is_blank(rows[i], best))
            data.append(QVariant(rows[i]));
    QVariantMap mapping;
    for (const auto& [key, column] : best)
        mapping.insert(key, column);
    // The sample is held at 0 or above because mid() takes a length of -1 to mean everything up to
    // the end.
    return {{QStringLiteral("headers"), headers},
            {QStringLiteral("header_row"), header},
            {QStringLiteral("mapping"), mapping},
            {QStringLiteral("rows"), data.mid(0, std::max(0, sample))},
            {QStringLiteral("total"), data.size()},
            {QStringLiteral("all_rows"), data}};
}

namespace {

// Walks FIELDS instead of the map, so a key that is not a known field is left out.
ColumnMapping mapping_from(const QVariantMap& m)
{
    ColumnMapping out;
    for (const Field& f : FIELDS)
        if (m.contains(f.key))
            out.insert(f.key, m.value(f.key).toInt());
    return out;
}

// Returns a reference into FIELDS, falling back to the first entry for an unknown key, so FIELDS
// must not be empty.
const Field& field_of(const QString& key)
{
    for (const Field& f : FIELDS)
        if (f.key == key)
            return f;
    return FIELDS.first();
}

}  // namespace

QVariantList read_items(const QString& path, const ColumnMapping& given, const std::optional<QString>& default_date)
{
    const QVariantMap p = preview(path, 0);
    // A given mapping replaces the detected one as a whole; the two are not merged.
    const ColumnMapping mapping = given.isEmpty() ? mapping_from(p.value(QStringLiteral("mapping")).toMap()) : given;
    for (const QString& key : REQUIRED)
        if (!mapping.contains(key))
            throw ServiceError(QStringLiteral("ستون «") + field_of(key).label +
                               QStringLiteral("» در فایل پیدا نشد. سرستون‌های فایل: ") +
                               p.value(QStringLiteral("headers")).toStringList().mid(0, 12).join(QStringLiteral("، ")));
    // The columns once, not once a row.
    const auto column = [&mapping](const char* key) { return mapping.value(QLatin1String(key)); };
    const int tonnage_at = column("tonnage"), plate_at = column("plate"), date_at = column("date"),
              customer_at = column("customer"), driver_at = column("driver_name"), ref_at = column("ref"),
              region_at = column("region");
    const auto cell = [](const Row& row, int i) { return i >= 0 && i < row.size() ? row[i] : QVariant(); };
    // A file's dates repeat down its rows: each distinct date text is read once.
    QHash<QString, QVariant> dates;
    // Only text cells go through the cache, as it is keyed by text. A date that could not be read
    // is remembered as null too, and default_date stays the same for the whole call, so a stored
    // answer holds for later rows.
    const auto date_of = [&](const QVariant& v) {
        if (v.typeId() != QMetaType::QString)
            return opt(bill_import::_to_date(v, default_date));
        const QString text = v.toString();
        auto it = dates.constFind(text);
        if (it == dates.cend())
            it = dates.insert(text, opt(bill_import::_to_date(v, default_date)));
        return *it;
    };
    const QVariantList rows = p.value(QStringLiteral("all_rows")).toList();
    QVariantList items;
    items.reserve(rows.size());
    for (const QVariant& rv : rows) {
        const Row row = rv.toList();
        // A row without a readable tonnage, or below without a usable plate, is left out with no
        // error.
        const std::optional<double> delivered = parse_tonnage(cell(row, tonnage_at));
        if (!delivered)
            continue;
        // Read once: its key and its shown text both come from its parts.
        const std::optional<drivers::PlateParts> plate = drivers::_parse_plate_parts(cell(row, plate_at));
        // The same demand as in _bill_plate_key. Without it a half-read plate would yield a key
        // with one number part missing.
        if (!plate || plate->three.trimmed().isEmpty() || plate->two.trimmed().isEmpty())
            continue;
        const auto text = [&](int at) { return opt(bill_import::_text(cell(row, at))); };
        items.append(OrderedMap()
                         .add(QStringLiteral("customer"), text(customer_at))
                         .add(QStringLiteral("date"), date_of(cell(row, date_at)))
                         .add(QStringLiteral("delivered"), *delivered)
                         .add(QStringLiteral("driver_name"), text(driver_at))
                         .add(QStringLiteral("plate"), drivers::plate_text(plate->two, plate->letter, plate->three,
                                                                           plate->iran))
                         .add(QStringLiteral("plate_key"), key_of(plate->three, plate->letter, plate->two))
                         .add(QStringLiteral("ref"), text(ref_at))
                         .add(QStringLiteral("region"), text(region_at))
                         .take());
    }
    return items;
}

}  // namespace app::services::delivery
