#pragma once
// Cell values shared by the operational report builders: texts that fall back
// when empty, whole amounts of raw values, and grouped figures with decimals.

#include "app/core/money.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace app::reports::catalog::cells {

// The value's text, or `fallback` when it is null or empty.
inline QString text_or(const QVariant& v, const QString& fallback = {})
{
    const QString s = v.isNull() ? QString() : v.toString();
    return s.isEmpty() ? fallback : s;
}

// A row's whole number under `key`; 0 when missing.
inline qint64 amount(const QVariantMap& m, const char* key) { return m.value(QLatin1String(key)).toLongLong(); }

// What a cell without a value shows.
inline const QString DASH = QStringLiteral("—");

// A stored amount as whole rials; null and empty give 0.
inline qint64 whole(const QVariant& v) { return app::core::money::parse_amount(v); }

// `v` rounded half to even to `decimals` places, the whole part grouped by
// three with "," (1234567.25, 1 -> "1,234,567.2").
inline QString grouped(double v, int decimals)
{
    const double r = app::core::money::round_half_even(v, decimals);
    QString text = QString::number(r < 0 ? -r : r, 'f', decimals);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString whole_part = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point);
    for (qsizetype at = whole_part.size() - 3; at > 0; at -= 3)
        whole_part.insert(at, QLatin1Char(','));
    return (r < 0 ? QStringLiteral("-") : QString()) + whole_part + fraction;
}

// Kilograms as tonnes with one decimal, grouped (12345 -> "12.3").
inline QString tonnes(double kilograms) { return grouped(kilograms / 1000.0, 1); }

// A percentage or rate in the general format: at most six significant digits,
// no trailing zeros (9.0 -> "9", 33.33333 -> "33.3333").
inline QString general(double v) { return app::core::money::general_text(v); }

}  // namespace app::reports::catalog::cells
