// The main window's ordered close with its exit backup, the background work
// it stops and waits for, and the exits (logout, restart, theme change,
// display scale, install) with their refusals.
#include "fixture.h"

#include "app/ui/jobs.h"
#include "app/ui/pages/branches_page.h"
#include "app/ui/theme/theme.h"
#include "support/pages.h"
#include "support/stop_presser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <thread>
#include <vector>

using namespace main_window_testing;

namespace {

// A user close takes one exit backup and prunes to the kept count, shows the
// success box, writes one "logout" entry and announces the close; a second
// close repeats none of it.
TEST_F(MainWindowTest, UserCloseTakesTheExitBackupOnce)
{
    MainWindow& w = open();
    QSignalSpy closed(&w, &MainWindow::closed_by_user);
    EXPECT_TRUE(w.close());
    EXPECT_EQ(backups, QStringList{QStringLiteral("auto")});
    ASSERT_EQ(prunes.size(), 1);
    EXPECT_EQ(prunes.first(), qMakePair(30, QStringLiteral("auto")));
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes().first().title, QStringLiteral("پشتیبان‌گیری"));
    EXPECT_TRUE(seam.boxes().first().text.startsWith(QStringLiteral("✓ پشتیبان خودکار")));
    EXPECT_EQ(logout_entries(), 1);
    EXPECT_EQ(closed.count(), 1);
    w.close();
    EXPECT_EQ(backups.size(), 1);
    EXPECT_EQ(logout_entries(), 1);
    EXPECT_EQ(closed.count(), 1);
}

struct KeepCase {
    const char* name;
    const char* stored;  // nullptr: not stored
    int keep;
};
class ExitBackupKeep : public MainWindowTest, public ::testing::WithParamInterface<KeepCase> {};

// The kept count is the setting truncated to a whole number.
TEST_P(ExitBackupKeep, PrunesToTheTruncatedCount)
{
    if (GetParam().stored)
        company.db.set_setting(QStringLiteral("backup_keep_count"), QString::fromLatin1(GetParam().stored));
    else
        company.db.write([](app::core::db::Connection& c) {
            c.execute(QStringLiteral("DELETE FROM settings WHERE key='backup_keep_count'"));
        });
    open().close();
    ASSERT_EQ(prunes.size(), 1);
    EXPECT_EQ(prunes.first().first, GetParam().keep);
}
INSTANTIATE_TEST_SUITE_P(Counts, ExitBackupKeep,
                         ::testing::Values(KeepCase{"Fraction", "12.7", 12}, KeepCase{"Zero", "0", 0},
                                           KeepCase{"Missing", nullptr, 30}, KeepCase{"NotANumber", "many", 30}),
                         [](const ::testing::TestParamInfo<KeepCase>& info) { return std::string(info.param.name); });

// With the exit backup switched off no backup and no box; a failing prune
// shows the failure box and the close still completes.
TEST_F(MainWindowTest, ExitBackupOffOrFailing)
{
    company.db.set_setting(QStringLiteral("auto_backup_on_exit"), false);
    {
        MainWindow& w = open();
        QSignalSpy closed(&w, &MainWindow::closed_by_user);
        EXPECT_TRUE(w.close());
        EXPECT_TRUE(backups.isEmpty());
        EXPECT_TRUE(seam.boxes().isEmpty());
        EXPECT_EQ(closed.count(), 1);
    }
    company.db.set_setting(QStringLiteral("auto_backup_on_exit"), true);
    prune_fails = true;
    seam.clear();
    MainWindow& w = open();
    QSignalSpy closed(&w, &MainWindow::closed_by_user);
    EXPECT_TRUE(w.close());
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_TRUE(seam.boxes().first().text.startsWith(QStringLiteral("پشتیبان خودکار گرفته نشد.")));
    EXPECT_EQ(closed.count(), 1);
}

// A page that refuses to be left stops a user close before the backup; once it
// agrees, the close goes through.
TEST_F(MainWindowTest, RefusingPageStopsTheUserClose)
{
    MainWindow& w = open();
    bool leave = false;
    int asked = 0;
    add_guarded_page(leave, asked);
    QSignalSpy closed(&w, &MainWindow::closed_by_user);
    EXPECT_FALSE(w.close());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(backups.isEmpty());
    EXPECT_EQ(logout_entries(), 0);
    EXPECT_EQ(closed.count(), 0);
    leave = true;
    EXPECT_TRUE(w.close());
    EXPECT_EQ(backups.size(), 1);
    EXPECT_EQ(closed.count(), 1);
}

// While an SMS send runs a user close shows the SMS box and stays open; after
// it ends the next close succeeds.
TEST_F(MainWindowTest, SmsSendStopsTheClose)
{
    MainWindow& w = open();
    QSignalSpy closed(&w, &MainWindow::closed_by_user);
    sms_running = 1;
    EXPECT_FALSE(w.close());
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_TRUE(seam.boxes().first().text.startsWith(QStringLiteral("ارسال پیامک هنوز تمام نشده است.")));
    EXPECT_TRUE(backups.isEmpty());
    sms_running = 0;
    EXPECT_TRUE(w.close());
    EXPECT_EQ(closed.count(), 1);
}

// The close stops the inbox poller and waits for its thread with the jobs'
// wait; a thread that ends within it lets the close go on, one that does not
// refuses the close with the job text.
TEST_F(MainWindowTest, InboxPollerIsStoppedAndWaitedForByTheClose)
{
    // Shared, not the body's: the window may ask again once the body is done.
    struct Poller {
        std::atomic_int alive{1};
        std::atomic_int stops{0};
        std::atomic_bool ends_on_stop{false};
    };
    const auto poller = std::make_shared<Poller>();
    fake.inbox_stop_background = [poller] { ++poller->stops; };
    fake.inbox_busy = [poller] {
        if (poller->ends_on_stop && poller->stops > 0)
            poller->alive = 0;
        return poller->alive.load() > 0;
    };
    MainWindow& w = open();
    QSignalSpy closed(&w, &MainWindow::closed_by_user);
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(w.close());
    EXPECT_GE(waited.elapsed(), 2900) << "the close did not wait for the poller";
    EXPECT_EQ(poller->stops.load(), 1);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_TRUE(seam.boxes().first().text.startsWith(QStringLiteral("یک کار در پس‌زمینه")));
    seam.clear();
    poller->ends_on_stop = true;
    EXPECT_TRUE(w.close());
    EXPECT_EQ(closed.count(), 1);
}

// A window that goes without its closing steps still stops the inbox poller
// and waits for its thread, which works on the window's context.
TEST_F(MainWindowTest, DestroyedWindowEndsItsInboxPoller)
{
    auto stops = std::make_shared<std::atomic_int>(0);
    auto asked_after_stop = std::make_shared<std::atomic_int>(0);
    fake.inbox_stop_background = [stops] { ++*stops; };
    fake.inbox_busy = [stops, asked_after_stop] { return *stops == 0 || ++*asked_after_stop < 3; };
    open();
    window.reset();
    EXPECT_EQ(stops->load(), 1);
    EXPECT_EQ(asked_after_stop->load(), 3) << "the window did not wait for the poller to end";
}

// The poller's topics reach the window's listeners through the queued call the
// window hands it, on the main thread; after the window is gone the call does nothing.
TEST_F(MainWindowTest, InboxPollerTopicsAreFlushedOnTheMainThread)
{
    std::function<void()> topics_ready;
    fake.inbox_start_background = [&topics_ready](Context&, std::function<void()> ready) {
        topics_ready = std::move(ready);
    };
    MainWindow& w = open();
    w._auto_update();
    ASSERT_TRUE(bool(topics_ready));
    QStringList heard;
    const int listener = ctx->add_listener([&heard](const QString& topic) { heard << topic; });
    std::thread poller([&] {
        ctx->notify(QStringLiteral("sms"));
        topics_ready();
    });
    poller.join();
    EXPECT_TRUE(heard.isEmpty()) << "a topic was delivered off the main thread";
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, QStringList{QStringLiteral("sms")});
    ctx->remove_listener(listener);

    window.reset();
    std::thread late([&] {
        ctx->notify(QStringLiteral("drivers"));
        topics_ready();
    });
    late.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(ctx->pending_topics(), QStringList{QStringLiteral("drivers")});
}

// A background job still running after the wait refuses both a user close (with
// its box) and a restart (which then leaves the window the user's own: the
// next close quits normally once the job has ended).
TEST_F(MainWindowTest, RunningJobStopsTheCloseAndTheRestart)
{
    MainWindow& w = open();
    std::atomic_bool release{false};
    QTimer::singleShot(50, [] {
        if (auto* dlg = QApplication::activeModalWidget())
            if (auto* stop = dlg->findChild<QPushButton*>())
                stop->click();
    });
    app::ui::jobs::RunOptions options;
    options.grace_ms = 0;
    const auto outcome = app::ui::jobs::run(
        nullptr,
        [&release](const app::ui::jobs::Progress&, const app::ui::jobs::Cancelled&) {
            while (!release.load())
                QThread::msleep(10);
            return QVariant();
        },
        options);
    ASSERT_TRUE(outcome.detached);
    ASSERT_TRUE(app::ui::jobs::busy());
    QSignalSpy closed(&w, &MainWindow::closed_by_user);
    QSignalSpy restarted(&w, &MainWindow::restart_requested);
    seam.clear();
    EXPECT_FALSE(w.close());
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_TRUE(seam.boxes().first().text.startsWith(QStringLiteral("یک کار در پس‌زمینه")));
    w.restart();
    EXPECT_EQ(restarted.count(), 0);
    EXPECT_FALSE(w._closing_for_restart);
    EXPECT_TRUE(backups.isEmpty());
    release = true;
    ASSERT_TRUE(app::ui::jobs::wait_all(3000));
    EXPECT_TRUE(w.close());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(restarted.count(), 0);
}

// «توقف» on the exit backup, too late for it: the box says that it goes on by
// itself, never that it was not taken; the window stays open, writes no
// "logout" and keeps its database while the backup runs; once it has ended, a
// close goes through.
TEST_F(MainWindowTest, ExitBackupStoppedTooLateKeepsTheWindow)
{
    MainWindow& w = open();
    QSignalSpy closed(&w, &MainWindow::closed_by_user);
    {
        app::ui::jobs::DetachSeam late(1000, true);
        testing_support::StopPresser stopper(true, [] { return true; });
        EXPECT_FALSE(w.close());
        ASSERT_TRUE(stopper.pressed());
        ASSERT_EQ(seam.boxes().size(), 1);
        EXPECT_TRUE(seam.boxes().first().text.startsWith(app::ui::jobs::DETACHED_TEXT))
            << seam.boxes().first().text.toStdString();
        EXPECT_EQ(seam.boxes().first().icon, QMessageBox::Information);
        EXPECT_EQ(closed.count(), 0);
        EXPECT_EQ(logout_entries(), 0);
        late.release();
        ASSERT_TRUE(app::ui::jobs::wait_all(10000));
    }
    EXPECT_EQ(backups, QStringList{QStringLiteral("auto")});
    seam.clear();
    EXPECT_TRUE(w.close());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(logout_entries(), 1);
}

enum class Exit { Logout, Restart, Theme, Update, Install };
struct ExitCase {
    const char* name;
    Exit exit;
};
class ExitWhileSms : public MainWindowTest, public ::testing::WithParamInterface<ExitCase> {
protected:
    void run_exit(MainWindow& w)
    {
        switch (GetParam().exit) {
        case Exit::Logout: w.logout(); break;
        case Exit::Restart: w.restart(); break;
        case Exit::Theme:
            w.apply_theme(app::ui::theme::current_theme() == QLatin1String("dark") ? QStringLiteral("light")
                                                                                  : QStringLiteral("dark"));
            break;
        case Exit::Update: w.close_for_update(); break;
        case Exit::Install:
            seam.answer_next(QMessageBox::Yes);
            w.install_update();
            break;
        }
    }
};

// An exit whose close is refused (an SMS send alive) announces nothing, starts
// nothing and leaves no restart flag: the next user close is a normal one.
TEST_P(ExitWhileSms, RefusedExitAnnouncesNothing)
{
    int installs = 0;
    fake.autoupdate_ready = [](Context&) { return QVariantMap{{"version", "4.0.0"}, {"notes", ""}}; };
    fake.autoupdate_install = [&installs](Context&) {
        ++installs;
        return QStringLiteral("/tmp/setup");
    };
    MainWindow& w = open();
    QSignalSpy logout(&w, &MainWindow::logout_requested);
    QSignalSpy restart(&w, &MainWindow::restart_requested);
    QSignalSpy theme(&w, &MainWindow::theme_changed);
    QSignalSpy closed(&w, &MainWindow::closed_by_user);
    sms_running = 1;
    run_exit(w);
    EXPECT_EQ(logout.count() + restart.count() + theme.count() + closed.count(), 0);
    EXPECT_EQ(installs, 0);
    EXPECT_FALSE(w._closing_for_restart);
    EXPECT_FALSE(w._closed);
    EXPECT_EQ(logout_entries(), 0);
    EXPECT_TRUE(backups.isEmpty());
    EXPECT_TRUE(seam.boxes().last().text.startsWith(QStringLiteral("ارسال پیامک هنوز تمام نشده است.")));
    sms_running = 0;
    EXPECT_TRUE(w.close());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(logout_entries(), 1);
}
INSTANTIATE_TEST_SUITE_P(Exits, ExitWhileSms,
                         ::testing::Values(ExitCase{"Logout", Exit::Logout}, ExitCase{"Restart", Exit::Restart},
                                           ExitCase{"Theme", Exit::Theme}, ExitCase{"CloseForUpdate", Exit::Update},
                                           ExitCase{"Install", Exit::Install}),
                         [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

// A logout writes its one "logout" entry, closes without asking again and
// announces itself only after the window has closed; a refusing page stops it
// before anything is written.
TEST_F(MainWindowTest, LogoutAfterTheClose)
{
    MainWindow& w = open();
    bool leave = false;
    int asked = 0;
    add_guarded_page(leave, asked);
    QSignalSpy logout(&w, &MainWindow::logout_requested);
    QSignalSpy closed(&w, &MainWindow::closed_by_user);
    w.logout();
    EXPECT_EQ(logout.count(), 0);
    EXPECT_EQ(logout_entries(), 0);
    leave = true;
    bool closed_when_announced = false;
    QObject scope;  // the window outlives the body: the connection ends with it
    QObject::connect(&w, &MainWindow::logout_requested, &scope, [&] { closed_when_announced = w._closed; });
    w.logout();
    EXPECT_EQ(logout.count(), 1);
    EXPECT_TRUE(closed_when_announced);
    EXPECT_EQ(logout_entries(), 1);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(backups.size(), 1);  // the exit backup is taken on this path too
    EXPECT_TRUE(seam.boxes().isEmpty());
}

// A sign-out from the user menu after the inbox poller has started stops the
// poller first, as the close does, instead of counting it as live work.
TEST_F(MainWindowTest, SignOutStopsTheInboxPollerFirst)
{
    auto stops = std::make_shared<std::atomic_int>(0);
    fake.inbox_stop_background = [stops] { ++*stops; };
    fake.inbox_busy = [stops] { return stops->load() == 0; };
    MainWindow& w = open();
    QSignalSpy logout(&w, &MainWindow::logout_requested);
    QAction* sign_out = nullptr;
    for (auto* menu : w.findChildren<QMenu*>())
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("خروج از حساب"))
                sign_out = a;
    ASSERT_NE(sign_out, nullptr);
    sign_out->trigger();
    EXPECT_EQ(logout.count(), 1);
    EXPECT_GE(stops->load(), 1);
    EXPECT_TRUE(w._closed);
    EXPECT_EQ(logout_entries(), 1);
    EXPECT_TRUE(seam.boxes().isEmpty()) << seam.boxes().value(0).text.toStdString();
}

// A sign-out or close refused while an SMS send runs leaves the session as it
// was: the inbox poller and the update checks it stopped start again.
TEST_F(MainWindowTest, RefusedSignOutOrCloseStartsTheBackgroundAgain)
{
    // Counted apart from the body: the window is still there after it.
    auto starts = std::make_shared<int>(0);
    auto stops = std::make_shared<int>(0);
    fake.inbox_start_background = [starts](Context&, std::function<void()>) { ++*starts; };
    fake.inbox_stop_background = [stops] { ++*stops; };
    MainWindow& w = open();
    sms_running = 1;
    const int before = *starts;
    w.logout();
    EXPECT_EQ(*stops, 1);
    EXPECT_EQ(*starts, before + 1);
    EXPECT_FALSE(w._closed);
    w.close();
    EXPECT_EQ(*stops, 2);
    EXPECT_EQ(*starts, before + 2);
    EXPECT_FALSE(w._closed);
    EXPECT_EQ(seam.boxes().size(), 2);
    sms_running = 0;
}

// An account deactivated while signed in is refused its next save, and the
// window then signs it out with a message instead of letting it work on until
// it logs out by itself; a page's unsaved edit does not hold that up.
TEST_F(MainWindowTest, DeactivatedUserIsSignedOutAtTheNextWrite)
{
    MainWindow& w = open();
    QSignalSpy logout(&w, &MainWindow::logout_requested);
    w.nav_buttons.value(QStringLiteral("branches"))->click();
    auto* page = qobject_cast<app::ui::pages::branches_page::BranchesPage*>(w.page(QStringLiteral("branches")));
    ASSERT_TRUE(page);
    ASSERT_TRUE(testing_support::settle(*page));
    page->open_new();
    auto* name = qobject_cast<QLineEdit*>(page->w(QStringLiteral("name")));
    auto* code = qobject_cast<QLineEdit*>(page->w(QStringLiteral("code")));
    ASSERT_TRUE(name && code);
    QTest::keyClicks(name, QStringLiteral("Tabriz"));
    QTest::keyClicks(code, QStringLiteral("TBZ"));
    company.db.write([&](app::core::db::Connection& c) {
        c.execute(QStringLiteral("UPDATE users SET is_active=0 WHERE id=:i"), {{QStringLiteral("i"), user_id}});
    });
    QTest::mouseClick(page->btn_save, Qt::LeftButton);
    EXPECT_TRUE(testing_support::until([&] { return logout.count() == 1; }, 5000));
    EXPECT_TRUE(w._closed);
    EXPECT_EQ(logout_entries(), 1);
    EXPECT_EQ(company.db.scalar(QStringLiteral("SELECT COUNT(*) FROM branches WHERE code='TBZ'")).toLongLong(), 0);
    QStringList texts;
    for (const auto& box : seam.boxes())
        texts << box.text;
    EXPECT_EQ(texts, (QStringList{app::services::base::ACCOUNT_INACTIVE_TEXT,
                                  QStringLiteral("حساب کاربری شما غیرفعال شده است و از برنامه خارج می‌شوید.")}));
}

// A restart does not ask the pages and writes no logout entry.
TEST_F(MainWindowTest, RestartSkipsThePages)
{
    MainWindow& w = open();
    bool leave = false;
    int asked = 0;
    add_guarded_page(leave, asked);
    QSignalSpy restart(&w, &MainWindow::restart_requested);
    w.restart();
    EXPECT_EQ(restart.count(), 1);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(w._closed);
    EXPECT_EQ(logout_entries(), 0);
}

// Marks the pooled connection of `db`, so that a later look shows whether the
// pool was released in between.
void mark_connection(app::core::db::Database& db)
{
    db.write([](app::core::db::Connection& c) { c.execute(QStringLiteral("CREATE TEMP TABLE pool_mark(x)")); });
}
// The pool lends its idle connections last in, first out, and a read that a
// worker thread made while the window closed may have put another one above
// the marked one: the look takes several at once, so the marked one is seen
// wherever it lies among the idle ones.
bool connection_marked(app::core::db::Database& db)
{
    std::vector<app::core::db::Lease> leases;
    for (int i = 0; i < 8; ++i) {
        leases.push_back(db.connect());
        if (leases.back()->scalar(QStringLiteral("SELECT count(*) FROM temp.sqlite_master WHERE name='pool_mark'"))
                .toInt()
            == 1)
            return true;
    }
    return false;
}

// A theme change keeps the session's database open for the rebuilt window, and
// announces itself only after the close; a plain close releases the database.
TEST_F(MainWindowTest, ThemeChangeKeepsTheDatabase)
{
    MainWindow& w = open();
    mark_connection(ctx->db);
    ASSERT_TRUE(connection_marked(ctx->db));
    bool closed_when_announced = false;
    QObject scope;  // the window outlives the body: the connection ends with it
    QObject::connect(&w, &MainWindow::theme_changed, &scope, [&] { closed_when_announced = w._closed; });
    QSignalSpy theme(&w, &MainWindow::theme_changed);
    const QString other =
        app::ui::theme::current_theme() == QLatin1String("dark") ? QStringLiteral("light") : QStringLiteral("dark");
    w.apply_theme(other);
    EXPECT_EQ(theme.count(), 1);
    EXPECT_TRUE(closed_when_announced);
    EXPECT_EQ(app::ui::theme::saved_theme(), other);
    EXPECT_TRUE(connection_marked(ctx->db));

    MainWindow& next = open();
    ASSERT_TRUE(connection_marked(ctx->db));
    next.close();
    EXPECT_FALSE(connection_marked(ctx->db));
}

// A theme change rebuilds the window over the same session: no exit backup is
// taken and no prune, no success box, no "logout" entry.
TEST_F(MainWindowTest, ThemeChangeTakesNoExitBackup)
{
    MainWindow& w = open();
    QSignalSpy theme(&w, &MainWindow::theme_changed);
    w.apply_theme(app::ui::theme::current_theme() == QLatin1String("dark") ? QStringLiteral("light")
                                                                          : QStringLiteral("dark"));
    ASSERT_EQ(theme.count(), 1);
    EXPECT_TRUE(backups.isEmpty());
    EXPECT_TRUE(prunes.isEmpty());
    EXPECT_TRUE(seam.boxes().isEmpty());
    EXPECT_EQ(logout_entries(), 0);
}

// A new display scale starts the new process only after the window closed, with
// this process's arguments but "--no-update"; values that are no option, the
// saved scale and a No start nothing.
TEST_F(MainWindowTest, DisplayScaleRelaunchesAfterTheClose)
{
    QList<QStringList> launches;
    MainWindow* seen = nullptr;
    bool closed_at_launch = false;
    set_relauncher([&](const QStringList& args) {
        launches << args;
        closed_at_launch = seen && seen->_closed;
        return true;
    });
    MainWindow& w = open();
    seen = &w;
    const double saved = app::ui::theme::saved_scale();
    for (const QVariant& v : {QVariant(1.3), QVariant(QStringLiteral("big")), QVariant(saved), QVariant(true)})
        w.apply_display_scale(v);
    EXPECT_TRUE(seam.boxes().isEmpty());
    // A scale at which the window and its pages fit the test's small screen.
    seam.answer_next(QMessageBox::No);
    w.apply_display_scale(QStringLiteral("0.7"));
    EXPECT_EQ(seam.boxes().size(), 1);
    EXPECT_TRUE(launches.isEmpty());
    EXPECT_EQ(app::ui::theme::saved_scale(), saved);

    seam.answer_next(QMessageBox::Yes);
    w.apply_display_scale(QStringLiteral("0.7"));
    ASSERT_EQ(launches.size(), 1);
    EXPECT_TRUE(closed_at_launch);
    EXPECT_EQ(launches.first().first(), QApplication::applicationFilePath());
    EXPECT_FALSE(launches.first().contains(QStringLiteral("--no-update")));
    EXPECT_EQ(app::ui::theme::saved_scale(), 0.7);
}

// A display scale at which the window, at its smallest, would not fit the
// screen is refused from the user menu with a message: nothing is asked,
// saved or started, and the menu still shows the scale in force.
TEST_F(MainWindowTest, ScaleThatCannotFitTheScreenIsRefused)
{
    QList<QStringList> launches;
    set_relauncher([&](const QStringList& args) {
        launches << args;
        return true;
    });
    MainWindow& w = open();
    const double saved = app::ui::theme::saved_scale();
    const QSize room = w.screen()->availableGeometry().size();
    ASSERT_GT(w.minimumSizeHint().width() * 1.5, room.width()) << "the screen is large enough for 150 %";
    QAction* big = footer_entry(w, QStringLiteral("ScaleMenu"), app::ui::theme::scale_title(1.5));
    ASSERT_NE(big, nullptr);
    big->trigger();
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_TRUE(seam.boxes().first().text.startsWith(QStringLiteral("در اندازه نمایش 150٪ پنجره‌های برنامه")))
        << seam.boxes().first().text.toStdString();
    EXPECT_EQ(app::ui::theme::saved_scale(), saved);
    EXPECT_TRUE(launches.isEmpty());
    EXPECT_FALSE(w._closed);
    EXPECT_FALSE(big->isChecked());
}

// The installer starts only after the window closed; a failing install shows
// its error and sends the user back to the login rather than leaving a process
// without a window. An install the user stopped before it began goes back to
// the login too, and tells the stop as information: nothing failed.
TEST_F(MainWindowTest, InstallAfterTheClose)
{
    // Shared, not the body's: the fake lives on in the fixture.
    struct Install {
        bool closed_at_install = false;
        bool fail = false;
        bool stopped = false;
        MainWindow* seen = nullptr;
    };
    const auto install = std::make_shared<Install>();
    fake.autoupdate_ready = [](Context&) { return QVariantMap{{"version", "4.0.0"}, {"notes", QString(700, 'n')}}; };
    fake.autoupdate_install = [install](Context&) {
        install->closed_at_install = install->seen && install->seen->_closed;
        if (install->fail)
            throw app::services::base::ServiceError(QStringLiteral("فایل نصب آماده‌ای وجود ندارد."));
        return install->stopped ? QString() : QStringLiteral("/tmp/setup");
    };
    MainWindow& w = open();
    install->seen = &w;
    EXPECT_TRUE(w.update_chip->isVisibleTo(&w));
    EXPECT_EQ(w.update_chip->text(), QStringLiteral("نصب نسخه 4.0.0"));
    seam.answer_next(QMessageBox::Yes);
    w.install_update();
    EXPECT_TRUE(install->closed_at_install);
    ASSERT_FALSE(seam.boxes().isEmpty());
    EXPECT_TRUE(seam.boxes().first().text.contains(QString(600, 'n') + QStringLiteral("\n\nبرنامه بسته")));

    // An install on a new window answered Yes; the requests to go back to the login.
    const auto install_again = [&] {
        seam.clear();
        MainWindow& again = open();
        install->seen = &again;
        QSignalSpy restart(&again, &MainWindow::restart_requested);
        seam.answer_next(QMessageBox::Yes);
        again.install_update();
        return restart.count();
    };
    install->fail = true;
    EXPECT_EQ(install_again(), 1);
    EXPECT_EQ(seam.boxes().last().text, QStringLiteral("فایل نصب آماده‌ای وجود ندارد."));
    EXPECT_EQ(seam.boxes().last().icon, QMessageBox::Warning);

    install->fail = false;
    install->stopped = true;
    EXPECT_EQ(install_again(), 1);
    ASSERT_FALSE(seam.boxes().isEmpty());
    EXPECT_EQ(seam.boxes().last().text, QStringLiteral("نصب متوقف شد."));
    EXPECT_EQ(seam.boxes().last().icon, QMessageBox::Information);
    EXPECT_EQ(seam.boxes().last().title, QStringLiteral("نصب نسخه تازه"));
}

}  // namespace
