// «توقف» on the connection tab's works against the loopback FTPS host: the
// connection test, the counter's set-up, the path finding and the full
// rebuild end at once or go on by themselves, and what each then tells and
// records.
#include "host_tab_fixture.h"

#include "app/ui/jobs.h"
#include "app/ui/widgets/bidi.h"
#include "support/pages.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace cloud_testing;
using app::ui::pages::cloud_pages::HostTab;
using app::ui::widgets::DialogSeam;
namespace portal = app::services::portal;

// «توقف» during the connection test, the counter set-up, the path finding or
// the full rebuild, pressed while the host leaves an upload unanswered (or,
// for the path finding, reads a probe back slowly): the host client ends the
// step it is in, so the dialog closes at once rather than after the runner's
// grace, no work is left running, nothing is recorded, and the tab tells the
// stop as information under the work's own title: nothing failed.
TEST_F(HostTabTest, StopEndsHostWorkAtOnce)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    add_site(host);
    struct Case {
        const char* name;
        QPushButton* HostTab::*button;
        bool by_key;
        QString text;
        QString title;
    };
    const QString test_stopped = QStringLiteral("آزمایش اتصال متوقف شد؛ نتیجه‌ای ثبت نشد.");
    const QString counter_stopped = QStringLiteral("راه‌اندازی آمار بازدید متوقف شد؛ چیزی ثبت نشد.");
    const QString test_title = QStringLiteral("آزمایش اتصال");
    const QString counter_title = QStringLiteral("آمار بازدید");
    const QList<Case> cases{
        {"test, Escape", &HostTab::btn_test, true, test_stopped, test_title},
        {"test, click", &HostTab::btn_test, false, test_stopped, test_title},
        {"counter, Escape", &HostTab::btn_counter, true, counter_stopped, counter_title},
        {"counter, click", &HostTab::btn_counter, false, counter_stopped, counter_title},
        {"path finding", &HostTab::btn_detect, false, QStringLiteral("پیدا کردن مسیر متوقف شد."),
         QStringLiteral("پیدا کردن مسیر")},
        {"rebuild", &HostTab::btn_rebuild, false, app::core::webhost::STOPPED_TEXT, QStringLiteral("بازسازی کامل")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostTab& t = open();
        save_typed_host(t, host, host.web_url());
        const QString typed_path = t.path->text();
        for (const char* key : {"host_last_ok", "host_last_error", "host_last_try", "host_php"})
            company.db.set_setting(key, QString());
        const bool finding = c.button == &HostTab::btn_detect;
        host.set_faults(finding ? QJsonObject{{"web_delay", 1}} : QJsonObject{{"silent", QJsonArray{"STOR"}}});
        host.clear_commands();
        StopPresser stopper(c.by_key, [&] { return !host.commands_of("STOR").isEmpty(); });
        DialogSeam seam;
        seam.answer_next(QMessageBox::Yes);  // the rebuild's question
        click(t.*c.button);
        ASSERT_TRUE(stopper.pressed());
        // The runner's grace is six seconds; the host client ends its step
        // within about one.
        EXPECT_LT(stopper.since_press(), 3000);
        EXPECT_TRUE(testing_support::until([] { return !app::ui::jobs::busy(); }, 1000));
        ASSERT_FALSE(seam.boxes().isEmpty());
        const app::ui::widgets::ShownBox& box = seam.boxes().last();
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.icon, QMessageBox::Information);
        EXPECT_EQ(box.title, c.title);
        for (const char* key : {"host_last_ok", "host_last_error", "host_last_try", "host_php"})
            EXPECT_EQ(stored(key), QString()) << key;
        EXPECT_EQ(portal::host_state(*ctx).value("state").toString(), "untested");
        EXPECT_EQ(t.path->text(), typed_path);
        host.set_faults({});
    }
}

// «توقف» while the connection test reads its probe back, on a host that will
// not let the probe be deleted: the box says the test was stopped, then which
// file stays on the host and in which folder.
TEST_F(HostTabTest, StoppedTestNamesTheProbeItLeaves)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    HostTab& t = open();
    save_typed_host(t, host, host.web_url());
    host.set_faults(QJsonObject{{"web_delay", 3}, {"refuse", QJsonObject{{"DELE", QJsonArray{"*"}}}}});
    host.clear_commands();
    StopPresser stopper(false, [&] { return !host.web_requests().isEmpty(); });
    DialogSeam seam;
    click(t.btn_test);
    ASSERT_TRUE(stopper.pressed());
    EXPECT_LT(stopper.since_press(), 6000);
    EXPECT_TRUE(testing_support::until([] { return !app::ui::jobs::busy(); }, 1000));
    host.set_faults({});
    ASSERT_EQ(seam.boxes().size(), 1);
    const app::ui::widgets::ShownBox& box = seam.boxes().at(0);
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_EQ(box.title, QStringLiteral("آزمایش اتصال"));
    EXPECT_EQ(app::ui::widgets::strip_isolates(box.text),
              QStringLiteral("آزمایش اتصال متوقف شد؛ نتیجه‌ای ثبت نشد.\n\n")
                  + app::ui::widgets::strip_isolates(app::core::webhost::PROBE_LEFT_TEXT.arg(QStringLiteral("/acme"))));
    const QString folder = QStringLiteral("«") + app::ui::widgets::isolate_whole(QStringLiteral("/acme")) + QStringLiteral("»");
    EXPECT_TRUE(box.text.contains(folder)) << box.text.toStdString();
    EXPECT_TRUE(host.exists(QStringLiteral("acme/velcurin_check.txt")));
    EXPECT_EQ(stored("host_last_error"), QString());
}

// «توقف» during a connection test that does not hear it (the host's web answer
// comes five seconds late): after the grace the tab says that the test goes on
// by itself and that its result will be neither shown nor recorded; every host
// work asked for meanwhile is refused with one sentence, for they share the
// host's probe file; once the first ends nothing is recorded and no box shows,
// and a test afterwards records as ever.
TEST_F(HostTabTest, DetachedTestIsToldAndKeepsItsResultToItself)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    HostTab& t = open();
    save_typed_host(t, host, host.web_url());
    for (const char* key : {"host_last_ok", "host_last_error", "host_last_try"})
        company.db.set_setting(key, QString());
    host.set_faults(QJsonObject{{"web_delay", 5}});
    host.clear_commands();
    DialogSeam seam;
    {
        app::ui::jobs::DetachSeam deaf;
        StopPresser stopper(false, [&] { return !host.commands_of("STOR").isEmpty(); });
        click(t.btn_test);
        ASSERT_TRUE(stopper.pressed());
        ASSERT_EQ(seam.boxes().size(), 1);
        EXPECT_TRUE(seam.boxes()[0].text.startsWith(app::ui::jobs::DETACHED_TEXT)) << seam.boxes()[0].text.toStdString();
        EXPECT_TRUE(seam.boxes()[0].text.contains(QStringLiteral("نه نشان داده می‌شود و نه ثبت")));
        EXPECT_EQ(seam.boxes()[0].icon, QMessageBox::Information);
        EXPECT_EQ(seam.boxes()[0].title, QStringLiteral("آزمایش اتصال"));
        ASSERT_TRUE(app::ui::jobs::busy());
        for (QPushButton* HostTab::*button : {&HostTab::btn_test, &HostTab::btn_detect, &HostTab::btn_counter,
                                              &HostTab::btn_rebuild}) {
            seam.clear();
            click(t.*button);
            ASSERT_EQ(seam.boxes().size(), 1);
            EXPECT_EQ(seam.boxes()[0].text,
                      QStringLiteral("کار قبلی روی هاست هنوز تمام نشده است؛ چند لحظه بعد دوباره امتحان کنید."));
        }
        seam.clear();
    }
    ASSERT_TRUE(app::ui::jobs::wait_all(30000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(seam.boxes().isEmpty());
    for (const char* key : {"host_last_ok", "host_last_error", "host_last_try"})
        EXPECT_EQ(stored(key), QString()) << key;
    host.set_faults({});
    click(t.btn_test);
    EXPECT_FALSE(stored("host_last_ok").isEmpty());
    EXPECT_EQ(stored("host_last_error"), QString());
}

// «توقف» during the counter's set-up, and what the tab then says of it. Not
// heard in time (the host reads the probe back late): whether the host runs
// PHP is neither shown nor recorded, and once the set-up hears the stop it
// ends recording nothing. Heard only after the set-up has come to its end:
// the answer it recorded is told, never that nothing was.
TEST_F(HostTabTest, CounterAfterAStopSaysWhatItRecorded)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    HostTab& t = open();
    save_typed_host(t, host, host.web_url());
    struct Case {
        const char* name;
        int grace_ms;  // the runner's wait for the stop, deaf meanwhile
        QJsonObject faults;
        QString said;  // a part of the one box
        QString php;   // host_php once the set-up has ended
    };
    const QList<Case> cases{
        {"not heard in time", 1000, {{"web_delay", 3}},
         QStringLiteral("اینکه هاست PHP را اجرا می‌کند یا نه، نه نشان داده می‌شود و نه ثبت؛ وقتی تمام شد، دوباره "
                        "«راه‌اندازی آمار بازدید» را بزنید."),
         QString()},
        // The read-back held a second, so the stop is surely pressed while
        // the set-up runs; deaf all that time, it ends with its answer.
        {"heard after the end", 60000, {{"web_delay", 1}}, QStringLiteral("این هاست PHP را اجرا نمی‌کند، پس شمارنده بازدید نصب نشد."),
         QStringLiteral("no")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        company.db.set_setting("host_php", QString());
        host.set_faults(c.faults);
        host.clear_commands();
        DialogSeam seam;
        {
            app::ui::jobs::DetachSeam deaf(c.grace_ms);
            StopPresser stopper(false, [&] { return !host.commands_of("STOR").isEmpty(); });
            click(t.btn_counter);
            ASSERT_TRUE(stopper.pressed());
            ASSERT_EQ(seam.boxes().size(), 1);
            EXPECT_TRUE(seam.boxes()[0].text.contains(c.said)) << seam.boxes()[0].text.toStdString();
            EXPECT_EQ(seam.boxes()[0].title, QStringLiteral("آمار بازدید"));
        }
        ASSERT_TRUE(app::ui::jobs::wait_all(30000));
        QCoreApplication::processEvents();
        EXPECT_EQ(seam.boxes().size(), 1);
        EXPECT_EQ(stored("host_php"), c.php);
        host.set_faults({});
    }
}

// Each host work stopped too late, held back until its tab and the context the
// tab was given are gone (the page taken down meanwhile), then let go, never
// hearing the stop: it runs to its end on what it owns, and what it was to
// record is recorded: the counter's verdict, the rebuild's success; the
// connection test and the path finding record nothing. (A set-up that hears
// the stop, as every one does once the runner lets it, records nothing.)
TEST_F(HostTabTest, DetachedWorkOutlivesItsTabAndContext)
{
    testing_support::FtpHost host;
    ASSERT_TRUE(host.running());
    add_site(host);
    struct Case {
        const char* name;
        QPushButton* HostTab::*button;
        QString title;
        QString php;    // host_php once the work has ended
        bool published; // host_last_ok and host_last_publish set, no error
    };
    const QList<Case> cases{
        {"test", &HostTab::btn_test, QStringLiteral("آزمایش اتصال"), QString(), false},
        {"path finding", &HostTab::btn_detect, QStringLiteral("پیدا کردن مسیر"), QString(), false},
        {"counter", &HostTab::btn_counter, QStringLiteral("آمار بازدید"), QStringLiteral("no"), false},
        {"rebuild", &HostTab::btn_rebuild, QStringLiteral("بازسازی کامل"), QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            HostTab& t = open();
            save_typed_host(t, host, host.web_url());
        }
        for (const char* key : {"host_last_ok", "host_last_error", "host_last_try", "host_last_publish", "host_php"})
            company.db.set_setting(key, QString());
        DialogSeam seam;
        seam.answer_next(QMessageBox::Yes);  // the rebuild's question
        app::ui::jobs::DetachSeam late(1000, true);
        {
            StopPresser stopper(false, [] { return true; });
            click(tab.get()->*c.button);
            ASSERT_TRUE(stopper.pressed());
        }
        ASSERT_FALSE(seam.boxes().isEmpty());
        EXPECT_TRUE(seam.boxes().last().text.startsWith(app::ui::jobs::DETACHED_TEXT))
            << seam.boxes().last().text.toStdString();
        EXPECT_EQ(seam.boxes().last().title, c.title);
        ASSERT_TRUE(app::ui::jobs::busy());
        tab.reset();
        ctx.reset();
        late.release();
        ASSERT_TRUE(app::ui::jobs::wait_all(60000));
        EXPECT_EQ(stored("host_php"), c.php);
        EXPECT_EQ(stored("host_last_error"), QString());
        EXPECT_EQ(!stored("host_last_ok").isEmpty(), c.published);
        EXPECT_EQ(!stored("host_last_publish").isEmpty(), c.published);
        if (c.published) {
            EXPECT_TRUE(host.exists("acme/index.html"));
        }
    }
}
