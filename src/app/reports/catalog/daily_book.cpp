/*
 * Builds the cash book for one Jalali month. The month's date range selects the stored daily
 * sheets, whose sums feed the headline figures and whose rows feed the table. The same range then
 * yields the days without a sheet, which are listed in a warning if there are any.
 */
#include "app/reports/catalog/catalog.h"

#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/services/daily/daily.h"

namespace app::reports::catalog {

namespace engine = app::reports::engine;
namespace daily = app::services::daily;
namespace jalali = app::core::jalali;

Report daily_book(Context& ctx, int y, int m)
{
    ctx.require(QStringLiteral("daily.view"));
    const jalali::Period month = jalali::month_range(y, m);
    const QList<QVariantMap> sheets = daily::list_sheets(ctx, month.first, month.last);
    Report r(&ctx, QStringLiteral("دفتر روزانه صندوق"), jalali::year_month_label(y, m), true);
    const QVariantMap sums = daily::sum_sheets(sheets);
    // A key missing from the sums reads as 0, since an invalid QVariant converts to 0.
    const auto sum = [&](const char* key) { return sums.value(QLatin1String(key)).toLongLong(); };
    // Days whose variances cancel out still leave the month unreconciled.
    bool reconciled = true;
    // For instance, variances of +500 and -500 sum to 0, yet each one clears the flag and the zero
    // is shown in the bad colour. A month without sheets stays reconciled.
    for (const QVariantMap& s : sheets)
        reconciled = reconciled && s.value(QStringLiteral("variance")).toLongLong() == 0;
    r.kpis({
        {QStringLiteral("جمع کمیسیون"), sum("commission_total"), engine::ACCENT},
        {QStringLiteral("جمع دریافتی صندوق"), sum("collected"), engine::GOOD},
        {QStringLiteral("بدهی جدید رانندگان"), sum("new_debts_total"), engine::WARN},
        {QStringLiteral("مغایرت ماه"), sum("variance"), reconciled ? engine::GOOD : engine::BAD},
    });
    _daily_table(r, sheets);
    const QStringList missing = daily::missing_days(ctx, month.first, month.last);
    if (!missing.isEmpty())
        r.note(QStringLiteral("روزهای بدون صندوق (به‌جز جمعه): ") + missing.join(QStringLiteral("، ")),
               QStringLiteral("warn"));
    r.signatures();
    return r;
}

}  // namespace app::reports::catalog
