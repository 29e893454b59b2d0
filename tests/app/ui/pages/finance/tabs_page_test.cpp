// The page made of tabs: only the tab shown is refreshed, never while building.
#include "app/services/base/base.h"
#include "app/ui/pages/finance/finance_pages.h"
#include "support/company.h"
#include "support/layout_checks.h"

#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using app::ui::pages::finance_pages::Refreshable;
using app::ui::pages::finance_pages::TabsPage;
using testing_support::TestCompany;

namespace {

class CountingTab : public QWidget, public Refreshable {
public:
    void refresh() override { ++count; }
    int count = 0;
};

// A tab made before the page, handed to it as it is.
TabsPage::Tab made(const QString& title, QWidget* tab)
{
    return {title, [tab](QWidget*) { return tab; }};
}

class TabsPageTest : public ::testing::Test {
protected:
    TestCompany company;
    app::services::base::Context ctx{company.db, TestCompany::session("admin")};
};

TEST_F(TabsPageTest, BuildingRefreshesNothingAndRefreshReachesTheCurrentTabOnly)
{
    // Adding the first tab makes it current, which must not load it.
    auto* first = new CountingTab;
    auto* second = new CountingTab;
    TabsPage page(ctx, {made("یک", first), made("دو", second)});
    EXPECT_EQ(first->count, 0);
    EXPECT_EQ(second->count, 0);
    EXPECT_TRUE(page.tabs->documentMode());
    EXPECT_EQ(page.tabs->tabText(1), "دو");
    page.refresh();
    page.refresh();
    EXPECT_EQ(first->count, 2);
    EXPECT_EQ(second->count, 0);
}

TEST_F(TabsPageTest, EveryChangeOfTabRefreshesTheTabChosen)
{
    // Coming back to a tab loaded before loads it again; clicking the current tab does not.
    auto* first = new CountingTab;
    auto* plain = new QLabel("بدون بارگذاری");
    auto* third = new CountingTab;
    TabsPage page(ctx, {made("یک", first), made("ساده", plain), made("سه", third)});
    page.show();
    QTabBar* bar = page.tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(page.tabs->currentIndex(), 2);
    EXPECT_EQ(third->count, 1);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(third->count, 1);
    // A tab that cannot refresh is shown and left alone.
    page.tabs->setCurrentIndex(1);
    page.refresh();
    page.tabs->setCurrentIndex(0);
    page.tabs->setCurrentIndex(2);
    EXPECT_EQ(first->count, 1);
    EXPECT_EQ(third->count, 2);
}

// Only the tab shown is measured for the page's height: the tabs behind it
// are not laid out again at every change of the page's layout (Qt's own
// stack asks each for its size once, as the page first shows).
TEST_F(TabsPageTest, TabsBehindAreNotMeasured)
{
    auto* shown = new testing_support::MeasuredLabel(QStringLiteral("متن بلند زبانه‌ای که دیده می‌شود ").repeated(20));
    auto* behind = new testing_support::MeasuredLabel(QStringLiteral("متن بلند زبانه‌ای که دیده نمی‌شود ").repeated(20));
    TabsPage page(ctx,
                  {made("یک", testing_support::page_holding(shown)), made("دو", testing_support::page_holding(behind))});
    page.resize(700, 500);
    page.show();
    QCoreApplication::processEvents();
    const int at_first_show = behind->measured;
    for (const int width : {640, 760, 700}) {
        page.resize(width, 500);
        QCoreApplication::processEvents();
        // As the window's page area asks it, at more than one width.
        page.heightForWidth(width);
        page.heightForWidth(width - 20);
    }
    EXPECT_GT(shown->measured, 0);
    EXPECT_EQ(behind->measured, at_first_show);
    // Once shown, the other tab is the one measured, and its height counts;
    // the first one, behind it now, is left alone in turn.
    page.tabs->setCurrentIndex(1);
    QCoreApplication::processEvents();
    EXPECT_GT(page.heightForWidth(500), page.heightForWidth(1400));
    EXPECT_GT(behind->measured, at_first_show);
    const int gone_behind = shown->measured;
    for (const int width : {640, 760}) {
        page.resize(width, 500);
        QCoreApplication::processEvents();
        page.heightForWidth(width);
        page.heightForWidth(width - 20);
    }
    EXPECT_EQ(shown->measured, gone_behind);
}

// A tab that counts the times it is moved into another widget once built.
class PlacedTab : public QWidget {
public:
    explicit PlacedTab(QWidget* place) : QWidget(place) { new QLabel(QStringLiteral("محتوا"), this); }
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ParentChange)
            ++moves;
        return QWidget::event(e);
    }
    int moves = 0;
};

// Under the application's sheet a filled widget moved into another is styled
// again with all it holds: the page is built in the place it is given, and
// every tab, built with the page or when first shown, in the widget that
// keeps it.
TEST_F(TabsPageTest, EveryTabIsBuiltWhereItStays)
{
    for (const TabsPage::Build when : {TabsPage::Build::Now, TabsPage::Build::WhenShown}) {
        QWidget window;
        QList<PlacedTab*> built;
        const auto tab = [&built](const QString& title) {
            return TabsPage::Tab{title, [&built](QWidget* place) {
                                     built.append(new PlacedTab(place));
                                     return built.last();
                                 }};
        };
        auto* page = new TabsPage(ctx, {tab("یک"), tab("دو"), tab("سه")}, when, &window);
        EXPECT_EQ(page->parentWidget(), &window);
        EXPECT_EQ(built.size(), when == TabsPage::Build::Now ? 3 : 1);
        window.show();
        page->tabs->setCurrentIndex(2);
        page->tabs->setCurrentIndex(1);
        ASSERT_EQ(built.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(built.at(i)->moves, 0) << i;
            EXPECT_TRUE(page->tabs->isAncestorOf(built.at(i))) << i;
            EXPECT_TRUE(built.contains(page->built_tab(i))) << i;
        }
        EXPECT_TRUE(page->built_tab(1)->isVisible());
        delete page;
    }
}

TEST_F(TabsPageTest, AnEmptyPageRefreshesNothing)
{
    TabsPage page(ctx, QList<TabsPage::Tab>{});
    EXPECT_EQ(page.tabs->count(), 0);
    page.refresh();
}

TEST_F(TabsPageTest, ATabsFailingRefreshReachesTheCaller)
{
    // The page catches nothing: the main window reports a failing refresh.
    class FailingTab : public QWidget, public Refreshable {
    public:
        void refresh() override { throw std::runtime_error("boom"); }
    };
    TabsPage page(ctx, {made("خطا", new FailingTab)});
    EXPECT_THROW(page.refresh(), std::runtime_error);
}

}  // namespace
