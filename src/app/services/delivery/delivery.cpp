// Delivered tonnage's columns and figures: the factory file's fields and how
// their headers are found, a typed or read tonnage, the service's settings,
// and the freight payable on the bill's or the delivered tonnage.
#include "app/services/delivery/internal.h"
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
#include <optional>
#include <stdexcept>

namespace app::services::delivery {

namespace {

using app::core::value_kind::is_number;

// A number as six decimals without the trailing zeros: 25.3 -> "25.3", 25.0 -> "25".
QString number_text(double x)
{
    QString text = QString::number(app::core::money::round_half_even(x, 6), 'f', 6);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

}  // namespace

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

const QStringList REQUIRED {QStringLiteral("plate"), QStringLiteral("tonnage")};

QString _cell_text(const QVariant& v)
{
    if (bill_import::_is_false(v))
        return {};
    return bill_import::_text_form(v).trimmed();
}

ColumnMapping _map_fields(const QStringList& headers, const QList<Field>& fields)
{
    struct Candidate {
        int score;
        QString key;
        int column;
    };
    QStringList scored;
    scored.reserve(headers.size());
    for (const QString& h : headers)
        scored.append(h.left(bill_import::HEADER_SCORE_CHARS));
    QList<Candidate> candidates;
    for (const Field& f : fields)
        for (int j = 0; j < scored.size(); ++j)
            if (const int score = bill_import::_score(scored[j], f.hints); score > 0)
                candidates.append({score, f.key, j});
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return std::tie(a.score, a.key, a.column) > std::tie(b.score, b.key, b.column);
    });
    ColumnMapping mapping;
    QSet<int> taken;
    for (const Candidate& c : candidates) {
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

QStringView figure_body(QStringView s) { return s.endsWith(u'\n') ? s.chopped(1) : s; }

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
std::optional<TonsKilos> tons_kilos(QStringView text)
{
    const QStringView s = figure_body(text);
    const qsizetype tons_end = digits_from(s, 0);
    if (tons_end == 0)
        return std::nullopt;
    qsizetype i = tons_end;
    while (i < s.size() && pattern_blank(s[i]))
        ++i;
    if (i == s.size() || !(s[i] == u'/' || s[i] == u'.' || s[i] == u'\\' || s[i] == u'-'))
        return std::nullopt;
    ++i;
    while (i < s.size() && pattern_blank(s[i]))
        ++i;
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
    const qsizetype fraction_end = digits_from(s, whole_end + 1);
    return fraction_end > whole_end + 1 && fraction_end == s.size();
}

}  // namespace

std::optional<double> parse_tonnage(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    QString s = is_number(v) ? number_text(v.toDouble()) : app::core::jalali::to_latin_digits(v.toString()).trimmed();
    if (s.isEmpty())
        return std::nullopt;
    s.remove(QLatin1Char(',')).remove(QChar(0x066C)).remove(QLatin1Char(' '));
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
        bool whole = false;
        const qint64 tons = m->tons.toLongLong(&whole);
        if (whole && tons < 1000) {
            const int kilos = m->kilos.toInt() * (m->kilos.size() == 1 ? 100 : m->kilos.size() == 2 ? 10 : 1);
            return double(tons) * 1000.0 + double(kilos);
        }
    }
    if (!plain_figure(s))
        return std::nullopt;
    const double x = s.toDouble();
    if (x <= 0)
        return std::nullopt;
    // Tons times 1000 is kept to the gram, so 25.3456 reads as 25,345.6 kg and not a binary neighbour.
    return x >= 1000 ? x : app::core::money::round_half_even(x * 1000.0, 3);
}

QVariantMap settings(Context& ctx)
{
    QString basis = ctx.db.get_setting(QStringLiteral("freight_basis"), QStringLiteral("bill")).toString();
    if (basis.isEmpty())
        basis = QStringLiteral("bill");
    const std::optional<double> round =
        app::core::db::parse_setting_number(ctx.db.get_setting(QStringLiteral("freight_round")).toString());
    const qint64 step = round && std::isfinite(*round) ? static_cast<qint64>(std::trunc(*round)) : 1000;
    const QString marker = ctx.db.get_setting(QStringLiteral("freight_marker"), QString()).toString().trimmed();
    return {{QStringLiteral("basis"), basis}, {QStringLiteral("step"), step}, {QStringLiteral("marker"), marker}};
}

qint64 round_amount(double value, qint64 step, const QString& marker)
{
    using app::core::money::round_half_even;
    qint64 amount = round_half_even(value);
    if (step > 1)
        amount = round_half_even(static_cast<double>(amount) / static_cast<double>(step)) * step;
    QString digits;
    for (const QChar c : app::core::jalali::to_latin_digits(marker))
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    // A marker longer than an amount can be keeps its last digits.
    digits = digits.right(18);
    if (!digits.isEmpty()) {
        qint64 modulus = 1;
        for (qsizetype i = 0; i < digits.size(); ++i)
            modulus *= 10;
        qint64 tail = amount % modulus;
        if (tail < 0)
            tail += modulus;  // the tail of a negative amount counts upward, as the floor does
        amount = amount - tail + digits.toLongLong();
    }
    return std::max<qint64>(0, amount);
}

namespace {

// The text of a bill row's value with Latin digits and no blanks around it;
// nullopt when the value is held as a number (or is null), read as such.
std::optional<QString> row_text(const QVariant& value)
{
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

QVariantMap payable_freight(const QVariantMap& row, const QString& basis, qint64 step, const QString& marker)
{
    const qint64 freight = row_freight(row);
    const double weight = row_weight(row, QStringLiteral("weight"));
    const double delivered = row_weight(row, QStringLiteral("delivered_weight"));
    const bool on_delivery = basis == QLatin1String("delivery");
    qint64 amount = freight;
    double rate = weight != 0.0 ? static_cast<double>(freight) / (weight / 1000.0) : 0.0;
    QString used = QStringLiteral("bill");
    QString note;
    if (on_delivery && weight != 0.0 && delivered != 0.0) {
        amount = round_amount(rate * (delivered / 1000.0), step, marker);
        used = QStringLiteral("delivery");
    } else {
        if (!marker.isEmpty())
            amount = round_amount(static_cast<double>(freight), 0, marker);
        if (on_delivery)
            note = delivered == 0.0 ? QStringLiteral("بدون تناژ تحویلی") : QStringLiteral("بدون تناژ بارنامه");
    }
    return {{QStringLiteral("amount"), amount},
            {QStringLiteral("rate"), rate},
            {QStringLiteral("basis_used"), used},
            {QStringLiteral("note"), note},
            {QStringLiteral("diff"), amount - freight}};
}

}  // namespace app::services::delivery
