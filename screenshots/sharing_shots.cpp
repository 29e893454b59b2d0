// Renders the sharing page's customers tab with eight receivers (one without a
// national code, two with accounts, one with visits) in each state of the host
// (not set up, publishing off, failed with an error holding markup, up to
// date, a removed account's report still on the host, publishing off with the
// reports on the host), and its two dialogs, light or dark, at 100% or 150%
// ("_150" ends the names). Then on the real publishing service, the upload
// state written as a publish leaves it (no host is reached): a later contact
// failed, each row telling its own account's package (one whose password this
// computer cannot read among them), publishing switched off with the packages
// standing, the account dialog's removal question for a package on the host,
// the publish's question before it takes reports down and its box after, and
// the post-close dialog after a publish that took a report down and in a
// window that opened the company only to look.

#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "app/core/secretbox.h"
#include "app/core/text.h"
#include "app/core/webhost/webhost.h"
#include "app/services/base/base.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/share.h"
#include "app/services/portal/site/site.h"
#include "app/ui/pages/cloud_pages/cloud_pages.h"
#include "app/ui/pages/daily/daily.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/dialogs.h"
#include "shots_support.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QSet>

#include <cstdio>
#include <memory>

namespace {

namespace cp = app::ui::pages::cloud_pages;
namespace share = app::services::share;
namespace W = app::ui::widgets;
using app::core::db::Connection;
using app::services::base::Context;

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

// The customers tab shown, its rows read.
std::unique_ptr<cp::PortalTab> shown_tab(Context& ctx)
{
    auto tab = std::make_unique<cp::PortalTab>(ctx);
    tab->setLayoutDirection(Qt::RightToLeft);
    tab->resize(1280, 720);
    tab->show();
    tab->refresh();
    for (int i = 0; i < 200 && tab->loading(); ++i)
        shots::wait(20);
    return tab;
}

// The customers tab, its rows read, as `<name>.png`.
void tab_png(Context& ctx, const QString& folder, const QString& name, int& failures)
{
    const auto tab = shown_tab(ctx);
    shots::wait(100);
    shots::save_png(tab.get(), folder, name, failures);
}

// Writes the upload state of the saved host as a publish that went well
// leaves it: the page and the packages of `users` (an account's or one no
// account has any more).
void hold_on_host(Context& ctx, const QStringList& users)
{
    namespace site = app::services::portal_site;
    namespace wh = app::core::webhost;
    const std::optional<app::core::webhost::WebHost> host = app::services::portal::host_of(ctx);
    if (!host)
        return;
    const QString digest = QStringLiteral("0").repeated(64);
    wh::UploadState state{{share::PAGE, digest}};
    for (const QString& user : users)
        state.append({share::PACKAGES_DIR + QLatin1Char('/') + site::account_key(site::doc_salt(ctx), user)
                          + QStringLiteral(".json"),
                      digest});
    wh::_save_state(share::site_dir(ctx, true), state, wh::_target_of(*host));
}

void shoot_held(app::core::db::Database& db, Context& ctx, QWidget& parent, const QString& folder,
                const QString& end, int& failures)
{
    namespace site = app::services::portal_site;
    const QList<QPair<const char*, QString>> host{
        {"host_server", QStringLiteral("ftp.alborz-cargo.ir")}, {"host_user", QStringLiteral("reports@alborz-cargo.ir")},
        {"host_password", QStringLiteral("Host-2024")},         {"host_url", QStringLiteral("https://reports.alborz-cargo.ir")},
        {"host_path", QStringLiteral("/public_html/reports")},  {"host_slug", QStringLiteral("alborz")},
        {"host_enabled", QStringLiteral("1")}};
    for (const auto& [key, value] : host)
        db.set_setting(QLatin1String(key), value);
    site::save_account(ctx, QStringLiteral("arakpetro"), QStringLiteral("p4w8n2x6c3v9b7m"), site::KIND_CUSTOMER,
                       QStringLiteral("1000864567"), QStringLiteral("پتروشیمی اراک"));
    // The last publish placed two accounts' packages; the account of «فولاد
    // مبارکه» is newer. A connection test after it failed.
    hold_on_host(ctx, {QStringLiteral("tehrancement"), QStringLiteral("arakpetro")});
    db.set_setting(QStringLiteral("host_last_publish"), QStringLiteral("1403/05/28"));
    db.set_setting(QStringLiteral("host_publish_error"), QString());
    db.set_setting(QStringLiteral("host_last_ok"), QStringLiteral("1403/05/28"));
    db.set_setting(QStringLiteral("host_last_try"), QStringLiteral("1403/05/30 09:40"));
    db.set_setting(QStringLiteral("host_last_error"),
                   QStringLiteral("نام کاربری یا رمز هاست پذیرفته نشد.\n530 Login authentication failed."));
    // The data folder's key made anew: the passwords of two accounts were
    // typed again, the third's cannot be read here.
    QFile::remove(app::core::secretbox::_key_path());
    site::save_account(ctx, QStringLiteral("tehrancement"), QStringLiteral("k7m2p9x4w3q8r5t"), site::KIND_CUSTOMER,
                       QStringLiteral("1000861234"), QStringLiteral("سیمان تهران"));
    site::save_account(ctx, QStringLiteral("mobarakeh"), QStringLiteral("h3n8v2c6z9b4m7k"), site::KIND_CUSTOMER,
                       QStringLiteral("1000862345"), QStringLiteral("فولاد مبارکه"));
    tab_png(ctx, folder, QStringLiteral("sharing_customers_contact_failed_") + end, failures);
    // Publishing switched off after a test that went well.
    db.set_setting(QStringLiteral("host_last_error"), QString());
    db.set_setting(QStringLiteral("host_last_ok"), QStringLiteral("1403/05/30"));
    db.set_setting(QStringLiteral("host_enabled"), QStringLiteral("0"));
    tab_png(ctx, folder, QStringLiteral("sharing_customers_off_standing_") + end, failures);
    // The question of «حذف حساب» for the account of «سیمان تهران», answered «خیر».
    const auto removal_question = [&](const QString& name) {
        W::DialogSeam seam;
        cp::AccountDialog account(&parent, ctx, {{"code", "1000861234"}, {"name", "سیمان تهران"}});
        account.show();
        shots::wait(100);
        account.remove();
        shots::save_box(shots::seen_box(seam, QStringLiteral("حساب «"), failures), folder, name + end, failures);
    };
    // While publishing is off: nothing takes the report down until
    // publishing is on again.
    removal_question(QStringLiteral("sharing_account_remove_off_"));
    db.set_setting(QStringLiteral("host_enabled"), QStringLiteral("1"));
    {
        // The account whose password cannot be read here, and a customer
        // with no account, whose «حذف حساب» is locked.
        cp::AccountDialog lost(&parent, ctx, {{"code", "1000864567"}, {"name", "پتروشیمی اراک"}});
        lost.show();
        shots::wait(100);
        shots::save_png(&lost, folder, QStringLiteral("sharing_account_lost_password_") + end, failures);
        cp::AccountDialog none(&parent, ctx, {{"code", "1000863456"}, {"name", "کاشی پارس"}});
        none.show();
        shots::wait(100);
        shots::save_png(&none, folder, QStringLiteral("sharing_account_new_") + end, failures);
    }

    // Of an account whose report stands on the host.
    removal_question(QStringLiteral("sharing_account_remove_on_host_"));
    for (const bool take_down : {true, false}) {
        // «ارسال به هاست» asks before it takes down the report of the
        // unreadable password; «بله», and the publish leaves the host without
        // it; «خیر», and the box's first line says that it stays.
        cp::_share().publish_now = [](Context& worker, const share::Progress& progress, bool, int, bool,
                                      const share::StopTest&, share::Unreadable unreadable) {
            if (progress)
                progress(1, 1, share::PAGE);
            QStringList kept{QStringLiteral("mobarakeh"), QStringLiteral("tehrancement")};
            if (unreadable == share::Unreadable::Keep)
                kept << QStringLiteral("arakpetro");
            hold_on_host(worker, kept);
            return QVariantMap{{"ok", true},
                               {"accounts", 2},
                               {"skipped", QStringList{app::core::text::ltr(QStringLiteral("arakpetro")) + QLatin1Char(' ')
                                                       + site::PASSWORD_LOST_SKIPPED_TEXT}}};
        };
        hold_on_host(ctx, {QStringLiteral("mobarakeh"), QStringLiteral("tehrancement"), QStringLiteral("arakpetro")});
        const auto shown = shown_tab(ctx);
        cp::PortalTab& tab = *shown;
        W::DialogSeam seam;
        seam.answer_next(take_down ? QMessageBox::Yes : QMessageBox::No);
        tab.publish();
        for (int i = 0; i < 200 && tab.loading(); ++i)
            shots::wait(20);
        if (take_down)
            shots::save_box(shots::seen_box(seam, QStringLiteral("رمز 1 حساب"), failures), folder,
                            QStringLiteral("sharing_take_down_question_") + end, failures);
        shots::save_box(shots::seen_box(seam, QStringLiteral("انجام شد."), failures), folder,
                        (take_down ? QStringLiteral("sharing_publish_taken_down_") : QStringLiteral("sharing_publish_kept_"))
                            + end,
                        failures);
        cp::_reset_share();
    }
    {
        // The post-close dialog's send after an account was deleted: the
        // publish takes its report down.
        hold_on_host(ctx, {QStringLiteral("mobarakeh"), QStringLiteral("tehrancement"), QStringLiteral("kashipars")});
        app::ui::pages::daily::PostCloseDialog post(&parent, ctx, QStringLiteral("1403/05/30"),
                                                     QStringLiteral("برگه صندوق ذخیره شد."));
        post.publish = [](Context& worker, const share::Progress&, const share::StopTest&, const share::Note&,
                          share::Unreadable) {
            hold_on_host(worker, {QStringLiteral("mobarakeh"), QStringLiteral("tehrancement")});
            return QVariantMap{{"ok", true}, {"accounts", 2}};
        };
        post.show();
        shots::wait(100);
        post.send();
        shots::wait(150);
        shots::save_png(&post, folder, QStringLiteral("sharing_post_close_taken_down_") + end, failures);
    }
    {
        // The same send in a window that opened the company only to look.
        Context viewer(app::core::db::Database::open_read_only(db.path()), ctx.session);
        {
            app::ui::pages::daily::PostCloseDialog post(&parent, viewer, QStringLiteral("1403/05/30"),
                                                         QStringLiteral("برگه صندوق ذخیره شد."));
            post.show();
            shots::wait(100);
            post.send();
            shots::wait(150);
            shots::save_png(&post, folder, QStringLiteral("sharing_post_close_read_only_") + end, failures);
        }
        viewer.db.dispose();
    }
}

void shoot(QApplication& app, const QString& folder, const QString& theme, const QString& suffix, int& failures)
{
    const QString end = theme + suffix;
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
    // The packages of both accounts stand on the host after a publish.
    const QSet<QString> both{QStringLiteral("tehrancement"), QStringLiteral("mobarakeh")};
    const QList<State> states{
        {"unset", {{"state", "unset"}, {"ready", 2}, {"can_publish", false}},
         QStringLiteral("هاست تنظیم نشده است؛ از تب «اتصال و تنظیمات» آن را وصل کنید.")},
        {"off", {{"state", "off"}, {"ready", 2}, {"can_publish", false}}, QStringLiteral("انتشار روی هاست خاموش است.")},
        {"failed",
         {{"state", "failed"}, {"ready", 2}, {"can_publish", true},
          {"error", QStringLiteral("530 <b>Login incorrect</b> while storing d/7f3a9c2e41b0.json")}},
         QString()},
        {"ok", {{"state", "ok"}, {"host_on", true}, {"ready", 2}, {"last_ok", "1403/05/28"}, {"can_publish", true}},
         QString(),
         {2, 0, 0, both}},
        // An account removed since the last publish; then publishing switched
        // off with the reports on the host.
        {"removed",
         {{"state", "ok"}, {"host_on", true}, {"ready", 2}, {"last_ok", "1403/05/28"}, {"can_publish", true}},
         QString(),
         {3, 1, 0, both}},
        {"off_held",
         {{"state", "off"}, {"page_state", "ok"}, {"ready", 2}, {"last_ok", "1403/05/28"}, {"can_publish", false}},
         QStringLiteral("انتشار روی هاست خاموش است."), {3, 1, 0, both}},
    };
    for (const State& state : states) {
        cp::_share().status = [s = state.status](app::services::base::Context&) { return s; };
        cp::_share().why_not = [r = state.reason](app::services::base::Context&) { return r; };
        cp::_share().on_host = [h = state.on_host](app::services::base::Context&) { return h; };
        tab_png(ctx, folder, QStringLiteral("sharing_customers_%1_%2").arg(state.name, end), failures);
    }
    cp::_reset_share();

    QWidget parent;
    parent.setLayoutDirection(Qt::RightToLeft);
    db.set_setting(QStringLiteral("portal_range"), QStringLiteral("custom"));
    db.set_setting(QStringLiteral("portal_from"), QStringLiteral("1403/01/01"));
    cp::PortalSettingsDialog settings(&parent, ctx);
    settings.show();
    shots::wait(100);
    shots::save_png(&settings, folder, QStringLiteral("sharing_settings_dialog_") + end, failures);

    cp::AccountDialog account(&parent, ctx, {{"code", "1000861234"}, {"name", "سیمان تهران"}});
    account.show();
    shots::wait(100);
    shots::save_png(&account, folder, QStringLiteral("sharing_account_dialog_") + end, failures);
    cp::AccountDialog fresh(&parent, ctx, {{"code", "1000863456"}, {"name", "Kashi Pars"}});
    fresh.show();
    shots::wait(100);
    shots::save_png(&fresh, folder, QStringLiteral("sharing_account_new_") + end, failures);
    shoot_held(db, ctx, parent, folder, end, failures);
    db.dispose();
}

}  // namespace

int shots::shoot_sharing(const Run& run)
{
    int failures = 0;
    const QString suffix = run.scaled() ? QStringLiteral("_150") : QString();
    return in_fresh_data(
        run,
        [&](QApplication& app, const QString& folder, const QString& theme) {
            shoot(app, folder, theme, suffix, failures);
        },
        failures);
}
