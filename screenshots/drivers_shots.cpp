// Renders the drivers and bills pages with 0, 3 and 500 records, their forms
// (the bills form with its over-share warning), the similar-plates and
// handover dialogs, the drivers page of drivers who owe (its balance column
// and the line of debtors and what they owe), light or dark (files of the
// dark theme end in "_dark").

#include "app/core/db/db.h"
#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/services/bills/bills.h"
#include "app/services/daily/daily.h"
#include "app/services/debts/debts.h"
#include "app/services/drivers/drivers.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/veiled.h"
#include "shots_support.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

using app::ui::pages::drivers::BillsPage;
using app::ui::pages::drivers::DriversPage;
namespace drv = app::services::drivers;
namespace bills = app::services::bills;

namespace {

// Fills a temporary database through the services, opens the real pages on it and grabs them to
// PNG files. Each scene has a database of its own, so no scene sees another's records and their
// order is free. Inside a scene the order is fixed: store the records, build the page, let
// show_settled wait for the list and its checks, then grab. fill supplies the common drivers and
// bills, and scenes that need special amounts or debts ask it for drivers only and add the rest
// themselves.
const QStringList NAMES{QStringLiteral("رضا کریمی"), QStringLiteral("سعید نادری"), QStringLiteral("حسن مرادی"),
                        QStringLiteral("علی رستمی"), QStringLiteral("مهدی کاظمی")};

// Returns the driver ids in the order of storing, so callers can tie further records to a driver
// by index.
QList<qint64> fill(app::services::base::Context& ctx, int drivers, int bill_count)
{
    QList<qint64> ids;
    // Names repeat after five drivers and then carry the index. Drivers 4, 13, 22 and so on are
    // inactive (i % 9 is 4), so a run of 3 has active drivers only.
    for (int i = 0; i < drivers; ++i)
        ids << drv::save(ctx, {{"full_name", NAMES[i % NAMES.size()] + (i >= NAMES.size() ? QStringLiteral(" %1").arg(i) : QString())},
                               {"plate_two", QString::number(10 + i % 89)}, {"plate_letter", QStringLiteral("ع")},
                               {"plate_three", QString::number(100 + i % 899)}, {"plate_iran", QString::number(10 + i % 80)},
                               {"mobile", QStringLiteral("0912%1").arg(1000000 + i)},
                               {"vehicle_type", QStringLiteral("تریلی")}, {"capacity_ton", 24},
                               {"cargo_kinds", QStringLiteral("فله|پاکت")}, {"is_active", i % 9 != 4}},
                        0, true);
    const QString today = app::core::jalali::today();
    // The check for an empty list keeps the modulo from dividing by zero when there are no
    // drivers. Bills go round the drivers in turn: with 3 drivers, bill 4 goes to the second. Bill
    // 0 is both debtor and after receipt, which happens again at bill 15.
    for (int i = 0; i < bill_count && !ids.isEmpty(); ++i)
        bills::save(ctx, {{"date", today}, {"bill_no", QStringLiteral("EB-%1").arg(7000 + i)},
                          {"driver_id", ids[i % ids.size()]}, {"receiver_name", QStringLiteral("شرکت سیمان تهران")},
                          {"origin", QStringLiteral("تهران")}, {"destination", QStringLiteral("مشهد")},
                          {"weight", 24000 + i}, {"freight_amount", 85000000 + i * 1000},
                          {"is_debtor", i % 3 == 0}, {"is_after_receipt", i % 5 == 0}});
    return ids;
}

// Sets the page up at `width` x `height`, shows it and waits until its list
// and the smart checks that run after it (under a veil of their own) are in.
template <class Page>
void show_settled(Page& page, int width, int height)
{
    page.setup();
    page.setLayoutDirection(Qt::RightToLeft);
    page.resize(width, height);
    page.refresh();
    page.show();
    // Both conditions are needed, because the checks start after the list has loaded and loading()
    // alone could end the wait too early. There is no time limit: the loop runs until both are
    // clear.
    while (page.loading() || app::ui::widgets::veiled_count() > 0)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    shots::wait(200);
}

// The count serves for drivers and bills alike. Forms and dialogs need at least one driver, so
// they are skipped for an empty list even when asked for.
void shoot(const QString& folder, int count, bool forms, const QString& suffix)
{
    QTemporaryDir dir;
    app::core::db::Database db(dir.filePath(QStringLiteral("c.db")));
    db.initialize();
    app::services::base::Context ctx(db, app::services::base::system_session());
    const QList<qint64> ids = fill(ctx, count, count);

    DriversPage drivers(ctx);
    show_settled(drivers, 1280, 760);
    drivers.grab().save(QDir(folder).filePath(QStringLiteral("drivers_%1%2.png").arg(count).arg(suffix)));
    if (forms && !ids.isEmpty()) {
        // The edit form opens on the selected row, so a row is selected first.
        drivers.table->selectRow(0);
        drivers.open_edit();
        // Lets the newly opened form lay itself out and paint before it is grabbed.
        QApplication::processEvents();
        drivers.form_dialog->grab().save(QDir(folder).filePath(QStringLiteral("drivers_%1_form%2.png").arg(count).arg(suffix)));
        drivers.close_form();
        // Takes the first stored driver by id, whichever row is selected in the list.
        app::ui::pages::drivers::HandoverDialog handover(&drivers, ctx, *drv::get(ctx, ids.first()));
        handover.show();
        QApplication::processEvents();
        handover.grab().save(QDir(folder).filePath(QStringLiteral("drivers_handover%1.png").arg(suffix)));
        QVariantList members;
        // Handmade members whose sums agree with the first group below: 3 + 4 gives its 7 bills,
        // and 1500000 + 3000000 gives its balance of 4500000. Keep the two in step when changing
        // either.
        for (int i = 0; i < 2; ++i)
            members << QVariantMap{{"full_name", NAMES[i]}, {"plate", QStringLiteral("748 ع 31")}, {"bills_count", 3 + i},
                                   {"balance", 1500000 * (i + 1)}};
        // The groups are passed in as data, so the dialog can be shown without storing drivers
        // with similar plates. The second group has no member list and a zero balance.
        app::ui::pages::drivers::SimilarPlatesDialog similar(
            &drivers, ctx,
            {{{"plates", QStringLiteral("ایران 18 - 748 ع 31 | 748 ع 31")}, {"names", NAMES[0] + QStringLiteral("، ") + NAMES[1]},
              {"count", 2}, {"missing_iran", 1}, {"bills", 7}, {"balance", 4500000}, {"drivers", members}},
             {{"plates", QStringLiteral("ایران 45 - 513 ب 12 | ایران 46 - 513 ب 12")}, {"names", NAMES[2] + QStringLiteral("، ") + NAMES[3]},
              {"count", 2}, {"missing_iran", 0}, {"bills", 2}, {"balance", 0}}});
        similar.show();
        QApplication::processEvents();
        similar.grab().save(QDir(folder).filePath(QStringLiteral("drivers_similar%1.png").arg(suffix)));
    }

    BillsPage page(ctx);
    show_settled(page, 1280, 760);
    page.grab().save(QDir(folder).filePath(QStringLiteral("bills_%1%2.png").arg(count).arg(suffix)));
    if (forms && !ids.isEmpty()) {
        page.open_new();
        // Sets a form field by its key. The cast gives null for any other kind of widget, so the
        // key has to name a money field.
        auto money = [&page](const char* key, qint64 v) {
            qobject_cast<app::ui::widgets::MoneyEdit*>(page.w(QLatin1String(key)))->setValue(v);
        };
        money("freight_amount", 10000000);
        money("commission_amount", 1000000);
        // The two shares make 900000 + 400000 = 1300000, which is 300000 more than the commission
        // of 1000000; that excess brings up the warning.
        money("company_share", 900000);
        money("terminal_share", 400000);
        QApplication::processEvents();
        page.form_dialog->grab().save(QDir(folder).filePath(QStringLiteral("bills_%1_form%2.png").arg(count).arg(suffix)));
        page.close_form();
    }
    std::printf("drivers and bills %d%s\n", count, qPrintable(suffix));
}

// The bills list at a laptop's size with long receivers, plates and amounts:
// the first view sizes its columns to them.
void shoot_wide_bills(const QString& folder, const QString& suffix)
{
    QTemporaryDir dir;
    app::core::db::Database db(dir.filePath(QStringLiteral("c.db")));
    db.initialize();
    app::services::base::Context ctx(db, app::services::base::system_session());
    // Drivers only: the twelve bills below are then the only rows, and their long texts alone set
    // the column widths.
    const QList<qint64> ids = fill(ctx, 3, 0);
    const QString today = app::core::jalali::today();
    const QStringList receivers{QStringLiteral("شرکت بازرگانی صنایع غذایی مهرگان"), QStringLiteral("فروشگاه زنجیره‌ای ستاره"),
                                QStringLiteral("کارخانه سیمان")};
    // Amounts run from 1234567890 to 1245567923, ten digits throughout. The qint64 start makes the
    // sum 64-bit, so larger steps would not overflow it.
    for (int i = 0; i < 12; ++i)
        bills::save(ctx, {{"date", today}, {"bill_no", QStringLiteral("1403-%1").arg(778812 + i)},
                          {"driver_id", ids[i % ids.size()]}, {"receiver_name", receivers[i % receivers.size()]},
                          {"destination", QStringLiteral("بندرعباس")}, {"weight", 18000 + 250 * i},
                          {"freight_amount", qint64(1234567890) + i * 1000003}, {"is_debtor", i % 3 == 0}});
    BillsPage page(ctx);
    show_settled(page, 1366, 768);
    page.grab().save(QDir(folder).filePath(QStringLiteral("bills_wide_1366%1.png").arg(suffix)));
    std::printf("bills wide%s\n", qPrintable(suffix));
}

// A viewer on a day whose cash sheet is closed: the banner tells the lock and
// every write button is disabled; and the same viewer's drivers page.
// Five drivers, three of them owing sums of every size: the balance column
// and the totals line beneath the list (debtors and what they owe).
void shoot_indebted(const QString& folder, const QString& suffix)
{
    QTemporaryDir dir;
    app::core::db::Database db(dir.filePath(QStringLiteral("c.db")));
    db.initialize();
    app::services::base::Context ctx(db, app::services::base::system_session());
    // The fifth of these drivers is inactive, since index 4 meets the i % 9 test in fill; neither
    // it nor the fourth gets a debt.
    const QList<qint64> ids = fill(ctx, 5, 0);
    const QString day = app::core::jalali::add_days(app::core::jalali::today(), -12);
    // Goes to the first three drivers in this order, 1434000000 together. The list must not be
    // longer than the number of drivers, as its index is used on the ids too.
    const QList<qint64> owed{1348750000, 85000000, 250000};
    for (int i = 0; i < owed.size(); ++i)
        app::services::debts::save(ctx, {{"driver_id", ids[i]}, {"date", day}, {"debit", owed[i]},
                                          {"description", QStringLiteral("مانده کرایه")}});
    DriversPage drivers(ctx);
    show_settled(drivers, 1280, 760);
    drivers.grab().save(QDir(folder).filePath(QStringLiteral("drivers_indebted%1.png").arg(suffix)));
    std::printf("drivers who owe%s\n", qPrintable(suffix));
}

// Uses two contexts on one database: the system session prepares the records and closes the day,
// then the viewer's session opens the pages on the result.
void shoot_viewer(const QString& folder, const QString& suffix)
{
    QTemporaryDir dir;
    app::core::db::Database db(dir.filePath(QStringLiteral("c.db")));
    db.initialize();
    app::services::base::Context admin(db, app::services::base::system_session());
    // Stores bills dated today before the day is closed, so that the list has rows belonging to
    // the locked day.
    fill(admin, 3, 3);
    const QString today = app::core::jalali::today();
    // The sheet is saved first so that the day has one when its status is set.
    app::services::daily::save_sheet(admin, today, {{"commission_source", "bills"}}, {});
    app::services::daily::set_status(admin, today, true, true);
    // The session exists only in memory; no user record is stored for it here.
    app::services::base::Context viewer(
        db, app::core::security::Session{9, QStringLiteral("viewer1"), QStringLiteral("مریم احمدی"), QStringLiteral("viewer"), {}, {}});
    BillsPage page(viewer);
    show_settled(page, 1280, 760);
    // With a row selected, a disabled button comes from the role or the closed day and not from a
    // missing selection.
    page.table->selectRow(0);
    page.grab().save(QDir(folder).filePath(QStringLiteral("bills_viewer_closed%1.png").arg(suffix)));
    // The drivers page of the same viewer: the import follows the save, the
    // other actions stay offered and their services refuse.
    DriversPage drivers(viewer);
    show_settled(drivers, 1280, 760);
    drivers.grab().save(QDir(folder).filePath(QStringLiteral("drivers_viewer%1.png").arg(suffix)));
    std::printf("bills and drivers of a viewer%s\n", qPrintable(suffix));
}

}  // namespace

int shots::shoot_drivers(const Run& run)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // Applied once, before any page is built, and it holds for every scene below.
    app::ui::theme::apply(run.app, run.theme);
    // Light files get no suffix, so the run of 3 gives drivers_3.png in light and
    // drivers_3_dark.png in dark.
    const QString suffix = run.dark() ? QStringLiteral("_dark") : QString();
    shoot(run.folder, 0, false, suffix);
    shoot(run.folder, 3, true, suffix);
    shoot(run.folder, 500, false, suffix);
    shoot_indebted(run.folder, suffix);
    shoot_wide_bills(run.folder, suffix);
    shoot_viewer(run.folder, suffix);
    return 0;
}
