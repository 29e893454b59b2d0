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

// Only the tab shown is measured for the page's height: the tabs behind it
// are not laid out again at every change of the page's layout (Qt's own
// stack asks each for its size once, as the page first shows).
TEST_F(TabsPageTest, TabsBehindAreNotMeasured)
{
    auto* shown = new testing_support::MeasuredLabel(QStringLiteral("متن بلند زبانه‌ای که دیده می‌شود ").repeated(20));
    auto* behind = new testing_support::MeasuredLabel(QStringLiteral("متن بلند زبانه‌ای که دیده نمی‌شود ").repeated(20));
    TabsPage page(ctx, {{"یک", testing_support::page_holding(shown)}, {"دو", testing_support::page_holding(behind)}});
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
    TabsPage page(ctx, {{"خطا", new FailingTab}});
    EXPECT_THROW(page.refresh(), std::runtime_error);
}

}  // namespace
