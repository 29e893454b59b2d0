// The main window: lazy pages, refresh, the sidebar by permission, the ordered
// close with its exit backup, the exits and their refusals, the smart-issue
// robot and the update notices.
#include "app/services/bills/bills.h"
#include "app/services/branches.h"
#include "app/services/drivers/drivers.h"
#include "app/ui/jobs.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/services.h"
#include "app/ui/pages/branches_page.h"
#include "app/ui/pages/daily/daily.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/veiled.h"
#include "app/ui/pages/dashboard.h"
#include "support/company.h"
#include "support/layout_checks.h"
#include "support/pages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <thread>

using namespace app::ui::main_window;
using app::services::base::Context;
using app::ui::widgets::DialogSeam;
using testing_support::TestCompany;

namespace {

// The pop-up stand-in: records what it was given.
class FakePopup : public SmartIssuesPopupBase {
public:
    using SmartIssuesPopupBase::SmartIssuesPopupBase;
    void set_issues(const QList<SmartGroup>& groups) override
    {
        ++fills;
        last = groups;
    }
    int fills = 0;
    QList<SmartGroup> last;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake.make_backup = [this](app::core::db::Database&, const QString& tag) {
            backups << tag;
            if (backup_fails)
                throw std::runtime_error("disk full");
            return QStringLiteral("/tmp/x.vcb");
        };
        fake.prune_backups = [this](app::core::db::Database&, int keep, const QString& tag) {
            prunes << qMakePair(keep, tag);
            if (prune_fails)
                throw std::runtime_error("cannot delete");
        };
        fake.sms_active_count = [this] { return sms_running.load(); };
        fixture_fakes = fake;
        override_ = std::make_unique<ServicesOverride>(fake);
        user_id = company.add_user(QStringLiteral("ali"), QStringLiteral("admin"));
    }
    void TearDown() override
    {
        set_relauncher({});
        // The fakes a test sets may hold its locals by reference, gone once its
        // body has returned, and the window's destructor calls some of them: it
        // is destroyed with the fixture's own fakes only.
        services() = fixture_fakes;
        window.reset();
        override_.reset();
    }
    // A window for a user of `role`, after its first page has opened.
    MainWindow& open(const QString& role = QStringLiteral("admin"),
                     app::core::security::CustomPermissions custom = std::nullopt)
    {
        services() = fake;  // the fakes as the test has set them so far
        auto session = TestCompany::session(role, user_id, QStringLiteral("ali"), custom);
        session.full_name = QStringLiteral("علی رضایی");
        ctx = std::make_shared<Context>(company.db, session);
        window = std::make_unique<MainWindow>(ctx);
        QCoreApplication::processEvents();
        // The first page (the dashboard) loads its figures on a worker thread.
        if (auto* dashboard = qobject_cast<app::ui::pages::dashboard::DashboardPage*>(window->page("dashboard"))) {
            QElapsedTimer clock;
            clock.start();
            while (dashboard->loading() && clock.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QCoreApplication::processEvents();
        return *window;
    }
    qint64 logout_entries()
    {
        return company.db.scalar(QStringLiteral("SELECT count(*) FROM audit_log WHERE action='logout'")).toLongLong();
    }
    // Adds a built page that answers `can_leave` from `leave` and counts its questions.
    void add_guarded_page(bool& leave, int& asked)
    {
        BuiltPage extra;
        extra.key = QStringLiteral("guarded");
        extra.widget = new QWidget;
        extra.can_leave = [&leave, &asked] {
            ++asked;
            return leave;
        };
        window->stack->addWidget(extra.widget);
        window->pages.append(extra);
    }

    TestCompany company;
    DialogSeam seam;
    Services fake;
    Services fixture_fakes;
    std::unique_ptr<ServicesOverride> override_;
    std::shared_ptr<Context> ctx;
    std::unique_ptr<MainWindow> window;
    qint64 user_id = 0;
    QStringList backups;
    QList<QPair<int, QString>> prunes;
    bool backup_fails = false;
    bool prune_fails = false;
    std::atomic_int sms_running{0};
};

// ---- pages

// Every sidebar entry builds its page on the first visit only; a second visit
// shows the same instance, and the top bar carries the page's titles.
TEST_F(MainWindowTest, EveryEntryBuildsItsPageOnce)
{
    MainWindow& w = open();
    ASSERT_EQ(w.nav_buttons.size(), NAV().size());
    EXPECT_EQ(w.current_key, QStringLiteral("dashboard"));
    for (const NavRow& row : NAV()) {
        const qsizetype before = w.pages.size();
        const bool built = w.page(row.key) != nullptr;
        w.nav_buttons.value(row.key)->click();
        QWidget* first = w.page(row.key);
        ASSERT_TRUE(first) << qPrintable(row.key);
        EXPECT_EQ(w.pages.size(), before + (built ? 0 : 1)) << qPrintable(row.key);
        w.open_page(QStringLiteral("health"));
        w.nav_buttons.value(row.key)->click();
        EXPECT_EQ(w.page(row.key), first) << qPrintable(row.key);
        EXPECT_EQ(w.stack->currentWidget(), first);
        EXPECT_EQ(w.current_key, row.key);
        EXPECT_TRUE(w.nav_buttons.value(row.key)->isChecked());
        EXPECT_EQ(w.title->text(), page_class(row.key).title);
        EXPECT_EQ(w.subtitle->text(), page_class(row.key).subtitle);
    }
    EXPECT_EQ(w.pages.size(), NAV().size());
    EXPECT_EQ(w.stack->count(), NAV().size());
    EXPECT_TRUE(qobject_cast<app::ui::pages::branches_page::BranchesPage*>(w.page(QStringLiteral("branches"))));
    EXPECT_TRUE(seam.boxes().isEmpty());
}

// The page area is measured by the page shown alone: a page built before and
// hidden since is not laid out again at every change of the window's layout,
// which with every section opened held the UI thread for 50–150 ms a turn.
TEST_F(MainWindowTest, HiddenPagesAreNotMeasured)
{
    MainWindow& w = open();
    auto* hidden_label = new testing_support::MeasuredLabel(QStringLiteral("متن بلند صفحه‌ای که دیده نمی‌شود ").repeated(20));
    auto* shown_label = new testing_support::MeasuredLabel(QStringLiteral("متن بلند صفحه‌ای که دیده می‌شود ").repeated(20));
    w.stack->addWidget(testing_support::page_holding(hidden_label));
    QWidget* shown = testing_support::page_holding(shown_label);
    w.stack->addWidget(shown);
    w.stack->setCurrentWidget(shown);
    w.show();
    for (const int width : {1300, 1250, 1350, 1280}) {
        w.resize(width, 850);
        QCoreApplication::processEvents();
        shown_label->setText(shown_label->text() + QStringLiteral(" و"));
        QCoreApplication::processEvents();
    }
    EXPECT_GT(shown_label->measured, 0);
    EXPECT_EQ(hidden_label->measured, 0);
}

// F5 reloads the page shown: a branch saved behind the page's back appears.
TEST_F(MainWindowTest, F5RefreshesTheShownPage)
{
    MainWindow& w = open();
    w.open_page(QStringLiteral("branches"));
    auto* page = qobject_cast<app::ui::pages::branches_page::BranchesPage*>(w.page(QStringLiteral("branches")));
    ASSERT_TRUE(page);
    ASSERT_TRUE(testing_support::settle(*page));
    const qsizetype before = page->table->rows().size();
    app::services::branches::save(*ctx, {{"name", QStringLiteral("شعبه تبریز")}, {"code", QStringLiteral("T1")}});
    EXPECT_EQ(page->table->rows().size(), before);
    QShortcut* f5 = nullptr;
    for (QShortcut* s : w.findChildren<QShortcut*>()) {
        if (s->key() == QKeySequence(Qt::Key_F5))
            f5 = s;
    }
    ASSERT_TRUE(f5);
    emit f5->activated();
    ASSERT_TRUE(testing_support::settle(*page));
    EXPECT_EQ(page->table->rows().size(), before + 1);
}

// A key without a sidebar button (another role's page or no page at all) is
// refused with one box and changes nothing.
TEST_F(MainWindowTest, KeyWithoutButtonIsRefused)
{
    MainWindow& w = open(QStringLiteral("viewer"));
    for (const QString& key : {QStringLiteral("users"), QStringLiteral("nowhere")}) {
        seam.clear();
        w.open_page(key);
        ASSERT_EQ(seam.boxes().size(), 1);
        EXPECT_EQ(seam.boxes().first().text, QStringLiteral("شما به این بخش دسترسی ندارید."));
        EXPECT_EQ(w.current_key, QStringLiteral("dashboard"));
        EXPECT_FALSE(w.page(key));
        EXPECT_TRUE(w.nav_buttons.value(QStringLiteral("dashboard"))->isChecked());
    }
}

// A page that refuses to be left keeps the window on it; the target is not built.
TEST_F(MainWindowTest, RefusingPageKeepsTheSwitch)
{
    MainWindow& w = open();
    w.open_page(QStringLiteral("health"));
    int asked = 0;
    for (BuiltPage& built : w.pages) {
        if (built.key == QLatin1String("health"))
            built.can_leave = [&asked] {
                ++asked;
                return false;
            };
    }
    w.nav_buttons.value(QStringLiteral("branches"))->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w.current_key, QStringLiteral("health"));
    EXPECT_TRUE(w.nav_buttons.value(QStringLiteral("health"))->isChecked());
    EXPECT_FALSE(w.page(QStringLiteral("branches")));
    EXPECT_FALSE(w.nav_buttons.value(QStringLiteral("branches"))->isChecked());
}

// Finalising a day and taking the offer of its daily cash shows the daily
// page on that day, not on the day the daily page had before.
TEST_F(MainWindowTest, FinalisedDayOpensItsDailyCash)
{
    const QString day = QStringLiteral("1403/05/10");
    MainWindow& w = open();
    const qint64 driver = app::services::drivers::save(
        *ctx, {{"full_name", "رضا کریمی"}, {"plate_two", "12"}, {"plate_letter", "ع"},
               {"plate_three", "513"}, {"plate_iran", "45"}, {"is_active", true}});
    app::services::bills::save(*ctx, {{"date", day}, {"bill_no", "A1"}, {"driver_id", driver}, {"freight_amount", 1500000}});
    w.open_page(QStringLiteral("bills"));
    auto* bills_page = qobject_cast<app::ui::pages::drivers::BillsPage*>(w.page(QStringLiteral("bills")));
    ASSERT_TRUE(bills_page);
    bills_page->d_from->setValue(day);
    bills_page->d_to->setValue(day);
    ASSERT_TRUE(testing_support::settle(*bills_page));
    ASSERT_TRUE(bills_page->btn_final->isEnabled());
    seam.clear();
    seam.answer_next(QMessageBox::Yes);  // finalise the day
    seam.answer_next(QMessageBox::Yes);  // go to its daily cash
    QTest::mouseClick(bills_page->btn_final, Qt::LeftButton);
    EXPECT_EQ(app::services::bills::day_status(*ctx, day), QStringLiteral("final"));
    EXPECT_EQ(w.current_key, QStringLiteral("daily"));
    auto* daily = qobject_cast<app::ui::pages::daily::DailyPage*>(w.page(QStringLiteral("daily")));
    ASSERT_TRUE(daily);
    ASSERT_TRUE(testing_support::settle(*daily));
    EXPECT_EQ(daily->shown_day(), day);
    EXPECT_EQ(daily->date->value(), day);
    EXPECT_EQ(seam.boxes().size(), 2);
}

struct RoleCase {
    const char* name;
    const char* role;
    QStringList keys;
    QStringList groups;
    QString first;
};

class SidebarByRole : public MainWindowTest, public ::testing::WithParamInterface<RoleCase> {};

// The sidebar holds exactly the pages the role may open, under the headings of
// the groups that keep a page, and the first page is the first one allowed.
TEST_P(SidebarByRole, ShowsOnlyPermittedEntries)
{
    const RoleCase& c = GetParam();
    app::core::security::CustomPermissions custom;
    if (QString::fromLatin1(c.role) == QLatin1String("operator"))
        custom = app::core::security::PermissionSet{QStringLiteral("dashboard.view")};
    MainWindow& w = open(QString::fromLatin1(c.role), custom);
    QStringList keys;
    for (const NavRow& row : NAV()) {
        if (w.nav_buttons.contains(row.key))
            keys << row.key;
    }
    EXPECT_EQ(keys, c.keys);
    QStringList groups;
    for (QLabel* l : w._group_labels)
        groups << l->text();
    EXPECT_EQ(groups, c.groups);
    EXPECT_EQ(w.current_key, c.first);
}

const QStringList ALL_GROUPS{QStringLiteral("عملیات روزانه"), QStringLiteral("مالی"), QStringLiteral("گزارش"),
                             QStringLiteral("مدیریت")};
INSTANTIATE_TEST_SUITE_P(
    Roles, SidebarByRole,
    ::testing::Values(
        RoleCase{"Administrator", "admin",
                 [] {
                     QStringList all;
                     for (const NavRow& row : NAV())
                         all << row.key;
                     return all;
                 }(),
                 ALL_GROUPS, QStringLiteral("dashboard")},
        RoleCase{"Viewer", "viewer",
                 QString::fromLatin1("dashboard daily bills debts after_receipt drivers expenses payroll partners "
                                     "reports branches health")
                     .split(QLatin1Char(' ')),
                 ALL_GROUPS, QStringLiteral("dashboard")},
        RoleCase{"OnlyDashboard", "operator", {QStringLiteral("dashboard"), QStringLiteral("health")},
                 {QStringLiteral("عملیات روزانه"), QStringLiteral("مدیریت")}, QStringLiteral("dashboard")},
        RoleCase{"NoKnownRole", "nobody", {QStringLiteral("health")}, {QStringLiteral("مدیریت")},
                 QStringLiteral("health")}),
    [](const ::testing::TestParamInfo<RoleCase>& info) { return std::string(info.param.name); });

// ---- ordered close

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

QAction* footer_entry(MainWindow& w, const QString& menu_name, const QString& text);

// ---- exits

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
bool connection_marked(app::core::db::Database& db)
{
    auto lease = db.connect();
    return lease->scalar(QStringLiteral("SELECT count(*) FROM temp.sqlite_master WHERE name='pool_mark'")).toInt() == 1;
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

// A window told its start page opens on it; a page this user may not open, or
// none, gives the first page of the sidebar.
TEST_F(MainWindowTest, OpensOnTheStartPageItIsGiven)
{
    const struct {
        QString role;
        QString start;
        QString shown;
    } cases[] = {{"admin", "drivers", "drivers"}, {"admin", "", "dashboard"}, {"operator", "users", "dashboard"}};
    for (const auto& c : cases) {
        services() = fake;
        ctx = std::make_shared<Context>(company.db, TestCompany::session(c.role, user_id, QStringLiteral("ali")));
        window = std::make_unique<MainWindow>(ctx);
        window->start_page = c.start;
        QTRY_VERIFY_WITH_TIMEOUT(window->current_key.has_value(), 2000);
        EXPECT_EQ(*window->current_key, c.shown) << c.role.toStdString() << " " << c.start.toStdString();
        EXPECT_TRUE(seam.boxes().isEmpty());
        if (auto* dashboard = qobject_cast<app::ui::pages::dashboard::DashboardPage*>(window->page("dashboard")))
            QTRY_VERIFY_WITH_TIMEOUT(!dashboard->loading(), 10000);
        app::ui::widgets::wait_veiled(10000);
    }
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
    // A scale that fits the test's small screen.
    seam.answer_next(QMessageBox::No);
    w.apply_display_scale(QStringLiteral("0.9"));
    EXPECT_EQ(seam.boxes().size(), 1);
    EXPECT_TRUE(launches.isEmpty());
    EXPECT_EQ(app::ui::theme::saved_scale(), saved);

    seam.answer_next(QMessageBox::Yes);
    w.apply_display_scale(QStringLiteral("0.9"));
    ASSERT_EQ(launches.size(), 1);
    EXPECT_TRUE(closed_at_launch);
    EXPECT_EQ(launches.first().first(), QApplication::applicationFilePath());
    EXPECT_FALSE(launches.first().contains(QStringLiteral("--no-update")));
    EXPECT_EQ(app::ui::theme::saved_scale(), 0.9);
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
// without a window.
TEST_F(MainWindowTest, InstallAfterTheClose)
{
    // Shared, not the body's: the fake lives on in the fixture.
    struct Install {
        bool closed_at_install = false;
        bool fail = false;
        MainWindow* seen = nullptr;
    };
    const auto install = std::make_shared<Install>();
    fake.autoupdate_ready = [](Context&) { return QVariantMap{{"version", "4.0.0"}, {"notes", QString(700, 'n')}}; };
    fake.autoupdate_install = [install](Context&) {
        install->closed_at_install = install->seen && install->seen->_closed;
        if (install->fail)
            throw app::services::base::ServiceError(QStringLiteral("فایل نصب آماده‌ای وجود ندارد."));
        return QStringLiteral("/tmp/setup");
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

    install->fail = true;
    seam.clear();
    MainWindow& again = open();
    install->seen = &again;
    QSignalSpy restart(&again, &MainWindow::restart_requested);
    seam.answer_next(QMessageBox::Yes);
    again.install_update();
    EXPECT_EQ(restart.count(), 1);
    EXPECT_EQ(seam.boxes().last().text, QStringLiteral("فایل نصب آماده‌ای وجود ندارد."));
}

// ---- timed starts and notices

// Six serious problems: four lines, the tail with 2, and Yes opens the health page.
TEST_F(MainWindowTest, HealthWarningListsFourProblems)
{
    fake.health_startup_problems = [](Context&) {
        QList<QVariantMap> problems;
        for (int i = 1; i <= 6; ++i)
            problems << QVariantMap{{"title", QStringLiteral("t%1").arg(i)}, {"detail", QStringLiteral("d%1").arg(i)}};
        return problems;
    };
    MainWindow& w = open();
    seam.answer_next(QMessageBox::Yes);
    w._check_health();
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes().first().text,
              QStringLiteral("6 ایراد جدی پیدا شد:\n\n• t1: d1\n• t2: d2\n• t3: d3\n• t4: d4\n… و 2 مورد دیگر\n\nصفحه "
                             "«سلامت برنامه» را باز کنم تا راه‌حل‌شان را ببینید؟"));
    EXPECT_EQ(w.current_key, QStringLiteral("health"));
}

// The "updated" face wins over the install face; its click shows at most 800
// characters of notes and hides the button.
TEST_F(MainWindowTest, UpdatedNoticeShowsTheNotesOnce)
{
    fake.patcher_consume_applied = [] { return QVariantMap{{"version", "3.9.6"}, {"notes", QString(900, 'x')}}; };
    fake.autoupdate_ready = [](Context&) { return QVariantMap{{"version", "4.0.0"}}; };
    MainWindow& w = open();
    w._show_updated_notice();
    EXPECT_EQ(w.update_chip->text(), QStringLiteral("به نسخه 3.9.6 به‌روز شد"));
    w._tick();
    EXPECT_EQ(w.update_chip->text(), QStringLiteral("به نسخه 3.9.6 به‌روز شد"));
    w.update_chip->click();
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes().first().text,
              QStringLiteral("برنامه به نسخه 3.9.6 به‌روز شد.\n\nتغییرات این نسخه:\n") + QString(800, 'x'));
    EXPECT_FALSE(w.update_chip->isVisibleTo(&w));
    w._tick();
    EXPECT_EQ(w.update_chip->text(), QStringLiteral("نصب نسخه 4.0.0"));
}

// The robot counts every source's flags, is outlined by the gravest severity,
// opens the pop-up by itself only for a flag not seen yet, and hides when
// every source is empty.
TEST_F(MainWindowTest, SmartIndicatorCountsAndOpensForNewFlags)
{
    FakePopup* popup = nullptr;
    fake.smart_popup = [&popup](MainWindow* main) { return popup = new FakePopup(main); };
    MainWindow& w = open();
    const auto flag = [](const char* code, const char* severity) {
        return QVariantMap{{"code", code}, {"title", QStringLiteral("عنوان ") + code}, {"severity", severity}};
    };
    w.set_smart_issues(QStringLiteral("bills"), {flag("a", "error"), flag("b", "warn")});
    w.set_smart_issues(QStringLiteral("debts"), {flag("c", "info"), flag("d", "info"), flag("e", "")});
    EXPECT_EQ(w.smart_btn->text(), QStringLiteral("🤖 5"));
    EXPECT_EQ(w.smart_btn->toolTip(),
              QStringLiteral("بررسی هوشمند — 1 خطا، 1 هشدار، 3 توجه\nبرای دیدن موارد کلیک کنید."));
    EXPECT_TRUE(w.smart_btn->styleSheet().contains(app::ui::theme::C()[u"danger"]));
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->fills, 2);
    ASSERT_EQ(popup->last.size(), 2);
    EXPECT_EQ(popup->last.first().title, QStringLiteral("بارنامه‌ها"));

    QVariantMap changed = flag("a", "error");
    changed.insert(QStringLiteral("detail"), QStringLiteral("تازه"));
    w.set_smart_issues(QStringLiteral("bills"), {changed, flag("b", "warn")});
    EXPECT_EQ(popup->fills, 2);  // same codes and titles: not reopened
    w.set_smart_issues(QStringLiteral("bills"), {flag("z", "warn")});
    EXPECT_EQ(popup->fills, 3);

    w.set_smart_issues(QStringLiteral("bills"), {});
    w.set_smart_issues(QStringLiteral("debts"), {});
    EXPECT_FALSE(w.smart_btn->isVisibleTo(&w));
}

// A kind of flag (its source and code) opens the pop-up by itself once per
// login: not again when its title or detail changes, nor when its page cleared
// it and brings it back after the pop-up was shown for other flags. The robot
// button opens it whenever asked.
// The pop-up waits while the tour runs: flags reported meanwhile open it once
// the tour has ended, and one already open goes when a tour starts and comes
// back after it. It is shown without taking the keyboard.
TEST_F(MainWindowTest, SmartPopupWaitsForTheTour)
{
    FakePopup* popup = nullptr;
    fake.smart_popup = [&popup](MainWindow* main) { return popup = new FakePopup(main); };
    QPointer<QWidget> tour;
    fake.tour_start = [&tour](MainWindow* main) {
        tour = new QWidget(main);
        tour->show();
        return tour.data();
    };
    MainWindow& w = open();
    w.show();
    QCoreApplication::processEvents();
    const QVariantMap no_sheet{{"code", "daily_missing"}, {"title", QStringLiteral("روزهای بدون صندوق")}, {"severity", "warn"}};
    w.start_tour();
    ASSERT_TRUE(tour && tour->isVisible());
    w.set_smart_issues(QStringLiteral("daily"), {no_sheet});
    EXPECT_FALSE(popup && popup->isVisible()) << "the pop-up opened over the tour";
    delete tour.data();
    QCoreApplication::processEvents();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->testAttribute(Qt::WA_ShowWithoutActivating));

    w.start_tour();
    EXPECT_FALSE(popup->isVisible()) << "the pop-up stayed above the tour";
    delete tour.data();
    QCoreApplication::processEvents();
    EXPECT_TRUE(popup->isVisible());
    popup->close();
}

TEST_F(MainWindowTest, SmartPopupOpensByItselfOncePerKind)
{
    FakePopup* popup = nullptr;
    fake.smart_popup = [&popup](MainWindow* main) { return popup = new FakePopup(main); };
    MainWindow& w = open();
    const auto flag = [](const char* code, const QString& title) {
        return QVariantMap{{"code", code}, {"title", title}, {"severity", "warn"}};
    };
    const QVariantMap no_sheet = flag("daily_missing", QStringLiteral("روزهای بدون صندوق"));
    w.set_smart_issues(QStringLiteral("daily"), {no_sheet});
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->fills, 1);
    popup->close();
    w.set_smart_issues(QStringLiteral("payment"), {flag("missing_account", QStringLiteral("پلاک 12ع513"))});
    EXPECT_EQ(popup->fills, 2);
    popup->close();

    // Another visit to each page: the daily page clears its flags while it
    // loads, the clerk looks at the payment flags meanwhile, then both report again.
    w.set_smart_issues(QStringLiteral("daily"), {});
    QTest::mouseClick(w.smart_btn, Qt::LeftButton);
    EXPECT_EQ(popup->fills, 3);
    EXPECT_TRUE(popup->isVisible());
    QTest::mouseClick(w.smart_btn, Qt::LeftButton);
    EXPECT_FALSE(popup->isVisible());
    w.set_smart_issues(QStringLiteral("daily"), {no_sheet});
    w.set_smart_issues(QStringLiteral("payment"), {flag("missing_account", QStringLiteral("پلاک 22ع614"))});
    EXPECT_EQ(popup->fills, 3);
    EXPECT_FALSE(popup->isVisible());

    // A kind not seen in this login still opens it, once.
    const QList<QVariantMap> twice{flag("missing_account", QStringLiteral("پلاک 22ع614")),
                                   flag("duplicate_bills", QStringLiteral("شماره بارنامه تکراری"))};
    w.set_smart_issues(QStringLiteral("payment"), twice);
    EXPECT_EQ(popup->fills, 4);
    popup->close();
    w.set_smart_issues(QStringLiteral("payment"), {});
    w.set_smart_issues(QStringLiteral("payment"), twice);
    EXPECT_EQ(popup->fills, 4);
}

// Ctrl+B folds and unfolds the sidebar and stores each mode; a stored narrow
// mode is restored at build without being written again.
TEST_F(MainWindowTest, SidebarModeFollowsTheShortcut)
{
    MainWindow& w = open();
    EXPECT_EQ(w.side->minimumWidth(), 258);
    w.set_sidebar_collapsed(!w.sidebar_collapsed);
    EXPECT_EQ(w.side->minimumWidth(), 168);
    EXPECT_TRUE(company.db.get_bool(QStringLiteral("sidebar_collapsed")));
    EXPECT_EQ(w.nav_buttons.value(QStringLiteral("health"))->text(), QStringLiteral("  سلامت برنامه"));
    EXPECT_TRUE(w.nav_buttons.value(QStringLiteral("health"))->property("compact").toBool());
    EXPECT_FALSE(w._group_labels.first()->isVisibleTo(&w));

    MainWindow& next = open();
    EXPECT_TRUE(next.sidebar_collapsed);
    EXPECT_EQ(next.side->minimumWidth(), 168);
    next.set_sidebar_collapsed(!next.sidebar_collapsed);
    EXPECT_FALSE(company.db.get_bool(QStringLiteral("sidebar_collapsed"), true));
}

// At 1440 x 900, and at 150 % of a 1366 x 768 or 1440 x 900 screen, every
// sidebar entry can be reached: the list scrolls when it does not fit and
// each entry scrolls whole into view. Ctrl+B folds the column, and the user
// card (initial, name and role) stays whole in both modes.
TEST_F(MainWindowTest, SidebarScrollsToEveryEntryAndKeepsTheUserCard)
{
    MainWindow& w = open();
    w.show();
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    auto* list = w.side->findChild<QScrollArea*>();
    ASSERT_TRUE(list);
    const QList<QLabel*> card = w.side->findChild<QFrame*>(QStringLiteral("SidebarFooter"))->findChildren<QLabel*>();
    ASSERT_EQ(card.size(), 3);
    for (const QSize size : {QSize(1440, 900), QSize(911, 512), QSize(960, 600)}) {
        for (const bool folded : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(folded).toStdString());
            if (w.sidebar_collapsed != folded)
                QTest::keyClick(&w, Qt::Key_B, Qt::ControlModifier);
            ASSERT_EQ(w.sidebar_collapsed, folded);
            w.setFixedSize(size);
            QApplication::processEvents();
            ASSERT_EQ(w.size(), size);
            const bool fits = list->widget()->minimumSizeHint().height() <= list->viewport()->height();
            EXPECT_EQ(list->verticalScrollBar()->isVisibleTo(&w), !fits);
            for (QPushButton* b : std::as_const(w.nav_buttons)) {
                list->ensureWidgetVisible(b, 0, 0);
                QApplication::processEvents();
                EXPECT_EQ(testing_support::visible_part(b).size(), b->size()) << b->text().toStdString();
            }
            for (QLabel* l : card) {
                EXPECT_TRUE(l->isVisibleTo(&w)) << l->text().toStdString();
                EXPECT_EQ(testing_support::visible_part(l).size(), l->size()) << l->text().toStdString();
            }
            const QStringList cut = testing_support::overlap_faults(w.side, QList<QWidget*>(card.begin(), card.end()));
            EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
        }
    }
    EXPECT_LT(w.side->width(), 258);
}

// Automatic folding: armed by a page switch with the stored delay (fractions
// cut), folds without storing the mode, and does nothing once switched off.
TEST_F(MainWindowTest, SidebarFoldsByItselfWithoutStoring)
{
    company.db.set_setting(QStringLiteral("sidebar_autoclose"), true);
    company.db.set_setting(QStringLiteral("sidebar_autoclose_seconds"), QStringLiteral("2.5"));
    MainWindow& w = open();
    w.open_page(QStringLiteral("branches"));
    EXPECT_TRUE(w._autoclose_timer->isActive());
    EXPECT_EQ(w._autoclose_timer->interval(), 2500);
    w._autoclose_sidebar();
    EXPECT_TRUE(w.sidebar_collapsed);
    EXPECT_FALSE(company.db.get_bool(QStringLiteral("sidebar_collapsed"), false));

    w.set_sidebar_collapsed(false, false);
    company.db.set_setting(QStringLiteral("sidebar_autoclose"), false);
    w._autoclose_sidebar();
    EXPECT_FALSE(w.sidebar_collapsed);
}

// The 9000 ms start asks for an update check and still starts the inbox
// poller when the check fails; the update dialog opens only for a ready version.
TEST_F(MainWindowTest, BackgroundStartsAreGuarded)
{
    int inbox = 0, dialogs = 0;
    QString version;
    fake.autoupdate_check_in_background = [](Context&) { throw std::runtime_error("no network"); };
    fake.inbox_start_background = [&inbox](Context&, const std::function<void()>&) { ++inbox; };
    fake.autoupdate_ready = [&version](Context&) { return QVariantMap{{"version", version}}; };
    fake.run_update_dialog = [&dialogs](MainWindow*, Context&) { ++dialogs; };
    MainWindow& w = open();
    w._auto_update();
    EXPECT_EQ(inbox, 1);
    w._maybe_open_update_dialog();
    EXPECT_EQ(dialogs, 0);
    version = QStringLiteral("4.0.0");
    w._maybe_open_update_dialog();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(seam.boxes().isEmpty());
}

}  // namespace

namespace {

// The entry of the user menu's sub-menu `menu_name` whose text is `text`.
QAction* footer_entry(MainWindow& w, const QString& menu_name, const QString& text)
{
    for (auto* menu : w.findChildren<QMenu*>(menu_name))
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
    return nullptr;
}

}  // namespace

// The user menu offers the four themes and the scales; a theme picked while the
// branches page holds unsaved edits asks first, and "stay" changes nothing.
// Another section asks the same.
TEST_F(MainWindowTest, ThemeMenuAndSectionsAskAboutUnsavedEdits)
{
    MainWindow& w = open();
    w.open_page(QStringLiteral("branches"));
    auto* page = qobject_cast<app::ui::pages::branches_page::BranchesPage*>(w.stack->currentWidget());
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->btn_add, Qt::LeftButton);
    auto* name = qobject_cast<QLineEdit*>(page->w(QStringLiteral("name")));
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("Tabriz"));
    ASSERT_TRUE(page->is_dirty());

    int themes = 0;
    for (const auto& t : app::ui::theme::THEMES())
        themes += footer_entry(w, QStringLiteral("ThemeMenu"), t.title) ? 1 : 0;
    EXPECT_EQ(themes, 4);
    EXPECT_NE(footer_entry(w, QStringLiteral("ScaleMenu"), app::ui::theme::scale_title(1.25)), nullptr);

    const QString before = app::ui::theme::saved_theme();
    const auto other = app::ui::theme::current_theme() == QLatin1String("dark") ? app::ui::theme::THEMES()[0]
                                                                                : app::ui::theme::THEMES()[2];
    QSignalSpy changed(&w, &MainWindow::theme_changed);
    seam.answer_next(QMessageBox::Cancel);
    footer_entry(w, QStringLiteral("ThemeMenu"), other.title)->trigger();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(app::ui::theme::saved_theme(), before);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_TRUE(seam.boxes()[0].buttons.testFlag(QMessageBox::Discard));

    seam.answer_next(QMessageBox::Cancel);
    const QString first = w.nav_buttons.firstKey() == QLatin1String("branches") ? w.nav_buttons.lastKey()
                                                                                : w.nav_buttons.firstKey();
    QTest::mouseClick(w.nav_buttons.value(first), Qt::LeftButton);
    EXPECT_EQ(*w.current_key, QStringLiteral("branches"));
    EXPECT_EQ(name->text(), QStringLiteral("Tabriz"));
    page->form_dialog->hide();
}

// The help menu keeps a way into the update dialog when no download waits: a
// click on the top bar's help button, then on its entry, opens it.
TEST_F(MainWindowTest, HelpMenuOpensTheUpdateDialogByAClick)
{
    int opened = 0;
    fake.autoupdate_ready = [](Context&) { return QVariantMap(); };
    fake.run_update_dialog = [&opened](MainWindow*, Context&) { ++opened; };
    MainWindow& w = open();
    QMenu* menu = w.findChild<QMenu*>(QStringLiteral("HelpMenu"));
    ASSERT_NE(menu, nullptr);
    QAction* entry = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("به‌روزرسانی برنامه"))
            entry = a;
    ASSERT_NE(entry, nullptr);
    auto* button = qobject_cast<QToolButton*>(menu->parentWidget());
    ASSERT_NE(button, nullptr);
    bool shown = false;
    QObject body;  // timers set below end with the test, never firing into its finished locals
    QTimer::singleShot(50, &body, [&] {
        shown = menu->isVisible();
        if (shown)
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        else
            menu->close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown);
    EXPECT_EQ(opened, 1);
}
