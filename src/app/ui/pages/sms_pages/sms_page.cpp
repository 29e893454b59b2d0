// The SMS section page and the table of its tabs.
#include "app/ui/pages/sms_pages/sms_page.h"

#include "app/services/base/base.h"
#include "app/ui/pages/sms_pages/bulk_tab.h"
#include "app/ui/pages/sms_pages/contacts_tab.h"
#include "app/ui/pages/sms_pages/groups_tab.h"
#include "app/ui/pages/sms_pages/history_tab.h"
#include "app/ui/pages/sms_pages/inbox_tab.h"
#include "app/ui/pages/sms_pages/settings_tab.h"
#include "app/ui/pages/sms_pages/templates_tab.h"

#include <QTabWidget>

#include <concepts>

namespace app::ui::pages::sms_pages {

namespace {

using app::services::base::Context;
using app::ui::pages::finance_pages::TabsPage;

// A tab built with the `Context` alone; a standard list page is also set up.
template <class T>
SmsTab tab(const QString& title)
{
    return {title, [](Context& ctx) -> QWidget* {
                auto* t = new T(ctx);
                if constexpr (requires { t->setup(); }) {
                    try {
                        t->setup();
                    } catch (...) {
                        delete t;
                        throw;
                    }
                }
                return t;
            }};
}

}  // namespace

const QList<SmsTab>& SMS_TABS()
{
    static const QList<SmsTab> tabs{
        tab<BulkTab>(QStringLiteral("ارسال پیامک")),
        tab<InboxTab>(QStringLiteral("پاسخ راننده‌ها")),
        tab<GroupsTab>(QStringLiteral("گروه‌های دلخواه")),
        tab<TemplatesTab>(QStringLiteral("متن‌های مجاز")),
        tab<ContactsTab>(QStringLiteral("مخاطبان")),
        tab<HistoryTab>(QStringLiteral("سوابق ارسال")),
        tab<SmsSettingsTab>(QStringLiteral("تنظیمات پنل")),
    };
    return tabs;
}

namespace {

QList<TabsPage::LaterTab> later_tabs(Context& ctx, const QList<SmsTab>& tabs)
{
    QList<TabsPage::LaterTab> out;
    for (const SmsTab& t : tabs)
        out.append({t.title, [&ctx, make = t.make] { return make(ctx); }});
    return out;
}

}  // namespace

SmsPage::SmsPage(Context& context, QWidget*) : SmsPage(context, SMS_TABS()) {}

SmsPage::SmsPage(Context& context, const QList<SmsTab>& tabs) : TabsPage(context, later_tabs(context, tabs)) {}

}  // namespace app::ui::pages::sms_pages
