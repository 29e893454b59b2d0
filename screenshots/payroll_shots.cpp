// Renders the payroll page with a month of payslips (one unpaid, one of a
// retired employee), its payslip form, and the employees tab, light or dark.

#include "app/core/db/db.h"
#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/services/payroll.h"
#include "app/ui/pages/finance/finance_pages.h"
#include "app/ui/theme/theme.h"
#include "shots_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

using app::ui::pages::finance_pages::PayrollPage;
namespace payroll = app::services::payroll;

namespace {

// Saves the employees, generates the month's payslips, then rewrites each one with varied amounts.
// The order matters: the payslips are listed only after generate_month, and an employee is deleted
// only at the very end.
void fill(app::services::base::Context& ctx, int year, int month)
{
    struct Person {
        const char* name;
        const char* position;
        qint64 salary;
    };
    const Person people[] = {
        {"مریم احمدی", "حسابدار", 185000000},   {"رضا کریمی", "مسئول بارنامه", 160000000},
        {"علی رضایی", "انباردار", 120000000},    {"زهرا موسوی", "منشی", 110000000},
        {"حسین محمدی", "نگهبان", 95000000},      {"سارا حسینی", "کارشناس فروش", 140000000},
        {"نیما جعفری", "راننده سرویس", 105000000},
    };
    // Its size also serves as the running number, read before the new id is appended. For the
    // third person it is 2, giving mobile 09123002222 and hire date 1400/03/15. The literal 0
    // before the month holds for up to nine people.
    QList<qint64> ids;
    for (const Person& p : people)
        ids << payroll::save_employee(ctx, {{"full_name", QString::fromUtf8(p.name)},
                                            {"position", QString::fromUtf8(p.position)},
                                            {"base_salary", p.salary},
                                            {"mobile", QStringLiteral("0912%1").arg(3000000 + ids.size() * 1111)},
                                            {"hire_date", QStringLiteral("1400/0%1/15").arg(ids.size() + 1)}});
    payroll::generate_month(ctx, year, month);
    int i = 0;
    // Each row is a copy; the changes reach the database only through save_payroll, under the
    // row's own id.
    for (QVariantMap row : payroll::list_payroll(ctx, year, month)) {
        const qint64 base = row.value("base_salary").toLongLong();
        // The overtime cycles through 0, 6500000 and 13000000 with the row number.
        row.insert("overtime", (i % 3) * 6500000);
        row.insert("bonus", i == 1 ? 10000000 : 0);
        row.insert("allowances", 9000000);
        // Insurance is 7% of base salary plus allowances, tax 5% of the base, both in whole
        // numbers. A base of 120000000 gives 129000000 * 7 / 100 = 9030000 and 6000000. The
        // 9000000 here must match the allowances set above.
        row.insert("insurance_deduction", (base + 9000000) * 7 / 100);
        row.insert("tax_deduction", base / 20);
        row.insert("advance_deduction", i == 2 ? 15000000 : 0);
        // The fifth row gets no paid date, which makes it the unpaid one. Day 29 exists in every
        // Jalali month, even month 12 of a common year.
        if (i != 4)
            row.insert("paid_date", QStringLiteral("%1/%2/29").arg(year).arg(month, 2, 10, QLatin1Char('0')));
        payroll::save_payroll(ctx, row, row.value("id").toLongLong());
        ++i;
    }
    // Done after the payslips are saved, so the employee already has one for this month when
    // removed.
    payroll::delete_employee(ctx, ids.last());
}

void shoot(const QString& folder, const QString& theme)
{
    QTemporaryDir dir;
    app::core::db::Database db(dir.filePath(QStringLiteral("c.db")));
    db.initialize();
    app::services::base::Context ctx(db, app::services::base::system_session());
    const app::core::jalali::YearMonth now = app::core::jalali::current_year_month();
    fill(ctx, now.year, now.month);
    PayrollPage page(ctx);
    page.setLayoutDirection(Qt::RightToLeft);
    page.resize(1280, 640);
    page.show();
    page.refresh();
    // Each pass handles events for up to 20 milliseconds and then asks again, so the picture is
    // taken only once the rows are in.
    while (page.payroll_tab->loading())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    shots::wait(150);
    const QString suffix = QLatin1Char('_') + theme + QStringLiteral(".png");
    page.grab().save(QDir(folder).filePath(QStringLiteral("payroll") + suffix));

    // The third row, counted from zero, has to be selected before open_edit. The form is closed
    // again before the tab changes.
    page.payroll_tab->table->selectRow(2);
    page.payroll_tab->open_edit();
    // Tall enough for the whole form with its sum under the amounts.
    page.payroll_tab->form_dialog->resize(page.payroll_tab->form_dialog->width(), 1040);
    shots::wait(150);
    page.payroll_tab->form_dialog->grab().save(QDir(folder).filePath(QStringLiteral("payroll_form") + suffix));
    page.payroll_tab->close_form();

    page.tabs->setCurrentIndex(1);
    while (page.employees_tab->loading())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    shots::wait(150);
    page.grab().save(QDir(folder).filePath(QStringLiteral("payroll_employees") + suffix));
    std::printf("payroll %s\n", qPrintable(theme));
}

}  // namespace

int shots::shoot_payroll(const Run& run)
{
    // Direction and theme are set for the whole application before shoot builds any widget, so the
    // form dialog, grabbed on its own, gets them too.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    app::ui::theme::apply(run.app, run.theme);
    shoot(run.folder, run.theme);
    return 0;
}
