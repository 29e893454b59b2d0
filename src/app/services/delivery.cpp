#include "app/services/delivery.h"
#include "app/core/value_kind.h"
#include "app/services/base.h"

#include "app/core/jalali.h"
#include "app/core/money.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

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

QVariantMap payable_freight(const QVariantMap& row, const QString& basis, qint64 step, const QString& marker)
{
    const qint64 freight = app::core::money::parse_amount(row.value(QStringLiteral("freight_amount")));
    const double weight = row.value(QStringLiteral("weight")).toDouble();
    const double delivered = row.value(QStringLiteral("delivered_weight")).toDouble();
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
