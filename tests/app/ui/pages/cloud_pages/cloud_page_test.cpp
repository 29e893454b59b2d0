// The sharing page: the sidebar's «اشتراک‌گذاری» opens it in place of the
// pending page, with its three tabs in order; switching back to a tab reloads
// it from the stored data.
#include "tabs_fixture.h"

#include "app/services/portal/site/site.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/cloud_pages/cloud_page.h"
#include "app/ui/pages/cloud_pages/host_tab.h"
#include "app/ui/pages/cloud_pages/manager_tab.h"

#include <QLabel>
#include <QWidget>
#include <QLineEdit>
#include <QTabWidget>

using namespace cloud_testing;
using app::ui::pages::cloud_pages::CloudPage;
using app::ui::pages::cloud_pages::HostTab;
using app::ui::pages::cloud_pages::ManagerTab;
namespace mw = app::ui::main_window;
namespace portal_site = app::services::portal_site;

namespace {

class CloudPageTest : public CloudTabTest {};

}  // namespace

// The sidebar's "cloud" entry builds the sharing page itself.
TEST_F(CloudPageTest, SidebarEntryBuildsThePage)
{
    const mw::PageClass page = mw::page_class(QStringLiteral("cloud"));
    EXPECT_EQ(page.title, CloudPage::TITLE);
    EXPECT_EQ(page.subtitle, CloudPage::SUBTITLE);
    const mw::BuiltPage built = page.make(context(), nullptr);
    const std::unique_ptr<QWidget> owner(built.widget);
    EXPECT_NE(qobject_cast<CloudPage*>(built.widget), nullptr);
}

// Three tabs in order; coming back to the managers tab puts the stored account
// back over unsaved typing.
TEST_F(CloudPageTest, TabsAndReloadOnReturn)
{
    CloudPage page(context());
    page.setLayoutDirection(Qt::RightToLeft);
    page.resize(1300, 860);
    page.show();
    page.refresh();
    ASSERT_EQ(page.tabs->count(), 3);
    EXPECT_EQ(page.tabs->tabText(0), "اشتراک با مشتریان");
    EXPECT_EQ(page.tabs->tabText(1), "اشتراک با مدیران");
    EXPECT_EQ(page.tabs->tabText(2), "اتصال و تنظیمات");
    EXPECT_EQ(page.tabs->currentIndex(), 0);
    auto* managers = qobject_cast<ManagerTab*>(page.tabs->widget(1));
    auto* host = qobject_cast<HostTab*>(page.tabs->widget(2));
    ASSERT_TRUE(managers && host);
    EXPECT_TRUE(managers->status->text().isEmpty());
    portal_site::save_account(*ctx, "modir", "manager-pass-1", portal_site::KIND_MANAGER, {}, ManagerTab::LABEL);
    testing_support::press(page.tabs, Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(page.tabs->currentIndex(), 1);
    EXPECT_EQ(managers->user->text(), "modir");
    retype(managers->user, "typed");
    testing_support::press(page.tabs, Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(page.tabs->currentIndex(), 2);
    EXPECT_FALSE(host->status->text().isEmpty());
    testing_support::press(page.tabs, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(page.tabs->currentIndex(), 1);
    EXPECT_EQ(managers->user->text(), "modir");
}
