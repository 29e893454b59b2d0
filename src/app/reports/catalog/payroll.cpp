/*
 * Builds two payroll reports: the list of one month with a row per payroll record, and the payslip
 * of a single record. Both ask for the payroll.view permission before they read data, take rows
 * from the payroll service as string-keyed maps and add blocks to a Report in the order they are
 * to appear. The key lists EARNINGS() and DEDUCTIONS() set which amounts are shown and in what
 * order. Total deductions are taken as gross minus net, not added up from the single lines, so the
 * three headline figures agree with each other.
 */
#include "app/reports/catalog/catalog.h"

#include "app/core/db/constants.h"
#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/services/base/base.h"
#include "app/services/payroll.h"

#include <algorithm>

namespace app::reports::catalog {

namespace engine = app::reports::engine;
namespace payroll = app::services::payroll;
using app::services::base::ServiceError;

namespace {

using app::services::base::text_of;

// The fallback stands in for whatever text_of turns into an empty string, so a blank field prints
// as a dash or a phrase rather than an empty cell.
QString or_text(const QVariant& v, const QString& fallback)
{
    const QString s = text_of(v);
    return s.isEmpty() ? fallback : s;
}

// A key that is absent from the map yields an invalid QVariant, which toLongLong turns into 0, so
// a misspelt key shows up as a zero amount and not as an error.
qint64 amount(const QVariantMap& m, const QString& key) { return m.value(key).toLongLong(); }

// A two-column table of the keys' titles and amounts with its totals row.
void amounts_table(Report& r, const QVariantMap& row, const QStringList& keys, const QString& total_title, qint64 total)
{
    QList<QVariantList> lines;
    for (const QString& key : keys)
        lines.append({payroll::label_of(key), amount(row, key)});
    // Column indexes count from 0: money_cols {1} is the amount column, and widths and aligns hold
    // one entry for each of the two columns.
    engine::TableOptions o;
    o.totals = QVariantList {total_title, total};
    o.widths = QList<double> {3, 2};
    o.aligns = QStringList {QStringLiteral("r"), QStringLiteral("l")};
    o.money_cols = {1};
    r.table({QStringLiteral("شرح"), QStringLiteral("مبلغ")}, lines, o);
}

}  // namespace

// Lists the month's payroll under a row of headline figures. Each table row is two text cells, the
// amounts named by amount_keys and the payment date, and the totals row is built from the same key
// list so that its cells fall under the right columns.
Report payroll_report(Context& ctx, int y, int m)
{
    ctx.require(QStringLiteral("payroll.view"));
    QList<QVariantMap> rows = payroll::list_payroll(ctx, y, m);
    // One month: the list's own order is by full name already; kept stable.
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value(QStringLiteral("full_name")).toString() < b.value(QStringLiteral("full_name")).toString();
    });
    // Totals come from the very rows that are printed below, so the last table row and the
    // headline figures describe the same set of people.
    const QVariantMap t = payroll::totals(rows);
    Report r(&ctx, QStringLiteral("لیست حقوق و دستمزد"), app::core::jalali::year_month_label(y, m), true);
    const qint64 gross = amount(t, QStringLiteral("gross"));
    const qint64 net = amount(t, QStringLiteral("net"));
    r.kpis({
        {QStringLiteral("تعداد کارکنان"), amount(t, QStringLiteral("count"))},
        {QStringLiteral("جمع حقوق و مزایا"), gross},
        {QStringLiteral("جمع کسورات"), gross - net, engine::BAD},
        {QStringLiteral("خالص پرداختی"), net, engine::GOOD},
    });
    // This order has to match the fixed headers passed to r.table: four earnings, gross, four
    // deductions, net. A key added to either service list shifts the later cells unless a header
    // and the column range below change with it.
    const QStringList amount_keys = payroll::EARNINGS() + QStringList {QStringLiteral("gross")} + payroll::DEDUCTIONS()
                                    + QStringList {QStringLiteral("net")};
    QList<QVariantList> lines;
    for (const QVariantMap& p : rows) {
        QVariantList line {text_of(p.value(QStringLiteral("full_name"))), text_of(p.value(QStringLiteral("position")))};
        for (const QString& key : amount_keys)
            line.append(amount(p, key));
        line.append(or_text(p.value(QStringLiteral("paid_date")), QStringLiteral("—")));
        lines.append(line);
    }
    // The empty second cell sits under the position column, and the one appended after the loop
    // sits under the payment date; without them the sums would slide sideways.
    QVariantList totals {QStringLiteral("جمع"), QString()};
    for (const QString& key : amount_keys)
        totals.append(amount(t, key));
    totals.append(QString());
    engine::TableOptions o;
    o.totals = totals;
    // aligns is an optional list, so it must be assigned here before the loop reaches into it with
    // the arrow operator.
    o.aligns = QStringList {QStringLiteral("r"), QStringLiteral("r")};
    // Columns 0 and 1 are text, so the ten amounts fill 2 to 11 and the payment date is column 12,
    // thirteen in all to match the headers.
    for (int c = 2; c <= 11; ++c) {
        o.aligns->append(QStringLiteral("l"));
        o.money_cols.insert(c);
    }
    o.aligns->append(QStringLiteral("c"));
    o.font_size = 7.5;
    o.sheet_name = QStringLiteral("لیست حقوق");
    r.table({QStringLiteral("کارمند"), QStringLiteral("سمت"), QStringLiteral("حقوق پایه"), QStringLiteral("اضافه‌کار"),
             QStringLiteral("پاداش"), QStringLiteral("مزایا"), QStringLiteral("جمع"), QStringLiteral("بیمه"),
             QStringLiteral("مالیات"), QStringLiteral("مساعده"), QStringLiteral("سایر"), QStringLiteral("خالص"),
             QStringLiteral("پرداخت")},
            lines, o);
    r.signatures();
    return r;
}

// Prints one payroll record: who it belongs to, earnings, deductions, net pay in figures and
// words, then how it was paid. Throws ServiceError when the id has no record.
Report payslip(Context& ctx, qint64 payroll_id)
{
    ctx.require(QStringLiteral("payroll.view"));
    const std::optional<QVariantMap> row = payroll::get_payroll(ctx, payroll_id);
    if (!row)
        throw ServiceError(QStringLiteral("ردیف حقوق یافت نشد."));
    // An employee that can't be found becomes an empty map, so the slip is still printed, with
    // dashes for the position and codes and a blank name.
    const QVariantMap employee =
        payroll::get_employee(ctx, row->value(QStringLiteral("employee_id")).toLongLong()).value_or(QVariantMap());
    Report r(&ctx, QStringLiteral("فیش حقوقی"),
             app::core::jalali::year_month_label(row->value(QStringLiteral("year")).toInt(),
                                                 row->value(QStringLiteral("month")).toInt()));
    r.key_values({
        {QStringLiteral("نام کارمند"), text_of(employee.value(QStringLiteral("full_name")))},
        {QStringLiteral("سمت"), or_text(employee.value(QStringLiteral("position")), QStringLiteral("—"))},
        {QStringLiteral("کد ملی"), or_text(employee.value(QStringLiteral("national_code")), QStringLiteral("—"))},
        {QStringLiteral("شماره بیمه"), or_text(employee.value(QStringLiteral("insurance_no")), QStringLiteral("—"))},
    });
    const qint64 gross = amount(*row, QStringLiteral("gross"));
    const qint64 net = amount(*row, QStringLiteral("net"));
    r.section(QStringLiteral("حقوق و مزایا"));
    amounts_table(r, *row, payroll::EARNINGS(), QStringLiteral("جمع حقوق و مزایا"), gross);
    r.section(QStringLiteral("کسورات"));
    // With gross 100 and net 80 the total row shows 20, whatever the listed deduction lines add up
    // to.
    amounts_table(r, *row, payroll::DEDUCTIONS(), QStringLiteral("جمع کسورات"), gross - net);
    r.kpis({{QStringLiteral("خالص پرداختی"), net, engine::GOOD,
             app::core::money::to_words(net) + QStringLiteral(" ریال")}},
           1);
    // The record holds a code for the payment method and title_of looks up its title; an empty
    // result is printed as a dash below.
    const QString method = app::core::db::title_of(app::core::db::PAYMENT_METHODS(),
                                                   text_of(row->value(QStringLiteral("payment_method"))));
    r.key_values({
        {QStringLiteral("تاریخ پرداخت"), or_text(row->value(QStringLiteral("paid_date")), QStringLiteral("پرداخت نشده"))},
        {QStringLiteral("روش پرداخت"), method.isEmpty() ? QStringLiteral("—") : method},
    });
    r.signatures();
    return r;
}

}  // namespace app::reports::catalog
