/*
 * Turns field input into checked values or throws a ServiceError naming the field, and builds LIKE
 * patterns from search text. Amounts take two steps, because parsing alone gives 0 both for a real
 * zero and for text that is no number.
 */
#include "app/services/base/base.h"

#include "app/core/jalali.h"
#include "app/core/money.h"

namespace app::services::base {

namespace jalali = app::core::jalali;
namespace money = app::core::money;

namespace {

// True when `value` reads as an amount, 0 included, rather than falling back to 0
// because it is not a number at all. An empty field counts as 0.
bool reads_as_amount(const QVariant& value)
{
    // Only a text that parses to 0 is in doubt; everything else is accepted at once.
    if (value.isNull() || value.typeId() != QMetaType::QString || money::parse_amount(value) != 0)
        return true;
    QString cleaned = jalali::to_latin_digits(value.toString());
    for (const QChar separator : {QChar(u','), QChar(u'\u066C'), QChar(u'\u060C')})
        cleaned.remove(separator);
    cleaned = cleaned.trimmed();
    // A lone sign is treated like an empty field, so it counts as 0.
    if (cleaned.isEmpty() || cleaned == QLatin1String("+") || cleaned == QLatin1String("-"))
        return true;
    // Number text that rounds to 0 is written as the zero text; anything else comes back as it was.
    const QString marker = QStringLiteral("\x01zero");
    // The marker starts with a control character, so ordinary typed text that comes back
    // unchanged, such as "abc", is not mistaken for it.
    return money::fmt_amount(cleaned, marker) == marker;
}

}  // namespace

QString trimmed_text(const QString& text) { return text.trimmed(); }

QString like_literal(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        // The backslash is escaped too, or a typed one would act as the escape sign: "50%_a"
        // becomes "50\%\_a".
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

QString like_contains(const QString& text)
{
    // An empty search gives "%%", which matches every text that is not null.
    return QLatin1Char('%') + like_literal(text) + QLatin1Char('%');
}

QString require_date(const QVariant& value, const QString& label)
{
    const QString date = value.isNull() ? QString() : jalali::normalize(value.toString());
    if (date.isEmpty())
        throw ServiceError(label + QStringLiteral(" معتبر نیست. نمونه صحیح: ") + jalali::today());
    return date;
}

QString optional_date(const QVariant& value, const QString& label)
{
    // Only a truly empty text is skipped; one made of spaces goes on to `require_date`.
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

qint64 non_negative(const QVariant& value, const QString& label)
{
    // This check must come before parsing, or "abc" would be saved as 0. "-5" passes it and is
    // refused below as negative.
    if (!reads_as_amount(value))
        throw ServiceError(QStringLiteral("«") + label + QStringLiteral("» باید یک مبلغ معتبر باشد."));
    const qint64 amount = money::parse_amount(value);
    if (amount < 0)
        throw ServiceError(QStringLiteral("«") + label + QStringLiteral("» نمی‌تواند منفی باشد."));
    return money::check_max_amount(amount, label);
}

}  // namespace app::services::base
