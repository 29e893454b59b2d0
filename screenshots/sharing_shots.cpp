// Renders the sharing page's customers tab with eight receivers (one without a
// national code, two with accounts, one with visits) in each state of the host
// (not set up, publishing off, failed with an error holding markup, up to
// date, a removed account's report still on the host, publishing off with the
// reports on the host), and its two dialogs, light or dark.

#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "app/services/base/base.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/site/site.h"
#include "app/ui/pages/cloud_pages/cloud_pages.h"
#include "app/ui/theme/theme.h"
#include "shots_support.h"

#include <QApplication>
#include <QDialog>
#include <QDir>

#include <cstdio>

namespace {

namespace cp = app::ui::pages::cloud_pages;
using app::core::db::Connection;

void fill_customers(app::core::db::Database& db, app::services::base::Context& ctx)
{
    const QStringList receivers{"سیمان تهران", "فولاد مبارکه", "کاشی پارس", "پتروشیمی اراک",
                                "قند ورامین", "لبنیات پگاه", "کارخانه شیشه", "بازرگانی دلتا"};
    db.write([&](Connection& c) {
        for (int i = 0; i < 60; ++i) {
            const int r = (i * 7) % receivers.size();
            app::core::db::table(QStringLiteral("bills"))
                .insert(c, {{"date", QStringLiteral("1403/05/%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
                            {"bill_no", QString::number(140500 + i)},
                            {"destination", "اصفهان"},
                            {"weight", 24000 + i * 250},
                            {"receiver_name", receivers[r]},
                            {"receiver_national_code",
                             r == 7 ? QString() : QStringLiteral("10%1").arg(861234 + r * 1111, 8, 10, QLatin1Char('0'))}});
        }
    });
    namespace site = app::services::portal_site;
    site::save_account(ctx, QStringLiteral("tehrancement"), QStringLiteral("k7m2p9x4w3q8r5t"), site::KIND_CUSTOMER,
                       QStringLiteral("1000861234"), receivers[0]);
    site::save_account(ctx, QStringLiteral("mobarakeh"), QStringLiteral("h3n8v2c6z9b4m7k"), site::KIND_CUSTOMER,
                       QStringLiteral("1000862345"), receivers[1]);
    app::services::portal::set_phone(ctx, QStringLiteral("1000861234"), QStringLiteral("09121234567"));
    const QString slug = app::services::portal::view_slug(ctx, {{"code", "1000861234"}});
    db.set_setting(app::services::portal::VIEWS_KEY, QStringLiteral("{\"%1\": {\"count\": 1234}}").arg(slug));
}

void shoot(QApplication& app, const QString& folder, const QString& theme, int& failures)
{
    app::ui::theme::apply(app, theme);
    app::core::db::Database db = shots::sample_company();
    app::services::base::Context ctx(db, app::services::base::system_session());
    fill_customers(db, ctx);

    struct State {
        const char* name;
        QVariantMap status;
        QString reason;
        app::services::share::OnHost on_host = {};
    };
    const QList<State> states{
        {"unset", {{"state", "unset"}, {"ready", 2}, {"can_publish", false}},
         QStringLiteral("هاست تنظیم نشده است؛ از تب «اتصال و تنظیمات» آن را وصل کنید.")},
        {"off", {{"state", "off"}, {"ready", 2}, {"can_publish", false}}, QStringLiteral("انتشار روی هاست خاموش است.")},
        {"failed",
         {{"state", "failed"}, {"ready", 2}, {"can_publish", true},
          {"error", QStringLiteral("530 <b>Login incorrect</b> while storing d/7f3a9c2e41b0.json")}},
         QString()},
        {"ok", {{"state", "ok"}, {"ready", 2}, {"last_ok", "1403/05/28"}, {"can_publish", true}}, QString()},
        // An account removed since the last publish; then publishing switched
        // off with the reports on the host.
        {"removed",
         {{"state", "ok"}, {"host_on", true}, {"ready", 2}, {"last_ok", "1403/05/28"}, {"can_publish", true}},
         QString(),
         {3, 1}},
        {"off_held", {{"state", "off"}, {"ready", 2}, {"can_publish", false}},
         QStringLiteral("انتشار روی هاست خاموش است."), {3, 1}},
    };
    for (const State& state : states) {
        cp::_share().status = [s = state.status](app::services::base::Context&) { return s; };
        cp::_share().why_not = [r = state.reason](app::services::base::Context&) { return r; };
        cp::_share().on_host = [h = state.on_host](app::services::base::Context&) { return h; };
        cp::PortalTab tab(ctx);
        tab.setLayoutDirection(Qt::RightToLeft);
        tab.resize(1280, 720);
        tab.show();
        tab.refresh();
        for (int i = 0; i < 200 && tab.loading(); ++i)
            shots::wait(20);
        shots::wait(100);
        shots::save_png(&tab, folder, QStringLiteral("sharing_customers_%1_%2").arg(state.name, theme), failures);
    }
    cp::_reset_share();

    QWidget parent;
    parent.setLayoutDirection(Qt::RightToLeft);
    db.set_setting(QStringLiteral("portal_range"), QStringLiteral("custom"));
    db.set_setting(QStringLiteral("portal_from"), QStringLiteral("1403/01/01"));
    cp::PortalSettingsDialog settings(&parent, ctx);
    settings.show();
    shots::wait(100);
    shots::save_png(&settings, folder, QStringLiteral("sharing_settings_dialog_") + theme, failures);

    cp::AccountDialog account(&parent, ctx, {{"code", "1000861234"}, {"name", "سیمان تهران"}});
    account.show();
    shots::wait(100);
    shots::save_png(&account, folder, QStringLiteral("sharing_account_dialog_") + theme, failures);
    cp::AccountDialog fresh(&parent, ctx, {{"code", "1000863456"}, {"name", "Kashi Pars"}});
    fresh.show();
    shots::wait(100);
    shots::save_png(&fresh, folder, QStringLiteral("sharing_account_new_") + theme, failures);
    db.dispose();
}

}  // namespace

int shots::shoot_sharing(const Run& run)
{
    int failures = 0;
    return in_fresh_data(
        run, [&](QApplication& app, const QString& folder, const QString& theme) { shoot(app, folder, theme, failures); },
        failures);
}
