// Renders the main window right after login, as administrator and as viewer,
// light or dark, at 100% or 150% (the scale ends each file's name). The light
// run at 100% adds the branches page, and the narrow sidebar on it in the
// slate theme. Every run ends with each list page of the sidebar (each list
// tab of a page with tabs) as administrator, the guided tour done, for its
// toolbar: "main_admin_<theme>_<scale>_list_<section>_<class>".

#include "app/core/db/files.h"
#include "app/services/admin/admin.h"
#include "app/services/branches.h"
#include "app/ui/crud.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/theme/theme.h"
#include "app/ui/tour.h"
#include "shots_support.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

using app::services::base::Context;
using app::ui::main_window::MainWindow;

namespace {

int failures = 0;

using shots::wait;

std::shared_ptr<Context> login_as(const app::core::db::Database& db, const QString& role)
{
    app::core::security::Session session;
    session.user_id = 1;
    session.username = role == QLatin1String("admin") ? QStringLiteral("admin") : QStringLiteral("sara");
    session.full_name = role == QLatin1String("admin") ? QStringLiteral("محمد کریمی") : QStringLiteral("سارا احمدی");
    session.role = role;
    return std::make_shared<Context>(db, session);
}

void shoot(const app::core::db::Database& db, const QString& folder, const QString& role, const QString& theme,
           const QString& suffix, const QString& page = {}, bool narrow = false, QSize size = QSize(1440, 900))
{
    app::ui::theme::apply(*qApp, theme);
    auto ctx = login_as(db, role);
    ctx->db.set_setting(QStringLiteral("sidebar_collapsed"), narrow);
    MainWindow window(ctx);
    window.resize(size);
    window.show();
    wait(150);
    if (!page.isEmpty())
        window.open_page(page);
    wait(50);
    // A list page loads off the UI thread: shoot once its rows are in.
    for (auto* list : window.findChildren<app::ui::crud::CrudPage*>())
        for (int i = 0; i < 200 && list->loading(); ++i)
            wait(20);
    const QString name = QStringLiteral("main_%1_%2%3").arg(role, theme, suffix);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!window.grab().save(path))
        ++failures;
    std::printf("%s\n", qPrintable(path));
    window.hide();
}

// Each list page of the sections `keys`, in one window as administrator: the
// section opened, the list's tab brought forward, its rows let in.
void shoot_lists(const app::core::db::Database& db, const QString& folder, const QString& theme,
                 const QString& suffix, const QStringList& keys)
{
    app::ui::theme::apply(*qApp, theme);
    auto ctx = login_as(db, QStringLiteral("admin"));
    ctx->db.set_setting(QStringLiteral("sidebar_collapsed"), false);
    ctx->db.set_setting(app::ui::tour::SETTING_KEY, QStringLiteral("1"));
    MainWindow window(ctx);
    window.resize(1440, 900);
    window.show();
    wait(150);
    for (const QString& key : keys) {
        window.open_page(key);
        wait(50);
        QWidget* section = window.page(key);
        if (!section) {
            ++failures;
            continue;
        }
        QList<app::ui::crud::CrudPage*> lists = section->findChildren<app::ui::crud::CrudPage*>();
        if (auto* own = qobject_cast<app::ui::crud::CrudPage*>(section))
            lists.prepend(own);
        for (app::ui::crud::CrudPage* list : lists) {
            for (QWidget* w = list; w && w != section; w = w->parentWidget())
                for (QTabWidget* tabs : section->findChildren<QTabWidget*>())
                    if (tabs->indexOf(w) >= 0)
                        tabs->setCurrentWidget(w);
            wait(50);
            for (int i = 0; i < 200 && list->loading(); ++i)
                wait(20);
            wait(50);
            const QString name = QStringLiteral("main_admin_%1%2_list_%3_%4")
                                     .arg(theme, suffix, key,
                                          QString::fromLatin1(list->metaObject()->className()).section(u':', -1));
            const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
            if (!window.grab().save(path))
                ++failures;
            std::printf("%s\n", qPrintable(path));
        }
    }
    window.hide();
}

}  // namespace

int shots::shoot_main_window(const Run& run)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    const QString& folder = run.folder;

    QTemporaryDir data;
    qputenv("VELCURIN_DATA", data.path().toUtf8());
    auto db = shots::sample_company();
    {
        Context ctx(db, app::services::base::system_session());
        app::services::branches::save(ctx, {{"name", QStringLiteral("شعبه تبریز")}, {"code", QStringLiteral("T1")},
                                            {"phone", QStringLiteral("04133445566")}});
    }
    const QString suffix = QStringLiteral("_%1").arg(run.scale);
    shoot(db, folder, QStringLiteral("admin"), run.theme, suffix);
    shoot(db, folder, QStringLiteral("viewer"), run.theme, suffix);
    // The screens of the clerks' offices, in logical pixels at the run's scale:
    // the payment page's bands wrap, and the sidebar scrolls and keeps the user
    // card when folded.
    for (const QSize screen : {QSize(1440, 900), QSize(1366, 768)}) {
        const QSize logical = screen * 100 / run.scale;
        const QString tag = QStringLiteral("%1_screen%2x%3").arg(suffix).arg(screen.width()).arg(screen.height());
        shoot(db, folder, QStringLiteral("admin"), run.theme, tag, QStringLiteral("after_receipt"), false, logical);
        shoot(db, folder, QStringLiteral("admin"), run.theme, tag + QStringLiteral("_narrow"),
              QStringLiteral("after_receipt"), true, logical);
        // The cash page's two lists keep three rows; the page scrolls below them.
        shoot(db, folder, QStringLiteral("admin"), run.theme, tag + QStringLiteral("_daily"), QStringLiteral("daily"),
              false, logical);
    }
    if (!run.dark() && !run.scaled()) {
        shoot(db, folder, QStringLiteral("admin"), QStringLiteral("light"), QStringLiteral("_branches"),
              QStringLiteral("branches"));
        shoot(db, folder, QStringLiteral("viewer"), QStringLiteral("slate"), QStringLiteral("_narrow"),
              QStringLiteral("branches"), true);
    }
    // Last: the lists are shot with the guided tour done, which stays so.
    shoot_lists(db, folder, run.theme, suffix,
                {QStringLiteral("bills"), QStringLiteral("debts"), QStringLiteral("drivers"), QStringLiteral("expenses"),
                 QStringLiteral("payroll"), QStringLiteral("partners"), QStringLiteral("sms"), QStringLiteral("branches"),
                 QStringLiteral("users")});
    db.dispose();
    return failures == 0 ? 0 : 1;
}
