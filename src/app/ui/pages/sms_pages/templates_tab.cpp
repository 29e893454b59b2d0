// The allowed texts tab.
#include "app/ui/pages/sms_pages/templates_tab.h"

#include "app/services/base/base.h"
#include "app/services/sms/sms.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/forms.h"

#include <QVBoxLayout>

namespace app::ui::pages::sms_pages {

namespace W = app::ui::widgets;
using app::ui::widgets::Column;

TemplatesTab::TemplatesTab(app::services::base::Context& context, QWidget* parent)
    : W::Page(parent), W::ContextHolder(&context)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(10);
    // The card is placed before it is filled (see `widgets::Page`).
    auto* card = new W::Card(TITLE, QStringLiteral("این متن‌ها ثابت‌اند و قابل تغییر نیستند"), this);
    // The stretch of 1 gives the card all the height of the tab.
    root->addWidget(card, 1);
    card->add(new W::Banner(NOTICE));
    // The keys name entries of the maps from `display_rows`. `audience_title` is added there;
    // `category_title`, `title` and `parts` pass through as the service gave them.
    table = new W::DataTable(
        {
            Column{.key = "category_title", .title = "دسته", .width = 140},
            Column{.key = "title", .title = "عنوان", .width = 230},
            Column{.key = "audience_title", .title = "گیرنده", .width = 90, .align = "center"},
            Column{.key = "preview", .title = "متن", .width = 420},
            Column{.key = "parts", .title = "قطعه", .kind = "int", .width = 55},
        },
        card, QStringLiteral("preview"));
    card->add(table);
}

// Works on values alone, with no widget or context, and keeps the order and number of the
// templates.
QList<QVariantMap> TemplatesTab::display_rows(const QList<QVariantMap>& templates)
{
    QList<QVariantMap> rows;
    rows.reserve(templates.size());
    // Taken by value so that the edits below leave the caller's maps unchanged.
    for (QVariantMap row : templates) {
        // Any audience other than "customer", a missing one included, is labelled as a driver.
        const bool customer = row.value(QStringLiteral("audience")).toString() == QLatin1String("customer");
        row.insert(QStringLiteral("audience_title"), customer ? QStringLiteral("مشتری") : QStringLiteral("راننده"));
        QString preview = row.value(QStringLiteral("preview")).toString();
        // Windows line ends are reduced first, otherwise a stray carriage return would stay in the
        // cell: "a\r\nb" becomes "a\nb" and then "a ⏎ b".
        preview.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        row.insert(QStringLiteral("preview"), preview.replace(QLatin1Char('\n'), QStringLiteral(" ⏎ ")));
        rows.append(std::move(row));
    }
    return rows;
}

void TemplatesTab::refresh()
{
    // The catalogue is compiled in: the read is instant and needs no worker.
    table->set_rows(display_rows(app::services::sms::templates(*ctx)));
}

}  // namespace app::ui::pages::sms_pages
