// Renders the dashboard of an empty, a just started and a filled company, and both charts with negative values, in the two
// themes of the run's kind: light and slate, or dark and midnight; the charts also with legends of seven long names
// (more legend rows; labels shortened yet told apart). The filled company also at the width the main window leaves its
// pages at the least ("_narrow"). At 150% the just started company's page, the narrow filled one and the charts, with
// "_150" after the theme.

#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/ui/charts/charts.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/dashboard.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/veiled.h"

#include "shots_support.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using app::ui::main_window::MainWindow;
using app::ui::pages::dashboard::DashboardPage;
namespace jalali = app::core::jalali;

namespace {

void add(app::core::db::Database& db, const QString& table, const QVariantMap& values)
{
    db.write([&](app::core::db::Connection& c) { app::core::db::table(table).insert(c, values); });
}

// Six months of bills, sheets, expenses and payroll, debts due and overdue, and a loss in one month.
void fill(app::core::db::Database& db)
{
    const QStringList names {QStringLiteral("رضا کریمی"), QStringLiteral("سعید نادری"), QStringLiteral("حسن مرادی"),
                             QStringLiteral("علی رستمی"), QStringLiteral("مهدی کاظمی"), QStringLiteral("جواد صالحی"),
                             QStringLiteral("کریم باقری")};
    for (int i = 0; i < names.size(); ++i)
        add(db, "drivers",
            {{"full_name", names[i]}, {"plate_two", QString::number(11 + i)}, {"plate_letter", QStringLiteral("ع")},
             {"plate_three", QString::number(510 + i)}, {"plate_iran", "45"},
             {"plate_key", QStringLiteral("%1_%2").arg(510 + i).arg(11 + i)}});
    const QStringList groups {QStringLiteral("سوخت و حمل"), QStringLiteral("اجاره دفتر"), QStringLiteral("قبوض و تلفن"),
                              QStringLiteral("پذیرایی"), QStringLiteral("تعمیرات"), QStringLiteral("لوازم اداری"),
                              QStringLiteral("تبلیغات"), QStringLiteral("هزینه‌های بانکی")};
    for (int i = 0; i < groups.size(); ++i)
        add(db, "expense_categories", {{"name", groups[i]}, {"code", QString::number(100 + i)}});
    add(db, "employees", {{"full_name", QStringLiteral("مریم احمدی")}});
    const qint64 first_group = db.scalar("SELECT MIN(id) FROM expense_categories WHERE code = '100'").toLongLong();
    const jalali::YearMonth now = jalali::current_year_month();
    const QString today = jalali::today();
    for (int back = 5; back >= 0; --back) {
        const jalali::YearMonth ym = jalali::shift_month(now.year, now.month, -back);
        const jalali::Period range = jalali::month_range(ym.year, ym.month);
        const int days = back == 0 ? today.right(2).toInt() - 1 : 26;
        for (int d = 1; d <= days; d += 1) {
            const QString date = range.first.left(8) + QStringLiteral("%1").arg(d, 2, 10, QLatin1Char('0'));
            const qint64 commission = 9000000 + (d * 137 + back * 911) % 7 * 1500000 - (back == 2 ? 6000000 : 0);
            add(db, "bills",
                {{"date", date}, {"driver_id", 1 + d % 7}, {"commission_amount", commission},
                 {"company_share", commission * 2 / 5}, {"freight_amount", commission * 10}});
            if (d % 6 != 0)
                add(db, "daily_sheets",
                    {{"date", date}, {"commission_total", commission}, {"card_total", commission * 3 / 5},
                     {"cash_total", commission * 2 / 5}, {"status", "closed"}});
        }
        for (int g = 0; g < groups.size(); ++g)
            add(db, "expenses",
                {{"date", range.first}, {"category_id", first_group + g},
                 {"amount", (groups.size() - g) * 2500000 + back * 300000 + (back == 2 ? 40000000 : 0)}});
        add(db, "payroll", {{"employee_id", 1}, {"year", ym.year}, {"month", ym.month}, {"gross", 45000000}, {"net", 41000000}});
    }
    for (int i = 0; i < 7; ++i)
        add(db, "debts",
            {{"date", jalali::add_days(today, -20 - i)}, {"driver_id", i + 1}, {"debit", 1500000 * (7 - i)},
             {"due_date", jalali::add_days(today, i < 2 ? 0 : -3 * i)}});
}

// The company's state in a picture: nothing yet, a driver and a bill (half
// the start checklist done), or six months of work.
enum class Company { Empty, Started, Filled };

// `narrow`: at the width the main window leaves its pages at the least,
// where the cards stand two to a row.
void shoot(const QString& folder, const QString& theme, Company kind, const QString& suffix = {}, bool narrow = false)
{
    const bool filled = kind == Company::Filled;
    app::ui::theme::apply(*qApp, theme);
    QTemporaryDir dir;
    app::core::db::Database db(dir.filePath(QStringLiteral("c.db")));
    db.initialize();
    if (filled)
        fill(db);
    if (kind == Company::Started) {
        add(db, "drivers", {{"full_name", QStringLiteral("رضا کریمی")}, {"plate_two", "12"}, {"plate_letter", QStringLiteral("ع")},
                            {"plate_three", "513"}, {"plate_iran", "45"}, {"plate_key", "513_12"}});
        add(db, "bills", {{"date", jalali::today()}, {"driver_id", 1}, {"commission_amount", 9000000},
                          {"freight_amount", 90000000}});
    }
    app::services::base::Context ctx(db, app::services::base::system_session());
    // The just started company's page has a main window to open, so its open
    // checklist steps show their «انجام» buttons.
    std::unique_ptr<MainWindow> window;
    if (kind == Company::Started) {
        window = std::make_unique<MainWindow>(std::make_shared<app::services::base::Context>(db, ctx.session));
        app::ui::widgets::wait_veiled(10000);
    }
    DashboardPage page(ctx, window.get());
    page.setLayoutDirection(Qt::RightToLeft);
    page.resize(narrow ? MainWindow::PAGE_WIDTH : 1280, filled ? (narrow ? 1700 : 1240) : 1340);
    page.show();
    page.refresh();
    while (page.loading())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    const QString name = filled ? QStringLiteral("filled")
                                : (kind == Company::Started ? QStringLiteral("started") : QStringLiteral("empty"));
    page.grab().save(QDir(folder).filePath(
        QStringLiteral("dashboard_%1%2_%3%4.png").arg(name, narrow ? QStringLiteral("_narrow") : QString(), theme, suffix)));
    app::ui::widgets::wait_veiled(10000);
}

void shoot_charts(const QString& folder, const QString& theme, const QString& suffix)
{
    app::ui::theme::apply(*qApp, theme);
    const auto& C = app::ui::theme::C();
    app::ui::charts::BarChart bar({QStringLiteral("درآمد"), QStringLiteral("هزینه‌ها"), QStringLiteral("سود خالص")},
                                  {C[QStringLiteral("primary")], C[QStringLiteral("accent")], C[QStringLiteral("success")]});
    bar.setLayoutDirection(Qt::RightToLeft);
    bar.setAutoFillBackground(true);
    bar.resize(720, 300);
    bar.set_data({QStringLiteral("آذر"), QStringLiteral("دی"), QStringLiteral("بهمن"), QStringLiteral("اسفند"),
                  QStringLiteral("فروردین"), QStringLiteral("اردیبهشت")},
                 {{12500000, 9000000, 3500000}, {8000000, 11500000, -3500000}, {10000000, 7000000, 3000000},
                  {2500000, 4000000, -1500000}, {14000000, 6000000, 8000000}, {0, 0, 0}});
    bar.grab().save(QDir(folder).filePath(QStringLiteral("chart_bar_%1%2.png").arg(theme, suffix)));
    // Figures whose grid lines round alike (1.5 and 2.25 million), then a
    // chart of nothing but zeros (its grid without numbers).
    bar.set_data({QStringLiteral("فروردین"), QStringLiteral("اردیبهشت"), QStringLiteral("خرداد")},
                 {{2400000, 1500000, 900000}, {2900000, 2250000, 650000}, {1800000, 1200000, 600000}});
    bar.grab().save(QDir(folder).filePath(QStringLiteral("chart_bar_close_%1%2.png").arg(theme, suffix)));
    bar.set_data({QStringLiteral("فروردین"), QStringLiteral("اردیبهشت"), QStringLiteral("خرداد")},
                 {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    bar.grab().save(QDir(folder).filePath(QStringLiteral("chart_bar_zeros_%1%2.png").arg(theme, suffix)));
    app::ui::charts::DonutChart donut;
    donut.setLayoutDirection(Qt::RightToLeft);
    donut.setAutoFillBackground(true);
    donut.resize(480, 260);
    donut.set_data({{QStringLiteral("101 - سوخت و حمل"), 42000000}, {QStringLiteral("102 - اجاره دفتر"), 25000000},
                    {QStringLiteral("قبوض و تلفن"), -5000000}, {QStringLiteral("پذیرایی"), 6000000},
                    {QStringLiteral("تعمیرات و نگهداری ناوگان و تجهیزات دفتر مرکزی"), 9000000},
                    {QStringLiteral("لوازم اداری"), 3000000}, {QStringLiteral("تبلیغات"), 2000000},
                    {QStringLiteral("هزینه‌های بانکی"), 1500000}, {QStringLiteral("متفرقه"), 800000}},
                   QStringLiteral("هزینه اردیبهشت"));
    donut.grab().save(QDir(folder).filePath(QStringLiteral("chart_donut_%1%2.png").arg(theme, suffix)));

    // Seven series whose names share a long start and differ in their number.
    const QString zwnj(QChar(0x200C));
    QStringList names;
    QList<QPair<QString, double>> parts;
    for (int i = 1; i <= 7; ++i) {
        names << QStringLiteral("سری") + zwnj + QStringLiteral("شماره") + zwnj + QString(QChar(0x06F0 + i)) + zwnj
                     + QStringLiteral("با") + zwnj + QStringLiteral("نامی") + zwnj + QStringLiteral("بلند");
        parts.append({names.last(), 1000000.0 * (8 - i)});
    }
    app::ui::charts::BarChart many(names, {});
    many.setLayoutDirection(Qt::RightToLeft);
    many.setAutoFillBackground(true);
    many.resize(720, 300);
    const QList<double> month {9000000, 8000000, 7000000, 6000000, 5000000, 4000000, -2000000};
    many.set_data({QStringLiteral("فروردین"), QStringLiteral("اردیبهشت"), QStringLiteral("خرداد")}, {month, month, month});
    many.grab().save(QDir(folder).filePath(QStringLiteral("chart_bar_long_names_%1%2.png").arg(theme, suffix)));
    donut.set_data(parts, QStringLiteral("هزینه اردیبهشت"));
    donut.resize(300, 260);
    donut.grab().save(QDir(folder).filePath(QStringLiteral("chart_donut_long_names_%1%2.png").arg(theme, suffix)));
}

}  // namespace

int shots::shoot_dashboard(const Run& run)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const QString& folder = run.folder;
    for (const QString& theme : shots::themes_of_kind(run)) {
        if (run.scaled()) {
            shoot(folder, theme, Company::Started, QStringLiteral("_150"));
            shoot(folder, theme, Company::Filled, QStringLiteral("_150"), true);
            shoot_charts(folder, theme, QStringLiteral("_150"));
            continue;
        }
        for (const Company kind : {Company::Empty, Company::Started, Company::Filled})
            shoot(folder, theme, kind);
        shoot(folder, theme, Company::Filled, {}, true);
        shoot_charts(folder, theme, QString());
    }
    std::printf("dashboard and charts\n");
    return 0;
}
