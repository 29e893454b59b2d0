// The page made of tabs: only the tab shown is refreshed, never while building.
#include "app/services/base/base.h"
#include "app/ui/pages/finance/finance_pages.h"
#include "support/company.h"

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
    TabsPage page(ctx, {{"یک", first}, {"دو", second}});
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
    TabsPage page(ctx, {{"یک", first}, {"ساده", plain}, {"سه", third}});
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

TEST_F(TabsPageTest, AnEmptyPageRefreshesNothing)
{
    TabsPage page(ctx, {});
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
    TabsPage page(ctx, {{"خطا", new FailingTab}});
    EXPECT_THROW(page.refresh(), std::runtime_error);
}

}  // namespace
