// The main window: lazy pages, refresh, the start page, the sidebar by
// permission and its modes, the smart-issue robot, the health and update
// notices with the background starts, and the user and help menus.
#include "fixture.h"
#include "app/ui/main_window/page_of.h"

#include "app/services/bills/bills.h"
#include "app/services/branches.h"
#include "app/services/drivers/drivers.h"
#include "app/ui/pages/branches_page.h"
#include "app/ui/pages/daily/daily.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/pages/finance/finance_pages.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/veiled.h"
#include "support/layout_checks.h"
#include "support/look_back.h"
#include "support/app_watch.h"
#include "support/pages.h"
#include "support/polished_moves.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace main_window_testing;

namespace {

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

namespace {

// A list page filled by `setup`, which notes where the page stands while it
// fills and then fails, or not.
class FillingPage : public app::ui::widgets::Page {
public:
    FillingPage(Context&, QWidget* parent) : Page(parent) {}
    void setup()
    {
        placed_in = parentWidget();
        last = this;
        new QLabel(QStringLiteral("نیمه"), this);
        if (fails)
            throw std::runtime_error("broken");
    }
    static inline QWidget* placed_in = nullptr;
    static inline QPointer<QWidget> last;
    static inline bool fails = false;
};

}  // namespace

// A list page is filled where it stays, among the window's pages; one that
// fails to fill is taken down whole, and nothing of it is left in the window.
TEST_F(MainWindowTest, AListPageIsFilledInItsPlaceAndTakenDownWholeWhenFillingFails)
{
    MainWindow& w = open();
    const int before = w.stack->count();
    FillingPage::fails = false;
    const BuiltPage built = page_of<FillingPage>().make(*ctx, &w);
    EXPECT_EQ(FillingPage::placed_in, w.stack);
    EXPECT_EQ(built.widget->parentWidget(), w.stack);
    EXPECT_EQ(w.stack->count(), before + 1);
    delete built.widget;
    EXPECT_EQ(w.stack->count(), before);

    FillingPage::fails = true;
    FillingPage::placed_in = nullptr;
    EXPECT_THROW(page_of<FillingPage>().make(*ctx, &w), std::runtime_error);
    EXPECT_EQ(FillingPage::placed_in, w.stack);
    EXPECT_EQ(w.stack->count(), before);
    EXPECT_TRUE(FillingPage::last.isNull());
}

namespace {

// Notes every widget moved into another while it already held widgets.
class FilledMoves : public testing_support::AppWatch {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::ParentChange && object->isWidgetType() &&
            !object->findChildren<QWidget*>().isEmpty())
            moved.append(object);
        return false;
    }
    QList<QPointer<QObject>> moved;
};

}  // namespace

// Under the application's sheet a filled widget moved into another is styled
// again with all it holds: every section's page, and every tab of a tabbed
// one, is built where it stays.
TEST_F(MainWindowTest, EverySectionIsBuiltWhereItStays)
{
    MainWindow& w = open();
    for (const NavRow& row : NAV()) {
        if (w.page(row.key))
            continue;
        FilledMoves moves;
        w.nav_buttons.value(row.key)->click();
        QWidget* page = w.page(row.key);
        ASSERT_TRUE(page) << qPrintable(row.key);
        QList<QWidget*> kept{page};
        if (auto* tabbed = qobject_cast<app::ui::pages::finance_pages::TabsPage*>(page)) {
            for (int i = 0; i < tabbed->tabs->count(); ++i)
                kept.append(tabbed->built_tab(i));
        }
        for (QWidget* part : kept)
            EXPECT_FALSE(part && moves.moved.contains(part))
                << qPrintable(row.key) << " " << (part ? part->metaObject()->className() : "");
    }
    EXPECT_TRUE(seam.boxes().isEmpty());
}

// Under the program's look every section is built where each part stays,
// its boxes made in their cells: nothing Qt has polished is moved into
// another widget as a section opens, nor as each of its tabs is first shown,
// so nothing of it is styled twice.
TEST_F(MainWindowTest, SectionsStyleNothingTwice)
{
    const testing_support::LookBack look_back;
    app::ui::theme::apply(*qApp, QStringLiteral("light"));
    MainWindow& w = open();
    ASSERT_GE(w.nav_buttons.size(), 18);
    for (auto it = w.nav_buttons.cbegin(); it != w.nav_buttons.cend(); ++it) {
        const QString& key = it.key();
        SCOPED_TRACE(key.toStdString());
        const testing_support::PolishedMoves moves;
        it.value()->click();
        ASSERT_TRUE(w.page(key));
        if (auto* tabbed = qobject_cast<app::ui::pages::finance_pages::TabsPage*>(w.page(key))) {
            for (int i = 1; i < tabbed->tabs->count(); ++i)
                tabbed->tabs->setCurrentIndex(i);
            tabbed->tabs->setCurrentIndex(0);
        }
        EXPECT_EQ(moves.names.join(QStringLiteral(", ")).toStdString(), "");
    }
    EXPECT_TRUE(seam.boxes().isEmpty());
}

namespace {

// Every widget shown as a window of its own while it lives (a dialog, a
// popup, or a part shown before it was put in its page).
class ShownWindows : public testing_support::AppWatch {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show && object->isWidgetType() && static_cast<QWidget*>(object)->isWindow())
            names << QStringLiteral("%1 %2").arg(QLatin1String(object->metaObject()->className()), object->objectName());
        return false;
    }
    QStringList names;
};

}  // namespace

// A section opens in its page and nowhere else: no part of it is shown as a
// window of its own, even for a moment, as it is built and filled.
TEST_F(MainWindowTest, SectionsShowNoWindowOfTheirOwn)
{
    MainWindow& w = open();
    w.show();
    QCoreApplication::processEvents();
    for (auto it = w.nav_buttons.cbegin(); it != w.nav_buttons.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const ShownWindows shown;
        it.value()->click();
        ASSERT_TRUE(w.page(it.key()));
        EXPECT_EQ(shown.names.join(QStringLiteral(", ")).toStdString(), "");
    }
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
            // The column's layout and its bar follow the fold a turn or two of
            // the loop later; a busy machine may take them in another order.
            const auto fits = [&] { return list->widget()->minimumSizeHint().height() <= list->viewport()->height(); };
            testing_support::until([&] { return list->verticalScrollBar()->isVisibleTo(&w) == !fits(); }, 3000);
            EXPECT_EQ(list->verticalScrollBar()->isVisibleTo(&w), !fits());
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

}  // namespace
