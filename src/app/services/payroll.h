#pragma once
// Employees and their monthly payslips: the lists and rows, the payslip
// arithmetic, the sums under a list, the saves and deletes, and the monthly
// run that drafts every active employee's payslip from the base salary. One
// payslip per employee and Jalali month; amounts in whole rials.
//
// The record reads (`list_employees`, `get_employee`, `list_payroll`,
// `get_payroll`) need `payroll.view`; the figures (`totals`,
// `cost_for_months`) check nothing, their callers gate themselves. Writes need
// `payroll.edit` (saves and the monthly run) or `payroll.delete`.

#include "app/core/jalali.h"
#include "app/services/base/base.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace app::services::payroll {

using app::services::base::Context;

// The earning keys, in order: base_salary, overtime, bonus, allowances.
const QStringList& EARNINGS();
// The deduction keys, in order: insurance, tax, advance, other.
const QStringList& DEDUCTIONS();
// The Persian title of each earning and deduction key and of gross and net, in order.
const QList<std::pair<QString, QString>>& LABELS();
QString label_of(const QString& key);

// A Jalali month; year × 100 + month is its period number.
using app::core::jalali::YearMonth;

// Employees, active first, then by full name. `active` filters when given;
// `q` searches the full name, position and mobile as typed.
QList<QVariantMap> list_employees(Context& ctx, std::optional<bool> active = std::nullopt, const QString& q = {});
std::optional<QVariantMap> get_employee(Context& ctx, qint64 rid);

// A copy of `d` with the eight amounts as whole rials and `gross` and `net`
// set. A negative amount raises ServiceError "«title» نمی‌تواند منفی باشد."
// (the first in earning-then-deduction order); deductions above earnings
// raise "جمع کسورات از جمع حقوق و مزایا بیشتر است.".
QVariantMap compute(const QVariantMap& d);

// Payslips with the employee's `full_name` and `position`, newest month first,
// then by full name. Each filter applies only when given and not 0.
QList<QVariantMap> list_payroll(Context& ctx, int year = 0, int month = 0, qint64 employee_id = 0,
                                std::optional<YearMonth> ym_from = std::nullopt,
                                std::optional<YearMonth> ym_to = std::nullopt);
// The sums of every earning and deduction key, `gross` and `net`, and `count`.
QVariantMap totals(const QList<QVariantMap>& rows);
// The sum of `gross` over the months from `ym_from` to `ym_to`, both included.
qint64 cost_for_months(Context& ctx, YearMonth ym_from, YearMonth ym_to);
std::optional<QVariantMap> get_payroll(Context& ctx, qint64 rid);

// ---- writes ----

// Saves an employee (`rid` 0: a new one) and answers its id. The full name is
// required, the mobile normalised, a national code given must be valid, the
// hire date a real date or empty, the base salary not negative.
qint64 save_employee(Context& ctx, const QVariantMap& data, qint64 rid = 0);
// "deleted", or "deactivated" for an employee who has payslips (kept, retired).
QString delete_employee(Context& ctx, qint64 rid);
// Saves a payslip (`rid` 0: a new one) with the amounts of `compute` and
// answers its id. Refuses a second payslip of an employee in one month, a
// year outside 1300–1500, a month outside 1–12 and an employee that does not
// exist. Given `conn`, it joins that transaction.
qint64 save_payroll(Context& ctx, const QVariantMap& data, qint64 rid = 0,
                    app::core::db::Connection* conn = nullptr);
void delete_payroll(Context& ctx, qint64 rid);
// Drafts the month's payslip of every active employee who has none, from the
// base salary, and answers how many it wrote. One transaction: when one draft
// is refused, none is written.
int generate_month(Context& ctx, int year, int month);

}  // namespace app::services::payroll
