// Renders the backup page with a few backups (also in a low window, its column
// of actions scrolled), and the cloud dialog with a
// reachable folder (sealed and without a password) and with an unreachable one,
// light or dark, at 100% or 150% (the scale ends each file's name).

#include "app/core/backup.h"
#include "app/core/db/db.h"
#include "app/core/secretbox.h"
#include "app/services/base/base.h"
#include "app/ui/pages/admin/admin_pages.h"
#include "app/ui/pages/cloud_pages/cloud_pages.h"
#include "app/ui/theme/theme.h"
#include "shots_support.h"

#include <QLineEdit>

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

void save(QWidget& w, const QString& folder, const QString& name)
{
    w.setLayoutDirection(Qt::RightToLeft);
    w.show();
    QApplication::processEvents();
    w.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    std::printf("%s\n", qPrintable(name));
}

void shoot(QApplication& app, const QString& folder, const QString& theme, const QString& suffix)
{
    app::ui::theme::apply(app, theme);
    QTemporaryDir dir;
    qputenv("VELCURIN_DATA", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    app::core::db::Database db(dir.filePath(QStringLiteral("data/companies/c.db")));
    QDir().mkpath(dir.filePath(QStringLiteral("data/companies")));
    db.initialize();
    db.write([](app::core::db::Connection& c) {
        c.execute(QStringLiteral("INSERT OR REPLACE INTO company (id, name) VALUES (1, 'حمل\u200cونقل ستاره')"));
    });
    app::services::base::Context ctx(db, app::services::base::system_session());
    app::core::backup::make_backup(db, {}, QStringLiteral("auto"));
    app::core::backup::make_backup(db, {}, QStringLiteral("manual"), QStringLiteral("رمز"));

    app::ui::pages::admin_pages::BackupPage page(ctx);
    page.resize(1200, 760);
    page.refresh();
    save(page, folder, QStringLiteral("backup_page_") + theme + suffix);
    // A low window: the column of actions scrolls, its card's corners still round.
    page.resize(1200, 520);
    save(page, folder, QStringLiteral("backup_page_low_") + theme + suffix);
    page.resize(1200, 760);

    const auto tab_shot = [&](const QString& name) {
        const std::unique_ptr<QDialog> dialog = page.make_cloud_dialog();
        save(*dialog, folder, QStringLiteral("backup_cloud_") + name + QStringLiteral("_") + theme + suffix);
        dialog->hide();
    };
    db.set_setting(QStringLiteral("cloud_enabled"), true);
    db.set_setting(QStringLiteral("cloud_folder"), dir.filePath(QStringLiteral("sync")));
    QDir().mkpath(dir.filePath(QStringLiteral("sync")));
    tab_shot(QStringLiteral("no_password"));
    db.set_setting(QStringLiteral("cloud_backup_password"), app::core::secretbox::encrypt(QStringLiteral("ابر")));
    app::core::backup::make_backup(db);
    tab_shot(QStringLiteral("reachable"));
    db.set_setting(QStringLiteral("cloud_folder"), dir.filePath(QStringLiteral("unplugged")));
    tab_shot(QStringLiteral("unreachable"));
    {
        // Another folder typed and Return: the keyboard moves on, nothing is saved.
        const std::unique_ptr<QDialog> dialog = page.make_cloud_dialog();
        auto* tab = dialog->findChild<app::ui::pages::cloud_pages::DriveTab*>();
        dialog->show();
        tab->folder->setText(dir.filePath(QStringLiteral("sync")));
        shots::press_return(tab->folder);
        save(*dialog, folder, QStringLiteral("backup_cloud_returned_") + theme + suffix);
        dialog->hide();
    }
    db.dispose();
}

}  // namespace

int shots::shoot_backup(const Run& run)
{
    QApplication::setLayoutDirection(Qt::RightToLeft);
    shoot(run.app, run.folder, run.theme, QStringLiteral("_%1").arg(run.scale));
    return 0;
}
