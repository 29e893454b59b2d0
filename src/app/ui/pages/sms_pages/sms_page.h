#pragma once
// بخش پیامک: ارسال گروهی، سوابق، مخاطبان و تنظیمات پنل.
// The SMS section page: seven tabs, each built with the `Context` in the
// widget that keeps it, the first with the page and each other when first
// shown; the page refreshes only the tab shown.

#include "app/ui/pages/finance/finance_pages.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace app::services::base {
class Context;
}

namespace app::ui::pages::sms_pages {

// One tab of the page: its title and what builds it.
struct SmsTab {
    QString title;
    // Builds the tab in `place`, the widget that holds it.
    std::function<QWidget*(app::services::base::Context& ctx, QWidget* place)> make;
};
// The tabs in the order of the tab bar.
const QList<SmsTab>& SMS_TABS();

class SmsPage : public app::ui::pages::finance_pages::TabsPage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("پیامک");
    static inline const QString SUBTITLE =
        QStringLiteral("یادآوری بدهی، اطلاع واریز کرایه و ارسال گروهی از طریق پنل پیامک شما");

    // `main` is taken for the page contract and handed to no tab. The first
    // tab failing to build takes the page with it; another is told when it
    // is first shown (see `TabsPage`).
    explicit SmsPage(app::services::base::Context& ctx, QWidget* main = nullptr, QWidget* place = nullptr);
    // The page of `tabs` instead of SMS_TABS.
    SmsPage(app::services::base::Context& ctx, const QList<SmsTab>& tabs, QWidget* place = nullptr);
};

}  // namespace app::ui::pages::sms_pages
