#pragma once
// بخش پیامک: ارسال گروهی، سوابق، مخاطبان و تنظیمات پنل.
// The SMS section page: seven tabs, each built with the `Context` alone, all
// of them when the page is built; the page refreshes only the tab shown.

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
    std::function<QWidget*(app::services::base::Context& ctx)> make;
};
// The tabs in the order of the tab bar.
const QList<SmsTab>& SMS_TABS();

class SmsPage : public app::ui::pages::finance_pages::TabsPage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("پیامک");
    static inline const QString SUBTITLE =
        QStringLiteral("یادآوری بدهی، اطلاع واریز کرایه و ارسال گروهی از طریق پنل پیامک شما");

    // `main` is taken for the page contract and handed to no tab. A tab whose
    // building fails takes the page with it: the tabs built so far are
    // deleted and the failure passes on.
    explicit SmsPage(app::services::base::Context& ctx, QWidget* main = nullptr);
};

// The tabs of SMS_TABS built in order; on a failure those built are deleted
// and the failure passes on.
QList<app::ui::pages::finance_pages::TabsPage::Tab> _build_tabs(app::services::base::Context& ctx,
                                                                 const QList<SmsTab>& tabs);

}  // namespace app::ui::pages::sms_pages
