// What the sharing page's tabs tell of the loopback FTPS host after a publish:
// another folder saved tells nothing of the old one, a failed connection test
// is no failed publish, publishing switched off leaves the rows saying what
// stands. One work on the company's host at a time, and none from a window
// open only to look.
#include "publish_fixture.h"

#include "app/core/db/db.h"
#include "app/core/jalali.h"
#include "app/services/portal/share.h"
#include "app/ui/pages/daily/daily.h"

#include <QCheckBox>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <functional>

using namespace cloud_testing;
using app::ui::pages::cloud_pages::HostTab;
using app::ui::pages::cloud_pages::PortalTab;
using app::ui::widgets::DialogSeam;
namespace portal = app::services::portal;
namespace portal_site = app::services::portal_site;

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

// A publish to one folder, another folder saved, then the first saved back:
// the page and the package stand there, and this computer put them there, so
// neither the status line nor a row says that nothing was sent; with the
// account deleted, no line above the one that says its report still stands
// says so either.
TEST_F(SharePublishTest, FolderSavedBackClaimsNothingWasSent)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    DialogSeam seam;
    const auto portal_tab = published_tab(host, seam);
    ASSERT_TRUE(portal_tab);
    HostTab& h = connection_tab();
    retype(h.path, "/public_html/empty");
    retype(h.url, host.web_url() + "/public_html/empty");
    click(h.btn_save);
    retype(h.path, "/");
    retype(h.url, host.web_url());
    click(h.btn_save);
    ASSERT_EQ(portal::host_state(*ctx).value("state").toString(), "untested");
    ASSERT_TRUE(host.exists("acme/index.html"));
    const QString nothing_sent = QStringLiteral("هنوز چیزی روی هاست نرفته");
    const QString says = refreshed_status(*portal_tab);
    EXPECT_FALSE(says.contains(nothing_sent)) << says.toStdString();
    for (const QString& row : account_rows(*portal_tab))
        EXPECT_FALSE(row.contains(QStringLiteral("فرستاده نشده"))) << row.toStdString();
    EXPECT_EQ(account_rows(*portal_tab).size(), 1);

    portal_site::delete_account(*ctx, "cement");
    const QString after = refreshed_status(*portal_tab);
    EXPECT_TRUE(after.contains(app::services::share::REMOVED_ON_HOST_TEXT.arg(1))) << after.toStdString();
    EXPECT_FALSE(after.contains(nothing_sent)) << after.toStdString();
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
