#pragma once
// The customers tab of a company with one customer account and one bill,
// publishing to a loopback FTPS host with a web server over the same files; the
// connection tab of the same company beside it, and Chromium logging in on the
// page the host serves.
#include "tabs_fixture.h"

#include "app/core/db/schema.h"
#include "app/core/secretbox.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/site/site.h"
#include "app/ui/pages/cloud_pages/host_tab.h"
#include "app/ui/pages/cloud_pages/portal_tab.h"
#include "app/ui/widgets/dialogs.h"
#include "support/ftp_host.h"
#include "support/pages.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTextDocumentFragment>

#include <memory>

namespace cloud_testing {

class SharePublishTest : public CloudTabTest {
protected:
    using DialogSeam = app::ui::widgets::DialogSeam;
    using HostTab = app::ui::pages::cloud_pages::HostTab;
    using PortalTab = app::ui::pages::cloud_pages::PortalTab;

    void add_bill(const QString& date, const QString& code, const QString& name, int weight)
    {
        company.db.write([&](app::core::db::Connection& c) {
            app::core::db::table(QStringLiteral("bills"))
                .insert(c, {{"date", date},
                            {"receiver_national_code", code},
                            {"receiver_name", name},
                            {"weight", weight},
                            {"destination", "تهران"},
                            {"freight_amount", 11550000},
                            {"commission_amount", 1550000}});
        });
    }
    // The shown sharing tab of a company with one customer and one bill,
    // publishing to `host` (company folder "acme").
    std::unique_ptr<PortalTab> tab_on(const testing_support::FtpHost& host)
    {
        add_bill("1403/05/10", "0012345678", "کارخانه سیمان", 12000);
        Context& c = context();
        QVariantMap fields = host.portal_fields("acme", host.web_url());
        fields.insert("enabled", true);
        app::services::portal::save_host(c, fields);
        EXPECT_TRUE(app::services::portal::host_enabled(c));
        app::services::portal_site::save_account(c, "cement", "customer-pass-1",
                                                 app::services::portal_site::KIND_CUSTOMER, "0012345678",
                                                 "کارخانه سیمان");
        auto tab = std::make_unique<PortalTab>(c);
        tab->setLayoutDirection(Qt::RightToLeft);
        tab->resize(1300, 860);
        tab->show();
        tab->refresh();
        return tab;
    }
    // Presses the customers tab's publish button and waits for the tab to
    // show the outcome.
    void publish(PortalTab& tab)
    {
        ASSERT_TRUE(testing_support::until([&] { return !tab.loading(); }));
        ASSERT_TRUE(tab.btn_send->isEnabled());
        click(tab.btn_send);
        ASSERT_TRUE(testing_support::until([&] { return !tab.loading(); }));
    }
    // The tab of `tab_on` once a first publish has put the page on `host`;
    // null, the failure reported, when it has not.
    std::unique_ptr<PortalTab> published_tab(const testing_support::FtpHost& host, const DialogSeam& seam)
    {
        auto tab = tab_on(host);
        publish(*tab);
        if (host.exists("acme/index.html"))
            return tab;
        ADD_FAILURE() << "no page on the host: " << (seam.boxes().isEmpty() ? "" : seam.boxes().last().text.toStdString());
        return nullptr;
    }
    // An earlier send was refused on an earlier day.
    void earlier_refusal()
    {
        ctx->db.set_setting("host_last_error", "530 Authentication failed.");
        ctx->db.set_setting("host_publish_error", "530 Authentication failed.");
        ctx->db.set_setting("host_last_ok", "1402/05/06");
        ctx->db.set_setting("host_last_publish", "1402/05/06");
    }
    // The connection tab of the same company, shown beside the customers tab.
    HostTab& connection_tab()
    {
        host_tab_ = std::make_unique<HostTab>(*ctx);
        HostTab& shown = show(host_tab_);
        shown.refresh();
        return shown;
    }
    // The data folder's key of the passwords made anew: no account's password
    // reads here any more, and the host's password is typed again on the
    // connection tab, which is answered.
    HostTab& key_made_anew(const testing_support::FtpHost& host)
    {
        EXPECT_TRUE(QFile::remove(app::core::secretbox::_key_path()));
        HostTab& tab = connection_tab();
        retype(tab.password, host.settings("/", "acme").password);
        click(tab.btn_save);
        return tab;
    }
    std::unique_ptr<HostTab> host_tab_;
    static QString plain(const QLabel* label)
    {
        return QTextDocumentFragment::fromHtml(label->text()).toPlainText();
    }
    // What the customers tab says once it has read the host's state again.
    static QString refreshed_status(PortalTab& tab)
    {
        tab.refresh();
        EXPECT_TRUE(testing_support::until([&] { return !tab.loading(); }));
        return plain(tab.status);
    }
    // Empty when Chromium logged in as every account on the page at `url`;
    // otherwise what went wrong. `skipped` is set when the browser or its
    // driver is not installed.
    static QString chromium_opens(const QString& url, const QStringList& accounts, bool& skipped)
    {
        const QString web = QStringLiteral(QT_TESTCASE_SOURCEDIR) + QStringLiteral("/web");
        skipped = !QFileInfo::exists(QStringLiteral("/usr/bin/chromium")) || !QFileInfo::exists(QStringLiteral("/usr/bin/node"))
                  || !QFileInfo::exists(web + QStringLiteral("/node_modules/playwright-core"));
        if (skipped)
            return {};
        QProcess node;
        node.start(QStringLiteral("/usr/bin/node"), QStringList{web + QStringLiteral("/open_page.mjs"), url} + accounts);
        if (!node.waitForFinished(120000)) {
            node.kill();
            node.waitForFinished();
            return QStringLiteral("the browser did not finish");
        }
        if (node.exitStatus() == QProcess::NormalExit && node.exitCode() == 0)
            return {};
        return QString::fromUtf8(node.readAllStandardOutput() + node.readAllStandardError());
    }
};

}  // namespace cloud_testing
