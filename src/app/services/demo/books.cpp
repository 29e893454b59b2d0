// The demo build's books: each day's cash sheet, then the monthly expenses and
// booth rent, staff and payroll, partners and the payouts of older
// after-receipt freight.
#include "app/core/jalali.h"
#include "app/services/after_receipt/after_receipt.h"
#include "app/services/daily/daily.h"
#include "app/services/demo/demo.h"
#include "app/services/demo/internal.h"
#include "app/services/expenses/expenses.h"
#include "app/services/partners.h"
#include "app/services/payroll.h"

#include <algorithm>
#include <stdexcept>

namespace app::services::demo {

namespace jalali = app::core::jalali;

namespace {

// Repeated values weight the draw: three of the five entries are 0, so a discount is the less
// common case.
const QList<qint64> DISCOUNTS = {0, 0, 0, 500000, 1000000};
// Weighted in the same way, much more heavily towards 0, with one positive and one negative value
// for the odd day that does not balance.
const QList<qint64> VARIANCES = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200000, -100000};

struct Employee {
    QString full_name;
    QString position;
    qint64 base_salary;
};
// Salaries are full amounts, not millions as in PLAN. The first entry has a second role:
// cashier_name takes the preparer of the daily sheets from it, so reordering the list changes who
// signs them.
const QList<Employee> STAFF = {
    {QStringLiteral("زهرا محمدی"), QStringLiteral("صندوق‌دار"), 180000000},
    {QStringLiteral("مسعود نیک‌نام"), QStringLiteral("حسابدار"), 220000000},
    {QStringLiteral("نرگس فاضلی"), QStringLiteral("اپراتور بارنامه"), 150000000},
    {QStringLiteral("غلامرضا ملکی"), QStringLiteral("نگهبان"), 120000000},
};

struct PartnerRow {
    QString full_name;
    double share_percent;
};

// One row of the monthly plan; `low` == `high` for a fixed amount, in millions.
struct PlanRow {
    // Compared letter for letter with the group names of the expense category tree.
    QString group;
    QString category;
    // A low of 0 lets a month go by without this expense, since book_costs skips an amount of 0.
    qint64 low;
    qint64 high;
};
// Each group named here must exist in the category tree, or category_for throws. A category that
// is missing under its group is tolerated and booked on the group itself. The category text also
// serves as the expense's description.
const QList<PlanRow> PLAN = {
    {QStringLiteral("اجاره و خدمات"), QStringLiteral("اجاره و خدمات"), 180, 180},
    {QStringLiteral("قبوض"), QStringLiteral("برق"), 8, 15},
    {QStringLiteral("قبوض"), QStringLiteral("تلفن"), 3, 6},
    {QStringLiteral("قبوض"), QStringLiteral("آب"), 1, 3},
    {QStringLiteral("اداری و مصرفی"), QStringLiteral("اداری و مصرفی"), 5, 12},
    {QStringLiteral("هزینه‌های داخلی پایانه"), QStringLiteral("حق انجمن و نوبت دهی"), 4, 9},
    {QStringLiteral("تعمیر و نگهداری"), QStringLiteral("سرویس و نگهداری چاپگر"), 0, 6},
    {QStringLiteral("هزینه‌های حمل و نقل"), QStringLiteral("کد رهگیری"), 2, 5},
    {QStringLiteral("بیمه تامین اجتماعی"), QStringLiteral("کارمندان"), 45, 45},
    {QStringLiteral("هزینه‌های متفرقه"), QStringLiteral("هزینه‌های متفرقه"), 2, 8},
};

// Pads to at least two digits: 7 gives "07", and 12 stays "12".
QString two_digits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The zero padding makes text order the same as date order, which the comparison with b.end in
// book_costs relies on. Year 1403, month 2, day 5 gives "1403/02/05"; unpadded, month 10 would
// sort before month 2.
QString date_of(int year, int month, int day)
{
    return QStringLiteral("%1/%2/%3").arg(year, 4, 10, QLatin1Char('0')).arg(two_digits(month), two_digits(day));
}

// Finds the group by name, then returns the id of the child with the plan's category name, or the
// group's own id if there is no such child. A missing group throws, so a plan that no longer fits
// the tree stops the build.
qint64 category_for(const QList<QVariantMap>& tree, const PlanRow& row)
{
    for (const QVariantMap& group : tree) {
        if (group.value(QStringLiteral("name")).toString() != row.group)
            continue;
        for (const QVariant& child : group.value(QStringLiteral("children")).toList()) {
            const QVariantMap c = child.toMap();
            if (c.value(QStringLiteral("name")).toString() == row.category)
                return c.value(QStringLiteral("id")).toLongLong();
        }
        return group.value(QStringLiteral("id")).toLongLong();
    }
    throw std::runtime_error("the expense category tree lacks a group of the demo plan");
}

}  // namespace

QString cashier_name()
{
    return STAFF.first().full_name;
}

// Derives the day's takings from what is already booked: commission, old debts received and new
// debtors are read first, then split into payment kinds. The day's bills must therefore be in
// place before this runs.
void close_day(Build& b)
{
    Random& r = b.random;
    const QVariantMap sheet = daily::get_sheet(b.ctx, b.day, false);
    const qint64 commission = sheet.value(QStringLiteral("commission_total")).toLongLong();
    const qint64 received = sheet.value(QStringLiteral("prev_debts_received")).toLongLong();
    QList<QVariantMap> new_debts;
    qint64 new_debts_total = 0;
    for (const QVariant& row : daily::pull_debtors(b.ctx, b.day).value(QStringLiteral("rows")).toList()) {
        new_debts.append(row.toMap());
        // The total given to sheet_figures comes from the same rows that are saved with the sheet,
        // so the two agree.
        new_debts_total += row.toMap().value(QStringLiteral("debit")).toLongLong();
    }
    // Each draw has its own statement, which fixes the order in which the random source is used.
    // Inside the argument list of sheet_figures, C++ would leave that order open and the figures
    // could differ between builds.
    const qint64 discount = r.one_of(DISCOUNTS);
    const qint64 variance = r.one_of(VARIANCES);
    const double card_share = r.uniform(0.45, 0.70);
    // Even at the top of both ranges the two shares come to 0.85, so they never claim the whole
    // takings.
    const double c2c_share = r.uniform(0.05, 0.15);
    const SheetFigures f =
        sheet_figures(commission, received, new_debts_total, discount, variance, card_share, c2c_share);
    // A negative cash figure is saved as 0. The sheet has to be saved before the status is set
    // below, as a closed day is meant to take no more changes.
    daily::save_sheet(b.ctx, b.day,
                      {{QStringLiteral("commission_source"), QStringLiteral("bills")},
                       {QStringLiteral("card_total"), f.card},
                       {QStringLiteral("cash_total"), std::max<qint64>(f.cash, 0)},
                       {QStringLiteral("card_to_card"), f.card_to_card},
                       {QStringLiteral("discount"), f.discount},
                       {QStringLiteral("preparer"), cashier_name()}},
                      new_debts);
    // The last days stay open, as in an office still at work. With an end on the 20th the limit is
    // the 17th, so the 16th is closed and the 17th to the 20th are not.
    if (b.day < jalali::add_days(b.end, -3))
        daily::set_status(b.ctx, b.day, true, true);
}

void book_costs(Build& b)
{
    Random& r = b.random;
    const QList<QVariantMap> tree = expenses::category_tree(b.ctx);
    for (const jalali::YearMonth& ym :
         jalali::months_between(b.first.year, b.first.month, b.current.year, b.current.month)) {
        const QString first_day = jalali::month_range(ym.year, ym.month).first;
        QList<qint64> amounts;
        // All amounts of a month are drawn before any of its dates, and a fixed row draws nothing.
        // A plan row of 8 to 15 gives 8,000,000 to 15,000,000. Adding a random row shifts the
        // draws that follow it.
        for (const PlanRow& row : PLAN)
            amounts << (row.low == row.high ? row.low : r.integer(row.low, row.high)) * 1000000;
        for (qsizetype i = 0; i < PLAN.size(); ++i) {
            if (amounts.at(i) <= 0)
                continue;
            const qint64 category = category_for(tree, PLAN.at(i));
            // Stops at day 28 so that the date exists in any month; the shortest Jalali month has
            // 29 days.
            const QString date = date_of(ym.year, ym.month, int(r.integer(1, 28)));
            // Drops expenses that would fall after the end of the demo period: with an end of
            // "1403/05/10", a draw of day 22 is not booked. The current month may thus show fewer
            // expenses than the others.
            if (date > b.end)
                continue;
            expenses::save(b.ctx, {{QStringLiteral("date"), date},
                                   {QStringLiteral("category_id"), category},
                                   {QStringLiteral("amount"), amounts.at(i)},
                                   {QStringLiteral("payment_method"), QStringLiteral("transfer")},
                                   {QStringLiteral("description"), PLAN.at(i).category}});
        }
        // The booth rent is income dated the first of the month, so the current month has it as
        // soon as it has begun.
        if (first_day <= b.end)
            expenses::save_income(b.ctx, {{QStringLiteral("date"), first_day},
                                          {QStringLiteral("title"), QStringLiteral("اجاره غرفه باسکول")},
                                          {QStringLiteral("amount"), qint64(30000000)}});
    }
}

void hire_staff(Build& b)
{
    for (const Employee& e : STAFF)
        payroll::save_employee(b.ctx, {{QStringLiteral("full_name"), e.full_name},
                                       {QStringLiteral("position"), e.position},
                                       {QStringLiteral("base_salary"), e.base_salary}});
}

// Generates each month's payroll, reads the rows back, and saves each one under its own id with
// three fields changed. Working on a copy of the listed row carries its other fields along.
void pay_staff(Build& b)
{
    for (const jalali::YearMonth& ym :
         jalali::months_between(b.first.year, b.first.month, b.current.year, b.current.month)) {
        payroll::generate_month(b.ctx, ym.year, ym.month);
        for (const QVariantMap& row : payroll::list_payroll(b.ctx, ym.year, ym.month)) {
            QVariantMap changed = row;
            const qint64 base_salary = row.value(QStringLiteral("base_salary")).toLongLong();
            changed.insert(QStringLiteral("overtime"), b.random.integer(0, 20) * 1000000);
            // Seven percent in whole numbers, multiplied before dividing so that nothing is cut
            // off early: 180,000,000 gives 12,600,000.
            changed.insert(QStringLiteral("insurance_deduction"), base_salary * 7 / 100);
            // The current month has no paid date yet. Earlier months are paid on their last day,
            // which month_days works out for the given year because the length of the last month
            // varies.
            changed.insert(QStringLiteral("paid_date"),
                           ym == b.current ? QVariant()
                                           : QVariant(date_of(ym.year, ym.month, jalali::month_days(ym.year, ym.month))));
            payroll::save_payroll(b.ctx, changed, row.value(QStringLiteral("id")).toLongLong());
        }
    }
}

// The shares of 40, 35 and 25 add up to 100, so changing one means changing another. The first
// partner's name is read from the company record, which keeps the manager there and the partner
// here the same person.
void add_partners(Build& b)
{
    const QList<PartnerRow> owners = {
        {company_record().value(QStringLiteral("manager_name")).toString(), 40},
        {QStringLiteral("فریدون اسدی"), 35},
        {QStringLiteral("شهرام توکلی"), 25},
    };
    for (const PartnerRow& p : owners)
        partners::save(b.ctx, {{QStringLiteral("full_name"), p.full_name},
                               {QStringLiteral("share_percent"), p.share_percent}});
}

// Pays only freight dated more than ten days before the end and leaves the newer items pending.
// With an end on the 20th, an item of the 9th is paid on the 15th, while one of the 10th stays
// open.
void pay_freight(Build& b)
{
    const QString age_limit = jalali::add_days(b.end, -10);
    const QString pay_date = jalali::add_days(b.end, -5);
    // Collected before any payment, because whether something is due decides if the pay day is
    // reopened at all.
    QList<qint64> due;
    for (const QVariantMap& row : after_receipt::list_items(b.ctx, after_receipt::ListFilter{}))
        if (row.value(QStringLiteral("date")).toString() < age_limit)
            due << row.value(QStringLiteral("id")).toLongLong();
    // The pay day's sheet is closed by now and takes no offset receipt: it is
    // reopened for the payments and closed again, as a clerk would.
    bool reopened = false;
    if (!due.isEmpty() && daily::get_sheet(b.ctx, pay_date, false).value(QStringLiteral("status")).toString()
                              == QLatin1String("closed")) {
        daily::set_status(b.ctx, pay_date, false);
        reopened = true;
    }
    // One call for each item, so a refusal holds back that item alone and the rest still go
    // through.
    for (qint64 id : due) {
        try {
            after_receipt::pay(b.ctx, {id}, pay_date);
        } catch (const base::ServiceError&) {
            // The payment service refused this one: it stays pending.
        }
    }
    // Closes the day only if it was reopened above; a pay day found open is left open.
    if (reopened)
        daily::set_status(b.ctx, pay_date, true, true);
}

}  // namespace app::services::demo
