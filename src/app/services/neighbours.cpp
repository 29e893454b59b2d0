/*
 * Hands the bills, debts and EBL services small functions that forward to the daily, debts and
 * finance services, so the callers need not name them.
 */
#include "app/services/neighbours.h"

#include "app/services/bills/bills.h"
#include "app/services/daily/daily.h"
#include "app/services/debts/debts.h"
#include "app/services/ebl.h"
#include "app/services/finance/finance.h"
#include "app/services/sms/policy.h"

namespace app::services::neighbours {

using app::core::db::Connection;
using app::services::base::Context;

void connect_all()
{
    // The functions are matched by position. Each gets the context at the time of the call and
    // captures nothing; the debt deletion also passes on the caller's connection, so it runs on
    // that one.
    bills::connect_neighbours({
        [](Context& ctx, const QStringList& dates) { daily::ensure_open(ctx, dates); },
        [](Context& ctx, const QString& date) { daily::refresh_totals(ctx, date); },
        [](Context& ctx, qint64 debt_id, Connection& conn) { debts::delete_(ctx, debt_id, &conn); },
    });
    debts::connect_daily_refresh([](Context& ctx, const QString& date) { daily::refresh_totals(ctx, date); });
    ebl::PeriodSources sources;
    sources.month_summary = [](Context& ctx, int year, int month) { return finance::summary(ctx, year, month); };
    sources.missing_days = [](Context& ctx, const QString& date_from, const QString& date_to) {
        return daily::missing_days(ctx, date_from, date_to);
    };
    // A total without a "commission_total" entry counts as 0.
    sources.sheets_commission = [](Context& ctx, const QString& date_from, const QString& date_to) {
        return daily::span_totals(ctx, date_from, date_to).value(QStringLiteral("commission_total")).toLongLong();
    };
    ebl::connect_period_sources(sources);
    sms_policy::register_sql_functions();
}

}  // namespace app::services::neighbours
