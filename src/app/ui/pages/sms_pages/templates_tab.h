#pragma once
// The allowed texts tab: the fixed texts of the program's catalogue, read-only,
// with their category, audience, preview and SMS parts.

#include "app/ui/widgets/holders.h"
#include "app/ui/widgets/page.h"
#include "app/ui/widgets/refreshable.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

namespace app::services::base {
class Context;
}
namespace app::ui::widgets {
class DataTable;
}

namespace app::ui::pages::sms_pages {

class TemplatesTab : public app::ui::widgets::Page,
                     public app::ui::widgets::ContextHolder,
                     public app::ui::widgets::Refreshable {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("متن‌های مجاز");
    static inline const QString NOTICE = QStringLiteral(
        "برای حفظ اعتبار خط پیامکی، فقط همین متن‌ها قابل ارسال‌اند. اگر متن تازه‌ای لازم دارید با پشتیبانی تماس بگیرید.");

    // Builds the card and the list; loads nothing.
    explicit TemplatesTab(app::services::base::Context& context, QWidget* parent = nullptr);

    // Reloads the list from the catalogue.
    void refresh() override;

    // The rows the list shows for the service's maps: `audience_title` added,
    // the preview on one line.
    static QList<QVariantMap> display_rows(const QList<QVariantMap>& templates);

    app::ui::widgets::DataTable* table = nullptr;
};

}  // namespace app::ui::pages::sms_pages
