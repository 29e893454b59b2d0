/*
 * Supplies look-up colours, drawn ring images and grouped amount text as plain functions that
 * share no changing state. An icon is the pixmap of the same colour and size at the default
 * stroke, and the colour reaches both as text, such as a value returned by the palette look-up.
 */
#include "app/ui/widgets/look.h"

#include <QHash>
#include <QPainter>

namespace app::ui::widgets::look {

QString color(const QString& key)
{
    static const QHash<QString, QString> light{
        {QStringLiteral("surface"), QStringLiteral("#FFFFFF")},
        {QStringLiteral("border"), QStringLiteral("#E3E8EF")},
        {QStringLiteral("text"), QStringLiteral("#172033")},
        {QStringLiteral("muted"), QStringLiteral("#64748B")},
        {QStringLiteral("faint"), QStringLiteral("#94A3B8")},
        {QStringLiteral("primary"), QStringLiteral("#1D4ED8")},
        {QStringLiteral("success"), QStringLiteral("#059669")},
        {QStringLiteral("danger"), QStringLiteral("#DC2626")},
        {QStringLiteral("warning"), QStringLiteral("#D97706")},
        {QStringLiteral("sidebar"), QStringLiteral("#0B1733")},
    };
    // A key outside the table yields an empty string.
    return light.value(key);
}

QPixmap pixmap(const QString&, const QString& color, int size, double stroke)
{
    // Twice the pixels at ratio 2 let the drawing below use logical units: size 20 gives a 40 x 40
    // bitmap and a ring from 2 to 18.
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(color), stroke));
    p.drawEllipse(QRectF(2, 2, size - 4, size - 4));
    return pm;
}

QIcon icon(const QString& name, const QString& color, int size)
{
    return QIcon(pixmap(name, color, size));
}

}  // namespace app::ui::widgets::look

#include <cmath>

namespace app::ui::widgets::look {

QString fmt_amount(const QVariant& v)
{
    // Under the default rounding mode halves go to the even neighbour, so 2.5 gives 2.
    const double rounded = std::nearbyint(v.toDouble());
    const qint64 whole = qint64(rounded);
    if (whole == 0)
        return QStringLiteral("0");
    QString digits = QString::number(whole < 0 ? -whole : whole);
    // Works from the right so earlier commas do not shift later positions: 1234567 becomes
    // 1234,567, then 1,234,567.
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return whole < 0 ? QLatin1Char('-') + digits : digits;
}

}  // namespace app::ui::widgets::look
