#pragma once
// Period figures: revenue, costs, profit, cash taken and debts of whole Jalali
// months (the summary record), month-by-month series of them, growth rates,
// the dashboard's figures of the current month and a written analysis.
//
// The summary record is the one source of period figures for the dashboard,
// the financial reports, the profit distribution and the EBL reconciliation.
// Its 40 keys, in order: date_from, date_to, months, label, days_recorded,
// commission_gross, discount, extra_received, commission_net,
// company_revenue, terminal_share, other_income, revenue, expenses,
// expenses_all, expenses_pass_through, payroll, payroll_net, payroll_count,
// total_costs, net_profit, margin, card_total, cash_total, card_to_card,
// collected, cash_variance, new_debts, debts_received, outstanding_debts,
// bills_count, bills_freight, bills_commission, bills_company_share,
// bills_terminal_share, bills_insurance, bills_fixed_fees, bills_weight,
// ar_freight, revenue_source. Money is whole rials; `margin` and
// `bills_weight` are reals.
//
// Period figures are shown only to users of the areas that show them:
// `summary`, `monthly_series` and `dashboard` require one of FIGURES_PERMISSIONS.

#include "app/services/base/base.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace app::services::finance {

using app::services::base::Context;

inline const QString MODULE_TEXT =
    QStringLiteral("محاسبات مالی دوره‌ای: درآمد، هزینه، سود، جریان نقد و شاخص‌ها (منبع داشبورد و گزارش‌ها).");
inline const QString BAD_MONTH = QStringLiteral("ماه نامعتبر است.");

// dashboard.view, reports.view, daily.view, partners.view.
const QStringList& FIGURES_PERMISSIONS();
// Raises the usual refusal unless the user holds one of FIGURES_PERMISSIONS.
void require_figures(const Context& ctx);

// The summary record of y1/m1 to y2/m2; a null or 0 `y2` takes `y1` and a
// null or 0 `m2` takes `m1`. A month outside 1 to 12 is refused with BAD_MONTH.
// A reversed span gives `months` 0 and zero figures (outstanding debts as of
// the last day of y2/m2). The commission figures of a span are the sums of its
// months', each month taking its own revenue road and the company share of its
// own bills, so every money figure but the outstanding debts is the sum of the
// span's `monthly_series` records.
QVariantMap summary(Context& ctx, int y1, int m1, int y2 = 0, int m2 = 0);

// One record per month from y1/m1 to y2/m2, oldest first: the month's summary
// record followed by `year`, `month` and `month_label`, each equal key by key
// to `summary` of that month alone (a "auto" revenue source decides per
// month). Computed in one grouped pass per source. Empty when reversed.
QList<QVariantMap> monthly_series(Context& ctx, int y1, int m1, int y2, int m2);
// A record of `monthly_series` back to the `summary` record of its month: the
// same without `year`, `month` and `month_label`. Several neighbouring months
// read as one series cost one pass instead of one per month (each summary
// adds up the whole ledger before its month again).
QVariantMap summary_of(QVariantMap series_record);

// (cur − prev) × 100 / |prev|; null when `prev` is null or 0.
QVariant growth(const QVariant& cur, const QVariant& prev);
std::optional<double> growth(double cur, double prev);

// The dashboard record of the current month, these 17 keys: year, month,
// current, previous, series (six months ending with the current),
// expense_groups, expense_groups_month, due_today, overdue, overdue_amount,
// top_debtors, today_sheet, missing_days, drivers_count, growth_revenue,
// growth_profit, growth_expenses. Without `debts.view` the three debt lists
// are empty and `overdue_amount` is null.
QVariantMap dashboard(Context& ctx);

// Whether the company holds any bill, any daily cash sheet and any expense,
// whatever its state: the steps of the dashboard's start checklist that the
// record's `drivers_count` does not answer. The same permission as `dashboard`.
struct ChecklistRecords {
    bool bills = false;
    bool daily_sheets = false;
    bool expenses = false;
};
ChecklistRecords checklist_records(Context& ctx);
// Test seam: called with the table of each checklist count just before it is
// read, on the thread that reads it; a throw stands for a count that fails.
// Empty to stop.
void _set_checklist_count_hook(std::function<void(const QString& table)> hook);

// Persian sentences describing a monthly series (records of `monthly_series`).
QStringList analysis_text(const QList<QVariantMap>& series);

// The first `count` balances of `debts::by_driver(ctx, today)` (the dashboard's
// largest debtors), equal to them key by key, without a balance for every
// indebted driver. Checks no permission: `dashboard` does.
QVariantList _top_debtors(Context& ctx, const QString& today, int count);

// (company part, terminal part) of a net commission by the settings' percentages.
std::pair<qint64, qint64> _shares(Context& ctx, qint64 commission_net);

// The `net_profit` of `summary(ctx, y1, m1, y2, m2)`, equal to it, reading only
// what the profit is made of: the daily sheets, the bills' commission and
// company share, other incomes, the expenses counted in profit and the gross
// pay (no debts, no receipts, no other bill sums). For a profit over a long
// span. Same permission and month checks.
qint64 net_profit(Context& ctx, int y1, int m1, int y2, int m2);

// What the balance sheet at the end of y/m takes from the whole history, the
// bills read once for both: `retained_profit`, the `net_profit` from the first
// month with a bill, a daily sheet or an expense to y/m (0 when there is none),
// and `bills_passthrough`, the terminal share, insurance and fixed fees of the
// bills dated up to the last day of y/m. Same permission as `net_profit`; a
// month outside 1 to 12 is refused with BAD_MONTH.
struct History {
    qint64 retained_profit = 0;
    qint64 bills_passthrough = 0;
};
History history(Context& ctx, int y, int m);

}  // namespace app::services::finance
