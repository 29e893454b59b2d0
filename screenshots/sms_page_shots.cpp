// Renders the SMS section page on its bulk-sending tab: debtors with a text
// chosen, drivers by fleet with options ticked, custom groups and typed numbers.

#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/services/sms/groups.h"
#include "app/ui/pages/sms_pages/bulk_tab.h"
#include "app/ui/pages/sms_pages/sms_page.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/multi_select.h"
#include "shots_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>


using app::ui::pages::sms_pages::BulkTab;
using app::ui::pages::sms_pages::SmsPage;

namespace {

// File-wide so that the save_png wrapper and the final in_fresh_data call work with one count,
// without shoot having to carry it.
int failures = 0;

void save_png(QWidget* w, const QString& folder, const QString& name)
{
    shots::save_png(w, folder, name, failures);
}

// Runs the insert inside one write call and returns what the insert yields. fill uses that value
// as the driver_id of the rows that hang on a driver.
qint64 add(app::core::db::Database& db, const QString& table, const QVariantMap& values)
{
    return db.write([&](app::core::db::Connection& c) { return app::core::db::table(table).insert(c, values); });
}

// Inserts each driver first, because the debt and the bill need his id. Of the seven drivers five
// have a debt above zero and two have an empty mobile, so the debtor and fleet views differ in
// length.
void fill(app::core::db::Database& db)
{
    // Each list is one string with its choices parted by a bar. The body types used by the drivers
    // below are spelled as they are here; one driver has an empty body type and so matches no
    // entry.
    db.set_setting(QStringLiteral("body_types"), QStringLiteral("کفی|یخچال|چادری|کمپرسی"));
    db.set_setting(QStringLiteral("vehicle_types"), QStringLiteral("تریلی|ده‌چرخ|تک"));
    db.set_setting(QStringLiteral("capacity_tons"), QStringLiteral("10|15|24|26"));
    db.set_setting(QStringLiteral("sms_enabled"), QStringLiteral("1"));
    struct D {
        const char* name;
        const char* mobile;
        const char* two;
        const char* three;
        const char* body;
        double cap;
        qint64 debt;
    };
    const D drivers[] = {
        {"رضا احمدی", "09121234567", "12", "345", "کفی", 24, 18500000},
        {"حسین کریمی", "09351112233", "45", "812", "یخچال", 15, 7200000},
        {"مهدی رحیمی", "", "33", "190", "کفی", 26, 5400000},
        {"علی نوروزی", "09124445566", "71", "622", "چادری", 10, 3100000},
        {"سعید مرادی", "09187778899", "28", "455", "کمپرسی", 0, 1250000},
        {"امیر حسینی", "09013334455", "64", "231", "", 24, 0},
        {"جواد صادقی", "", "19", "778", "یخچال", 15, 0},
    };
    const QString today = app::core::jalali::today();
    for (const D& d : drivers) {
        const QString two = QString::fromUtf8(d.two);
        const QString three = QString::fromUtf8(d.three);
        // plate_key repeats the plate in the order three digits, region, letter, two digits: the
        // first driver gives 345, then 45 with the letter, then 12. Region and letter are written
        // out again in the key, so a change to plate_iran or plate_letter has to be made there as
        // well.
        QVariantMap values{{"full_name", QString::fromUtf8(d.name)},
                           {"mobile", QString::fromUtf8(d.mobile)},
                           {"plate_two", two},
                           {"plate_letter", QStringLiteral("ع")},
                           {"plate_three", three},
                           {"plate_iran", QStringLiteral("45")},
                           {"plate_key", three + QStringLiteral("45ع") + two},
                           {"vehicle_type", QStringLiteral("تریلی")},
                           {"body_type", QString::fromUtf8(d.body)}};
        // A capacity of 0 means unknown here: the column is left out of the insert instead of
        // being stored as zero, as for the fifth driver.
        if (d.cap > 0)
            values.insert(QStringLiteral("capacity_ton"), d.cap);
        const qint64 id = add(db, QStringLiteral("drivers"), values);
        // Drivers with a debt of 0 get no debts row at all, so the last two are known only through
        // their bill.
        if (d.debt > 0)
            add(db, QStringLiteral("debts"),
                {{"date", today}, {"driver_id", id}, {"debit", d.debt}, {"credit", 0}, {"status", "open"}});
        // Outside the debt check, so a driver who owes nothing still has a bill dated today.
        add(db, QStringLiteral("bills"),
            {{"date", today}, {"driver_id", id}, {"destination", QStringLiteral("بندرعباس")},
             {"freight_amount", 11550000}, {"commission_amount", 1550000}});
    }
}

// Waits until the tab's reads on their workers have landed.
void settle(const BulkTab& tab)
{
    // The wait is bounded to 500 rounds of 20, so a read that never ends leads to a picture and
    // not to a hang. Each round goes through shots::wait, and the loop ends early once loading()
    // turns false.
    for (int i = 0; i < 500 && tab.loading(); ++i)
        shots::wait(20);
}

// Takes one page through four modes of the bulk tab, one picture after the other. Choices made for
// one picture stay on the same page for the next, so reordering the blocks can change what later
// pictures show.
void shoot(QApplication& app, const QString& folder, const QString& theme)
{
    app::ui::theme::apply(app, theme);
    auto db = shots::sample_company();
    fill(db);
    app::services::base::Context ctx(db, app::services::base::system_session());

    SmsPage page(ctx);
    page.setLayoutDirection(Qt::RightToLeft);
    page.resize(1280, 860);
    page.show();
    page.refresh();
    // The cast is unchecked: it holds only while the bulk tab is the page's first tab.
    auto* bulk = static_cast<BulkTab*>(page.tabs->widget(0));
    settle(*bulk);
    // Picked after settle, so the choice is made on a tab whose first reads are done.
    bulk->tpl->setCurrentIndex(2);
    shots::wait(200);
    save_png(&page, folder, QStringLiteral("sms_page_bulk"));

    // Drivers by fleet, two body types ticked, drivers without a number too.
    bulk->mode->setCurrentIndex(1);
    // Changing the mode can start new reads; the filter menu is used only after they have ended.
    settle(*bulk);
    // The menu's own actions are triggered, which has the effect of a user's click, including the
    // signals. at(0) and at(1) need a menu of at least two entries.
    const QList<QAction*> bodies = bulk->f_body->menu()->actions();
    bodies.at(0)->trigger();
    bodies.at(1)->trigger();
    bulk->only_mobile->setChecked(false);
    settle(*bulk);
    shots::wait(200);
    save_png(&page, folder, QStringLiteral("sms_page_bulk_fleet"));

    // Custom groups, one ticked.
    {
        namespace groups = app::services::sms_groups;
        // Both groups are saved before the mode is switched to the groups list, so they are there
        // when the list is read.
        const qint64 north = groups::save(ctx, {{"name", QStringLiteral("بار شمال")}});
        // The member ids are literals and not values returned by add, so they depend on the order
        // in which rows enter the new database. The last argument adds a typed number with an
        // empty name.
        groups::add_members(ctx, north, {1, 2, 3}, {}, {{{"mobile", QStringLiteral("09120001122")}, {"name", QString()}}});
        groups::save(ctx, {{"name", QStringLiteral("یخچال‌داران")}});
        bulk->mode->setCurrentIndex(3);
        settle(*bulk);
        // Needs the settle above: before the list is filled there is no item 0 to tick.
        bulk->list->item(0)->setCheckState(Qt::Checked);
        shots::wait(200);
        save_png(&page, folder, QStringLiteral("sms_page_bulk_groups"));
    }

    // Typed numbers, one of them no mobile number.
    bulk->mode->setCurrentIndex(5);
    // Mixes the ways people type numbers: a line break and a Persian comma as separators, spaces
    // and dashes inside a number. Stripped of these, the first three are the mobiles of the first,
    // second and fourth driver in fill; 12345 is too short for a mobile.
    bulk->manual->setPlainText(QStringLiteral("09121234567\n0935 111 2233، 0912-444-5566\n12345"));
    shots::wait(200);
    save_png(&page, folder, QStringLiteral("sms_page_bulk_manual"));
}

}  // namespace

int shots::shoot_sms_page(const Run& run)
{
    return in_fresh_data(run, [](QApplication& app, const QString& folder, const QString& theme) {
        shoot(app, folder, theme);
    }, failures);
}
