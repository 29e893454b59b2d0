/*
 * Turns the four parts of a plate into two comparison keys and one display text. Each part becomes
 * text first; the keys then bring digits and letter to one form, while the display text keeps them
 * as stored. Nothing but a constant pattern is kept between calls, so they can come in any order.
 */
#include "app/services/drivers.h"

#include "app/core/jalali.h"
#include "app/core/money.h"

#include <QRegularExpression>

namespace app::services::drivers {

namespace {

// A part as text: null and empty give the empty text, a number its text form.
QString part_text(const QVariant& value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return core::money::float_text(value.toDouble());
    return value.toString();
}

QString digit_part(const QVariant& value) { return core::jalali::to_latin_digits(part_text(value)); }

QString letter_part(const QVariant& value)
{
    QString letter = part_text(value).trimmed();
    letter.replace(QChar(0x064A), QChar(0x06CC));  // Arabic yeh → Persian yeh
    letter.replace(QChar(0x0643), QChar(0x06A9));  // Arabic kaf → Persian kaf
    return letter;
}

}  // namespace

QVariant plate_key(const QVariant& two, const QVariant& letter, const QVariant& three, const QVariant& iran)
{
    const QString t2 = digit_part(two).trimmed();
    const QString t3 = digit_part(three).trimmed();
    const QString ti = digit_part(iran).trimmed();
    // The letter is not looked at here: a plate with only a letter gets null, not a key that such
    // plates would share.
    if (t2.isEmpty() && t3.isEmpty() && ti.isEmpty())
        return {};
    return t3 + ti + letter_part(letter) + t2;
}

QString plate_loose_key(const QVariant& two, const QVariant& letter, const QVariant& three)
{
    return digit_part(three) + letter_part(letter) + digit_part(two);
}

QString plate_text(const QVariantMap& row)
{
    const QString three = part_text(row.value(QStringLiteral("plate_three")));
    const QString two = part_text(row.value(QStringLiteral("plate_two")));
    if (three.isEmpty() && two.isEmpty())
        return {};
    QString text = three + QLatin1Char(' ') + part_text(row.value(QStringLiteral("plate_letter"))) + QLatin1Char(' ') + two;
    const QString iran = part_text(row.value(QStringLiteral("plate_iran")));
    if (!iran.isEmpty())
        text = QStringLiteral("ایران ") + iran + QStringLiteral(" - ") + text;
    // A missing letter leaves two blanks between 748 and 31; splitting and joining again gives
    // "748 31". The pattern is static, so it is built once.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.split(blanks, Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

}  // namespace app::services::drivers
