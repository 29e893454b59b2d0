// The SMS section page: its tabs in order, the first built with the page and
// each other when first shown, each refreshed only when shown; the first tab
// failing to build takes the page with it, another is told when shown; the
// sidebar's "sms" entry builds it.
#include "app/services/bills/fixture.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/sms_pages/bulk_tab.h"
#include "app/ui/pages/sms_pages/settings_tab.h"
#include "app/ui/pages/sms_pages/sms_page.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/veiled.h"
#include "support/keys.h"
#include "support/pages.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>

#include <memory>
#include <stdexcept>

using app::ui::pages::sms_pages::BulkTab;
using app::ui::pages::sms_pages::SmsPage;
using app::ui::pages::sms_pages::SmsSettingsTab;
using app::ui::pages::sms_pages::SmsTab;
using namespace bills_testing;

namespace {

class SmsPageTest : public CompanyTest {};

QStringList titles(const QTabWidget* tabs)
{
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i)
        out << tabs->tabText(i);
    return out;
}

// Opening the section builds the tab it shows and no other: each other tab
// is built, then refreshed, the first time the keyboard switches to it.
TEST_F(SmsPageTest, TabsInOrderEachBuiltWhenFirstShown)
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
    EXPECT_EQ(SmsPage::TITLE, QStringLiteral("پیامک"));
    auto* bulk = qobject_cast<BulkTab*>(page.built_tab(0));
    ASSERT_NE(bulk, nullptr);
    for (int i = 1; i < page.tabs->count(); ++i)
        EXPECT_EQ(page.built_tab(i), nullptr) << i;
    EXPECT_TRUE(page.findChildren<SmsSettingsTab*>().isEmpty());
    // Building refreshes no tab.
    EXPECT_EQ(bulk->tpl->count(), 0);

    page.show();
    QApplication::setActiveWindow(&page);
    page.refresh();
    EXPECT_TRUE(testing_support::settle(*bulk));
    EXPECT_GT(bulk->tpl->count(), 0);
    EXPECT_EQ(page.built_tab(1), nullptr);

    // Switching tabs with the keyboard builds the tab switched to and
    // refreshes it; each is built once.
    const QList<const char*> classes{"app::ui::pages::sms_pages::BulkTab",      "app::ui::pages::sms_pages::InboxTab",
                                     "app::ui::pages::sms_pages::GroupsTab",    "app::ui::pages::sms_pages::TemplatesTab",
                                     "app::ui::pages::sms_pages::ContactsTab",  "app::ui::pages::sms_pages::HistoryTab",
                                     "app::ui::pages::sms_pages::SmsSettingsTab"};
    page.tabs->setFocus();
    for (int i = 1; i < page.tabs->count(); ++i) {
        testing_support::press(page.tabs, Qt::Key_Tab, Qt::ControlModifier);
        ASSERT_EQ(page.tabs->currentIndex(), i);
        QWidget* built = page.built_tab(i);
        ASSERT_NE(built, nullptr) << i;
        EXPECT_STREQ(built->metaObject()->className(), classes.at(i)) << i;
        EXPECT_TRUE(built->isVisible()) << i;
        if (i + 1 < page.tabs->count()) {
            EXPECT_EQ(page.built_tab(i + 1), nullptr) << i;
        }
    }
    auto* settings = qobject_cast<SmsSettingsTab*>(page.built_tab(page.tabs->count() - 1));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->url->text(), QStringLiteral("https://panel.example/send"));
    testing_support::press(page.tabs, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(page.tabs->currentIndex(), 0);
    EXPECT_EQ(page.findChildren<SmsSettingsTab*>().size(), 1);
    EXPECT_EQ(page.tab(page.tabs->count() - 1), settings);
    // The page never keeps the user.
    EXPECT_TRUE(page.can_leave());
}

// The first tab failing to build takes the page with it, and the failure
// reaches the main window. A later tab failing is told when it is first
// shown, the page stays, and it is built the next time it is shown.
TEST_F(SmsPageTest, TabFailingToBuild)
{
    const QList<SmsTab> broken_first{
        {QStringLiteral("یک"), [](app::services::base::Context&, QWidget*) -> QWidget* { throw std::runtime_error("broken"); }},
        {QStringLiteral("دو"), [](app::services::base::Context&, QWidget* place) -> QWidget* { return new QWidget(place); }},
    };
    EXPECT_THROW(SmsPage(*ctx, broken_first), std::runtime_error);

    auto fails = std::make_shared<int>(1);
    const QList<SmsTab> broken_later{
        {QStringLiteral("یک"), [](app::services::base::Context&, QWidget* place) -> QWidget* { return new QWidget(place); }},
        {QStringLiteral("دو"), [fails](app::services::base::Context&, QWidget* place) -> QWidget* {
             if ((*fails)-- > 0)
                 throw app::services::base::ServiceError(QStringLiteral("این بخش ساخته نشد."));
             auto* built = new QLineEdit(place);
             built->setObjectName(QStringLiteral("later"));
             return built;
         }},
    };
    SmsPage page(*ctx, broken_later);
    page.show();
    {
        app::ui::widgets::DialogSeam seam;
        page.tabs->setCurrentIndex(1);
        ASSERT_EQ(seam.boxes().size(), 1);
        EXPECT_EQ(seam.boxes().at(0).text, QStringLiteral("این بخش ساخته نشد."));
    }
    EXPECT_EQ(page.built_tab(1), nullptr);
    EXPECT_EQ(page.tabs->count(), 2);
    page.tabs->setCurrentIndex(0);
    page.tabs->setCurrentIndex(1);
    ASSERT_NE(page.built_tab(1), nullptr);
    EXPECT_EQ(page.built_tab(1)->objectName(), QStringLiteral("later"));
    EXPECT_TRUE(page.built_tab(1)->isVisible());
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
    auto* bulk = qobject_cast<BulkTab*>(page->built_tab(0));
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
    auto* bulk = qobject_cast<BulkTab*>(page.built_tab(0));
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
