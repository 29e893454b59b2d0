/*
 * Rewrites the prefix of a mobile number first and checks length and start last, so all spellings
 * meet the same test: 989120000000 and 9120000000 both end as 09120000000.
 */
#include "app/core/sms_gateway.h"

#include "app/core/banks.h"

namespace app::core::sms_gateway {

std::optional<QString> normalize_mobile(const QVariant& raw)
{
    QString d = banks::digits(raw.toString());
    if (d.startsWith(QLatin1String("0098")))
        d = QLatin1Char('0') + d.mid(4);
    else if (d.startsWith(QLatin1String("98")))
        d = QLatin1Char('0') + d.mid(2);
    if (d.size() == 10 && d.startsWith(QLatin1Char('9')))
        d.prepend(QLatin1Char('0'));
    if (d.size() == 11 && d.startsWith(QLatin1String("09")))
        return d;
    return std::nullopt;
}

}  // namespace app::core::sms_gateway
