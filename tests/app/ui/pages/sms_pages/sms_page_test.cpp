// The SMS section page: its tabs in order, built at once and refreshed only
// when shown; a tab that fails to build takes the page with it; the sidebar's
// "sms" entry builds it.
#include "app/services/bills/fixture.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/sms_pages/bulk_tab.h"
#include "app/ui/pages/sms_pages/settings_tab.h"
#include "app/ui/pages/sms_pages/sms_page.h"
#include "app/ui/widgets/veiled.h"
#include "support/keys.h"
#include "support/pages.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>

#include <memory>
#include <stdexcept>

using app::ui::pages::sms_pages::BulkTab;
using app::ui::pages::sms_pages::SmsPage;
using app::ui::pages::sms_pages::SmsSettingsTab;
using app::ui::pages::sms_pages::SmsTab;
using namespace bills_testing;
namespace page_ns = app::ui::pages::sms_pages;

namespace {

class SmsPageTest : public CompanyTest {};

QStringList titles(const QTabWidget* tabs)
{
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i)
        out << tabs->tabText(i);
    return out;
}

TEST_F(SmsPageTest, TabsInOrderBuiltAtOnceRefreshedWhenShown)
{
    db.set_setting(QStringLiteral("sms_url"), QStringLiteral("https://panel.example/send"));
    SmsPage page(*ctx);
    page.setLayoutDirection(Qt::RightToLeft);
    page.resize(1280, 900);
    const QStringList expected{QStringLiteral("ارسال پیامک"),   QStringLiteral("پاسخ راننده‌ها"),
                               QStringLiteral("گروه‌های دلخواه"), QStringLiteral("متن‌های مجاز"),
                               QStringLiteral("مخاطبان"),        QStringLiteral("سوابق ارسال"),
                               QStringLiteral("تنظیمات پنل")};
    EXPECT_EQ(titles(page.tabs), expected);
    const QList<const char*> classes{"app::ui::pages::sms_pages::BulkTab",      "app::ui::pages::sms_pages::InboxTab",
                                     "app::ui::pages::sms_pages::GroupsTab",    "app::ui::pages::sms_pages::TemplatesTab",
                                     "app::ui::pages::sms_pages::ContactsTab",  "app::ui::pages::sms_pages::HistoryTab",
                                     "app::ui::pages::sms_pages::SmsSettingsTab"};
    for (int i = 0; i < classes.size(); ++i)
        EXPECT_STREQ(page.tabs->widget(i)->metaObject()->className(), classes.at(i)) << i;
    EXPECT_EQ(SmsPage::TITLE, QStringLiteral("پیامک"));

    auto* bulk = qobject_cast<BulkTab*>(page.tabs->widget(0));
    auto* settings = qobject_cast<SmsSettingsTab*>(page.tabs->widget(page.tabs->count() - 1));
    ASSERT_NE(bulk, nullptr);
    ASSERT_NE(settings, nullptr);
    // Building refreshes no tab.
    EXPECT_EQ(bulk->tpl->count(), 0);
    EXPECT_TRUE(settings->url->text().isEmpty());

    page.show();
    QApplication::setActiveWindow(&page);
    page.refresh();
    EXPECT_TRUE(testing_support::settle(*bulk));
    EXPECT_GT(bulk->tpl->count(), 0);
    EXPECT_TRUE(settings->url->text().isEmpty());

    // Switching tabs with the keyboard refreshes the tab switched to.
    page.tabs->setFocus();
    for (int i = 1; i < page.tabs->count(); ++i)
        testing_support::press(page.tabs, Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(page.tabs->currentWidget(), settings);
    EXPECT_EQ(settings->url->text(), QStringLiteral("https://panel.example/send"));
    // The page never keeps the user.
    EXPECT_TRUE(page.can_leave());
}

// A tab that cannot be built: the tabs built before it are taken down with
// the page, and the failure reaches the main window.
TEST_F(SmsPageTest, TabFailingToBuildTakesThePageWithIt)
{
    QPointer<QWidget> first;
    const QList<SmsTab> tabs{
        {QStringLiteral("یک"), [&](app::services::base::Context&) -> QWidget* { return first = new QWidget; }},
        {QStringLiteral("دو"), [](app::services::base::Context&) -> QWidget* { throw std::runtime_error("broken"); }},
    };
    EXPECT_THROW(page_ns::_build_tabs(*ctx, tabs), std::runtime_error);
    EXPECT_TRUE(first.isNull());
}

// The sidebar's "sms" entry builds the page itself, no longer a plain one.
TEST_F(SmsPageTest, SidebarEntryBuildsThePage)
{
    namespace mw = app::ui::main_window;
    const mw::PageClass pc = mw::page_class(QStringLiteral("sms"));
    EXPECT_EQ(pc.title, SmsPage::TITLE);
    EXPECT_EQ(pc.subtitle, SmsPage::SUBTITLE);
    const mw::BuiltPage built = pc.make(*ctx, nullptr);
    std::unique_ptr<QWidget> owner(built.widget);
    auto* page = qobject_cast<SmsPage*>(built.widget);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(bool(built.refresh));
    built.refresh();
    auto* bulk = qobject_cast<BulkTab*>(page->tabs->widget(0));
    EXPECT_TRUE(testing_support::settle(*bulk));
    EXPECT_GT(bulk->tpl->count(), 0);
}

// Building and showing the page reads nothing on the UI thread: the first
// tab's options, texts and list arrive from a worker, behind its veil.
TEST_F(SmsPageTest, ShowingReadsOnAWorker)
{
    const qint64 driver = insert(QStringLiteral("drivers"), {{"full_name", "بهرام"}, {"mobile", "09121110001"}});
    insert(QStringLiteral("debts"), {{"date", DAY}, {"driver_id", driver}, {"debit", 3000000}, {"credit", 0}, {"status", "open"}});
    const testing_support::VeiledDelay delay(300);
    SmsPage page(*ctx);
    page.setLayoutDirection(Qt::RightToLeft);
    page.resize(1280, 900);
    auto* bulk = qobject_cast<BulkTab*>(page.tabs->widget(0));
    ASSERT_NE(bulk, nullptr);
    EXPECT_EQ(bulk->list->count(), 0);
    page.show();
    QApplication::setActiveWindow(&page);
    page.refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(bulk->tpl->count(), 0);
    EXPECT_EQ(bulk->list->count(), 0);
    EXPECT_EQ(bulk->f_dest->count(), 0);

    EXPECT_TRUE(testing_support::until([&] { return bulk->list->count() == 1; }, 5000));
    EXPECT_GT(bulk->tpl->count(), 0);
    EXPECT_EQ(bulk->list->item(0)->text(), QStringLiteral("بهرام  |  3,000,000 ریال"));
}

}  // namespace
