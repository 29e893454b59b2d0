/*
 * Turns a factory's delivery file into delivered weights on bills, and works out the freight
 * payable from them. A file's rows become items with a weight in kilograms and a plate key; match
 * sums them by day and plate, finds the bills of that plate on or near the day and splits the sum
 * among them; apply stores the shares. The steps hand each other plain maps, so the key names are
 * the contract between them. Before a stored weight changes, the bills' days are checked for
 * locks: apply and clear pass over locked bills, while set_delivered_weights refuses the whole
 * call.
 */
#include "app/services/delivery.h"
#include "app/core/value_kind.h"
#include "app/services/base/base.h"
#include "app/services/bills/bills.h"
#include "app/services/drivers/drivers.h"

#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/core/money.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <tuple>

namespace app::services::delivery {

namespace {

using app::core::value_kind::is_number;

// A number as six decimals without the trailing zeros: 25.3 -> "25.3", 25.0 -> "25".
QString number_text(double x)
{
    // The 'f' format writes the point and six decimals, so the trimming loop stops at the point
    // and cannot eat zeros of the whole part: 100 gives "100.000000", then "100.", then "100".
    QString text = QString::number(app::core::money::round_half_even(x, 6), 'f', 6);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// A map made of its entries given in key order: each lands at the end, with
// no search for its place.
class OrderedMap {
public:
    // Keys should come in ascending order. A key out of order still lands in its right place, only
    // at the cost of a search, but a key given twice keeps its first value, since emplace_hint
    // does not overwrite.
    OrderedMap& add(const QString& key, QVariant value)
    {
        map_.emplace_hint(map_.end(), key, std::move(value));
        return *this;
    }
    // Moves the entries out, so it is the last call on the object.
    QVariantMap take() { return QVariantMap(std::move(map_)); }

private:
    std::map<QString, QVariant> map_;
};

}  // namespace

// Each field has the key used in mappings and items, the label shown to the user when its column
// is missing, and the header wordings that _map_fields scores a column against.
const QList<Field> FIELDS {
    {QStringLiteral("date"), QStringLiteral("تاریخ"),
     {QStringLiteral("تاریخ حواله"), QStringLiteral("تاریخ بارگیری"), QStringLiteral("تاریخ تحویل"), QStringLiteral("تاریخ")}},
    {QStringLiteral("plate"), QStringLiteral("پلاک"),
     {QStringLiteral("شماره پلاک"), QStringLiteral("پلاک خودرو"), QStringLiteral("پلاک")}},
    {QStringLiteral("tonnage"), QStringLiteral("تناژ تحویلی"),
     {QStringLiteral("تحویلی"), QStringLiteral("تناژ تحویلی"), QStringLiteral("مقدار تحویل"), QStringLiteral("وزن تحویل"),
      QStringLiteral("تناژ"), QStringLiteral("مقدار"), QStringLiteral("وزن")}},
    {QStringLiteral("ref"), QStringLiteral("شماره توزیع"),
     {QStringLiteral("شماره توزیع"), QStringLiteral("شماره حواله"), QStringLiteral("شماره بارگیری"), QStringLiteral("حواله")}},
    {QStringLiteral("driver_name"), QStringLiteral("حمل کننده / راننده"),
     {QStringLiteral("حمل کننده"), QStringLiteral("حمل‌کننده"), QStringLiteral("نام راننده"), QStringLiteral("راننده")}},
    {QStringLiteral("customer"), QStringLiteral("نام مشتری"),
     {QStringLiteral("نام مشتری"), QStringLiteral("مشتری"), QStringLiteral("گیرنده"), QStringLiteral("خریدار")}},
    {QStringLiteral("region"), QStringLiteral("منطقه"),
     {QStringLiteral("منطقه جغرافیایی"), QStringLiteral("منطقه"), QStringLiteral("مقصد")}},
};

// Without these columns read_items refuses the file, and a row with none of them filled counts as
// blank in _is_blank.
const QStringList REQUIRED {QStringLiteral("plate"), QStringLiteral("tonnage")};

QString _cell_text(const QVariant& v)
{
    if (bill_import::_is_false(v))
        return {};
    return bill_import::_text_form(v).trimmed();
}

// Pairs fields with columns greedily: all pairs with a score above 0 are ranked, and the best pair
// whose field and column are both still free is taken. If A scores 90 and B 80 on column 0, A gets
// it and B falls back to its next best column, or to none.
ColumnMapping _map_fields(const QStringList& headers, const QList<Field>& fields)
{
    struct Candidate {
        int score;
        QString key;
        int column;
    };
    // Headers are cut once before scoring, so a long text cell in a row tried as a header does not
    // make each comparison long.
    QStringList scored;
    scored.reserve(headers.size());
    for (const QString& h : headers)
        scored.append(h.left(bill_import::HEADER_SCORE_CHARS));
    QList<Candidate> candidates;
    for (const Field& f : fields)
        for (int j = 0; j < scored.size(); ++j)
            if (const int score = bill_import::_score(scored[j], f.hints); score > 0)
                candidates.append({score, f.key, j});
    // Best score first. Equal scores are settled by the greater key and then the greater column,
    // so the result does not hang on chance: a field scoring the same on columns 1 and 4 takes 4.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return std::tie(a.score, a.key, a.column) > std::tie(b.score, b.key, b.column);
    });
    ColumnMapping mapping;
    QSet<int> taken;
    for (const Candidate& c : candidates) {
        // A field keeps its first, best column, and a column serves one field only.
        if (mapping.contains(c.key) || taken.contains(c.column))
            continue;
        mapping.insert(c.key, c.column);
        taken.insert(c.column);
    }
    return mapping;
}

ColumnMapping auto_mapping(const QStringList& headers) { return _map_fields(headers, FIELDS); }

namespace {

// The figures of a tonnage are read by hand, as the patterns
// ^([0-9]+)\s*[/.\\-]\s*([0-9]{1,3})$ and ^[0-9]+(\.[0-9]+)?$ read them (their
// \s the ASCII blanks, their $ the end or a last line feed): every row of a
// factory file holds one.
bool ascii_digit(QChar c) { return c >= u'0' && c <= u'9'; }
bool pattern_blank(QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Drops one line feed at most; a second one stays and makes the figure unreadable.
QStringView figure_body(QStringView s) { return s.endsWith(u'\n') ? s.chopped(1) : s; }

// Gives the index of the first character from i on that is no digit; a result equal to i means
// there was no digit at all.
qsizetype digits_from(QStringView s, qsizetype i)
{
    while (i < s.size() && ascii_digit(s[i]))
        ++i;
    return i;
}

// "25/300": the tons and the kilos parts.
struct TonsKilos {
    QStringView tons, kilos;
};
// The parts are views into the text passed in, so that text must outlive them and stay unchanged
// while they are used.
std::optional<TonsKilos> tons_kilos(QStringView text)
{
    const QStringView s = figure_body(text);
    const qsizetype tons_end = digits_from(s, 0);
    if (tons_end == 0)
        return std::nullopt;
    qsizetype i = tons_end;
    while (i < s.size() && pattern_blank(s[i]))
        ++i;
    // One separator is required: bare digits such as "25300" are no tons and kilos pair and are
    // left to plain_figure.
    if (i == s.size() || !(s[i] == u'/' || s[i] == u'.' || s[i] == u'\\' || s[i] == u'-'))
        return std::nullopt;
    ++i;
    while (i < s.size() && pattern_blank(s[i]))
        ++i;
    // The kilos must be one to three digits and reach the end of the text. "25.3456" fails here
    // and is read as a decimal figure instead.
    const qsizetype kilos_end = digits_from(s, i);
    if (kilos_end != s.size() || kilos_end - i < 1 || kilos_end - i > 3)
        return std::nullopt;
    return TonsKilos {s.first(tons_end), s.sliced(i, kilos_end - i)};
}

// Digits, and a fraction of digits after a point.
bool plain_figure(QStringView text)
{
    const QStringView s = figure_body(text);
    const qsizetype whole_end = digits_from(s, 0);
    if (whole_end == 0)
        return false;
    if (whole_end == s.size())
        return true;
    if (s[whole_end] != u'.')
        return false;
    // A point needs at least one digit after it, so "25." is refused.
    const qsizetype fraction_end = digits_from(s, whole_end + 1);
    return fraction_end > whole_end + 1 && fraction_end == s.size();
}

}  // namespace

// Reads a delivered weight into kilograms, or nullopt when there is no usable figure. "25/300" is
// 25 tons and 300 kilos, 25300; "25" is below 1000 and so tons, 25000; "24920" is already
// kilograms. The size of the figure tells tons from kilograms, not the unit written beside it.
std::optional<double> parse_tonnage(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    // A number cell is turned into text first, so that 25.3 held as a number and "25.3" typed as
    // text go through the same reading and give the same 25300.
    QString s = is_number(v) ? number_text(v.toDouble()) : app::core::jalali::to_latin_digits(v.toString()).trimmed();
    if (s.isEmpty())
        return std::nullopt;
    // A comma is a digit group sign here and not a decimal point: "24,920" becomes "24920", which
    // is kilograms.
    s.remove(QLatin1Char(',')).remove(QChar(0x066C)).remove(QLatin1Char(' '));
    // The longer Persian word stands before its own beginning in the alternation; the other way
    // round, the short form would match first and leave the rest of the word in the figure.
    static const QRegularExpression units(QStringLiteral("(کیلوگرم|کیلو|kg|KG|تن|ton|TON)"));
    // Every unit starts with one of these letters: a figure without them has none to remove.
    if (std::any_of(s.cbegin(), s.cend(), [](QChar c) {
            return c == QChar(0x06A9) || c == QChar(0x062A) || c == u'k' || c == u'K' || c == u't' || c == u'T';
        }))
        s.remove(units);
    if (s.isEmpty())
        return std::nullopt;

    // Only a tons part below 1000 is tons: "24920.5" is a kilogram figure with a fraction.
    // Both parts are whole numbers: read as such (a tons part too long to
    // read as one is no tons part either).
    if (const std::optional<TonsKilos> m = tons_kilos(s)) {
        // toLongLong reports failure for digits beyond its range; such a figure falls through to
        // the plain reading below.
        bool whole = false;
        const qint64 tons = m->tons.toLongLong(&whole);
        if (whole && tons < 1000) {
            // The digits after the separator are read as a decimal fraction of a ton, filled up to
            // three places: "25/3" and "25/30" both mean 300 kilos, and "25/05" means 50.
            const int kilos = m->kilos.toInt() * (m->kilos.size() == 1 ? 100 : m->kilos.size() == 2 ? 10 : 1);
            return double(tons) * 1000.0 + double(kilos);
        }
    }
    // Reached by whole figures, by fractions longer than three digits and by tons parts of 1000 or
    // more. Whatever text is left over, a minus sign included, makes the figure unreadable.
    if (!plain_figure(s))
        return std::nullopt;
    const double x = s.toDouble();
    if (x <= 0)
        return std::nullopt;
    // Tons times 1000 is kept to the gram, so 25.3456 reads as 25,345.6 kg and not a binary neighbour.
    return x >= 1000 ? x : app::core::money::round_half_even(x * 1000.0, 3);
}

// Gathers the freight settings under the names basis, step and marker, with defaults filled in, as
// payable_freight takes them.
QVariantMap settings(Context& ctx)
{
    // The default given to get_setting serves a missing setting; one stored as empty text needs
    // the check below to become "bill" as well.
    QString basis = ctx.db.get_setting(QStringLiteral("freight_basis"), QStringLiteral("bill")).toString();
    if (basis.isEmpty())
        basis = QStringLiteral("bill");
    const std::optional<double> round =
        app::core::db::parse_setting_number(ctx.db.get_setting(QStringLiteral("freight_round")).toString());
    // A step that does not read as a finite number becomes 1000, and a fraction is cut off, so
    // 500.7 gives 500. A stored 0 stays 0, which round_amount takes as no rounding.
    const qint64 step = round && std::isfinite(*round) ? static_cast<qint64>(std::trunc(*round)) : 1000;
    const QString marker = ctx.db.get_setting(QStringLiteral("freight_marker"), QString()).toString().trimmed();
    return {{QStringLiteral("basis"), basis}, {QStringLiteral("step"), step}, {QStringLiteral("marker"), marker}};
}

// Rounds to a whole number, then to a multiple of step, then writes the marker's digits over the
// last digits. 12,345,678 with step 1000 and marker "11" becomes 12,346,000 and then 12,346,011.
// The marker has to come last, or the rounding would wipe it out.
qint64 round_amount(double value, qint64 step, const QString& marker)
{
    using app::core::money::round_half_even;
    qint64 amount = round_half_even(value);
    // A step of 1, 0 or below leaves the whole number as it is, and this also keeps a zero step
    // from being divided by.
    if (step > 1)
        amount = round_half_even(static_cast<double>(amount) / static_cast<double>(step)) * step;
    // Only the marker's digits count, Persian ones included; a marker without digits changes
    // nothing.
    QString digits;
    for (const QChar c : app::core::jalali::to_latin_digits(marker))
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    // A marker longer than an amount can be keeps its last digits.
    digits = digits.right(18);
    if (!digits.isEmpty()) {
        // The modulus follows the number of digits and not their value, so the leading zero of
        // "07" counts: 12,345,699 becomes 12,345,607. With 18 digits at most it reaches 10^18,
        // which still fits a qint64, while 10^19 would not.
        qint64 modulus = 1;
        for (qsizetype i = 0; i < digits.size(); ++i)
            modulus *= 10;
        // C++ gives the remainder the sign of the amount. Unadjusted, -5 with marker "11" would
        // lose its tail of -5 and come out as 11; with the tail counted as 95 it becomes -89 and
        // ends as 0 below.
        qint64 tail = amount % modulus;
        if (tail < 0)
            tail += modulus;  // the tail of a negative amount counts upward, as the floor does
        amount = amount - tail + digits.toLongLong();
    }
    // A freight is not allowed below zero, whatever the rounding and the marker made of it.
    return std::max<qint64>(0, amount);
}

namespace {

// The text of a bill row's value with Latin digits and no blanks around it;
// nullopt when the value is held as a number (or is null), read as such.
std::optional<QString> row_text(const QVariant& value)
{
    // The nullopt tells the caller to read the value itself. A blank text gives an empty string
    // instead, which both callers take as 0.
    if (value.isNull() || is_number(value) || value.typeId() == QMetaType::Bool)
        return std::nullopt;
    return app::core::jalali::to_latin_digits(value.toString()).trimmed();
}

// A bill row's freight: missing, null and blank are 0; a text that holds no
// amount, or a value beyond every whole number of rials, is a fault of the
// caller's data, never a silent 0.
qint64 row_freight(const QVariantMap& row)
{
    const QVariant value = row.value(QStringLiteral("freight_amount"));
    if (value.isNull())
        return 0;
    const std::optional<QString> text = row_text(value);
    if (text && text->isEmpty())
        return 0;
    // Text is handed on in its cleaned form, with Latin digits and no outer blanks; a number goes
    // as it is.
    if (const std::optional<qint64> amount = app::core::money::read_amount(text ? QVariant(*text) : value))
        return *amount;
    throw std::invalid_argument("the bill's freight_amount holds no whole number of rials: "
                                + (text ? *text : value.toString()).toStdString());
}

// A bill row's tonnage in kilograms, read as `row_freight` reads the freight
// (digit group separators dropped, as a typed tonnage has them).
double row_weight(const QVariantMap& row, const QString& key)
{
    const QVariant value = row.value(key);
    if (std::optional<QString> text = row_text(value)) {
        if (text->isEmpty())
            return 0.0;
        text->remove(QLatin1Char(',')).remove(QChar(0x066C));
        // Text that is no number, or an infinite one, throws with the key's name in the message,
        // so that a damaged weight does not pass for a missing one.
        const std::optional<double> kg = app::core::db::parse_setting_number(*text);
        if (!kg || !std::isfinite(*kg))
            throw std::invalid_argument("the bill's " + key.toStdString() + " holds no number: " + text->toStdString());
        return *kg;
    }
    const double kg = value.toDouble();
    if (!std::isfinite(kg))
        throw std::invalid_argument("the bill's " + key.toStdString() + " is not a finite number");
    return kg;
}

}  // namespace

// Pays by the delivered tons when the basis is "delivery" and both weights are there, otherwise by
// the bill. A freight of 50,000,000 on 25,000 kg is a rate of 2,000,000 a ton; with 24,500 kg
// delivered the amount is 49,000,000 and diff is -1,000,000. basis_used tells which way was taken.
QVariantMap payable_freight(const QVariantMap& row, const QString& basis, qint64 step, const QString& marker)
{
    const qint64 freight = row_freight(row);
    const double weight = row_weight(row, QStringLiteral("weight"));
    const double delivered = row_weight(row, QStringLiteral("delivered_weight"));
    const bool on_delivery = basis == QLatin1String("delivery");
    qint64 amount = freight;
    // The rate is per ton while the weights are in kilograms. A bill without weight gets the rate
    // 0, which avoids a division by zero.
    double rate = weight != 0.0 ? static_cast<double>(freight) / (weight / 1000.0) : 0.0;
    QString used = QStringLiteral("bill");
    QString note;
    if (on_delivery && weight != 0.0 && delivered != 0.0) {
        amount = round_amount(rate * (delivered / 1000.0), step, marker);
        used = QStringLiteral("delivery");
    } else {
        // The bill's own freight is not rounded: step 0 switches that off and only the marker is
        // put on its tail. Without a marker it stays exactly as stored.
        if (!marker.isEmpty())
            amount = round_amount(static_cast<double>(freight), 0, marker);
        // The note explains why a delivery basis fell back to the bill. When both weights are
        // missing, it names the delivered one.
        if (on_delivery)
            note = delivered == 0.0 ? QStringLiteral("بدون تناژ تحویلی") : QStringLiteral("بدون تناژ بارنامه");
    }
    return {{QStringLiteral("amount"), amount},
            {QStringLiteral("rate"), rate},
            {QStringLiteral("basis_used"), used},
            {QStringLiteral("note"), note},
            {QStringLiteral("diff"), amount - freight}};
}


// ---- reading a factory file ----

namespace {

using base::ServiceError;
using bill_import::Row;
using bill_import::Rows;

// How many rows from the top of a file preview tries as the header row.
constexpr int HEADER_SEARCH = 15;

// The key is the three digits, the letter in its key form, then the two digits. The plate's iran
// part is left out, so plates that differ only there share a key. match builds the bills' keys in
// the same order without calling this, so a change here must be made there too.
QString key_of(const QVariant& three, const QVariant& letter, const QVariant& two)
{
    const QString a = drivers::_text_of(three).trimmed();
    const QString b = drivers::_key_letter(drivers::_text_of(letter).trimmed());
    const QString c = drivers::_text_of(two).trimmed();
    QString key;
    key.reserve(a.size() + b.size() + c.size());
    return key.append(a).append(b).append(c);
}

QStringList texts_of(const Row& row)
{
    QStringList texts;
    texts.reserve(row.size());
    for (const QVariant& v : row)
        texts << _cell_text(v);
    return texts;
}

// Turns nullopt into a null QVariant, the form in which items carry a missing text or date.
QVariant opt(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }

// A null or a value that is no number counts as 0, so sums go on over it.
double as_real(const QVariant& v)
{
    if (v.isNull())
        return 0.0;
    bool ok = false;
    const double x = v.toDouble(&ok);
    return ok ? x : 0.0;
}

// A stored 0 counts as no weight, so apply may fill it in.
bool is_set_weight(const QVariant& v) { return !v.isNull() && as_real(v) != 0.0; }

}  // namespace

// Goes through _bill_plate_key, so a plate written as one text and a driver's separate plate
// columns end in the same key.
std::optional<QString> _plate_key(const QVariant& value, const QVariant& iran)
{
    const std::optional<QVariantMap> p = drivers::parse_plate_string(value, iran);
    if (!p)
        return std::nullopt;
    return _bill_plate_key(*p);
}

// A plate without either group of digits has no key, since it would otherwise match others by the
// little that is left; the letter may be missing.
std::optional<QString> _bill_plate_key(const QVariantMap& row)
{
    const QString three = drivers::_text_of(row.value(QStringLiteral("plate_three"))).trimmed();
    const QString two = drivers::_text_of(row.value(QStringLiteral("plate_two"))).trimmed();
    if (three.isEmpty() || two.isEmpty())
        return std::nullopt;
    return key_of(three, row.value(QStringLiteral("plate_letter")), two);
}

// Tells whether a row holds no delivery: it has only blanks, or none of the mapped required
// columns is filled, or it is a total line without figures. When the mapping has no required
// column, the second test is left out.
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
    bool required = false;
    bool filled = false;
    for (const QString& key : REQUIRED) {
        if (!mapping.contains(key))
            continue;
        required = true;
        const int i = mapping.value(key);
        // One filled required cell is enough to keep the row. A column beyond the end of a short
        // row counts as unfilled.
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
    // The total's word must be all that the joined row holds, so a customer whose name contains it
    // is kept. A total line with figures in other cells does not match either; read_items drops it
    // when its plate or tonnage cannot be read.
    static const QRegularExpression total(QStringLiteral("^\\s*(جمع|جمع کل|مجموع|Total)\\s*[:：]?\\s*$"));
    return total.match(parts.join(QLatin1Char(' ')).trimmed()).hasMatch();
}

// Finds the header row and its columns, then gathers the data rows below it. The result holds both
// a sample for showing and all the rows, which read_items goes on with; total counts all of them.
// Rows above the header are ignored.
QVariantMap preview(const QString& path, int sample)
{
    const Rows rows = bill_import::_read_rows(path);
    int header = 0;
    ColumnMapping best;
    for (int i = 0; i < std::min<qsizetype>(HEADER_SEARCH, rows.size()); ++i) {
        const ColumnMapping m = auto_mapping(texts_of(rows[i]));
        // Only a row with more mapped fields replaces the best one, so the earliest wins a tie.
        // When no row maps a field, the first row stays the header and the mapping is empty.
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
            // A column without a header text gets a name with its number, counted from 1, so each
            // column can be told apart.
            headers << (t.isEmpty() ? QStringLiteral("ستون ") + QString::number(j + 1) : t);
        }
    }
    QVariantList data;
    for (int i = header + 1; i < rows.size(); ++i)
        if (!app::services::delivery::_is_blank(rows[i], best))
            data.append(QVariant(rows[i]));
    QVariantMap mapping;
    for (const auto& [key, column] : best)
        mapping.insert(key, column);
    // A negative sample gives no sample rows, where a negative length passed to mid would mean all
    // of them.
    return {{QStringLiteral("headers"), headers},
            {QStringLiteral("header_row"), header},
            {QStringLiteral("mapping"), mapping},
            {QStringLiteral("rows"), data.mid(0, std::max(0, sample))},
            {QStringLiteral("total"), data.size()},
            {QStringLiteral("all_rows"), data}};
}

namespace {

// Brings the mapping back from the map form preview gives it; only keys listed in FIELDS are taken
// over.
ColumnMapping mapping_from(const QVariantMap& m)
{
    ColumnMapping out;
    for (const Field& f : FIELDS)
        if (m.contains(f.key))
            out.insert(f.key, m.value(f.key).toInt());
    return out;
}

const Field& field_of(const QString& key)
{
    for (const Field& f : FIELDS)
        if (f.key == key)
            return f;
    // Keeps the reference valid for an unknown key; the keys of REQUIRED are all found above.
    return FIELDS.first();
}

}  // namespace

// Makes one item for each row whose tonnage and plate can both be read; other rows are passed over
// without an error. A given mapping replaces the found columns as a whole, but the header row and
// the dropping of blank rows stay as preview decided them.
QVariantList read_items(const QString& path, const ColumnMapping& given, const std::optional<QString>& default_date)
{
    const QVariantMap p = preview(path, 0);
    const ColumnMapping mapping = given.isEmpty() ? mapping_from(p.value(QStringLiteral("mapping")).toMap()) : given;
    // Checked before a row is read: a missing column would otherwise look like a file without
    // deliveries. The message lists up to 12 headers so that the user can see what the file has.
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
    // An index that is negative or past the end of a short row reads as null, so a missing
    // optional cell needs no special case.
    const auto cell = [](const Row& row, int i) { return i >= 0 && i < row.size() ? row[i] : QVariant(); };
    // A file's dates repeat down its rows: each distinct date text is read once.
    QHash<QString, QVariant> dates;
    const auto date_of = [&](const QVariant& v) {
        // Only text is remembered by its content; a date cell of another type is converted each
        // time. The text is enough as the key because default_date is the same for the whole file.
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
        const std::optional<double> delivered = parse_tonnage(cell(row, tonnage_at));
        if (!delivered)
            continue;
        // Read once: its key and its shown text both come from its parts.
        const std::optional<drivers::PlateParts> plate = drivers::_parse_plate_parts(cell(row, plate_at));
        // Both groups of digits must be there, the same condition _bill_plate_key sets for a bill,
        // as a key without them could find no bill.
        if (!plate || plate->three.trimmed().isEmpty() || plate->two.trimmed().isEmpty())
            continue;
        const auto text = [&](int at) { return opt(bill_import::_text(cell(row, at))); };
        // The keys stand in alphabetical order, as OrderedMap wants them; a new one belongs in its
        // sorted place.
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

// ---- matching ----

namespace {

// The factory rows of one plate on one day (or undated), summed.
struct Group {
    // Text rather than a date, so both the sorting of the groups and the search for the first and
    // last day compare characters and need a format that sorts by day.
    QString day;  // the date's text, empty when undated: the group's sort key with the plate key
    QVariant date;  // null when undated
    QString plate_key;
    QVariant plate;  // the first row's
    double delivered = 0.0;
    QStringList refs;
    int rows = 0;
    QVariant driver_name;  // the first row's
};

// The form in which a group goes into the unmatched list. Matched entries carry the same keys with
// the same meaning, next to those of the bill.
QVariantMap group_map(const Group& g)
{
    return OrderedMap()
        .add(QStringLiteral("date"), g.date)
        .add(QStringLiteral("delivered"), g.delivered)
        .add(QStringLiteral("driver_name"), g.driver_name)
        .add(QStringLiteral("plate"), g.plate)
        .add(QStringLiteral("plate_key"), g.plate_key)
        .add(QStringLiteral("refs"), g.refs)
        .add(QStringLiteral("rows"), g.rows)
        .take();
}

}  // namespace

// Sums the items by day and plate, reads the bills of the days covered in one query, finds each
// group's bills on the nearest day that has some, and splits the group's weight among them.
// Nothing is written. A bill reached by more than one group is marked as a conflict, and groups
// without a bill are returned as unmatched.
QVariantMap match(Context& ctx, const QVariantList& items, int date_window, bool only_after_receipt)
{
    ctx.require(QStringLiteral("bills.view"));
    // A negative window counts as 0, the exact day only.
    date_window = std::max(0, date_window);
    // The groups in the order first met, found by (date or empty, plate key);
    // taken in key order once all are summed.
    using GroupKey = std::pair<QString, QString>;
    std::vector<Group> groups;
    QHash<GroupKey, qsizetype> group_of;
    group_of.reserve(items.size());
    const QString DATE = QStringLiteral("date");
    const QString PLATE_KEY = QStringLiteral("plate_key");
    const QString DELIVERED = QStringLiteral("delivered");
    const QString REF = QStringLiteral("ref");
    const QString PLATE = QStringLiteral("plate");
    const QString DRIVER_NAME = QStringLiteral("driver_name");
    for (const QVariant& v : items) {
        const QVariantMap row = v.toMap();
        // One walk over the row's few entries instead of a search for each.
        QVariant date, plate_key, delivered, ref, plate, driver_name;
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            const QString& name = it.key();
            if (name == DATE)
                date = it.value();
            else if (name == PLATE_KEY)
                plate_key = it.value();
            else if (name == DELIVERED)
                delivered = it.value();
            else if (name == REF)
                ref = it.value();
            else if (name == PLATE)
                plate = it.value();
            else if (name == DRIVER_NAME)
                driver_name = it.value();
        }
        // Undated rows share the empty day, so they are summed by plate in a group of their own.
        GroupKey k {date.isNull() ? QString() : date.toString(), plate_key.toString()};
        auto found = group_of.constFind(k);
        if (found == group_of.cend()) {
            Group& g = groups.emplace_back();
            g.day = k.first;
            // An empty date text is stored as null, so the result shows one form of undated.
            g.date = date.toString().isEmpty() ? QVariant() : date;
            g.plate_key = k.second;
            g.plate = plate;
            g.driver_name = driver_name;
            // The group has already copied both parts of the key, which this line moves away; it
            // has to stay after those copies.
            found = group_of.insert(std::move(k), qsizetype(groups.size()) - 1);
        }
        // Groups are found by index and not by a kept reference, because the vector may move its
        // elements as it grows.
        Group& g = groups[size_t(*found)];
        // A plate with two loads of 12,000 and 12,500 kg on one day is one group of 24,500 with
        // rows at 2. The references are all kept, repeated ones too.
        g.delivered += as_real(delivered);
        g.rows += 1;
        if (const QString text = ref.toString(); !text.isEmpty())
            g.refs << text;
    }
    group_of.clear();
    std::vector<qsizetype> order(groups.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    // No two groups have the same day and plate key, so the order is fixed without a stable sort.
    // Undated groups, with their empty day, come first.
    std::sort(order.begin(), order.end(), [&groups](qsizetype a, qsizetype b) {
        const Group& x = groups[size_t(a)];
        const Group& y = groups[size_t(b)];
        return std::tie(x.day, x.plate_key) < std::tie(y.day, y.plate_key);
    });
    QStringList dates;
    // The order goes by day, so equal days are neighbours and a look at the last one is enough to
    // drop repeats. The list comes out ascending, which the range below relies on.
    for (const qsizetype at : order)
        if (const QString& day = groups[size_t(at)].day; !day.isEmpty() && (dates.isEmpty() || dates.last() != day))
            dates << day;
    // An empty item list, or one with undated rows only, ends here, as no range of days could be
    // built from it.
    if (dates.isEmpty())
        throw ServiceError(QStringLiteral("در فایل کارخانه تاریخ معتبری پیدا نشد."));
    // The range is widened by the window on both sides, so that the first and last days also find
    // their neighbours: days 3 to 7 with a window of 2 read the bills of days 1 to 9.
    const QString lo = app::core::jalali::add_days(dates.first(), -date_window);
    const QString hi = app::core::jalali::add_days(dates.last(), date_window);

    // The plate comes from the bill's driver, so the join leaves out bills without one. The
    // driver's name is the one on the bill, or the full name from the driver's record when the
    // bill has none.
    const app::core::db::CompactRows bills = ctx.db.fetch_compact(
        QStringLiteral("SELECT b.id, b.date, b.bill_no, b.weight, b.freight_amount, b.delivered_weight, "
                       "b.is_after_receipt, b.ar_status, "
                       "CASE WHEN b.driver_name IS NULL OR b.driver_name = '' THEN d.full_name ELSE b.driver_name END "
                       "AS driver_name, d.plate_two, d.plate_letter, d.plate_three, d.plate_iran "
                       "FROM bills b JOIN drivers d ON d.id = b.driver_id "
                       "WHERE b.date BETWEEN :lo AND :hi"),
        {{QStringLiteral("lo"), lo}, {QStringLiteral("hi"), hi}});
    // The columns by position: thousands of bills are read here, each value by name would search for it.
    struct Positions {
        int id, date, bill_no, weight, freight, delivered, ar, ar_status, driver, two, letter, three;
    } p {};
    // Dates, plates, names and states repeat down thousands of bills: each
    // distinct text is read once, and the entries share it.
    app::core::db::TextReader texts;
    const auto cell = [&texts](const app::core::db::CompactRow& b, int at) {
        const app::core::db::ResultBlock* block = b.block();
        // Only text cells go through the shared reader; numbers and nulls are taken straight from
        // the row.
        return block && block->kind(b.block_row(), at) == app::core::db::ResultBlock::Kind::Text ? QVariant(texts(b, at))
                                                                                                 : b.at(at);
    };
    // The plates and days the file holds, numbered: a bill of any other plate
    // is passed over, and a bill is found by the two numbers.
    const auto number = [](QHash<QString, quint32>& numbers, const QString& text) {
        auto it = numbers.constFind(text);
        // The size is taken before the insertion, so the numbers run 0, 1, 2 in the order the
        // texts are first met.
        if (it == numbers.cend())
            it = numbers.insert(text, quint32(numbers.size()));
        return *it;
    };
    QHash<QString, quint32> plate_ids;
    plate_ids.reserve(qsizetype(groups.size()));
    for (const Group& g : groups)
        number(plate_ids, g.plate_key);
    // Filled only from bills whose plate the file holds; a day that is not in it has no bill to
    // offer.
    QHash<QString, quint32> day_ids;
    // The day takes the upper 32 bits and the plate the lower, so no two pairs collide: day 3 and
    // plate 5 give 12884901893.
    const auto find_key = [](quint32 day, quint32 plate) { return (quint64(day) << 32) | plate; };
    // The bills of each (day, plate), in bill order; whether each is after receipt.
    QHash<quint64, QList<int>> index;
    std::vector<char> after_receipt(size_t(bills.size()), 0);
    if (!bills.isEmpty()) {
        const auto& cols = *bills.first().columns();
        // The columns are the same for all rows, so the first one's serve. With no bills the
        // positions stay 0 and are not used, since no group then has a candidate.
        p = {cols.position(QStringLiteral("id")),
             cols.position(QStringLiteral("date")),
             cols.position(QStringLiteral("bill_no")),
             cols.position(QStringLiteral("weight")),
             cols.position(QStringLiteral("freight_amount")),
             cols.position(QStringLiteral("delivered_weight")),
             cols.position(QStringLiteral("is_after_receipt")),
             cols.position(QStringLiteral("ar_status")),
             cols.position(QStringLiteral("driver_name")),
             cols.position(QStringLiteral("plate_two")),
             cols.position(QStringLiteral("plate_letter")),
             cols.position(QStringLiteral("plate_three"))};
        // At most one key for each group and each day of its window, and no more keys than bills:
        // enough room without growing.
        index.reserve(std::min<qsizetype>(bills.size(), qsizetype(groups.size()) * (2 * date_window + 1)));
        // A column's distinct stored texts each put once in the form the
        // plate key takes (repeated short texts share one stored value).
        const auto form = [](QHash<quint64, QString>& forms, const app::core::db::CompactRow& b, int at,
                             QString (*make)(const QVariant&)) {
            const app::core::db::ResultBlock* block = b.block();
            // A cell that is not text has no stored text to be remembered by, so its form is made
            // anew each time.
            if (!block || block->kind(b.block_row(), at) != app::core::db::ResultBlock::Kind::Text)
                return make(b.at(at));
            const quint64 stored = block->cell_key(b.block_row(), at);
            auto it = forms.constFind(stored);
            if (it == forms.cend())
                it = forms.insert(stored, make(QVariant(QString::fromUtf8(block->utf8(b.block_row(), at)))));
            return *it;
        };
        const auto number_part = [](const QVariant& v) { return drivers::_text_of(v).trimmed(); };
        const auto letter_part = [](const QVariant& v) { return drivers::_key_letter(drivers::_text_of(v).trimmed()); };
        // The letters need a map of their own: a form is remembered by the stored text alone, and
        // letter_part makes another form of it than number_part does.
        QHash<quint64, QString> threes, twos, letters;
        QString key;
        for (int i = 0; i < bills.size(); ++i) {
            const auto& b = bills[i];
            const QString three = form(threes, b, p.three, number_part);
            const QString two = form(twos, b, p.two, number_part);
            if (three.isEmpty() || two.isEmpty())
                continue;
            // The bill's plate key, written over the last one's: only a key
            // the file holds is kept, as its number.
            key.resize(0);
            // The same order and forms as in key_of; if the two differed, the file's plates would
            // no longer find their bills.
            key.append(three).append(form(letters, b, p.letter, letter_part)).append(two);
            const auto plate = plate_ids.constFind(key);
            if (plate == plate_ids.cend())
                continue;
            const quint32 day = number(day_ids, cell(b, p.date).toString());
            index[find_key(day, *plate)].append(i);
            // Kept by bill row, so that the choice among candidates below does not read the cell
            // again.
            after_receipt[size_t(i)] = b.at(p.ar).toBool();
        }
        // The range is read unsorted, as SQLite finds it (sorting thousands of
        // wide rows there is dearer than this): only the few bills of one day
        // and plate are put in bill order.
        for (QList<int>& rows : index)
            if (rows.size() > 1)
                std::sort(rows.begin(), rows.end(), [&bills, &p](int a, int b) {
                    return bills[a].at(p.id).toLongLong() < bills[b].at(p.id).toLongLong();
                });
    }

    // Each group's bills first, so that an entry is made whole once: whether
    // its bill is reached by another entry too is known before it is made.
    std::vector<QList<int>> reached_by(groups.size());
    std::vector<int> reached(size_t(bills.size()), 0);  // by bill row (one row per bill): entries
    // The days looked at for a date, nearest first (the earlier of two), as
    // day numbers (none for a day without bills): worked out once a date, not
    // once a plate.
    QHash<QString, std::vector<std::optional<quint32>>> days_of;
    for (size_t n = 0; n < groups.size(); ++n) {
        const Group& g = groups[n];
        QList<int>& candidates = reached_by[n];
        // An undated group gets no candidates and ends up unmatched, even when its plate has bills
        // in the range.
        if (!g.day.isEmpty()) {
            auto days = days_of.find(g.day);
            if (days == days_of.end()) {
                std::vector<std::optional<quint32>> near;
                for (int step = 0; step <= 2 * date_window; ++step) {
                    // The offsets run 0, -1, 1, -2, 2 for a window of 2, so a nearer day always
                    // comes before a farther one.
                    const int offset = step == 0 ? 0 : (step % 2 ? -(step + 1) / 2 : step / 2);
                    const auto day = day_ids.constFind(app::core::jalali::add_days(g.day, offset));
                    near.push_back(day == day_ids.cend() ? std::nullopt : std::optional<quint32>(*day));
                }
                days = days_of.insert(g.day, std::move(near));
            }
            const quint32 plate = plate_ids.value(g.plate_key);
            for (const std::optional<quint32>& day : std::as_const(*days)) {
                // The search stops at the first day with bills of this plate. Bills of two days
                // are not mixed, and a bill on the exact day hides those around it.
                if (!candidates.isEmpty())
                    break;
                if (!day)
                    continue;
                candidates = index.value(find_key(*day, plate));
                // The bills after receipt alone when some are and some not
                // (when all are, or none, the bills stay as found).
                const auto ar_count = std::count_if(candidates.cbegin(), candidates.cend(),
                                                    [&](int c) { return after_receipt[size_t(c)] != 0; });
                // With three bills on the day, one of them after receipt, only that one is kept.
                // The narrowing comes before the counting below, so a bill left out here causes no
                // conflict.
                if (only_after_receipt && ar_count > 0 && ar_count < candidates.size()) {
                    QList<int> ar;
                    ar.reserve(ar_count);
                    for (int c : std::as_const(candidates))
                        if (after_receipt[size_t(c)])
                            ar << c;
                    candidates = ar;
                }
            }
        }
        // Counted over all groups before an entry is made: two loads on neighbouring days can both
        // lead to the same bill, and then both entries must show the conflict.
        for (int c : std::as_const(candidates))
            reached[size_t(c)] += 1;
    }

    QVariantList matched;
    QVariantList unmatched;
    for (const qsizetype at : order) {
        const Group& g = groups[size_t(at)];
        const QList<int>& candidates = reached_by[size_t(at)];
        if (candidates.isEmpty()) {
            unmatched.append(group_map(g));
            continue;
        }
        // The bills' own weights decide how the delivered sum is split.
        double total_weight = 0.0;
        for (int c : candidates)
            total_weight += as_real(bills[c].at(p.weight));
        for (int c : candidates) {
            const auto& b = bills[c];
            const double weight = as_real(b.at(p.weight));
            // Bills of 10,000 and 15,000 kg share 24,500 delivered as 0.4 and 0.6, which is 9,800
            // and 14,700. When no bill has a weight they share equally, and a single bill gets the
            // whole.
            const double share = candidates.size() >= 2 && total_weight != 0.0
                                     ? weight / total_weight
                                     : 1.0 / double(candidates.size());
            // One entry for each pair of group and bill, its keys again in alphabetical order.
            // delivered is the group's whole sum, while new_delivered is this bill's share and the
            // value that apply writes.
            matched.append(OrderedMap()
                               .add(QStringLiteral("ar_status"), cell(b, p.ar_status))
                               .add(QStringLiteral("bill_date"), cell(b, p.date))
                               .add(QStringLiteral("bill_driver"), cell(b, p.driver))
                               .add(QStringLiteral("bill_id"), b.at(p.id).toLongLong())
                               .add(QStringLiteral("bill_no"), b.at(p.bill_no))
                               .add(QStringLiteral("bill_weight"), weight)
                               .add(QStringLiteral("conflict"), reached[size_t(c)] > 1)
                               .add(QStringLiteral("date"), g.date)
                               .add(QStringLiteral("delivered"), g.delivered)
                               .add(QStringLiteral("driver_name"), g.driver_name)
                               .add(QStringLiteral("freight_amount"), b.at(p.freight))
                               .add(QStringLiteral("is_after_receipt"), after_receipt[size_t(c)] != 0)
                               .add(QStringLiteral("new_delivered"), app::core::money::round_half_even(g.delivered * share, 2))
                               .add(QStringLiteral("old_delivered"), b.at(p.delivered))
                               .add(QStringLiteral("plate"), g.plate)
                               .add(QStringLiteral("plate_key"), g.plate_key)
                               .add(QStringLiteral("refs"), g.refs)
                               .add(QStringLiteral("rows"), g.rows)
                               .take());
        }
    }
    // rows counts the items given, not the rows of the file; rows that read_items passed over are
    // not in it.
    return {{QStringLiteral("matched"), matched},
            {QStringLiteral("unmatched"), unmatched},
            {QStringLiteral("groups"), int(groups.size())},
            {QStringLiteral("rows"), int(items.size())}};
}

// ---- recording ----

namespace {

// The dates of the bills as stored now; a missing bill has none.
QHash<qint64, QString> bill_dates(Context& ctx, const QList<qint64>& ids)
{
    QHash<qint64, QString> dates;
    for (qint64 id : ids) {
        if (dates.contains(id))
            continue;
        // A bill that does not exist and one without a date both give null and stay out of the
        // result, which is how the callers notice them.
        const QVariant d = ctx.db.scalar(QStringLiteral("SELECT date FROM bills WHERE id = :id"), {{QStringLiteral("id"), id}});
        if (!d.isNull())
            dates.insert(id, d.toString());
    }
    return dates;
}

// The refusal of the bills service for a locked day, or empty when the day is open.
QString day_refusal(Context& ctx, const QString& date)
{
    // The checks report a locked day by throwing, so the exception is turned into text here. Only
    // ServiceError means a refusal; other errors go on to the caller.
    try {
        bills::ensure_day_open(ctx, {date});
        bills::_ensure_daily_open(ctx, {date});
    } catch (const ServiceError& e) {
        return e.message();
    }
    return {};
}

QSet<QString> locked_dates(Context& ctx, const QHash<qint64, QString>& dates)
{
    // Many bills share a day, so each distinct day is put to the checks once. An empty date is not
    // asked about and so counts as open.
    QSet<QString> seen;
    QSet<QString> locked;
    for (const QString& d : dates) {
        if (d.isEmpty() || seen.contains(d))
            continue;
        seen.insert(d);
        if (!day_refusal(ctx, d).isEmpty())
            locked.insert(d);
    }
    return locked;
}

const QString REF_SEPARATOR = QStringLiteral("، ");
// The longest reference text stored on a bill, in characters; the joined list is cut there, if
// need be in the middle of a reference.
constexpr int REF_LENGTH = 60;

}  // namespace

// Gives those of the bills whose day is locked. A bill without a stored date is not among them.
QSet<qint64> locked_bills(Context& ctx, const QList<qint64>& bill_ids)
{
    const QHash<qint64, QString> dates = bill_dates(ctx, bill_ids);
    const QSet<QString> locked = locked_dates(ctx, dates);
    QSet<qint64> out;
    for (auto it = dates.cbegin(); it != dates.cend(); ++it)
        if (locked.contains(it.value()))
            out.insert(it.key());
    return out;
}

// Writes the matched weights in two passes. The first counts how many live entries reach each
// bill, the second writes the bills reached once and not locked. The count must be complete before
// the first write, or the first of two rival entries would already be stored when the second
// turned up.
QVariantMap apply(Context& ctx, const QVariantList& matched)
{
    ctx.require_write(QStringLiteral("bills.edit"));
    QHash<qint64, int> reach;
    QList<qint64> ids;
    for (const QVariant& v : matched) {
        const QVariantMap e = v.toMap();
        // Skipped entries do not count towards a conflict: when two entries reach one bill and the
        // user skips one, the other is written. Entries whose bill already had a weight are left
        // out too, so existing weights are not overwritten.
        if (e.value(QStringLiteral("skip")).toBool() || is_set_weight(e.value(QStringLiteral("old_delivered"))))
            continue;
        bool ok = false;
        const qint64 id = e.value(QStringLiteral("bill_id")).toLongLong(&ok);
        // Thrown before the write begins, so a malformed list changes nothing.
        if (!ok)
            throw std::runtime_error("match entry without a bill id");
        reach[id] += 1;
        ids << id;
    }
    const QSet<qint64> locked = locked_bills(ctx, ids);
    int updated = 0;
    int already = 0;
    QSet<qint64> conflicts;
    QSet<qint64> locked_seen;
    QVariantList written;
    // The updates, the audit record and the notice all go through this one connection, so they
    // belong to the same write.
    ctx.db.write([&](app::core::db::Connection& c) {
        for (const QVariant& v : matched) {
            const QVariantMap e = v.toMap();
            if (e.value(QStringLiteral("skip")).toBool())
                continue;
            if (is_set_weight(e.value(QStringLiteral("old_delivered")))) {
                ++already;
                continue;
            }
            const qint64 id = e.value(QStringLiteral("bill_id")).toLongLong();
            // None of the rival entries is written, as nothing here tells which is right. The set
            // counts the bill once, however many entries reach it.
            if (reach.value(id) > 1) {
                conflicts.insert(id);
                continue;
            }
            if (locked.contains(id)) {
                locked_seen.insert(id);
                continue;
            }
            bool ok = false;
            const double kg = e.value(QStringLiteral("new_delivered")).toDouble(&ok);
            // Null is asked for by itself, so that a missing weight cannot pass for a weight of 0.
            if (!ok || e.value(QStringLiteral("new_delivered")).isNull())
                throw std::runtime_error("match entry without a delivered weight");
            const QString refs = e.value(QStringLiteral("refs")).toStringList().join(REF_SEPARATOR).left(REF_LENGTH);
            // Written together, so the reference on a bill belongs to the weight beside it; an
            // empty reference is stored as null.
            app::core::db::table(QStringLiteral("bills"))
                .update(c, id, {{QStringLiteral("delivered_weight"), kg},
                                {QStringLiteral("delivery_ref"), refs.isEmpty() ? QVariant() : QVariant(refs)}});
            ++updated;
            written.append(QVariantMap{{QStringLiteral("bill_id"), id},
                                       {QStringLiteral("delivered_weight"), kg},
                                       {QStringLiteral("delivery_ref"), refs}});
        }
        // One audit record covers the whole batch and lists each bill with the values written;
        // when nothing was written there is none.
        if (!written.isEmpty())
            ctx.audit(QStringLiteral("update"), QStringLiteral("bills"), {},
                      QVariantMap{{QStringLiteral("delivery_apply"), written}}, &c);
        ctx.notify(QStringLiteral("bills"), &c);
    });
    // updated and already_had count entries, conflicts and locked count bills. A bill that is both
    // rivalled and locked appears only under conflicts, which is tested first.
    return {{QStringLiteral("updated"), updated},
            {QStringLiteral("already_had"), already},
            {QStringLiteral("conflicts"), int(conflicts.size())},
            {QStringLiteral("locked"), int(locked_seen.size())}};
}

// Runs reading, matching and writing in one go, without a stop for the user to skip entries, so
// conflicts stay unwritten. Viewing rights are asked for by match and editing rights only
// afterwards by apply.
QVariantMap import_file(Context& ctx, const QString& path, const ColumnMapping& mapping,
                        const std::optional<QString>& default_date, int date_window)
{
    const QVariantList items = read_items(path, mapping, default_date);
    QVariantMap res = match(ctx, items, date_window);
    const QVariantMap applied = apply(ctx, res.value(QStringLiteral("matched")).toList());
    // The counts of apply join the result of match; the two use different key names, so nothing is
    // overwritten.
    for (auto it = applied.cbegin(); it != applied.cend(); ++it)
        res.insert(it.key(), it.value());
    return res;
}

// Takes the delivered weight and its reference off the bills, apart from those on locked days,
// which are only counted. With both set to null, a later apply can fill the bills again.
QVariantMap clear(Context& ctx, const QList<qint64>& bill_ids)
{
    ctx.require_write(QStringLiteral("bills.edit"));
    // An empty list returns before the write, so no notice goes out for it.
    if (bill_ids.isEmpty())
        return {{QStringLiteral("cleared"), 0}, {QStringLiteral("locked"), 0}};
    const QSet<qint64> locked = locked_bills(ctx, bill_ids);
    int cleared = 0;
    QVariantList written;
    ctx.db.write([&](app::core::db::Connection& c) {
        for (qint64 id : bill_ids) {
            if (locked.contains(id))
                continue;
            app::core::db::table(QStringLiteral("bills"))
                .update(c, id, {{QStringLiteral("delivered_weight"), QVariant()},
                                {QStringLiteral("delivery_ref"), QVariant()}});
            ++cleared;
            written.append(id);
        }
        if (!written.isEmpty())
            ctx.audit(QStringLiteral("update"), QStringLiteral("bills"), {},
                      QVariantMap{{QStringLiteral("delivery_clear"), written}}, &c);
        ctx.notify(QStringLiteral("bills"), &c);
    });
    return {{QStringLiteral("cleared"), cleared}, {QStringLiteral("locked"), int(locked.size())}};
}

// Sets weights given by hand, all or none: a missing bill or a locked day throws before the write
// begins. Unlike apply, it replaces a weight that is already there.
int set_delivered_weights(Context& ctx, const QMap<qint64, std::optional<double>>& weights)
{
    ctx.require_write(QStringLiteral("bills.edit"));
    if (weights.isEmpty())
        return 0;
    const QList<qint64> ids = weights.keys();
    const QHash<qint64, QString> dates = bill_dates(ctx, ids);
    // Each bill is looked for before a day is checked, so the user hears of a deleted bill first.
    for (qint64 id : ids)
        if (!dates.contains(id))
            throw ServiceError(QStringLiteral("رکورد مورد نظر یافت نشد (ممکن است حذف شده باشد)."));
    // Each day once, in the order of the bill ids, since both checks take the whole list in one
    // call.
    QStringList distinct;
    for (qint64 id : ids)
        if (!distinct.contains(dates.value(id)))
            distinct << dates.value(id);
    // Here the refusal is not caught as in day_refusal, so its message reaches the user and no
    // weight is changed.
    bills::ensure_day_open(ctx, distinct);
    bills::_ensure_daily_open(ctx, distinct);
    ctx.db.write([&](app::core::db::Connection& c) {
        for (auto it = weights.cbegin(); it != weights.cend(); ++it) {
            const std::optional<double>& kg = it.value();
            // No weight and a weight of 0 are both stored as null, in keeping with is_set_weight,
            // which treats the two alike.
            const QVariant value = kg && *kg != 0.0 ? QVariant(*kg) : QVariant();
            base::update_row(ctx, QStringLiteral("bills"), it.key(), {{QStringLiteral("delivered_weight"), value}},
                             QStringLiteral("bill"), &c);
        }
        ctx.notify(QStringLiteral("bills"), &c);
    });
    // Counts all the bills given, those whose weight was removed included.
    return int(weights.size());
}

}  // namespace app::services::delivery
