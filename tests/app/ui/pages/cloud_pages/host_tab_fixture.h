#pragma once
// The connection tab over a fresh company, opened for the admin or a user with
// a given set of permissions, with the loopback FTPS host's settings typed into
// it and saved as a user does.
#include "tabs_fixture.h"

#include "app/core/webhost/webhost.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/site/site.h"
#include "app/ui/pages/cloud_pages/host_tab.h"
#include "app/ui/widgets/dialogs.h"
#include "support/ftp_host.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <memory>
#include <optional>

namespace cloud_testing {

class HostTabTest : public CloudTabTest {
protected:
    using DialogSeam = app::ui::widgets::DialogSeam;
    using HostTab = app::ui::pages::cloud_pages::HostTab;

    HostTab& open(const std::optional<QSet<QString>>& perms = std::nullopt)
    {
        tab = std::make_unique<HostTab>(context(perms));
        return show(tab);
    }
    void save_complete_host(bool tls = true)
    {
        auto& db = company.db;
        db.set_setting("host_server", "ftp.example.ir");
        db.set_setting("host_user", "office");
        db.set_setting("host_url", "https://r.example.ir");
        db.set_setting("host_enabled", "1");
        db.set_setting("host_tls", tls ? "1" : "0");
    }
    // The loopback host's server as the server box holds it: with its port.
    static QString server_of(const app::core::webhost::WebHost& cfg)
    {
        return cfg.host + u':' + QString::number(cfg.port);
    }
    // Types a host's settings into the tab, publishing switched on.
    static void type_fields(HostTab& t, const QString& server, const QString& user, const QString& password,
                            const QString& public_url, const QString& slug)
    {
        retype(t.server, server);
        retype(t.user, user);
        retype(t.password, password);
        retype(t.url, public_url);
        retype(t.slug, slug);
        if (!t.enabled->isChecked())
            click(t.enabled);
    }
    // Types the loopback host's settings into the tab, the server as `server`.
    static void type_host(HostTab& t, const testing_support::FtpHost& host, const QString& server,
                          const QString& public_url)
    {
        const app::core::webhost::WebHost cfg = host.settings("/", "acme");
        type_fields(t, server, cfg.user, cfg.password, public_url, "acme");
    }
    // Types the loopback host's settings into the tab and saves them.
    void save_typed_host(HostTab& t, const testing_support::FtpHost& host, const QString& public_url)
    {
        const app::core::webhost::WebHost cfg = host.settings("/", "acme");
        company.db.set_setting("host_port", cfg.port);
        t.refresh();
        type_host(t, host, server_of(cfg), public_url);
        DialogSeam seam;
        click(t.btn_save);
        ASSERT_TRUE(app::services::portal::host_of(*ctx));
    }
    // Presses «آزمایش اتصال» twice, answering the question about the server's
    // key No, then Yes: the question holds `shown` and the key's fingerprint;
    // No keeps `pin_before`, Yes keeps the key and the test runs again and
    // passes.
    void answer_key_question(HostTab& t, const testing_support::FtpHost& host, const QStringList& shown,
                             const QString& pin_before = {})
    {
        const QString key = app::core::webhost::_peer_certificate("127.0.0.1", host.ftp_port()).key;
        for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
            DialogSeam seam;
            seam.answer_next(answer);
            click(t.btn_test);
            ASSERT_GE(seam.boxes().size(), 1) << answer;
            const QString asked = seam.boxes().at(0).text;
            EXPECT_TRUE(asked.endsWith(HostTab::ACCEPT_KEY_QUESTION)) << asked.toStdString();
            for (const QString& part : shown + QStringList{app::core::webhost::key_fingerprint(key)})
                EXPECT_TRUE(asked.contains(part)) << asked.toStdString();
            if (answer == QMessageBox::No) {
                EXPECT_EQ(seam.boxes().size(), 1);
                EXPECT_EQ(stored("host_pin"), pin_before);
            } else {
                ASSERT_EQ(seam.boxes().size(), 2);
                EXPECT_EQ(seam.boxes().at(1).icon, QMessageBox::Information) << seam.boxes().at(1).text.toStdString();
                EXPECT_TRUE(stored("host_pin").endsWith(" " + key)) << stored("host_pin").toStdString();
            }
        }
    }
    // The host's web folder and one customer account, for a rebuild to publish.
    void add_site(const testing_support::FtpHost& host)
    {
        QDir().mkpath(host.root() + QStringLiteral("/public_html"));
        app::services::portal_site::save_account(context(), "cement", "customer-pass-1",
                                                 app::services::portal_site::KIND_CUSTOMER, "0012345678",
                                                 "کارخانه سیمان");
    }
    std::unique_ptr<HostTab> tab;
};

}  // namespace cloud_testing
