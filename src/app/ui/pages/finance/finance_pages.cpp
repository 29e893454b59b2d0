#include "app/ui/pages/finance/finance_pages.h"

#include "app/ui/widgets/layouts.h"

#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace app::ui::pages::finance_pages {

TabsPage::TabsPage(app::services::base::Context& context, const QList<Tab>& pages)
    : app::ui::widgets::Page(nullptr), ctx(context)
{
    // The tab widget is placed before the tabs are added: under the
    // application's sheet a widget moved into another is styled again with
    // all it holds.
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    tabs = new app::ui::widgets::ShownPageTabs(this);
    tabs->setDocumentMode(true);
    lay->addWidget(tabs);
    for (const Tab& tab : pages)
        tabs->addTab(tab.second, tab.first);
    // The widest tab, once shown, would otherwise widen the page on every tab.
    if (auto* stack = tabs->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly))
        app::ui::widgets::size_by_shown_page(stack);
    // Connected only now: adding the first tab makes it current, and that must
    // not load it while the page is being built.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int) { refresh(); });
}

void TabsPage::refresh()
{
    if (auto* tab = dynamic_cast<Refreshable*>(tabs->currentWidget()))
        tab->refresh();
}

bool TabsPage::can_leave()
{
    for (int i = 0; i < tabs->count(); ++i)
        if (auto* form = qobject_cast<app::ui::crud::CrudPage*>(tabs->widget(i)); form && !form->can_leave())
            return false;
    return true;
}

}  // namespace app::ui::pages::finance_pages
