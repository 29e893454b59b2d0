/*
 * Turns loosely typed input values into trimmed text or normalised dates; a required value that
 * ends up empty raises ServiceError with the caller's label in the message, so callers never get
 * an empty string back from the required forms.
 */
#include "app/services/base.h"

#include "app/core/jalali.h"

namespace app::services::base {

namespace jalali = app::core::jalali;

QString trimmed_text(const QString& text) { return text.trimmed(); }

QString require_date(const QVariant& value, const QString& label)
{
    const QString date = value.isNull() ? QString() : jalali::normalize(value.toString());
    if (date.isEmpty())
        throw ServiceError(label + QStringLiteral(" معتبر نیست. نمونه صحیح: ") + jalali::today());
    return date;
}

QString optional_date(const QVariant& value, const QString& label)
{
    // Only null or zero-length text counts as absent; a text of spaces still goes to require_date.
    if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
        return QString();
    return require_date(value, label);
}

QString require_text(const QVariant& value, const QString& label)
{
    const QString text = value.isNull() ? QString() : trimmed_text(value.toString());
    if (text.isEmpty())
        throw ServiceError(QStringLiteral("وارد کردن «") + label + QStringLiteral("» الزامی است."));
    return text;
}

}  // namespace app::services::base
