#pragma once
// A named company for the sharing tests: its web host's settings written as the
// connection tab stores them, customer accounts with a password and without one
// that reads here, and a result of the saved host recorded as a work records it.
#include "app/core/json.h"
#include "app/core/webhost/webhost.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/site/fixture.h"
#include "app/services/portal/share.h"
#include "app/services/portal/site/site.h"
#include "support/ftp_host.h"

namespace share_testing {

using namespace portal_site_testing;

inline const QString PW = QStringLiteral("alpha-pass-01");

// Records a result of the saved host as a work that began just now does.
inline app::services::portal::HostNoted record(Context& ctx, bool ok, const QString& error = {}, bool published = false)
{
    namespace portal = app::services::portal;
    portal::HostResultMark mark = portal::mark_host_result(ctx, portal::host_of(ctx).value_or(app::core::webhost::WebHost()));
    return portal::note_host_result(ctx, mark, ok, error, published);
}

class ShareTest : public SiteTest {
protected:
    void SetUp() override { set_company(QStringLiteral("باربری نمونه")); }

    void set(const QString& key, const QString& value) { company.db.set_setting(key, value); }
    void host_settings(const app::core::webhost::WebHost& cfg, bool enabled = true)
    {
        set(QStringLiteral("host_server"), cfg.host);
        set(QStringLiteral("host_user"), cfg.user);
        set(QStringLiteral("host_password"), cfg.password);
        set(QStringLiteral("host_path"), cfg.base_path);
        set(QStringLiteral("host_url"), cfg.public_url);
        set(QStringLiteral("host_slug"), cfg.company_slug);
        set(QStringLiteral("host_port"), QString::number(cfg.port));
        set(QStringLiteral("host_tls"), cfg.use_tls ? QStringLiteral("1") : QStringLiteral("0"));
        set(QStringLiteral("host_verify"), QStringLiteral("1"));
        set(QStringLiteral("host_enabled"), enabled ? QStringLiteral("1") : QStringLiteral("0"));
    }
    app::core::webhost::WebHost dummy_host() const
    {
        app::core::webhost::WebHost cfg;
        cfg.host = QStringLiteral("ftp.example.ir");
        cfg.user = QStringLiteral("office");
        cfg.password = QStringLiteral("host-secret");
        cfg.public_url = QStringLiteral("https://r.example.ir");
        return cfg;
    }
    void accounts(int with_password, const QStringList& without = {})
    {
        namespace site = app::services::portal_site;
        for (int n = 0; n < with_password; ++n)
            site::save_account(*ctx, QStringLiteral("cust%1").arg(n), PW, site::KIND_CUSTOMER,
                               QStringLiteral("00123456%1").arg(n, 2, 10, QLatin1Char('0')));
        for (qsizetype n = 0; n < without.size(); ++n)
            site::save_account(*ctx, without[n], PW, site::KIND_CUSTOMER, QStringLiteral("00990000%1").arg(n, 2, 10, QLatin1Char('0')));
        if (without.isEmpty())
            return;
        // A password sealed on another computer reads as none.
        const QString raw = company.db.get_setting(site::ACCOUNTS_KEY, QString()).toString();
        QString edited = raw;
        for (const QString& user : without) {
            const QString pw = site::_load(*ctx).entries.value(site::user_id(user)).value<app::core::json::OrderedMap>()
                                   .value(QStringLiteral("pw")).toString();
            edited.replace(pw, QStringLiteral("enc:v1:AAAA"));
        }
        set(site::ACCOUNTS_KEY, edited);
    }
    QString setting(const QString& key) { return company.db.get_setting(key, QString()).toString(); }
};

// Publishing to a host on 127.0.0.1, for a company with two accounts ready.
class PublishTest : public ShareTest {
protected:
    void SetUp() override
    {
        ShareTest::SetUp();
        accounts(2);
    }
    // Plain FTP: two hosts of their own test authority would not both be
    // trusted at once.
    static testing_support::HostOptions plain_ftp()
    {
        testing_support::HostOptions plain;
        plain.plain = true;
        return plain;
    }
    // Publishes to `first`, then to `second` (hosts of `plain_ftp`, the
    // company folder «acme» on each): answers the upload state's name of the
    // place on `first`, which the login saved for `second` cannot reach;
    // empty, the failure reported, when a publish did not go well.
    QString publish_to_two_servers(const testing_support::FtpHost& first, const testing_support::FtpHost& second)
    {
        namespace share = app::services::share;
        const auto publish_to = [this](const testing_support::FtpHost& host) {
            app::core::webhost::WebHost cfg = host.settings(QStringLiteral("/"), QStringLiteral("acme"));
            cfg.use_tls = false;
            host_settings(cfg);
            const QVariantMap r = share::publish_now(*ctx);
            if (!r.value(QStringLiteral("ok")).toBool())
                ADD_FAILURE() << "publish failed: " << r.value(QStringLiteral("error")).toString().toStdString();
            return r.value(QStringLiteral("ok")).toBool();
        };
        if (!publish_to(first))
            return {};
        const QString earlier = app::core::webhost::_target_of(*app::services::portal::host_of(*ctx));
        return publish_to(second) ? earlier : QString();
    }
};

}  // namespace share_testing
