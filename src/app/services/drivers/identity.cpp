// Identity and bank-number rules: card, Sheba, national code and mobile.
#include "app/services/drivers/drivers.h"

#include "app/core/banks.h"
#include "app/core/unicode_text.h"
#include "app/core/jalali.h"


namespace app::services::drivers {

namespace banks = app::core::banks;
using app::core::jalali::to_latin_digits;

namespace {

// True for empty text as well, so the callers test the length first.
bool all_latin_digits(const QString& s)
{
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

}  // namespace

bool valid_card_no(const QVariant& v)
{
    return banks::card_valid(banks::digits(_text_of(v)));
}

std::optional<QString> normalize_card(const QVariant& v)
{
    const QString d = banks::digits(_text_of(v));
    if (d.isEmpty())
        return std::nullopt;
    return d;
}

// Gives the compact upper-case form without judging it. Exactly 24 bare digits get "IR" in front
// and become 26 characters; text of another length comes back as it is, for valid_sheba to refuse.
std::optional<QString> normalize_sheba(const QVariant& v)
{
    QString s = to_latin_digits(_text_of(v)).toUpper();
    s.remove(QLatin1Char(' '));
    s.remove(QLatin1Char('-'));
    if (s.isEmpty())
        return std::nullopt;
    if (s.size() == 24 && all_latin_digits(s))
        s.prepend(QStringLiteral("IR"));
    return s;
}

bool valid_sheba(const QVariant& v)
{
    const QString s = normalize_sheba(v).value_or(QString());
    if (s.size() != 26 || !s.startsWith(QLatin1String("IR")) || !all_latin_digits(s.mid(2)))
        return false;
    return banks::sheba_valid(s);
}

// Weights the first nine digits 10 down to 2 and compares the sum modulo 11 with the tenth. For
// 1234567891 the sum is 210 and the remainder 1, which is below 2, so the last digit must be 1. A
// remainder of 4 would call for 7.
bool valid_national_code(const QVariant& code)
{
    const QString c = to_latin_digits(_text_of(code));
    if (c.size() != 10 || !all_latin_digits(c))
        return false;
    // Ten equal digits can satisfy the checksum, so they are refused separately.
    if (c.count(c.front()) == 10)
        return false;
    int s = 0;
    for (int i = 0; i < 9; ++i)
        s += (c[i].unicode() - u'0') * (10 - i);
    s %= 11;
    const int check = c[9].unicode() - u'0';
    return s < 2 ? check == s : check == 11 - s;
}

// Brings the 98 form and the form without a leading zero to 11 digits: 98 and ten digits lose the
// 98 and gain a 0. Other input is returned unchanged, so callers still have to test the pattern.
std::optional<QString> normalize_mobile(const QVariant& m)
{
    QString d = app::core::unicode_text::latin_digits(_text_of(m));
    if (d.size() == 12 && d.startsWith(QLatin1String("98")))
        d = QLatin1Char('0') + d.mid(2);
    if (d.size() == 10 && d.startsWith(QLatin1Char('9')))
        d.prepend(QLatin1Char('0'));
    if (d.isEmpty())
        return std::nullopt;
    return d;
}

}  // namespace app::services::drivers
