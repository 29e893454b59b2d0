// Renders the connection tab of the sharing page in every state of the host
// (not set, switched off, untested, failed with a long error, a publish stopped
// with files of the site missing, connected, saved without TLS, a password this
// computer cannot read, a port other than the usual one), the tab in a low
// window (its card scrolled), the box that refuses a host work in a window that
// opened the company only to look, and the managers tab without an account and
// with one and its report list.
#include "app/core/db/db.h"
#include "app/core/jalali.h"
#include "app/core/secretbox.h"
#include "app/core/webhost/webhost.h"
#include "app/services/base/base.h"
#include "app/services/portal/site/site.h"
#include "app/ui/pages/cloud_pages/host_tab.h"
#include "app/ui/pages/cloud_pages/manager_tab.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/dialogs.h"
#include "shots_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using app::ui::pages::cloud_pages::HostTab;
using app::ui::pages::cloud_pages::ManagerTab;

namespace {

int share_failures = 0;

void share_png(QWidget& w, const QString& folder, const QString& name, int height = 820)
{
    w.setLayoutDirection(Qt::RightToLeft);
    w.resize(1300, height);
    w.show();
    shots::wait(120);
    shots::save_png(&w, folder, name, share_failures);
}

// `suffix` ends every name: "_150" for the pictures at 150%.
void shoot(QApplication& app, const QString& folder, const QString& theme, const QString& suffix)
{
    app::ui::theme::apply(app, theme);
    app::core::db::Database db = shots::sample_company();
    app::services::base::Context ctx(db, app::services::base::system_session());
    const auto host_shot = [&](const QString& state) {
        HostTab tab(ctx);
        tab.refresh();
        share_png(tab, folder, QStringLiteral("share_host_") + state + QStringLiteral("_") + theme + suffix);
    };
    host_shot(QStringLiteral("unset"));
    db.set_setting(QStringLiteral("host_server"), QStringLiteral("ftp.alborz-cargo.ir"));
    db.set_setting(QStringLiteral("host_user"), QStringLiteral("reports@alborz-cargo.ir"));
    db.set_setting(QStringLiteral("host_url"), QStringLiteral("https://reports.alborz-cargo.ir/گزارش"));
    db.set_setting(QStringLiteral("host_path"), QStringLiteral("/public_html/reports"));
    db.set_setting(QStringLiteral("host_slug"), QStringLiteral("alborz"));
    host_shot(QStringLiteral("off"));
    db.set_setting(QStringLiteral("host_enabled"), true);
    host_shot(QStringLiteral("untested"));
    db.set_setting(QStringLiteral("host_last_try"), QStringLiteral("1403/05/02 10:00"));
    db.set_setting(QStringLiteral("host_last_ok"), QStringLiteral("1403/05/01"));
    db.set_setting(QStringLiteral("host_last_publish"), QStringLiteral("1403/05/01"));
    db.set_setting(QStringLiteral("host_last_error"),
                   QStringLiteral("530 Login authentication failed for user reports@alborz-cargo.ir <check the "
                                  "panel> — /public_html/reports/alborz/index.html"));
    host_shot(QStringLiteral("failed"));
    // A publish stopped with files of the site left missing on the host.
    db.set_setting(QStringLiteral("host_last_error"),
                   app::core::webhost::STOPPED_INCOMPLETE_TEXT.arg(QStringLiteral("«index.html»، «manifest.json»")));
    host_shot(QStringLiteral("stopped_incomplete"));
    db.set_setting(QStringLiteral("host_last_error"), QString());
    host_shot(QStringLiteral("ok"));
    db.set_setting(QStringLiteral("host_tls"), false);
    host_shot(QStringLiteral("tls_off"));
    db.set_setting(QStringLiteral("host_tls"), true);
    db.set_setting(QStringLiteral("host_password"), QStringLiteral("enc:v1:AAAAbroken"));
    host_shot(QStringLiteral("password_lost"));
    db.set_setting(QStringLiteral("host_password"), QStringLiteral("Host-2024"));
    // The port stands after the server name when it is not the usual one.
    db.set_setting(QStringLiteral("host_port"), QStringLiteral("2121"));
    host_shot(QStringLiteral("port"));
    {
        // A low window: the connection's card scrolls in its column, its corners still round.
        HostTab tab(ctx);
        tab.refresh();
        share_png(tab, folder, QStringLiteral("share_host_low_") + theme + suffix, 480);
    }
    {
        // A second window of the company, open only to look: «آزمایش اتصال»
        // is refused before anything is sent.
        app::services::base::Context viewer(app::core::db::Database::open_read_only(db.path()), ctx.session);
        app::ui::widgets::DialogSeam seam;
        {
            HostTab tab(viewer);
            tab.refresh();
            tab.setLayoutDirection(Qt::RightToLeft);
            tab.show();
            tab.test();
            shots::save_box(shots::seen_box(seam, QStringLiteral("این شرکت در این پنجره فقط برای دیدن باز است"),
                                            share_failures),
                            folder, QStringLiteral("share_host_read_only_box_") + theme + suffix, share_failures);
        }
        viewer.db.dispose();
    }

    {
        ManagerTab tab(ctx);
        tab.refresh();
        share_png(tab, folder, QStringLiteral("share_manager_empty_") + theme + suffix);
    }
    app::services::portal_site::save_account(ctx, QStringLiteral("modir"), QStringLiteral("Kx7-mPq2-Zt9w"),
                                             app::services::portal_site::KIND_MANAGER, {}, ManagerTab::LABEL);
    {
        ManagerTab tab(ctx);
        tab.refresh();
        share_png(tab, folder, QStringLiteral("share_manager_account_") + theme + suffix);
    }
    {
        // The data folder's key made anew: the manager's password cannot be
        // read here.
        QFile::remove(app::core::secretbox::_key_path());
        ManagerTab tab(ctx);
        tab.refresh();
        share_png(tab, folder, QStringLiteral("share_manager_lost_password_") + theme + suffix);
    }
    db.dispose();
}

}  // namespace

int shots::shoot_share_tabs(const Run& run)
{
    const QString suffix = run.scaled() ? QStringLiteral("_150") : QString();
    return in_fresh_data(
        run, [&](QApplication& app, const QString& folder, const QString& theme) { shoot(app, folder, theme, suffix); },
        share_failures);
}
