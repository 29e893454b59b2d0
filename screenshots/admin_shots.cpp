// Renders the administration pages, in the default theme at 100%: every
// settings tab, the users form with its rights grid, and the audit page with
// 2,000 entries.

#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/services/admin/admin.h"
#include "app/services/base/base.h"
#include "app/ui/pages/admin/admin_pages.h"
#include "app/ui/theme/theme.h"
#include "shots_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>

using namespace app::ui::pages::admin_pages;
using app::services::base::Context;

namespace {

// Each picture function builds its page on the stack over one shared Context, brings it to the
// wanted state and hands the widget to the save helper, which writes a PNG named after the state.
// shoot_admin prepares the theme, a temporary database and the company, then runs the settings,
// users and audit pictures in turn on that same database. Pages fill through the event loop, so a
// picture is taken only after loading has ended or a short wait has passed.
void save(QWidget* w, const QString& folder, const QString& name)
{
    w->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    std::printf("%s\n", qPrintable(name));
}

void settings_tabs(Context& ctx, const QString& folder)
{
    SettingsPage page(ctx);
    page.setLayoutDirection(Qt::RightToLeft);
    page.resize(1200, 820);
    page.show();
    // Names are matched to tabs by index, so they follow the tab order, and a tab added to the
    // page needs a name here or names.at(i) runs past the end.
    const QStringList names{QStringLiteral("settings_company"), QStringLiteral("settings_finance"),
                            QStringLiteral("settings_lists")};
    for (int i = 0; i < page.tabs->count(); ++i) {
        page.tabs->setCurrentIndex(i);
        page.refresh();
        shots::wait(150);
        save(&page, folder, names.at(i));
    }
}

void users_form(Context& ctx, const QString& folder)
{
    // These three carry a role and no permissions entry; nima below is given an explicit list of
    // rights, which is why the form is opened on that account.
    for (const auto& [user, role] : {std::pair{"sara", "accountant"}, {"reza", "operator"}, {"maryam", "viewer"}})
        app::services::admin::save_user(ctx, {{"username", user}, {"full_name", QStringLiteral("کاربر %1").arg(user)},
                                              {"role", role}, {"password", "Shots-2024!"}});
    app::services::admin::save_user(ctx, {{"username", "nima"}, {"full_name", QStringLiteral("نیما رستمی")},
                                          {"role", "operator"}, {"password", "Shots-2024!"},
                                          {"permissions", QStringList{"drivers.view", "bills.view", "bills.edit",
                                                                      "daily.view", "reports.view"}}});
    UsersPage page(ctx);
    page.setup();
    page.setLayoutDirection(Qt::RightToLeft);
    page.resize(1100, 640);
    page.refresh();
    page.show();
    // The rows arrive while events are processed; without this loop the grab and the search for
    // nima below could meet an empty table.
    while (page.loading())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    save(&page, folder, QStringLiteral("users_list"));
    // Ids are given by the database, so the row is looked up by user name and then selected by its
    // id, before open_edit is called.
    for (const auto& row : page.table->rows()) {
        if (row.value(QStringLiteral("username")).toString() == QLatin1String("nima"))
            page.table->select_id(row.value(QStringLiteral("id")));
    }
    page.open_edit();
    page.form_dialog->resize(720, 900);
    shots::wait(150);
    save(page.form_dialog, folder, QStringLiteral("users_form_grid"));
    page.close_form();
}

void audit_page(Context& ctx, const QString& folder)
{
    // Entries are dated on the first day of the current Jalali month, whatever day the program
    // runs.
    const auto now = app::core::jalali::current_year_month();
    const auto month = app::core::jalali::month_range(now.year, now.month);
    // One write call covers all 2,104 inserts. The clock repeats every 60 entries: hours run from
    // 08 to 19 and minutes from 00 to 59, so i = 13 gives 09:13 and no entry is later than 19:59.
    // Every fifth entry is a settings change with no entity id and an old/new object as its
    // details; the others hold a two-value list.
    ctx.db.write([&](app::core::db::Connection& c) {
        for (int i = 0; i < 2100; ++i)
            app::core::db::table(QStringLiteral("audit_log"))
                .insert(c, {{"ts", QStringLiteral("%1 %2:%3:00").arg(month.first).arg(8 + i % 12, 2, 10, QLatin1Char('0'))
                                       .arg(i % 60, 2, 10, QLatin1Char('0'))},
                            {"username", i % 3 ? "sara" : "viewer1"},
                            {"action", i % 5 ? "update" : "settings"},
                            {"entity", i % 5 ? "bill" : "settings"},
                            {"entity_id", i % 5 ? QVariant(1000 + i) : QVariant()},
                            {"details", i % 5 ? QStringLiteral(R"({"freight_amount": [12000000, %1]})").arg(12000000 + i)
                                              : QStringLiteral(R"({"company_share_pct": {"old": "6", "new": "7"}})")}});
        // The newest entries: sections and fields every kind of reader meets.
        const QList<QStringList> newest{
            {"create", "debt_payment", R"({"debt_id": 41, "amount": 2500000, "method": "offset", "note": null})"},
            {"update", "user", R"({"full_name": ["سارا محمدی", "سارا محمدی‌نیا"], "password_hash": "***"})"},
            {"create", "plate_bank", R"({"plate_text": "12 ع 345 ایران 67", "owner_name": "حسن کریمی"})"},
            {"update", "branch", R"({"name": ["شعبه کرج", "شعبه کرج ۲"], "is_main": [1, 0]})"},
        };
        // Times run from 23:50 to 23:53, later than the bulk entries of the same day. Newest
        // first, the branch is row 0, the plate bank row 1 and the user row 2, the index used for
        // the details dialog; adding or reordering entries shifts it.
        for (int i = 0; i < newest.size(); ++i)
            app::core::db::table(QStringLiteral("audit_log"))
                .insert(c, {{"ts", QStringLiteral("%1 23:5%2:00").arg(month.first).arg(i)},
                            {"username", "viewer1"},
                            {"action", newest[i][0]},
                            {"entity", newest[i][1]},
                            {"entity_id", 7 + i},
                            {"details", newest[i][2]}});
    });
    AuditPage page(ctx);
    page.setLayoutDirection(Qt::RightToLeft);
    page.resize(1200, 700);
    page.show();
    page.refresh();
    while (page.loading())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    shots::wait(100);
    save(&page, folder, QStringLiteral("audit_2000"));
    // Newest first: the branch's, the plate bank's, then the user's with its secret.
    const auto dialog = page.make_details_dialog(page.table->rows().at(2).to_map());
    dialog->show();
    shots::wait(100);
    save(dialog.get(), folder, QStringLiteral("audit_details"));
    // The fold is found by its object name; the wait after it lets the dialog lay out the opened
    // part before the second picture.
    if (auto* fold = dialog->findChild<QToolButton*>(QStringLiteral("AuditTechnicalFold")))
        fold->setChecked(true);
    shots::wait(100);
    save(dialog.get(), folder, QStringLiteral("audit_details_technical"));
}

}  // namespace

int shots::shoot_admin(const Run& run)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    app::ui::theme::apply(run.app);
    const QString& folder = run.folder;
    // Locals are destroyed in reverse order: the context goes first, then the database, and the
    // folder holding its file last.
    QTemporaryDir dir;
    app::core::db::Database db(dir.filePath(QStringLiteral("c.db")));
    db.initialize();
    Context ctx(db, app::services::base::system_session());
    db.write([](app::core::db::Connection& c) {
        app::core::db::table(QStringLiteral("company")).insert(c, {{"id", 1}, {"name", QStringLiteral("البرز")}});
    });
    app::services::admin::save_company(ctx, {{"name", QStringLiteral("حمل‌ونقل جاده‌های البرز")},
                                             {"manager_name", QStringLiteral("محمد کریمی")},
                                             {"phone", "021-44556677"},
                                             {"city", QStringLiteral("کرج")}});
    settings_tabs(ctx, folder);
    users_form(ctx, folder);
    audit_page(ctx, folder);
    return 0;
}
