/*
 * Puts the three tabs of report sharing into one page and decides how each is reloaded. The
 * customers tab is refreshed directly, both when it becomes current and when the page is
 * refreshed, while the others are left to TabsPage.
 */
#include "app/ui/pages/cloud_pages/cloud_page.h"

#include "app/ui/pages/cloud_pages/host_tab.h"
#include "app/ui/pages/cloud_pages/manager_tab.h"
#include "app/ui/pages/cloud_pages/portal_tab.h"

#include <QTabWidget>

namespace app::ui::pages::cloud_pages {

const QString CloudPage::TITLE = QStringLiteral("اشتراک‌گذاری گزارش‌ها");
const QString CloudPage::SUBTITLE = QStringLiteral("گزارش اختصاصی هر مشتری و گزارش مدیریتی شرکت، روی هاست خودتان");

namespace {

// A tab that also knows the main window, built in `place`.
template <class T>
app::ui::pages::finance_pages::TabsPage::Tab cloud_tab(app::services::base::Context& ctx, QWidget* main,
                                                       const QString& title)
{
    // The context is captured by reference and the main window as a bare pointer, so both must
    // outlive the page and its tab builders.
    return {title, [&ctx, main](QWidget* place) -> QWidget* { return new T(ctx, main, place); }};
}

}  // namespace

CloudPage::CloudPage(app::services::base::Context& context, QWidget* main_window, QWidget* place)
    : TabsPage(context,
               {cloud_tab<PortalTab>(context, main_window, QStringLiteral("اشتراک با مشتریان")),
                cloud_tab<ManagerTab>(context, main_window, QStringLiteral("اشتراک با مدیران")),
                cloud_tab<HostTab>(context, main_window, QStringLiteral("اتصال و تنظیمات"))},
               Build::Now, place),
      main(main_window)
{
    // The tab page reloads the tabs that refresh in place; the customers tab
    // reloads on its own worker.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int) {
        // The cast gives null for the managers and connection tabs, so switching to those does
        // nothing here.
        if (auto* customers = qobject_cast<PortalTab*>(tabs->currentWidget()))
            customers->refresh();
    });
}

void CloudPage::refresh()
{
    // Tests the widget's type rather than its index, so reordering the tabs does not break the
    // choice.
    if (auto* customers = qobject_cast<PortalTab*>(tabs->currentWidget()))
        customers->refresh();
    else
        TabsPage::refresh();
}

}  // namespace app::ui::pages::cloud_pages
