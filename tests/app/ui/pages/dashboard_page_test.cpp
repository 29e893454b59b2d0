// The dashboard page on a real company: the cards before and after the first record, the start checklist, the
// banners rebuilt on every refresh, the debt tables by permission, and the drill-down to the debtors page.
#include "app/core/clock.h"
#include "app/core/jalali.h"
#include "app/services/finance/finance.h"
#include "app/ui/charts/charts.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/services.h"
#include "app/ui/pages/dashboard.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/data_table.h"
#include "app/core/db/schema.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/plate_edit.h"
#include "app/ui/widgets/veiled.h"
#include "app/ui/jobs.h"
#include "support/company.h"
#include "support/look_back.h"
#include "support/pages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using app::services::base::Context;
using app::ui::pages::dashboard::DashboardPage;
using testing_support::TestCompany;
namespace jalali = app::core::jalali;
namespace W = app::ui::widgets;

namespace {

const QString TODAY = QStringLiteral("1404/02/20");

bool settle(const DashboardPage& page) { return testing_support::settle(page, 15000); }

QString shown(const QLabel* label) { return W::strip_isolates(label->text()); }

// The debtors page as the drill-down finds it: a plate filter, a text search and a reload.
class FakeDebtsPage : public QWidget {
    Q_OBJECT
public:
    FakeDebtsPage()
    {
        auto* lay = new QVBoxLayout(this);
        plate = new W::PlateEdit;
        plate->setObjectName(QStringLiteral("plate_search"));
        search = new QLineEdit;
        search->setObjectName(QStringLiteral("search"));
        lay->addWidget(plate);
        lay->addWidget(search);
    }
    Q_INVOKABLE void reload() { ++reloads; }
    W::PlateEdit* plate;
    QLineEdit* search;
    int reloads = 0;
};

class DashboardPageTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (page)
            settle(*page);
        // The window's own pages load on worker threads too.
        W::wait_veiled(10000);
        QCoreApplication::processEvents();
        app::services::finance::_set_checklist_count_hook({});
        page.reset();
        window.reset();
    }
    DashboardPage& make(const QStringList& perms = {}, bool with_window = false)
    {
        auto session = perms.isEmpty() ? TestCompany::session(QStringLiteral("admin"))
                                       : TestCompany::session(QStringLiteral("custom"), 7, QStringLiteral("user7"),
                                                              QSet<QString>(perms.begin(), perms.end()));
        ctx = std::make_shared<Context>(company.db, session);
        if (with_window) {
            window = std::make_unique<app::ui::main_window::MainWindow>(ctx);
            QCoreApplication::processEvents();
            W::wait_veiled(10000);
            QCoreApplication::processEvents();
        }
        page = std::make_unique<DashboardPage>(*ctx, window.get());
        page->resize(1200, 1400);
        return *page;
    }
    void load()
    {
        page->refresh();
        ASSERT_TRUE(settle(*page));
    }
    void insert(const QString& table, const QVariantMap& values)
    {
        company.db.write([&](app::core::db::Connection& c) { app::core::db::table(table).insert(c, values); });
    }
    qint64 driver(const QString& name, const QString& two, const QString& three)
    {
        insert("drivers", {{"full_name", name}, {"plate_two", two}, {"plate_letter", "ع"}, {"plate_three", three},
                           {"plate_iran", "45"}, {"plate_key", three + "45ع" + two}});
        return company.db.scalar("SELECT MAX(id) FROM drivers").toLongLong();
    }
    QStringList checklist_marks()
    {
        QStringList marks;
        for (QLabel* label : page->checklist->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("✓") || label->text() == QStringLiteral("○"))
                marks << label->text();
        return marks;
    }

    app::core::clock::FixedClock clock {QDateTime(jalali::to_gregorian(TODAY), QTime(9, 0))};
    TestCompany company;
    W::DialogSeam seam;
    app::ui::main_window::Services fake;
    app::ui::main_window::ServicesOverride override_ {fake};
    std::shared_ptr<Context> ctx;
    std::unique_ptr<app::ui::main_window::MainWindow> window;
    std::unique_ptr<DashboardPage> page;
};

// A page just built shows "—" on all eight cards, empty charts and tables, no banner and an empty checklist card.
TEST_F(DashboardPageTest, BeforeTheFirstRecord)
{
    DashboardPage& p = make();
    for (W::KpiCard* card : {p.k_revenue, p.k_costs, p.k_profit, p.k_debts, p.k_commission, p.k_collected, p.k_overdue,
                             p.k_today})
        EXPECT_EQ(shown(card->value), QStringLiteral("—"));
    EXPECT_TRUE(p.bar->categories.isEmpty());
    EXPECT_TRUE(p.donut->items.isEmpty());
    EXPECT_EQ(p.alerts->count(), 0);
    EXPECT_EQ(p.checklist_body->count(), 0);
    EXPECT_EQ(p.due_table->rows().size(), 0);
}

// A new company: zeros on the cards, "ثبت نشده" for today's cash in the warning colour, six empty months, an empty
// donut titled with the current month, and four open checklist steps (no buttons without a main window).
TEST_F(DashboardPageTest, NewCompany)
{
    DashboardPage& p = make();
    load();
    EXPECT_EQ(shown(p.k_revenue->value), QStringLiteral("0"));
    EXPECT_EQ(shown(p.k_revenue->sub), QStringLiteral("بدون مقایسه با ماه قبل"));
    EXPECT_EQ(shown(p.k_commission->sub), QStringLiteral("0 روز ثبت‌شده | 0 بارنامه"));
    EXPECT_EQ(shown(p.k_overdue->sub), QStringLiteral("0 مورد معوق | 0 سررسید امروز"));
    EXPECT_EQ(shown(p.k_today->value), QStringLiteral("ثبت نشده"));
    EXPECT_TRUE(p.k_today->value->styleSheet().contains(app::ui::theme::C()[QStringLiteral("warning")]));
    EXPECT_EQ(p.bar->categories.size(), 6);
    EXPECT_EQ(p.bar->categories.last(), QStringLiteral("اردیبهشت"));
    EXPECT_EQ(p.donut->center_title, QStringLiteral("هزینه اردیبهشت"));
    EXPECT_FALSE(p.checklist->isHidden());
    EXPECT_EQ(checklist_marks(), (QStringList(4, QStringLiteral("○"))));
    EXPECT_TRUE(p.checklist->findChildren<QPushButton*>().isEmpty());
}

// Two refreshes in a row (the older result dropped) leave one missing-days banner and one loss banner, and one row
// per checklist step; the steps done are ticked.
TEST_F(DashboardPageTest, TwoRefreshesOneSetOfBanners)
{
    company.db.set_setting("revenue_source", "bills");
    const qint64 d = driver(QStringLiteral("رضا کریمی"), "12", "513");
    insert("bills", {{"date", "1404/02/03"}, {"driver_id", d}, {"commission_amount", 100000}, {"company_share", 40000}});
    insert("expense_categories", {{"name", QStringLiteral("سوخت")}});
    insert("expenses", {{"date", "1404/02/04"}, {"category_id", company.db.scalar("SELECT MAX(id) FROM expense_categories")}, {"amount", 90000}});
    DashboardPage& p = make();
    p.refresh();
    load();
    load();
    ASSERT_EQ(p.alerts->count(), 2);
    auto* missing = qobject_cast<W::Banner*>(p.alerts->itemAt(0)->widget());
    auto* loss = qobject_cast<W::Banner*>(p.alerts->itemAt(1)->widget());
    ASSERT_TRUE(missing && loss);
    EXPECT_EQ(missing->objectName(), QStringLiteral("Banner"));
    EXPECT_TRUE(W::strip_isolates(missing->text->text()).startsWith(QStringLiteral("صندوق ")));
    EXPECT_TRUE(missing->text->text().contains(QStringLiteral("1404/02/18"))) << missing->text->text().toStdString();
    EXPECT_FALSE(missing->text->text().contains(TODAY));
    EXPECT_EQ(loss->objectName(), QStringLiteral("BannerDanger"));
    EXPECT_EQ(checklist_marks(), (QStringList {"✓", "✓", "○", "✓"}));
    EXPECT_TRUE(p.k_profit->value->styleSheet().contains(app::ui::theme::C()[QStringLiteral("danger")]));
    EXPECT_EQ(p.donut->items.size(), 1);
}

// A count of the start checklist that cannot be read leaves its step open and
// fails nothing else: the figures and the other steps load, and no box is shown.
TEST_F(DashboardPageTest, AChecklistCountThatFailsLeavesItsStepOpen)
{
    company.db.set_setting("revenue_source", "bills");
    const qint64 d = driver(QStringLiteral("رضا کریمی"), "12", "513");
    insert("bills", {{"date", "1404/02/03"}, {"driver_id", d}, {"commission_amount", 100000}, {"company_share", 40000}});
    insert("daily_sheets", {{"date", "1404/02/04"}, {"status", "closed"}});
    insert("expense_categories", {{"name", QStringLiteral("سوخت")}});
    insert("expenses", {{"date", "1404/02/04"}, {"category_id", company.db.scalar("SELECT MAX(id) FROM expense_categories")}, {"amount", 90000}});
    app::services::finance::_set_checklist_count_hook([](const QString& table) {
        if (table == QLatin1String("daily_sheets"))
            throw app::core::db::DatabaseError("no such table: daily_sheets", 1);
    });
    DashboardPage& p = make();
    load();
    EXPECT_TRUE(seam.boxes().isEmpty());
    EXPECT_EQ(shown(p.k_costs->value), QStringLiteral("90,000"));
    EXPECT_EQ(p.bar->categories.size(), 6);
    EXPECT_EQ(checklist_marks(), (QStringList {"✓", "✓", "○", "✓"}));
}

// Without `debts.view` the two debt tables are hidden and the overdue card shows "—"; the outstanding total stays.
// Without `daily.view` there is no missing-days banner.
TEST_F(DashboardPageTest, NoLedgerPermission)
{
    const qint64 d = driver(QStringLiteral("رضا کریمی"), "12", "513");
    insert("debts", {{"date", "1404/02/01"}, {"driver_id", d}, {"debit", 70000}, {"due_date", "1404/02/10"}});
    DashboardPage& p = make({"dashboard.view"});
    load();
    EXPECT_TRUE(p.due_card->isHidden());
    EXPECT_TRUE(p.top_card->isHidden());
    EXPECT_EQ(shown(p.k_overdue->value), QStringLiteral("—"));
    EXPECT_EQ(shown(p.k_debts->value), QStringLiteral("70,000"));
    EXPECT_EQ(p.alerts->count(), 0);
}

// Drill-down: a double-clicked due row with a full plate sets the debtors page's plate filter; a top-debtors row
// (no plate parts) puts the driver's name in the search; the debtors page reloads each time.
TEST_F(DashboardPageTest, DrillDownByPlateAndByName)
{
    const qint64 d = driver(QStringLiteral("رضا کریمی"), "12", "513");
    insert("debts", {{"date", "1404/02/01"}, {"driver_id", d}, {"debit", 70000}, {"due_date", "1404/02/10"}});
    DashboardPage& p = make({}, true);
    auto* debts = new FakeDebtsPage;
    app::ui::main_window::BuiltPage built;
    built.key = QStringLiteral("debts");
    built.widget = debts;
    window->stack->addWidget(debts);
    window->pages.append(built);
    load();
    ASSERT_EQ(p.due_table->rows().size(), 1);
    emit p.due_table->doubleClicked(p.due_table->model()->index(0, 0));
    EXPECT_EQ(debts->plate->value().value("plate_three").toString(), QStringLiteral("513"));
    EXPECT_EQ(debts->plate->value().value("plate_two").toString(), QStringLiteral("12"));
    EXPECT_TRUE(debts->search->text().isEmpty());
    EXPECT_EQ(debts->reloads, 1);
    EXPECT_EQ(*window->current_key, QStringLiteral("debts"));

    ASSERT_EQ(p.top_table->rows().size(), 1);
    p._open_debts_for_row(p.top_table->rows().first().to_map());
    EXPECT_EQ(debts->search->text(), QStringLiteral("رضا کریمی"));
    EXPECT_EQ(debts->reloads, 2);
    p._open_debts_for_row({});
    EXPECT_EQ(debts->reloads, 2);
}

// The checklist's buttons open the step's page through the main window.
TEST_F(DashboardPageTest, ChecklistButtonOpensThePage)
{
    DashboardPage& p = make({}, true);
    load();
    const QList<QPushButton*> buttons = p.checklist->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 4);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_EQ(*window->current_key, QStringLiteral("drivers"));
}

// The sizes the page gives its own buttons are the sizes shown once the
// window is up under the applied theme, whose push button rule sets a
// minimum height of its own: the quick buttons at least 42 px, «انجام» 28.
TEST_F(DashboardPageTest, ButtonsShowTheirOwnHeightsUnderTheTheme)
{
    const testing_support::LookBack look_back;
    for (const QString& theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        app::ui::theme::apply(*qApp, theme);
        DashboardPage& p = make({}, true);
        load();
        p.show();
        QCoreApplication::processEvents();
        const QStringList quick = {"ثبت صندوق امروز", "ثبت بارنامه", "ثبت هزینه", "دریافت بدهی", "گزارش ماهانه"};
        int seen = 0;
        for (QPushButton* b : p.findChildren<QPushButton*>()) {
            if (p.checklist->isAncestorOf(b)) {
                EXPECT_EQ(b->text(), QStringLiteral("انجام"));
                EXPECT_EQ(b->height(), 28) << theme.toStdString();
            } else if (quick.contains(b->text())) {
                ++seen;
                EXPECT_GE(b->height(), 42) << b->text().toStdString() << " " << theme.toStdString();
            }
        }
        EXPECT_EQ(seen, 5);
        EXPECT_EQ(p.checklist->findChildren<QPushButton*>().size(), 4);
        settle(p);
        W::wait_veiled(10000);
        page.reset();
        window.reset();
    }
}

struct GrowthCase {
    QVariant g;
    const char* text;
    const char* color;       // palette key of growth_text, empty for none
    const char* cost_color;  // palette key of cost_growth_text
};
class GrowthTextTest : public ::testing::TestWithParam<GrowthCase> {};

// Arrow and colour follow the sign of g, not the rounded figure; zero counts as growth; for costs a rise is bad.
TEST_P(GrowthTextTest, SubLine)
{
    const GrowthCase& c = GetParam();
    const auto [text, colour] = app::ui::pages::dashboard::growth_text(c.g);
    EXPECT_EQ(text, QString::fromUtf8(c.text));
    const auto key = [](const char* k) { return *k ? app::ui::theme::C()[QString::fromLatin1(k)] : QString(); };
    EXPECT_EQ(colour, key(c.color));
    const auto [cost_text, cost_colour] = app::ui::pages::dashboard::cost_growth_text(c.g);
    EXPECT_EQ(cost_text, text);
    EXPECT_EQ(cost_colour, key(c.cost_color));
}

INSTANTIATE_TEST_SUITE_P(
    Growth, GrowthTextTest,
    ::testing::Values(GrowthCase {QVariant(), "بدون مقایسه با ماه قبل", "", ""},
                      GrowthCase {0.0, "▲ 0.0٪ نسبت به ماه قبل", "success", "success"},
                      GrowthCase {12.34, "▲ 12.3٪ نسبت به ماه قبل", "success", "danger"},
                      GrowthCase {12.345, "▲ 12.3٪ نسبت به ماه قبل", "success", "danger"},
                      GrowthCase {-5, "▼ 5.0٪ نسبت به ماه قبل", "danger", "success"},
                      GrowthCase {-0.04, "▼ 0.0٪ نسبت به ماه قبل", "danger", "success"},
                      GrowthCase {0.04, "▲ 0.0٪ نسبت به ماه قبل", "success", "danger"}));

// ---- a refresh still on its way when the window goes

// Holds every worker-thread read `ms` long before it starts, for the life of the object.
struct SlowReads {
    explicit SlowReads(int ms) { W::_set_veiled_delay(ms); }
    ~SlowReads() { W::_set_veiled_delay(0); }
};

// The user closes the window while the dashboard is computing: the close waits for the refresh (a read, so it is
// waited for, not refused) before it releases the company file; the figures reach the page, and the page taken down
// with the window gets nothing more.
TEST_F(DashboardPageTest, CloseWaitsForTheRefreshInFlight)
{
    make({}, true);
    QPointer<DashboardPage> dash = qobject_cast<DashboardPage*>(window->page(QStringLiteral("dashboard")));
    ASSERT_TRUE(dash);
    {
        SlowReads slow(400);
        dash->refresh();
        ASSERT_TRUE(dash->loading());
        EXPECT_TRUE(window->close());
    }
    EXPECT_EQ(W::veiled_count(), 0);
    EXPECT_FALSE(app::ui::jobs::busy());
    QCoreApplication::processEvents();
    EXPECT_FALSE(dash->loading());
    EXPECT_TRUE(seam.boxes().isEmpty());
    window.reset();
    EXPECT_FALSE(dash);
    QCoreApplication::processEvents();
}

// The window rebuilt (a theme change or a logout drops it without waiting) while the dashboard is computing and the
// window holds the last handle on its session: the refresh keeps its own context, the result finds no page, and no
// error is shown.
TEST_F(DashboardPageTest, RebuiltWindowDropsTheRefreshInFlight)
{
    make({}, true);
    QPointer<DashboardPage> dash = qobject_cast<DashboardPage*>(window->page(QStringLiteral("dashboard")));
    ASSERT_TRUE(dash);
    page.reset();
    SlowReads slow(300);
    dash->refresh();
    ASSERT_TRUE(dash->loading());
    ctx.reset();
    QPointer<app::ui::main_window::MainWindow> old = window.release();
    old->hide();
    old->deleteLater();
    QTRY_VERIFY_WITH_TIMEOUT(!old, 2000);
    EXPECT_FALSE(dash);
    EXPECT_TRUE(W::wait_veiled(5000));
    QCoreApplication::processEvents();
    QTest::qWait(20);
    EXPECT_TRUE(seam.boxes().isEmpty());
    // The company file is still whole and open to the next window.
    EXPECT_EQ(company.db.scalar(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
}

// A refresh that starts while the exit backup runs (its progress window turns the event loop) has ended when the
// close returns, before the window and its context go.
TEST_F(DashboardPageTest, RefreshStartedDuringTheExitBackupEndsBeforeTheClose)
{
    fake.make_backup = [](app::core::db::Database&, const QString&) {
        QThread::msleep(150);
        return QStringLiteral("/tmp/x.vcb");
    };
    fake.prune_backups = [](app::core::db::Database&, int, const QString&) {};
    app::ui::main_window::services() = fake;
    make({}, true);
    QPointer<DashboardPage> dash = qobject_cast<DashboardPage*>(window->page(QStringLiteral("dashboard")));
    ASSERT_TRUE(dash);
    SlowReads slow(300);
    bool started = false;
    QTimer::singleShot(30, dash, [&] {
        dash->refresh();
        started = true;
    });
    EXPECT_TRUE(window->close());
    ASSERT_TRUE(started);
    EXPECT_EQ(W::veiled_count(), 0);
    window.reset();
    QCoreApplication::processEvents();
}

}  // namespace

#include "dashboard_page_test.moc"
