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

namespace app::ui::pages::sms_pages {

namespace {

using app::services::base::Context;
using app::ui::pages::finance_pages::TabsPage;

// A tab built with the `Context` in its place; a standard list page is also
// set up.
template <class T>
SmsTab tab(const QString& title)
{
    // The closure captures nothing and receives the context and holder when it runs, so an entry
    // can be stored before either exists. The holder becomes the new tab's parent.
    return {title,
            [](Context& ctx, QWidget* place) -> QWidget* { return app::ui::widgets::set_up(new T(ctx, place)); }};
}

}  // namespace

const QList<SmsTab>& SMS_TABS()
{
    // Built on the first call and shared afterwards; callers get a reference to this one list,
    // which stays valid until the program ends.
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

// Narrows each entry to the form `TabsPage` takes, a builder that needs just the holder widget, by
// binding the context beforehand.
QList<TabsPage::Tab> later_tabs(Context& ctx, const QList<SmsTab>& tabs)
{
    QList<TabsPage::Tab> out;
    // `make` is copied into the closure because it may run long after construction, when the
    // caller's list could be gone. `ctx` is held by reference, so it must outlive the page.
    for (const SmsTab& t : tabs)
        out.append({t.title, [&ctx, make = t.make](QWidget* place) { return make(ctx, place); }});
    return out;
}

}  // namespace

SmsPage::SmsPage(Context& context, QWidget*, QWidget* place) : SmsPage(context, SMS_TABS(), place) {}

// No tab is built in this call to `later_tabs`; the base receives the builders and
// `Build::WhenShown` decides when they run.
SmsPage::SmsPage(Context& context, const QList<SmsTab>& tabs, QWidget* place)
    : TabsPage(context, later_tabs(context, tabs), Build::WhenShown, place)
{
}

}  // namespace app::ui::pages::sms_pages
