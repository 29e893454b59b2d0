#pragma once
// Employees and their monthly payslips: the read side (lists, one row, the
// payslip arithmetic and the sums under a list). One payslip per employee and
// Jalali month; amounts in whole rials. Nothing here checks a permission: the
// pages and reports that call it are gated by `payroll.view`.

#include "app/core/jalali.h"
#include "app/services/base.h"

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

}  // namespace app::services::payroll
