#include "app/services/delivery.h"
#include "app/core/value_kind.h"

#include "app/core/jalali.h"
#include "app/core/money.h"

#include <QRegularExpression>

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

std::optional<double> parse_tonnage(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    QString s = is_number(v) ? number_text(v.toDouble()) : app::core::jalali::to_latin_digits(v.toString()).trimmed();
    if (s.isEmpty())
        return std::nullopt;
    s.remove(QLatin1Char(',')).remove(QChar(0x066C)).remove(QLatin1Char(' '));
    static const QRegularExpression units(QStringLiteral("(کیلوگرم|کیلو|kg|KG|تن|ton|TON)"));
    s.remove(units);
    if (s.isEmpty())
        return std::nullopt;

    static const QRegularExpression tons_kilos(QStringLiteral("^([0-9]+)\\s*[/.\\\\-]\\s*([0-9]{1,3})$"));
    if (const QRegularExpressionMatch m = tons_kilos.match(s); m.hasMatch()) {
        const QString kilos = m.captured(2).leftJustified(3, QLatin1Char('0'));
        return m.captured(1).toDouble() * 1000.0 + kilos.toDouble();
    }
    static const QRegularExpression plain(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    if (!plain.match(s).hasMatch())
        return std::nullopt;
    const double x = s.toDouble();
    if (x <= 0)
        return std::nullopt;
    return x >= 1000 ? x : x * 1000.0;
}

}  // namespace app::services::delivery
