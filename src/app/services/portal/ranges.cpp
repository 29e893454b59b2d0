// The date range of the report site and of its manager packages.
#include "app/services/portal/internal.h"

#include "app/core/jalali.h"
#include "app/services/base/base.h"

namespace app::services::portal {

namespace jalali = app::core::jalali;

// Turns a range key into two Jalali date texts and a title. The table here decides which keys are
// known: the readers of the stored settings look a key up in it and fall back to a default when it
// has no title. The site and the manager packages get their dates from the same resolver and
// differ only in the setting that supplies the key. Relative periods are counted from today at
// each call.
const QList<QPair<QString, QString>>& RANGES()
{
    static const QList<QPair<QString, QString>> ranges{
        {QStringLiteral("today"), QStringLiteral("فقط امروز")},  {QStringLiteral("week"), QStringLiteral("۷ روز اخیر")},
        {QStringLiteral("month"), QStringLiteral("ماه جاری")},   {QStringLiteral("m3"), QStringLiteral("۳ ماه اخیر")},
        {QStringLiteral("m6"), QStringLiteral("۶ ماه اخیر")},    {QStringLiteral("m12"), QStringLiteral("۱۲ ماه اخیر")},
        {QStringLiteral("all"), QStringLiteral("کل سوابق")},     {QStringLiteral("custom"), QStringLiteral("بازه دلخواه")},
    };
    return ranges;
}

namespace {

// Empty text means the key is not in the table; `range_key` and `manager_range_key` rely on that,
// so an entry with a blank title would be rejected as unknown.
QString title_of(const QString& key)
{
    for (const auto& [k, title] : RANGES()) {
        if (k == key)
            return title;
    }
    return {};
}

QString pad(int n, int width) { return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')); }

// The first day of the month `n` months before the month of `today`.
QString months_before(const QString& today, int n)
{
    const QStringList parts = today.split(QLatin1Char('/'));
    int year = parts.value(0).toInt();
    // The month may drop to zero or below here, and the loop borrows years until it is valid:
    // 1403/02/15 with n = 3 gives month -1, then 11 of 1402, so "1402/11/01".
    int month = parts.value(1).toInt() - std::max(n, 1);
    while (month < 1) {
        month += 12;
        year -= 1;
    }
    return pad(year, 4) + QLatin1Char('/') + pad(month, 2) + QStringLiteral("/01");
}

QString setting_text(Context& ctx, const QString& key)
{
    return base::text_of(ctx.db.get_setting(key, QString()));
}

}  // namespace

QString months_ago(int n) { return months_before(jalali::today(), n); }

QString range_key(Context& ctx)
{
    const QString key = base::text_of(ctx.db.get_setting(RANGE_KEY, RANGE_DEFAULT));
    return title_of(key).isEmpty() ? RANGE_DEFAULT : key;
}

Range resolve_range(Context& ctx, const QString& key, const QString& custom_from, const QString& custom_to)
{
    const QString chosen = key.isEmpty() ? range_key(ctx) : key;
    const QString today = jalali::today();
    if (chosen == QLatin1String("custom")) {
        Range r;
        r.from = !custom_from.isEmpty() ? custom_from : setting_text(ctx, QStringLiteral("portal_from"));
        r.to = !custom_to.isEmpty() ? custom_to : setting_text(ctx, QStringLiteral("portal_to"));
        // An empty end becomes a null one because `range_title` tests `isNull` to word an open
        // end.
        if (r.from.isEmpty())
            r.from = QString();
        if (r.to.isEmpty())
            r.to = QString();
        return r;
    }
    if (chosen == QLatin1String("all"))
        return {};
    if (chosen == QLatin1String("today"))
        return {today, today};
    // Both ends are inclusive, so six days back plus today make seven.
    if (chosen == QLatin1String("week"))
        return {jalali::add_days(today, -6), today};
    if (chosen == QLatin1String("month"))
        return {today.left(7) + QStringLiteral("/01"), today};
    const int count = chosen == QLatin1String("m3")    ? 3
                      : chosen == QLatin1String("m12") ? 12
                                                       : 6;
    return {months_before(today, count), today};
}

QString range_title(Context& ctx, const QString& key)
{
    const QString chosen = key.isEmpty() ? range_key(ctx) : key;
    if (chosen == QLatin1String("custom")) {
        const Range r = resolve_range(ctx, QStringLiteral("custom"));
        return QStringList{QStringLiteral("از"), r.from.isNull() ? QStringLiteral("ابتدا") : r.from,
                           QStringLiteral("تا"), r.to.isNull() ? QStringLiteral("انتها") : r.to}
            .join(QLatin1Char(' '));
    }
    const QString title = title_of(chosen);
    return title.isEmpty() ? chosen : title;
}

QString manager_range_key(Context& ctx)
{
    const QString key = base::trimmed_text(setting_text(ctx, MANAGER_RANGE_KEY));
    // "custom" is refused because it would resolve to `portal_from` and `portal_to`, the site's
    // own dates.
    if (key.isEmpty() || key == QLatin1String("custom") || title_of(key).isEmpty())
        return MANAGER_RANGE_DEFAULT;
    return key;
}

// The key passed is never empty, so `resolve_range` cannot fall back to the site's stored range.
Range manager_range(Context& ctx) { return resolve_range(ctx, manager_range_key(ctx)); }

}  // namespace app::services::portal
