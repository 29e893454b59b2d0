// From the sharing page's tabs to a loopback FTPS host with a web server over
// the same files: the host saved from the connection tab, a customer account
// and the manager's account from the managers tab, a publish from the
// customers tab; a second publish sends only the page; a connection cut while
// the page is stored leaves the old page served and the customers tab says the
// send failed. Chromium logs in as the customer and the manager on the page the
// host serves, after the first publish and after the cut. «توقف» on a publish
// leaves both tabs as they were unless it left the host incomplete or came
// once the new page was in place (then they tell today's page), and is never
// shown as a refused login. One work on the company's host at a time.
#include "tabs_fixture.h"

#include "app/core/db/schema.h"
#include "app/core/jalali.h"
#include "app/core/secretbox.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/share.h"
#include "app/services/portal/site/site.h"
#include "app/ui/pages/cloud_pages/account_dialog.h"
#include "app/ui/pages/cloud_pages/cloud_pages.h"
#include "app/ui/pages/cloud_pages/host_tab.h"
#include "app/ui/pages/cloud_pages/manager_tab.h"
#include "app/ui/pages/cloud_pages/portal_tab.h"
#include "app/ui/pages/daily/daily.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/dialogs.h"
#include "support/ftp_host.h"
#include "support/pages.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QTest>
#include <QThread>

using namespace cloud_testing;
using app::ui::pages::cloud_pages::HostTab;
using app::ui::pages::cloud_pages::ManagerTab;
using app::ui::pages::cloud_pages::PortalTab;
using app::ui::widgets::DialogSeam;
namespace portal = app::services::portal;
namespace portal_site = app::services::portal_site;

namespace {

// A host that will not rename onto an existing name and stops answering once
// it has moved the page aside.
const QJsonObject PAGE_HELD_ASIDE{{"refuse_rename_existing", true},
                                  {"hold", QJsonObject{{"match", "RNTO /acme/.vc-old-"}, {"done", true}}}};

// The stop test of a publish on PAGE_HELD_ASIDE: true from the held command
// on, from which the host refuses every rename, so the page cannot go back.
bool refuse_renames_once_held(testing_support::FtpHost& host, bool& refusing)
{
    if (!refusing && !host.held().isEmpty()) {
        host.set_faults(QJsonObject{{"refuse", QJsonObject{{"RNTO", QJsonArray{"*"}}}}});
        refusing = true;
    }
    return refusing;
}

// Puts the real publishing service back whatever a test did to it.
struct PublishSeamReset {
    ~PublishSeamReset() { app::ui::pages::cloud_pages::_reset_share(); }
};

class SharePublishTest : public CloudTabTest {
protected:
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
    // Presses the customers tab's publish button and waits for the tab to
    // show the outcome.
    // The shown sharing tab of a company with one customer and one bill,
    // publishing to `host` (company folder "acme").
    std::unique_ptr<PortalTab> tab_on(const testing_support::FtpHost& host)
    {
        add_bill("1403/05/10", "0012345678", "کارخانه سیمان", 12000);
        Context& c = context();
        QVariantMap fields = host.portal_fields("acme", host.web_url());
        fields.insert("enabled", true);
        portal::save_host(c, fields);
        EXPECT_TRUE(portal::host_enabled(c));
        portal_site::save_account(c, "cement", "customer-pass-1", portal_site::KIND_CUSTOMER, "0012345678",
                                  "کارخانه سیمان");
        auto tab = std::make_unique<PortalTab>(c);
        tab->setLayoutDirection(Qt::RightToLeft);
        tab->resize(1300, 860);
        tab->show();
        tab->refresh();
        return tab;
    }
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

}  // namespace

TEST_F(SharePublishTest, FromTheTabsToTheHost)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    const auto cfg = host.settings("/", "acme");
    add_bill("1403/05/10", "0012345678", "کارخانه سیمان", 12000);
    add_bill("1403/05/11", "0012345678", "کارخانه سیمان", 8000);
    company.db.set_setting("host_port", cfg.port);
    Context& c = context();
    DialogSeam seam;

    auto host_tab = std::make_unique<HostTab>(c);
    HostTab& h = show(host_tab);
    retype(h.server, cfg.host);
    retype(h.user, cfg.user);
    retype(h.password, cfg.password);
    retype(h.url, host.web_url());
    retype(h.slug, "acme");
    click(h.enabled);
    click(h.btn_save);
    ASSERT_TRUE(portal::host_enabled(c));

    portal_site::save_account(c, "cement", "customer-pass-1", portal_site::KIND_CUSTOMER, "0012345678",
                              "کارخانه سیمان");
    auto manager_tab = std::make_unique<ManagerTab>(c);
    ManagerTab& m = show(manager_tab);
    retype(m.user, "modir");
    retype(m.pw, "manager-pass-1");
    click(m.btn_save);
    ASSERT_EQ(portal_site::accounts(c).size(), 2);

    auto portal_tab = std::make_unique<PortalTab>(c);
    portal_tab->setLayoutDirection(Qt::RightToLeft);
    portal_tab->resize(1300, 860);
    portal_tab->show();
    portal_tab->refresh();
    ASSERT_TRUE(testing_support::until([&] { return !portal_tab->loading(); }));
    publish(*portal_tab);
    ASSERT_TRUE(host.exists("acme/index.html")) << (seam.boxes().isEmpty() ? "" : seam.boxes().last().text.toStdString());
    const QByteArray first_page = host.read("acme/index.html");
    EXPECT_TRUE(QString::fromUtf8(host.read("acme/index.html")).contains("vc-build-"));
    const QString page_url = host.web_url() + QStringLiteral("/acme/index.html");
    const QStringList readers{"cement", "customer-pass-1", "modir", "manager-pass-1"};
    bool no_browser = false;
    {
        const QString refused = chromium_opens(page_url, readers, no_browser);
        EXPECT_TRUE(refused.isEmpty()) << refused.toStdString();
    }

    // Nothing changed: the sealing cache keeps every package, and of the
    // site's files the page, built anew, is all that goes (the folder's
    // protection file is put back on every publish).
    QThread::msleep(1100);  // the page's build marker counts whole seconds
    host.clear_commands();
    publish(*portal_tab);
    QStringList stored;
    for (const QString& line : host.commands_of("STOR"))
        if (!line.endsWith("/.htaccess"))
            stored << line;
    ASSERT_EQ(stored.size(), 1) << stored.join(u'\n').toStdString();
    EXPECT_TRUE(stored[0].startsWith("STOR /acme/.vc-part-") && stored[0].endsWith("-index.html")) << stored[0].toStdString();
    const QByteArray second_page = host.read("acme/index.html");
    EXPECT_NE(second_page, first_page);

    // The data connection lost while the page is stored: the old page stays.
    host.set_faults(QJsonObject{{"cut", QJsonObject{{"match", "index.html"}, {"after", 100}}}});
    QThread::msleep(1100);
    publish(*portal_tab);
    EXPECT_EQ(host.read("acme/index.html"), second_page);
    EXPECT_TRUE(testing_support::until([&] { return plain(portal_tab->status).contains("ارسال ناموفق"); }, 10000))
        << plain(portal_tab->status).toStdString();
    host.set_faults({});
    // The page left on the host still opens for its readers.
    {
        const QString refused = chromium_opens(page_url, readers, no_browser);
        EXPECT_TRUE(refused.isEmpty()) << refused.toStdString();
    }
    // The publishing road is checked by now; the logins need the browser.
    if (no_browser)
        GTEST_SKIP() << "Chromium logins not checked: /usr/bin/chromium, node or tests/web/node_modules missing";
}

// The customers tab after an account stops being served. Publishing switched
// off: the tab says the page and the report stay on the host. The last account
// removed in its dialog: the publish is offered at once; declined, the tab
// says the host still holds the removed customer's report and «ارسال به هاست»
// takes it down, after which nothing of his stays and the button is off
// again. Accepted, the publish runs right after the removal.
TEST_F(SharePublishTest, RemovedAccountIsTakenDownFromTheTab)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    DialogSeam seam;
    const auto tab = published_tab(host, seam);
    ASSERT_TRUE(tab);
    Context& c = *ctx;
    const auto package_of = [&](const QString& user) {
        return QStringLiteral("acme/d/%1.json").arg(portal_site::account_key(portal_site::doc_salt(c), user));
    };
    const auto reload = [&] {
        tab->refresh();
        ASSERT_TRUE(testing_support::until([&] { return !tab->loading(); }));
    };
    // Removes the account of the cement factory in its dialog, opened from
    // the tab, and answers the offer to publish.
    const auto remove_account = [&](bool publish_at_once) {
        seam.clear();
        seam.answer_next(QMessageBox::Yes);
        seam.answer_next(publish_at_once ? QMessageBox::Yes : QMessageBox::No);
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<app::ui::pages::cloud_pages::AccountDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no account dialog";
                return;
            }
            click(dialog->btn_remove);
        });
        tab->open_account(QVariantMap{{"code", "0012345678"}, {"name", "کارخانه سیمان"}, {"has_code", true}});
        ASSERT_TRUE(testing_support::until([&] { return !tab->loading() && !app::ui::jobs::busy(); }, 20000));
        EXPECT_FALSE(portal_site::account_of(c, "0012345678"));
    };
    const QString offer = QStringLiteral(
        "گزارش این مشتری هنوز روی هاست است و با نام کاربری و رمز قبلی باز می‌شود. الان به هاست ارسال شود تا "
        "برداشته شود؟");
    const QString left = app::services::share::REMOVED_ON_HOST_TEXT.arg(1);
    const QString cement = package_of("cement");
    ASSERT_TRUE(host.exists(cement));

    portal::save_host(c, {{"enabled", false}});
    reload();
    EXPECT_TRUE(plain(tab->status).contains(QStringLiteral("صفحه و گزارش 1 حساب هنوز روی هاست است")))
        << plain(tab->status).toStdString();
    portal::save_host(c, {{"enabled", true}});
    reload();
    EXPECT_FALSE(plain(tab->status).contains(QStringLiteral("هنوز روی هاست است"))) << plain(tab->status).toStdString();

    remove_account(false);
    EXPECT_EQ(seam.boxes().size(), 2);
    EXPECT_EQ(seam.boxes().value(1).text, offer);
    EXPECT_TRUE(host.exists(cement));
    EXPECT_TRUE(plain(tab->status).contains(left)) << plain(tab->status).toStdString();
    seam.clear();
    publish(*tab);
    EXPECT_FALSE(host.exists(cement));
    EXPECT_TRUE(QDir(host.root() + QStringLiteral("/acme/d")).entryList(QDir::Files).isEmpty());
    ASSERT_FALSE(seam.boxes().isEmpty());
    EXPECT_TRUE(seam.boxes().last().text.contains(QStringLiteral("با نام کاربری و رمز قبلی باز نمی‌شود")))
        << seam.boxes().last().text.toStdString();
    EXPECT_FALSE(plain(tab->status).contains(left)) << plain(tab->status).toStdString();
    EXPECT_TRUE(plain(tab->status).contains(QStringLiteral("هنوز برای هیچ مشتری‌ای نام کاربری و رمز نساخته‌اید.")));
    EXPECT_FALSE(tab->btn_send->isEnabled());

    portal_site::save_account(c, "cement2", "customer-pass-2", portal_site::KIND_CUSTOMER, "0012345678",
                              "کارخانه سیمان");
    reload();
    publish(*tab);
    const QString cement2 = package_of("cement2");
    ASSERT_TRUE(host.exists(cement2));
    remove_account(true);
    EXPECT_FALSE(host.exists(cement2));
    EXPECT_FALSE(plain(tab->status).contains(left)) << plain(tab->status).toStdString();

    // A clean-up that cannot delete: the page is in place, and the box and the
    // tab say the removed report is still there.
    portal_site::save_account(c, "cement3", "customer-pass-3", portal_site::KIND_CUSTOMER, "0012345678",
                              "کارخانه سیمان");
    reload();
    publish(*tab);
    const QString cement3 = package_of("cement3");
    ASSERT_TRUE(host.exists(cement3));
    host.set_faults(QJsonObject{{"refuse", QJsonObject{{"DELE", QJsonArray{"*"}}}}, {"refuse_code", 450}});
    remove_account(false);
    seam.clear();
    publish(*tab);
    host.set_faults({});
    EXPECT_TRUE(host.exists(cement3));
    ASSERT_FALSE(seam.boxes().isEmpty());
    EXPECT_TRUE(seam.boxes().last().text.contains(app::services::share::REMOVED_ON_HOST_TEXT.arg(1)
                                                  + QStringLiteral(" پاک کردن فایل‌های جامانده تمام نشد")))
        << seam.boxes().last().text.toStdString();
    EXPECT_TRUE(plain(tab->status).contains(left)) << plain(tab->status).toStdString();
    publish(*tab);
    EXPECT_FALSE(host.exists(cement3));
}

// The removal's question says what follows it: the report of an account the
// host holds stays there and opens with the same login until a publish takes
// it down; an account never sent leaves nothing to open. Declined, the
// account stays.
TEST_F(SharePublishTest, RemovalQuestionSaysWhatStaysOnTheHost)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    DialogSeam seam;
    const auto tab = published_tab(host, seam);
    ASSERT_TRUE(tab);
    portal_site::save_account(*ctx, "lime", "customer-pass-2", portal_site::KIND_CUSTOMER, "0012345679", "کارخانه آهک");
    struct Case {
        const char* name;
        QString code;
        QString customer;
        QString user;
        QString follows;
    };
    const QList<Case> cases{
        {"sent to the host", "0012345678", "کارخانه سیمان", "cement",
         QStringLiteral("گزارش این مشتری روی هاست است و تا ارسال بعدی به هاست با همین نام کاربری و رمز باز می‌شود؛ "
                        "ارسال به هاست آن را برمی‌دارد.")},
        {"never sent", "0012345679", "کارخانه آهک", "lime", QStringLiteral("بعد از آن این مشتری نمی‌تواند وارد شود.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::ui::pages::cloud_pages::AccountDialog dialog(nullptr, *ctx,
                                                          {{"code", c.code}, {"name", c.customer}, {"has_code", true}});
        dialog.show();
        seam.clear();
        seam.answer_next(QMessageBox::No);
        click(dialog.btn_remove);
        ASSERT_EQ(seam.boxes().size(), 1);
        EXPECT_EQ(app::ui::widgets::strip_isolates(seam.boxes().at(0).text),
                  QStringLiteral("حساب «") + c.user + QStringLiteral("» حذف شود؟ ") + c.follows);
        EXPECT_TRUE(portal_site::account_of(*ctx, c.code).has_value());
    }
}

// A second window of the company, open only to look (the first holds it
// writable): every host work asked of it, the send from the customers tab and
// from the post-close dialog, the connection test, the path finding, the
// counter's set-up and the rebuild, is refused with one Persian sentence
// before anything is sent, and the host sees no connection.
TEST_F(SharePublishTest, ReadOnlyWindowRunsNoHostWork)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    DialogSeam seam;
    ASSERT_TRUE(published_tab(host, seam));
    const QString refusal = QStringLiteral(
        "این شرکت در این پنجره فقط برای دیدن باز است و از اینجا کاری روی هاست انجام نمی‌شود؛ ارسال به هاست، آزمایش "
        "اتصال، پیدا کردن مسیر و آمار بازدید را از پنجره‌ای بزنید که شرکت در آن برای ثبت باز است.");
    Context viewer(app::core::db::Database::open_read_only(company.db.path()), ctx->session);
    auto portal_tab = std::make_unique<PortalTab>(viewer);
    show(portal_tab);
    ASSERT_TRUE(testing_support::until([&] { return !portal_tab->loading(); }));
    auto host_tab = std::make_unique<HostTab>(viewer);
    HostTab& h = show(host_tab);
    app::ui::pages::daily::PostCloseDialog dialog(nullptr, viewer, app::core::jalali::today());
    dialog.show();
    host.clear_commands();
    for (QPushButton* button : {portal_tab->btn_send, h.btn_test, h.btn_detect, h.btn_counter, h.btn_rebuild}) {
        SCOPED_TRACE(button->text().toStdString());
        ASSERT_TRUE(button->isEnabled());
        seam.clear();
        click(button);
        ASSERT_EQ(seam.boxes().size(), 1);
        EXPECT_EQ(seam.boxes().at(0).text, refusal);
    }
    seam.clear();
    ASSERT_TRUE(dialog.btn_send->isEnabled());
    QTest::mouseClick(dialog.btn_send, Qt::LeftButton);
    EXPECT_EQ(plain(dialog.status).toStdString(), refusal.toStdString());
    EXPECT_TRUE(seam.boxes().isEmpty());
    EXPECT_FALSE(app::ui::jobs::busy());
    EXPECT_EQ(host.sessions(), 0);
    EXPECT_EQ(host.commands(), QStringList());
    EXPECT_EQ(host.web_requests(), QStringList());
    portal_tab.reset();
    host_tab.reset();
    viewer.db.dispose();
}

// A data folder whose secret.key was made anew after a publish: no account's
// password reads here, and the host's password is typed again on the
// connection tab. Every road of publishing (the customers tab's send, the full
// rebuild, the post-close dialog's send) asks before it takes off the host the
// reports customers open today, naming how many and why; «خیر» leaves every
// one there (the first send still takes down a deleted account's report,
// unasked; with nothing else to do the others send nothing), and the tab's
// line tells the two kinds apart. «بله» takes them down.
TEST_F(SharePublishTest, ReportsOfUnreadablePasswordsGoOnlyWhenTheUserSays)
{
    namespace share = app::services::share;
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    DialogSeam seam;
    const auto tab = tab_on(host);
    Context& c = *ctx;
    portal_site::save_account(c, "steel", "customer-pass-2", portal_site::KIND_CUSTOMER, "0034567891", "فولاد");
    portal_site::save_account(c, "brick", "customer-pass-3", portal_site::KIND_CUSTOMER, "0045678912", "آجر");
    const auto reload = [&] {
        tab->refresh();
        ASSERT_TRUE(testing_support::until([&] { return !tab->loading(); }));
    };
    reload();
    publish(*tab);
    const auto package_of = [&](const QString& user) {
        return QStringLiteral("acme/d/%1.json").arg(portal_site::account_key(portal_site::doc_salt(c), user));
    };
    const QStringList standing{package_of("cement"), package_of("steel")};
    const QString deleted = package_of("brick");
    for (const QString& package : standing + QStringList{deleted})
        ASSERT_TRUE(host.exists(package)) << package.toStdString();

    portal_site::delete_account(c, "brick");
    ASSERT_TRUE(QFile::remove(app::core::secretbox::_key_path()));
    HostTab& h = connection_tab();
    const QString host_password = host.settings("/", "acme").password;
    retype(h.password, host_password);
    click(h.btn_save);
    ASSERT_TRUE(portal::host_of(c));
    ASSERT_EQ(portal::host_of(c)->password, host_password);
    reload();
    EXPECT_TRUE(plain(tab->status).contains(share::UNREADABLE_ON_HOST_TEXT.arg(2))) << plain(tab->status).toStdString();
    EXPECT_TRUE(plain(tab->status).contains(share::REMOVED_ON_HOST_TEXT.arg(1))) << plain(tab->status).toStdString();
    ASSERT_TRUE(tab->btn_send->isEnabled());

    app::ui::pages::daily::PostCloseDialog dialog(nullptr, c, app::core::jalali::today());
    dialog.show();
    ASSERT_TRUE(dialog.btn_send->isEnabled());
    const QString asks = QStringLiteral("رمز 2 حساب روی این رایانه خوانده نمی‌شود");
    struct Road {
        const char* name;
        QString title;
        std::function<void(QMessageBox::StandardButton)> press;  // given the answer to the question
    };
    const QList<Road> roads{
        {"customers tab", QStringLiteral("ارسال به هاست"),
         [&](QMessageBox::StandardButton answer) {
             seam.answer_next(answer);
             publish(*tab);
         }},
        {"full rebuild", QStringLiteral("بازسازی کامل"),
         [&](QMessageBox::StandardButton answer) {
             seam.answer_next(QMessageBox::Yes);  // the rebuild's own question
             seam.answer_next(answer);
             click(h.btn_rebuild);
         }},
        {"post-close dialog", QStringLiteral("ارسال گزارش‌ها به هاست"),
         [&](QMessageBox::StandardButton answer) {
             seam.answer_next(answer);
             click(dialog.btn_send);
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        QThread::msleep(1100);  // the page's build marker counts whole seconds
        seam.clear();
        road.press(QMessageBox::No);
        ASSERT_TRUE(testing_support::until([] { return !app::ui::jobs::busy(); }, 20000));
        QList<app::ui::widgets::ShownBox> questions;
        for (const auto& box : seam.boxes())
            if (box.text.startsWith(asks))
                questions << box;
        ASSERT_EQ(questions.size(), 1) << (seam.boxes().isEmpty() ? "" : seam.boxes().last().text.toStdString());
        EXPECT_EQ(questions[0].icon, QMessageBox::Question);
        EXPECT_EQ(questions[0].title, road.title);
        EXPECT_TRUE(questions[0].text.contains(QStringLiteral("رمزش را در «نام کاربری و رمز» دوباره بگذارید")));
        for (const QString& package : standing)
            EXPECT_TRUE(host.exists(package)) << package.toStdString();
        EXPECT_FALSE(host.exists(deleted));
        reload();
        EXPECT_TRUE(plain(tab->status).contains(share::UNREADABLE_ON_HOST_TEXT.arg(2))) << plain(tab->status).toStdString();
        EXPECT_FALSE(plain(tab->status).contains(QStringLiteral("دیگر منتشر نمی‌شود"))) << plain(tab->status).toStdString();
    }

    QThread::msleep(1100);
    seam.clear();
    seam.answer_next(QMessageBox::Yes);
    publish(*tab);
    for (const QString& package : standing)
        EXPECT_FALSE(host.exists(package)) << package.toStdString();
    EXPECT_TRUE(QDir(host.root() + QStringLiteral("/acme/d")).entryList(QDir::Files).isEmpty());
    ASSERT_FALSE(seam.boxes().isEmpty());
    EXPECT_TRUE(seam.boxes().last().text.contains(QStringLiteral("با نام کاربری و رمز قبلی باز نمی‌شود")))
        << seam.boxes().last().text.toStdString();
    EXPECT_FALSE(plain(tab->status).contains(QStringLiteral("روی این رایانه خوانده نمی‌شود")))
        << plain(tab->status).toStdString();
    EXPECT_TRUE(plain(tab->status).contains(QStringLiteral("هیچ‌کدام از حساب‌ها رمز ندارند")))
        << plain(tab->status).toStdString();
    EXPECT_FALSE(tab->btn_send->isEnabled());
}

// «توقف» pressed while the host leaves the upload unanswered reaches the
// publishing road: the progress dialog closes at once, no work runs on, the
// host keeps the page it had and the tab tells the stop text alone as
// information, under the send's own title: nothing failed.
TEST_F(SharePublishTest, StopDuringPublishKeepsTheOldPage)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    DialogSeam seam;
    const auto portal_tab = published_tab(host, seam);
    ASSERT_TRUE(portal_tab);
    const QByteArray old_page = host.read("acme/index.html");

    for (const bool by_key : {true, false}) {
        SCOPED_TRACE(by_key ? "Escape" : "click");
        QThread::msleep(1100);  // the page's build marker counts whole seconds
        host.set_faults(QJsonObject{{"silent", QJsonArray{"STOR"}}});
        host.clear_commands();
        seam.clear();
        StopPresser stopper(by_key, [&] { return !host.commands_of("STOR").isEmpty(); });
        publish(*portal_tab);
        ASSERT_TRUE(stopper.pressed());
        EXPECT_LT(stopper.since_press(), 3000);
        EXPECT_TRUE(testing_support::until([] { return !app::ui::jobs::busy(); }, 1000));
        host.set_faults({});
        ASSERT_EQ(seam.boxes().size(), 1);
        EXPECT_EQ(seam.boxes().at(0).text, app::core::webhost::STOPPED_TEXT);
        EXPECT_EQ(seam.boxes().at(0).icon, QMessageBox::Information);
        EXPECT_EQ(seam.boxes().at(0).title, QStringLiteral("ارسال به هاست"));
        EXPECT_EQ(host.read("acme/index.html"), old_page);
    }
}

// «توقف» pressed with the page moved aside on a host that will not rename onto
// an existing name, and the host then refusing to put it back: the box says
// the page is missing instead of saying the old page stays, and the next
// publish puts a page in place.
TEST_F(SharePublishTest, StopThatLeavesThePageMissingSaysSo)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    DialogSeam seam;
    const auto portal_tab = published_tab(host, seam);
    ASSERT_TRUE(portal_tab);

    QThread::msleep(1100);  // the page's build marker counts whole seconds
    host.set_faults(PAGE_HELD_ASIDE);
    seam.clear();
    bool refusing = false;
    StopPresser stopper(false, [&] { return refuse_renames_once_held(host, refusing); });
    publish(*portal_tab);
    ASSERT_TRUE(stopper.pressed());
    EXPECT_TRUE(testing_support::until([] { return !app::ui::jobs::busy(); }, 6000));
    ASSERT_FALSE(host.exists("acme/index.html"));
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_NE(seam.boxes().at(0).text, app::core::webhost::STOPPED_TEXT);
    EXPECT_TRUE(app::ui::widgets::strip_isolates(seam.boxes().at(0).text).contains("«index.html»")) << seam.boxes().at(0).text.toStdString();

    host.set_faults({});
    seam.clear();
    publish(*portal_tab);
    EXPECT_TRUE(host.read("acme/index.html").contains("vc-build-"));
}

// «توقف» on a publish after one that went well. Pressed before the host is
// contacted, while the upload runs and the old page stays whole, or while the
// page is read back (today's page, which the tabs already told), it leaves the
// customers' rows and status line and the connection tab as they were, and its
// box is information under the send's title; one that leaves a file of the
// site missing shows on the connection tab as a failed contact with the advice
// to send again, and its box is a warning, as a failure's is. Neither asks for
// the user name and password, which only a refused login does.
TEST_F(SharePublishTest, StoppedPublishIsNoRefusal)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    DialogSeam seam;
    const auto portal_tab = published_tab(host, seam);
    ASSERT_TRUE(portal_tab);
    HostTab& h = connection_tab();
    // What each tab shows once the user comes back to it.
    const auto rows_shown = [&] {
        portal_tab->refresh();
        EXPECT_TRUE(testing_support::until([&] { return !portal_tab->loading(); }));
        QStringList shown{plain(portal_tab->status)};
        for (const auto& row : portal_tab->table->rows())
            shown << row.value("sync_label").toString();
        return shown.join(u'\n').toStdString();
    };
    const auto host_shown = [&] {
        h.refresh();
        return plain(h.status);
    };
    const std::string rows_before = rows_shown();
    const QString host_before = host_shown();
    ASSERT_NE(rows_before.find("روی هاست ("), std::string::npos) << rows_before;
    ASSERT_TRUE(host_before.contains("● متصل")) << host_before.toStdString();
    const QString red = QStringLiteral("● آخرین تماس با هاست ناموفق بود.");
    const QString asks_login = QStringLiteral("نام کاربری و رمز");

    const PublishSeamReset reset;
    struct Case {
        const char* name;
        QJsonObject faults;
        bool wait_for_stop;  // the publish begins only once «توقف» is pressed
        std::function<bool(testing_support::FtpHost&, bool& refusing)> ready;  // null: no stop
        QString password;  // saved over the right one when not empty
        QString kept;  // the box's text when the tabs stay as they were; empty when not
        QString hint;  // the connection tab's advice when not kept
    };
    const QString stopped = app::core::webhost::STOPPED_TEXT;
    const QList<Case> cases{
        {"stopped before the host is contacted", {}, true, [](testing_support::FtpHost&, bool&) { return true; }, {},
         stopped, {}},
        {"stopped during the upload",
         {{"silent", QJsonArray{"STOR"}}},
         false,
         [](testing_support::FtpHost& host, bool&) { return !host.commands_of("STOR").isEmpty(); },
         {},
         stopped,
         {}},
        // Every file is on the host; the page is read back slowly. It is
        // recorded as today's page, as the first publish already was.
        {"stopped while the page is read back",
         {{"web_delay", 2}},
         false,
         [](testing_support::FtpHost& host, bool&) { return !host.web_requests().isEmpty(); },
         {},
         app::services::share::CHECK_STOPPED_TEXT,
         {}},
        {"stopped with the page missing", PAGE_HELD_ASIDE, false, refuse_renames_once_held, {}, {},
         HostTab::RESEND_HINT},
        {"refused login", {}, false, nullptr, "not-the-password", {}, HostTab::REFUSED_HINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QThread::msleep(1100);  // the page's build marker counts whole seconds
        if (!c.password.isEmpty())
            portal::save_host(*ctx, {{"password", c.password}});
        if (c.wait_for_stop) {
            app::ui::pages::cloud_pages::_share().publish_now = [](Context& context, const auto& progress, bool full,
                                                                    int timeout, bool verify, const auto& stop,
                                                                    auto unreadable) {
                QElapsedTimer waited;
                waited.start();
                while (!(stop && stop()) && waited.elapsed() < 10000)
                    QThread::msleep(10);
                return app::services::share::publish_now(context, progress, full, timeout, verify, stop, {},
                                                         unreadable);
            };
        } else {
            app::ui::pages::cloud_pages::_reset_share();
        }
        host.set_faults(c.faults);
        host.clear_commands();
        seam.clear();
        bool refusing = false;
        std::optional<StopPresser> stopper;
        if (c.ready)
            stopper.emplace(false, [&] { return c.ready(host, refusing); });
        publish(*portal_tab);
        if (stopper) {
            ASSERT_TRUE(stopper->pressed());
        }
        EXPECT_TRUE(testing_support::until([] { return !app::ui::jobs::busy(); }, 6000));
        host.set_faults({});
        ASSERT_EQ(seam.boxes().size(), 1);
        const app::ui::widgets::ShownBox& box = seam.boxes().at(0);
        const QString host_after = host_shown();
        if (!c.kept.isEmpty()) {
            EXPECT_EQ(box.text, c.kept);
            EXPECT_EQ(box.icon, QMessageBox::Information);
            EXPECT_EQ(box.title, QStringLiteral("ارسال به هاست"));
            EXPECT_EQ(rows_shown(), rows_before);
            EXPECT_EQ(host_after, host_before);
        } else {
            EXPECT_EQ(box.icon, QMessageBox::Warning) << box.text.toStdString();
            EXPECT_EQ(box.title, QStringLiteral("خطا"));
            EXPECT_TRUE(host_after.startsWith(red)) << host_after.toStdString();
            EXPECT_TRUE(host_after.contains(c.hint)) << host_after.toStdString();
            EXPECT_NE(rows_shown().find("ارسال ناموفق"), std::string::npos);
        }
        if (c.hint != HostTab::REFUSED_HINT) {
            EXPECT_FALSE(host_after.contains("نپذیرفت")) << host_after.toStdString();
            EXPECT_FALSE(host_after.contains(asks_login)) << host_after.toStdString();
        }
    }
}

// «توقف» while the clean-up's login hangs, in a publish whose clean-up does not
// hear it (as any step that cannot be stopped): after the grace period the
// window gives control back and says the send goes on by itself, from the
// customers tab and from the post-close dialog alike, never that the old page
// stays. The page stands, so the host's last result is already the success; a
// second publish meanwhile is refused with its sentence from either place; and
// when the work ends, nothing more is written and the tab tells the success.
TEST_F(SharePublishTest, DetachedPublishSaysSoAndKeepsItsSuccess)
{
    namespace share = app::services::share;
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    DialogSeam seam;
    const auto portal_tab = published_tab(host, seam);
    ASSERT_TRUE(portal_tab);
    app::ui::pages::daily::PostCloseDialog dialog(nullptr, *ctx, app::core::jalali::today());
    dialog.show();
    ASSERT_TRUE(dialog.btn_send->isEnabled());

    // Deaf to «توقف» from the held login on; the login waits 8 s, longer than
    // the grace period. The seams own what they use: the work outlives the wait.
    const QString held_file = QFileInfo(host.root()).absolutePath() + QStringLiteral("/held.txt");
    const auto deaf = [held_file](const share::StopTest& stop) {
        return share::StopTest([held_file, stop] { return !QFileInfo::exists(held_file) && stop && stop(); });
    };
    const PublishSeamReset reset;
    app::ui::pages::cloud_pages::_share().publish_now = [deaf](Context& context, const auto& progress, bool full, int,
                                                               bool verify, const auto& stop, auto unreadable) {
        return share::publish_now(context, progress, full, 8, verify, deaf(stop), {}, unreadable);
    };
    dialog.publish = [deaf](Context& context, const share::Progress& progress, const share::StopTest& stop,
                            const share::Note& note, share::Unreadable unreadable) {
        return share::publish_now(context, progress, false, 8, true, deaf(stop), note, unreadable);
    };
    const auto setting = [&](const char* key) { return ctx->db.get_setting(QString::fromLatin1(key), QString()).toString(); };
    const auto dialog_says = [&] { return plain(dialog.status); };
    const auto refused_from_both = [&] {
        seam.clear();
        click(portal_tab->btn_send);
        ASSERT_EQ(seam.boxes().size(), 1);
        EXPECT_EQ(seam.boxes().at(0).text, share::BUSY_TEXT);
        EXPECT_EQ(seam.boxes().at(0).title, QStringLiteral("ارسال به هاست"));
        click(dialog.btn_send);
        EXPECT_EQ(dialog_says(), share::BUSY_TEXT);
        EXPECT_TRUE(dialog.btn_send->isEnabled());
    };

    for (const bool from_tab : {true, false}) {
        SCOPED_TRACE(from_tab ? "customers tab" : "post-close dialog");
        QThread::msleep(1100);  // the page's build marker counts whole seconds
        // The clean-up's session is the second to log in. The host counts
        // from a change of its faults: each round's differ by their name.
        host.set_faults(QJsonObject{
            {"hold", QJsonObject{{"match", "PASS"}, {"nth", 2}, {"round", from_tab ? "tab" : "dialog"}}}});
        seam.clear();
        testing_support::StopPresser stopper(false, [&] { return !host.held().isEmpty(); });
        if (from_tab) {
            publish(*portal_tab);
        } else {
            click(dialog.btn_send);
        }
        ASSERT_TRUE(stopper.pressed());
        ASSERT_TRUE(app::ui::jobs::busy()) << "the work was not left running";
        if (from_tab) {
            ASSERT_EQ(seam.boxes().size(), 1);
            EXPECT_EQ(seam.boxes().at(0).text, share::DETACHED_TEXT);
            EXPECT_EQ(seam.boxes().at(0).icon, QMessageBox::Information);
            EXPECT_EQ(seam.boxes().at(0).title, QStringLiteral("ارسال به هاست"));
        } else {
            EXPECT_TRUE(seam.boxes().isEmpty());
            EXPECT_EQ(dialog_says(), share::DETACHED_TEXT);
            EXPECT_TRUE(dialog.btn_send->isEnabled());
        }
        // The new page stands and was read back: that is the recorded result.
        EXPECT_EQ(portal::host_work(*ctx), portal::HostWork::Publish);
        EXPECT_EQ(setting("host_last_ok"), app::core::jalali::today());
        EXPECT_EQ(setting("host_last_error"), QString());
        const QString tried = setting("host_last_try");
        refused_from_both();

        ASSERT_TRUE(testing_support::until([] { return !app::ui::jobs::busy(); }, 30000));
        host.set_faults({});
        EXPECT_EQ(portal::host_work(*ctx), std::nullopt);
        EXPECT_EQ(setting("host_last_error"), QString());
        EXPECT_EQ(setting("host_last_try"), tried);
        portal_tab->refresh();
        ASSERT_TRUE(testing_support::until([&] { return !portal_tab->loading(); }));
        EXPECT_FALSE(plain(portal_tab->status).contains(QStringLiteral("ناموفق"))) << plain(portal_tab->status).toStdString();
        for (const auto& row : portal_tab->table->rows())
            EXPECT_NE(row.value("sync_label").toString(), QStringLiteral("ارسال ناموفق"));
    }
}

// «توقف» while the page is read back, once the new page is in place: heard
// there, or heard only after the window gave up waiting and the send went on
// by itself. Either way today's page stands on the host, and both tabs say so
// with today's date, never the older failure recorded before it.
TEST_F(SharePublishTest, StopAtTheReadBackTellsThePageThatStands)
{
    namespace share = app::services::share;
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    DialogSeam seam;
    const auto portal_tab = published_tab(host, seam);
    ASSERT_TRUE(portal_tab);
    HostTab& h = connection_tab();
    const QString today = app::core::jalali::today();
    for (const bool detached : {false, true}) {
        SCOPED_TRACE(detached ? "heard after the detach" : "heard at once");
        QThread::msleep(1100);  // the page's build marker counts whole seconds
        earlier_refusal();
        const QByteArray old_page = host.read("acme/index.html");
        host.set_faults(QJsonObject{{"web_delay", 3}});
        host.clear_commands();
        seam.clear();
        {
            std::optional<app::ui::jobs::DetachSeam> deaf;
            if (detached)
                deaf.emplace(1000);
            testing_support::StopPresser stopper(false, [&] { return !host.web_requests().isEmpty(); });
            publish(*portal_tab);
            ASSERT_TRUE(stopper.pressed());
            ASSERT_EQ(seam.boxes().size(), 1);
            EXPECT_EQ(seam.boxes().at(0).text.toStdString(),
                      (detached ? share::DETACHED_TEXT : share::CHECK_STOPPED_TEXT).toStdString());
            EXPECT_EQ(seam.boxes().at(0).icon, QMessageBox::Information);
        }
        // The seam gone, the work left running hears the stop again.
        ASSERT_TRUE(testing_support::until([] { return !app::ui::jobs::busy(); }, 15000));
        host.set_faults({});
        const QByteArray page = host.read("acme/index.html");
        EXPECT_TRUE(page.contains("vc-build-"));
        EXPECT_NE(page, old_page);
        const QString says = refreshed_status(*portal_tab);
        EXPECT_TRUE(says.startsWith(QStringLiteral("● صفحه روی هاست به‌روز است (") + today + QStringLiteral(")."))) << says.toStdString();
        EXPECT_FALSE(says.contains(QStringLiteral("530"))) << says.toStdString();
        for (const auto& row : portal_tab->table->rows())
            EXPECT_EQ(row.value("sync_label").toString().toStdString(), "روی هاست (" + today.toStdString() + ")");
        h.refresh();
        const QString host_says = plain(h.status);
        EXPECT_TRUE(host_says.startsWith(QStringLiteral("● متصل"))) << host_says.toStdString();
        EXPECT_TRUE(host_says.contains(QStringLiteral("آخرین ارسال موفق: ") + today)) << host_says.toStdString();
    }
}

// «توقف» at the read-back of the second attempt, after the first one found
// the packages missing and the folder was looked for: the new page stands as
// after a stop at the first read-back, so the box is the same information and
// the status line, read again at once, says the page is up to date today.
TEST_F(SharePublishTest, StopAtTheSecondReadBackTellsThePageThatStands)
{
    namespace share = app::services::share;
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    DialogSeam seam;
    const auto portal_tab = published_tab(host, seam);
    ASSERT_TRUE(portal_tab);
    const QString today = app::core::jalali::today();
    QThread::msleep(1100);  // the page's build marker counts whole seconds
    earlier_refusal();
    portal_tab->refresh();
    ASSERT_TRUE(testing_support::until([&] { return !portal_tab->loading(); }));
    ASSERT_TRUE(plain(portal_tab->status).contains(QStringLiteral("530")));
    QDir(host.root() + QStringLiteral("/acme/d")).removeRecursively();
    host.set_faults(QJsonObject{{"web_delay", 1}});
    host.clear_commands();
    seam.clear();
    const auto page_reads = [&] { return int(host.web_requests().count(QStringLiteral("GET /acme/"))); };
    {
        testing_support::StopPresser stopper(false, [&] { return page_reads() >= 2; });
        publish(*portal_tab);
        ASSERT_TRUE(stopper.pressed());
    }
    ASSERT_TRUE(testing_support::until([] { return !app::ui::jobs::busy(); }, 15000));
    ASSERT_TRUE(testing_support::until([&] { return !portal_tab->loading(); }));
    host.set_faults({});
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes().at(0).text.toStdString(), share::CHECK_STOPPED_TEXT.toStdString());
    EXPECT_EQ(seam.boxes().at(0).icon, QMessageBox::Information);
    EXPECT_TRUE(host.exists("acme/d"));
    const QString says = plain(portal_tab->status);
    EXPECT_TRUE(says.startsWith(QStringLiteral("● صفحه روی هاست به‌روز است (") + today + QStringLiteral(")."))) << says.toStdString();
}

// One work on the company's host at a time, whichever place started it. While
// a connection test goes on by itself (stopped too late), a send from the
// customers tab or from the post-close dialog and the full rebuild are refused
// with the connection tab's sentence, and no page reaches the host; while a
// send goes on by itself, the connection tab's test, path finding and counter
// are refused with that sentence, and another send, from any of the three
// places, with the send's own.
TEST_F(SharePublishTest, OneHostWorkAtATime)
{
    namespace share = app::services::share;
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    DialogSeam seam;
    const auto portal_tab = published_tab(host, seam);
    ASSERT_TRUE(portal_tab);
    HostTab& h = connection_tab();
    app::ui::pages::daily::PostCloseDialog dialog(nullptr, *ctx, app::core::jalali::today());
    dialog.show();
    ASSERT_TRUE(dialog.btn_send->isEnabled());
    const QString host_busy = QStringLiteral("کار قبلی روی هاست هنوز تمام نشده است؛ چند لحظه بعد دوباره امتحان کنید.");

    // What a press says while the other work runs: the one box, or the
    // dialog's status line.
    const auto box_of = [&](QPushButton* button) {
        seam.clear();
        click(button);
        return seam.boxes().size() == 1 ? seam.boxes().at(0).text
                                         : QStringLiteral("%1 boxes").arg(seam.boxes().size());
    };
    const auto dialog_of = [&] {
        click(dialog.btn_send);
        return plain(dialog.status);
    };
    struct Refusal {
        QPushButton* button;  // null: the post-close dialog's send
        QString text;
    };
    struct Case {
        const char* name;
        QPushButton* start;
        std::function<bool()> ready;  // when «توقف» is pressed
        QList<Refusal> refused;
    };
    const QList<Case> cases{
        {"a connection test runs",
         h.btn_test,
         [&] { return !host.commands_of("STOR").isEmpty(); },
         {{portal_tab->btn_send, host_busy}, {nullptr, host_busy}, {h.btn_rebuild, host_busy}}},
        {"a send runs",
         portal_tab->btn_send,
         [&] { return !host.web_requests().isEmpty(); },
         {{h.btn_test, host_busy},
          {h.btn_detect, host_busy},
          {h.btn_counter, host_busy},
          {h.btn_rebuild, share::BUSY_TEXT},
          {portal_tab->btn_send, share::BUSY_TEXT},
          {nullptr, share::BUSY_TEXT}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QThread::msleep(1100);  // the page's build marker counts whole seconds
        // The host's web answers wait: the work stays at its read-back.
        host.set_faults(QJsonObject{{"web_delay", 4}});
        host.clear_commands();
        seam.clear();
        {
            app::ui::jobs::DetachSeam deaf(1000);
            {
                testing_support::StopPresser stopper(false, c.ready);
                click(c.start);
                ASSERT_TRUE(stopper.pressed());
            }
            ASSERT_TRUE(app::ui::jobs::busy()) << "the work was not left running";
            const std::string stored_before = host.commands_of("STOR").join(u'\n').toStdString();
            for (const Refusal& r : c.refused) {
                SCOPED_TRACE(r.button ? r.button->text().toStdString() : "post-close dialog");
                EXPECT_EQ((r.button ? box_of(r.button) : dialog_of()).toStdString(), r.text.toStdString());
            }
            EXPECT_EQ(host.commands_of("STOR").join(u'\n').toStdString(), stored_before);
            seam.clear();
        }
        ASSERT_TRUE(app::ui::jobs::wait_all(30000));
        host.set_faults({});
    }
}

namespace {

// The label of the progress window on screen; empty when none is.
QString window_label()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = dynamic_cast<app::ui::jobs::StopDialog*>(w); box && box->isVisible())
            return box->labelText();
    return {};
}

}  // namespace

// The host holds its reply to the upload session's QUIT, once the new page is
// renamed in, and «توقف» is pressed: the stop is heard within moments, the
// publish ends in its window (no detach), and the new page stands on the host.
// The host's last word before this publish was a refused login.
TEST_F(SharePublishTest, UploadsQuitHeldHearsTheStop)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    DialogSeam seam;
    const auto portal_tab = published_tab(host, seam);
    ASSERT_TRUE(portal_tab);
    const QByteArray old_page = host.read("acme/index.html");
    portal::HostResultMark refusal = portal::mark_host_result(*ctx, *portal::host_of(*ctx));
    ASSERT_EQ(portal::note_host_result(*ctx, refusal, false, QStringLiteral("530 Authentication failed.")),
              portal::HostNoted::Recorded);

    QThread::msleep(1100);  // the page's build marker counts whole seconds
    // The upload's session is the publish's first: its QUIT is the first.
    host.set_faults(QJsonObject{{"hold", QJsonObject{{"match", "QUIT"}}}});
    seam.clear();
    testing_support::StopPresser stopper(false, [&] { return host.held() == QStringLiteral("QUIT"); });
    publish(*portal_tab);
    ASSERT_TRUE(stopper.pressed());
    EXPECT_LT(stopper.since_press(), 3000);
    EXPECT_TRUE(testing_support::until([] { return !app::ui::jobs::busy(); }, 1000));
    EXPECT_EQ(portal::host_work(*ctx), std::nullopt);
    host.set_faults({});
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_NE(seam.boxes().at(0).text, app::services::share::DETACHED_TEXT);
    EXPECT_EQ(seam.boxes().at(0).title, QStringLiteral("ارسال به هاست"));
    const QByteArray page = host.read("acme/index.html");
    EXPECT_NE(page, old_page);
    EXPECT_TRUE(page.contains("vc-build-"));
    // The page of today stands: the tabs say so, never the refused login.
    const QString today = app::core::jalali::today();
    EXPECT_EQ(ctx->db.get_setting(QStringLiteral("host_last_publish"), QString()).toString(), today);
    EXPECT_EQ(ctx->db.get_setting(QStringLiteral("host_last_error"), QString()).toString(), QString());
    const QString says = refreshed_status(*portal_tab);
    EXPECT_TRUE(says.startsWith(QStringLiteral("● صفحه روی هاست به‌روز است (") + today + QStringLiteral(").")))
        << says.toStdString();
    EXPECT_FALSE(says.contains(QStringLiteral("530"))) << says.toStdString();
}

// The progress window names the step the publish is in: while the clean-up's
// session logs in, its label says the leftovers are being deleted, not that
// the page is being checked.
TEST_F(SharePublishTest, WindowNamesTheCleanUp)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    DialogSeam seam;
    const auto portal_tab = published_tab(host, seam);
    ASSERT_TRUE(portal_tab);

    QThread::msleep(1100);  // the page's build marker counts whole seconds
    // The clean-up's session is the second to log in; «توقف» lets it go.
    host.set_faults(QJsonObject{{"hold", QJsonObject{{"match", "PASS"}, {"nth", 2}}}});
    seam.clear();
    QString shown;
    testing_support::StopPresser stopper(false, [&] {
        if (host.held().isEmpty())
            return false;
        shown = window_label();
        return true;
    });
    publish(*portal_tab);
    ASSERT_TRUE(stopper.pressed());
    host.set_faults({});
    EXPECT_EQ(shown, app::services::share::CLEANING_TEXT);
}

namespace {

// The rows of the tab with an account, by what their «وضعیت» says.
QStringList account_rows(const PortalTab& tab)
{
    QStringList says;
    for (const auto& row : tab.table->rows())
        if (!row.value("user").toString().isEmpty())
            says << row.value("sync_label").toString();
    return says;
}

}  // namespace

// A publish to one folder, then another folder and its public address saved
// on the connection tab, where nothing was ever published: both tabs and the
// rows tell a host never contacted (untested, no date, never «متصل»), and a
// failure of the old host is not carried over either.
TEST_F(SharePublishTest, AnotherFolderSavedTellsNothingOfTheOldOne)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    DialogSeam seam;
    const auto portal_tab = published_tab(host, seam);
    ASSERT_TRUE(portal_tab);
    const QString today = app::core::jalali::today();
    for (const bool failed : {false, true}) {
        SCOPED_TRACE(failed ? "after a failed test" : "after a publish");
        HostTab& h = connection_tab();
        if (failed) {
            // Back to the folder published to: a publish, then a test the
            // host refuses.
            retype(h.path, "/");
            retype(h.url, host.web_url());
            click(h.btn_save);
            publish(*portal_tab);
            ASSERT_EQ(app::services::share::status(*ctx).value("state").toString(), "ok");
            host.set_faults(QJsonObject{{"greeting_421", true}});
            click(h.btn_test);
            host.set_faults({});
            ASSERT_EQ(portal::host_state(*ctx).value("state").toString(), "failed");
        }
        seam.clear();
        retype(h.path, "/public_html/empty");
        retype(h.url, host.web_url() + "/public_html/empty");
        click(h.btn_save);
        ASSERT_EQ(stored("host_path"), "/public_html/empty");
        const QString host_says = plain(h.status);
        EXPECT_TRUE(host_says.startsWith(QStringLiteral("● تنظیم شده، ولی هنوز امتحان نشده."))) << host_says.toStdString();
        for (const QString& old : {QStringLiteral("متصل"), today, QStringLiteral("421"), QStringLiteral("ناموفق")})
            EXPECT_FALSE(host_says.contains(old)) << host_says.toStdString();
        const QString says = refreshed_status(*portal_tab);
        EXPECT_TRUE(says.startsWith(QStringLiteral("● هنوز چیزی روی هاست نرفته."))) << says.toStdString();
        for (const QString& old : {today, QStringLiteral("421"), QStringLiteral("ناموفق")})
            EXPECT_FALSE(says.contains(old)) << says.toStdString();
        EXPECT_EQ(account_rows(*portal_tab), QStringList{QStringLiteral("هنوز فرستاده نشده")});
    }
}

// A publish that went well, then a connection test the host refuses: the
// customers tab tells both, the page that stands with its date and the
// contact's failure with the host's reply, and the rows keep «روی هاست
// (date)», not «ارسال ناموفق».
TEST_F(SharePublishTest, FailedTestAfterAPublishIsNoFailedPublish)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    DialogSeam seam;
    const auto portal_tab = published_tab(host, seam);
    ASSERT_TRUE(portal_tab);
    const QString today = app::core::jalali::today();
    HostTab& h = connection_tab();
    host.set_faults(QJsonObject{{"greeting_421", true}});
    seam.clear();
    click(h.btn_test);
    host.set_faults({});
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_NE(seam.boxes().at(0).icon, QMessageBox::Information);
    const QString says = refreshed_status(*portal_tab);
    EXPECT_TRUE(says.startsWith(QStringLiteral("● صفحه روی هاست به‌روز است (") + today + QStringLiteral(").")))
        << says.toStdString();
    EXPECT_TRUE(says.contains(QStringLiteral("● آخرین تماس با هاست ناموفق بود."))) << says.toStdString();
    EXPECT_TRUE(says.contains(QStringLiteral("421"))) << says.toStdString();
    EXPECT_FALSE(says.contains(QStringLiteral("آخرین ارسال ناموفق بود"))) << says.toStdString();
    EXPECT_EQ(account_rows(*portal_tab), QStringList{QStringLiteral("روی هاست (") + today + QStringLiteral(")")});
}

// Publishing switched off on the connection tab while the page and the
// package stand: under the line that says the report still opens, the
// account's row says what stands on the host.
TEST_F(SharePublishTest, PublishingOffRowTellsWhatStands)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    DialogSeam seam;
    const auto portal_tab = published_tab(host, seam);
    ASSERT_TRUE(portal_tab);
    const QString today = app::core::jalali::today();
    HostTab& h = connection_tab();
    ASSERT_TRUE(h.enabled->isChecked());
    click(h.enabled);
    click(h.btn_save);
    ASSERT_FALSE(portal::host_enabled(*ctx));
    const QString says = refreshed_status(*portal_tab);
    EXPECT_TRUE(says.contains(QStringLiteral("صفحه و گزارش 1 حساب هنوز روی هاست است"))) << says.toStdString();
    EXPECT_EQ(account_rows(*portal_tab), QStringList{QStringLiteral("روی هاست (") + today + QStringLiteral(")")});
}

// Each row tells what stands on the host of its own account, by this
// computer's upload state: an account made after the last publish, or renamed
// to a new user name, has no package there and says so beside the row of the
// one that went, until a publish sends it. Once the key of the passwords is
// made anew (the host's password typed again), the row of an account whose
// package stands says that its report still opens there with the old password
// and that the password must be set again; one whose package does not stand
// says only that it has no password.
TEST_F(SharePublishTest, EachRowTellsItsOwnPackage)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    DialogSeam seam;
    const auto tab = published_tab(host, seam);
    ASSERT_TRUE(tab);
    Context& c = *ctx;
    const QString sent = QStringLiteral("روی هاست (") + app::core::jalali::today() + QStringLiteral(")");
    const QString not_sent = QStringLiteral("هنوز فرستاده نشده");
    add_bill("1403/05/12", "0034567891", "فولاد", 9000);
    // Each account's row as "user: what it says", in the order of the user names.
    const auto rows = [&] {
        tab->refresh();
        EXPECT_TRUE(testing_support::until([&] { return !tab->loading(); }));
        QMap<QString, QString> says;
        for (const auto& row : tab->table->rows())
            if (!row.value("user").toString().isEmpty())
                says.insert(row.value("user").toString(), row.value("sync_label").toString());
        QStringList lines;
        for (auto it = says.cbegin(); it != says.cend(); ++it)
            lines << it.key() + QStringLiteral(": ") + it.value();
        return lines.join(u'\n').toStdString();
    };
    const auto expected = [](const QStringList& lines) { return lines.join(u'\n').toStdString(); };

    portal_site::save_account(c, "steel", "customer-pass-2", portal_site::KIND_CUSTOMER, "0034567891", "فولاد");
    EXPECT_EQ(rows(), expected({QStringLiteral("cement: ") + sent, QStringLiteral("steel: ") + not_sent}));
    QThread::msleep(1100);  // the page's build marker counts whole seconds
    publish(*tab);
    EXPECT_EQ(rows(), expected({QStringLiteral("cement: ") + sent, QStringLiteral("steel: ") + sent}));
    portal_site::save_account(c, "steel-b", "customer-pass-2", portal_site::KIND_CUSTOMER, "0034567891", "فولاد",
                              "steel");
    EXPECT_EQ(rows(), expected({QStringLiteral("cement: ") + sent, QStringLiteral("steel-b: ") + not_sent}));

    ASSERT_TRUE(QFile::remove(app::core::secretbox::_key_path()));
    HostTab& h = connection_tab();
    retype(h.password, host.settings("/", "acme").password);
    click(h.btn_save);
    ASSERT_TRUE(host.exists(QStringLiteral("acme/d/%1.json")
                                .arg(portal_site::account_key(portal_site::doc_salt(c), QStringLiteral("cement")))));
    EXPECT_EQ(rows(), expected({QStringLiteral("cement: روی هاست با رمز قبلی؛ رمز را دوباره بگذارید"),
                                QStringLiteral("steel-b: رمز ندارد")}));
}
