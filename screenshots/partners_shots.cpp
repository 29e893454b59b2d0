// Renders the partners page with data, light or dark: the profit distribution
// tab after a calculation with a stored distribution chosen, and the partners
// list with its form.

#include "app/core/db/db.h"
#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/services/partners.h"
#include "app/ui/pages/finance/finance_pages.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/data_table.h"
#include "shots_support.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <tuple>

namespace partners = app::services::partners;
using app::ui::pages::finance_pages::PartnersPage;

namespace {

// Counts pictures that could not be written. It is never reset here, so a failure in one run still
// counts in a later run of the same process.
int failures = 0;

// Grabs the widget as it stands now, so callers wait for loading and painting first. A failed
// write only raises the counter; the path is printed either way and the run goes on.
void save(QWidget* w, const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!w->grab().save(path))
        ++failures;
    std::printf("%s\n", qPrintable(path));
}

void income(app::core::db::Database& db, const QString& date, qint64 amount)
{
    db.write([&](app::core::db::Connection& c) {
        c.execute(QStringLiteral("INSERT INTO other_incomes (date, title, amount, payment_method) VALUES (:d, :t, :a, 'cash')"),
                  {{QStringLiteral("d"), date}, {QStringLiteral("t"), QStringLiteral("اجاره انبار")}, {QStringLiteral("a"), amount}});
    });
}

void shoot(QApplication& app, const QString& folder, const QString& theme)
{
    app::ui::theme::apply(app, theme);
    // Locals are destroyed in reverse order: the page, the context and the database go before the
    // folder holding the database file is removed. Keep this order of declaration.
    QTemporaryDir dir;
    app::core::db::Database db(dir.filePath(QStringLiteral("c.db")));
    db.initialize();
    app::services::base::Context ctx(db, app::services::base::system_session());
    const auto now = app::core::jalali::current_year_month();
    // The three active shares add up to 100 (40 + 33.3333 + 26.6667); the 15 of the inactive
    // partner stands outside that sum.
    const QList<std::tuple<QString, double, bool>> people{
        {QStringLiteral("محمد کریمی"), 40, true},
        {QStringLiteral("زهرا احمدی"), 33.3333, true},
        {QStringLiteral("حمید نادری"), 26.6667, true},
        {QStringLiteral("سعید رستمی"), 15, false},
    };
    for (const auto& [name, share, active] : people)
        partners::save(ctx, {{"full_name", name}, {"share_percent", share}, {"is_active", active},
                             {"mobile", QStringLiteral("09121234567")}, {"join_date", QStringLiteral("1400/01/15")}});
    const int y = now.year;
    // One income on the 10th of each month of this year up to the current one, each larger than
    // the last: month 3 gets 185000000 + 3 * 7300000 = 206900000. The month is padded to two
    // digits, as in "/03/10".
    for (int m = 1; m <= now.month; ++m)
        income(db, QStringLiteral("%1/%2/10").arg(y).arg(m, 2, 10, QLatin1Char('0')), 185000000 + m * 7300000);
    // These two rows fall in months 11 and 12 of last year, the range given to save_distribution
    // below.
    income(db, QStringLiteral("%1/11/10").arg(y - 1), 412500000);
    income(db, QStringLiteral("%1/12/10").arg(y - 1), 398000000);
    const qint64 older = partners::save_distribution(ctx, y - 1, 11, y - 1, 12, 10, QStringLiteral("جلسه پایان سال"));
    const auto items = partners::distribution_items(ctx, older);
    // Only the first item is marked paid. With an empty list, value(0) yields an empty map and the
    // id becomes 0.
    partners::mark_paid(ctx, items.value(0).value(QStringLiteral("id")).toLongLong(), app::core::jalali::today());

    PartnersPage page(ctx);
    page.setLayoutDirection(Qt::RightToLeft);
    page.resize(1400, 820);
    page.show();
    page.refresh();
    auto* tab = page.distribution_tab;
    tab->reserve->setValue(10);
    tab->calc();
    // Gives the calculation at most 400 rounds, then goes on whether or not it has ended. The
    // stored distribution is chosen after it, so one picture holds both.
    for (int i = 0; i < 400 && tab->busy(); ++i)
        shots::wait(20);
    tab->dists->select_id(older);
    shots::wait(150);
    save(&page, folder, QStringLiteral("partners_distribution_") + theme);

    page.tabs->setCurrentIndex(1);
    auto* list = page.partners_tab;
    for (int i = 0; i < 400 && list->loading(); ++i)
        shots::wait(20);
    shots::wait(150);
    save(&page, folder, QStringLiteral("partners_list_") + theme);
    // Rows count from zero, so this is the second partner. The selection is made before open_edit,
    // and the dialog is grabbed before close_form.
    list->table->selectRow(1);
    list->open_edit();
    shots::wait(120);
    save(list->form_dialog, folder, QStringLiteral("partners_form_") + theme);
    list->close_form();
}

}  // namespace

int shots::shoot_partners(const Run& run) { return shots::in_fresh_data(run, shoot, failures); }
