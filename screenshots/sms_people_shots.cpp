// Renders the contact book tab, the custom groups tab with a chosen group and
// its members, and the people picker over drivers with some ticked.

#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "app/services/base/base.h"
#include "app/services/sms/contacts.h"
#include "app/services/sms/groups.h"
#include "app/ui/pages/sms_pages/contacts_tab.h"
#include "app/ui/pages/sms_pages/groups_tab.h"
#include "app/ui/pages/sms_pages/pick_people.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/data_table.h"
#include "shots_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <memory>

namespace sp = app::ui::pages::sms_pages;

namespace {

// Shared by the save_png wrapper and shoot_sms_people, which passes it on with the drawing
// function.
int failures = 0;

// Waits until the reads `w` runs on its workers have landed.
template <class Widget>
void settle(const Widget& w)
{
    // A template because the groups tab and the people picker are both awaited here and only
    // loading() is needed from them. After 500 rounds it returns even if a read is still running.
    for (int i = 0; i < 500 && w.loading(); ++i)
        shots::wait(20);
}

void save_png(QWidget* w, const QString& folder, const QString& name)
{
    shots::save_png(w, folder, name, failures);
}

// Takes the mobile as a QVariant so that a caller can store NULL by passing an empty one, which is
// not the same as an empty string. Only the three-digit part of the plate varies between drivers;
// the rest is fixed.
qint64 add_driver(app::core::db::Database& db, const QString& name, const QVariant& mobile, const QString& body,
                  const QString& three)
{
    return db.write([&](app::core::db::Connection& c) {
        return app::core::db::table(QStringLiteral("drivers"))
            .insert(c, {{"full_name", name}, {"mobile", mobile}, {"body_type", body}, {"plate_two", "24"},
                        {"plate_letter", "ع"}, {"plate_three", three}, {"plate_iran", "15"}});
    });
}

// Creates contacts and drivers before the groups' members, since add_members needs the ids of
// both.
void fill(app::services::base::Context& ctx)
{
    namespace contacts = app::services::contacts;
    namespace groups = app::services::sms_groups;
    // Each row holds full name, mobile, group and company in this order. The loop below reads p[0]
    // to p[3] by position, so a row needs all four entries, empty ones included.
    const QList<QStringList> people = {
        {"شرکت سیمان تهران - آقای رحیمی", "09121234567", "مشتریان", "سیمان تهران"},
        {"فولاد مبارکه - خانم نوری", "09131112233", "مشتریان", "فولاد مبارکه"},
        {"پیمانکار بارگیری - صادقی", "09357654321", "پیمانکاران", "بارگیری انبار شرق"},
        {"حسابدار دفتر - مریم احمدی", "09190001122", "کارکنان", ""},
        {"انبار شهریار", "", "سایر", "تلفن ثابت ندارد"},
    };
    for (const QStringList& p : people)
        contacts::save(ctx, {{"full_name", p[0]}, {"mobile", p[1]}, {"group_name", p[2]}, {"company", p[3]}});
    // Written straight to the table and not through contacts::save, so this row keeps its landline
    // number and its inactive flag exactly as given.
    ctx.db.write([](app::core::db::Connection& c) {
        app::core::db::table(QStringLiteral("contacts"))
            .insert(c, {{"full_name", "مشتری قدیمی (شماره ثابت)"}, {"mobile", "021-66554433"}, {"is_active", 0}});
    });
    const qint64 d1 = add_driver(ctx.db, QStringLiteral("حسن رضایی"), QStringLiteral("09123334455"),
                                 QStringLiteral("کفی"), QStringLiteral("513"));
    // The driver without a number; he still joins the group below, so the member list has a row
    // with no mobile.
    const qint64 d2 = add_driver(ctx.db, QStringLiteral("جواد موسوی"), QVariant(), QStringLiteral("یخچالی"),
                                 QStringLiteral("742"));
    const qint64 d3 = add_driver(ctx.db, QStringLiteral("علی کریمی"), QStringLiteral("09361239876"),
                                 QStringLiteral("کمپرسی"), QStringLiteral("318"));
    // The returned id is dropped: this driver belongs to no group and appears only among the
    // drivers.
    add_driver(ctx.db, QStringLiteral("مهدی احمدی"), QStringLiteral("09151112222"), QStringLiteral("کفی"),
               QStringLiteral("655"));
    // Only this group's id is kept, as it alone gets members. The other two stay empty, and the
    // last is also inactive.
    const qint64 tehran = groups::save(ctx, {{"name", "رانندگان خط تهران"}});
    groups::save(ctx, {{"name", "مشتریان ویژه"}});
    groups::save(ctx, {{"name", "بدهکاران پیگیری‌شده"}, {"is_active", false}});
    // The lowest id stands for the contact saved first. It is looked up here because the loop
    // above keeps no ids.
    const qint64 first_contact = ctx.db.scalar(QStringLiteral("SELECT MIN(id) FROM contacts")).toLongLong();
    // Five members from three sources: three drivers, one contact and one number typed with a
    // name.
    groups::add_members(ctx, tehran, {d1, d2, d3}, {first_contact},
                        {{{"mobile", "09170001234"}, {"name", "آقای بهرامی (انبار)"}}});
}

void shoot(QApplication& app, const QString& folder, const QString& theme)
{
    app::ui::theme::apply(app, theme);
    // Declared before the database, so it is destroyed after it: the folder is removed only once
    // the database object is gone.
    QTemporaryDir dir;
    app::core::db::Database db(dir.filePath(QStringLiteral("c.db")));
    db.initialize();
    db.set_setting(QStringLiteral("body_types"), QStringLiteral("کفی|یخچالی|کمپرسی|چادری"));
    app::services::base::Context ctx(db, app::services::base::system_session());
    fill(ctx);

    // The pointer owns the tab, and it is declared after ctx and db, so the tab is destroyed while
    // both still exist.
    std::unique_ptr<sp::ContactsTab> contacts(sp::ContactsTab::create(ctx));
    contacts->setLayoutDirection(Qt::RightToLeft);
    contacts->resize(1280, 720);
    contacts->refresh();
    contacts->show();
    shots::wait(400);
    save_png(contacts.get(), folder, QStringLiteral("sms_contacts"));
    // The row has to be selected first, since open_edit is given no id.
    contacts->table->select_id(ctx.db.scalar(QStringLiteral("SELECT MIN(id) FROM contacts")));
    contacts->open_edit();
    shots::wait(300);
    // The form is its own widget and is grabbed by itself; with no dialog open the picture is
    // skipped.
    if (contacts->form_dialog)
        save_png(contacts->form_dialog, folder, QStringLiteral("sms_contacts_form"));
    contacts->close_form();
    contacts->hide();

    // Lives until the end of shoot, because the picker below is given a pointer to it.
    sp::GroupsTab groups(ctx);
    groups.setLayoutDirection(Qt::RightToLeft);
    groups.resize(1366, 720);
    groups.refresh();
    groups.show();
    settle(groups);
    // fill returns no ids, so the group is found by its name; the text in the query must stay
    // identical to the one saved there. Selecting comes after settle, when the rows have been
    // read.
    groups.groups->select_id(ctx.db.scalar(QStringLiteral("SELECT id FROM sms_groups WHERE name = 'رانندگان خط تهران'")));
    shots::wait(300);
    save_png(&groups, folder, QStringLiteral("sms_groups"));

    // Declared after groups and therefore destroyed before it, so the pointer it was given stays
    // valid for its whole life.
    sp::_PickPeopleDialog picker(&groups, ctx, QStringLiteral("drivers"));
    picker.show();
    settle(picker);
    // Ticks the second and third rows through the model's check state role. Row 0 stays unticked,
    // so the picture shows both states.
    picker.items->setData(picker.items->index(1), Qt::Checked, Qt::CheckStateRole);
    picker.items->setData(picker.items->index(2), Qt::Checked, Qt::CheckStateRole);
    shots::wait(300);
    save_png(&picker, folder, QStringLiteral("sms_picker"));
    // Three of the four drivers have a mobile beginning with 09; the one stored with NULL has
    // none.
    picker.search->setText(QStringLiteral("09"));
    shots::wait(200);
    save_png(&picker, folder, QStringLiteral("sms_picker_search"));
    picker.close();
}

}  // namespace

int shots::shoot_sms_people(const Run& run)
{
    return in_fresh_data(run, [](QApplication& app, const QString& folder, const QString& theme) {
        shoot(app, folder, theme);
    }, failures);
}
