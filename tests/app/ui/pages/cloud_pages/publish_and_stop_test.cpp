// From the sharing page's tabs to a loopback FTPS host with a web server over
// the same files: the host saved from the connection tab, a customer account
// and the manager's account from the managers tab, a publish from the
// customers tab; a second publish sends only the page; a connection cut while
// the page is stored leaves the old page served and the customers tab says the
// send failed. Chromium logs in as the customer and the manager on the page the
// host serves, after the first publish and after the cut. «توقف» on a publish
// leaves both tabs as they were unless it left the host incomplete or came
// once the new page was in place (then they tell today's page), and is never
// shown as a refused login.
#include "publish_fixture.h"

#include "app/core/jalali.h"
#include "app/services/portal/share.h"
#include "app/ui/pages/cloud_pages/cloud_pages.h"
#include "app/ui/pages/cloud_pages/manager_tab.h"
#include "app/ui/pages/daily/daily.h"
#include "app/ui/widgets/bidi.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QThread>

#include <functional>
#include <optional>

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
