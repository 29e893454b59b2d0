#include "app/ui/pages/finance/finance_pages.h"

#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/safe_call.h"

#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace app::ui::pages::finance_pages {

// The tab widget is placed before the tabs are added: under the
// application's sheet a widget moved into another is styled again with all
// it holds.
void TabsPage::_build_frame()
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    tabs = new app::ui::widgets::ShownPageTabs(this);
    tabs->setDocumentMode(true);
    lay->addWidget(tabs);
}

void TabsPage::_connect()
{
    // The widest tab, once shown, would otherwise widen the page on every tab.
    if (auto* stack = tabs->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly))
        app::ui::widgets::size_by_shown_page(stack);
    // Connected only now: adding the first tab makes it current, and that must
    // not load it while the page is being built.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int) { refresh(); });
}

TabsPage::TabsPage(app::services::base::Context& context, const QList<Tab>& pages)
    : app::ui::widgets::Page(nullptr), ctx(context)
{
    _build_frame();
    for (const Tab& tab : pages) {
        tabs->addTab(tab.second, tab.first);
        _later.append(Later{});
    }
    _connect();
}

TabsPage::TabsPage(app::services::base::Context& context, const QList<LaterTab>& pages)
    : app::ui::widgets::Page(nullptr), ctx(context)
{
    _build_frame();
    for (const LaterTab& tab : pages) {
        if (_later.isEmpty()) {
            tabs->addTab(tab.make(), tab.title);
            _later.append(Later{});
            continue;
        }
        auto* holder = new QWidget;
        auto* lay = new QVBoxLayout(holder);
        lay->setContentsMargins(0, 0, 0, 0);
        tabs->addTab(holder, tab.title);
        _later.append(Later{tab.make, holder, {}});
    }
    _connect();
}

QWidget* TabsPage::built_tab(int index) const
{
    if (index < 0 || index >= tabs->count())
        return nullptr;
    const Later& later = _later.at(index);
    return later.holder ? later.built.data() : tabs->widget(index);
}

QWidget* TabsPage::tab(int index)
{
    if (index < 0 || index >= tabs->count())
        return nullptr;
    Later& later = _later[index];
    if (later.holder && !later.built) {
        const std::optional<QWidget*> made = app::ui::widgets::run_safely(this, later.make);
        if (!made || !*made)
            return nullptr;
        later.built = *made;
        later.holder->layout()->addWidget(later.built);
        // Shown now, not at the next turn of the event loop, so its refresh
        // finds it on screen.
        later.built->show();
    }
    return built_tab(index);
}

void TabsPage::refresh()
{
    if (auto* tab = dynamic_cast<Refreshable*>(this->tab(tabs->currentIndex())))
        tab->refresh();
}

bool TabsPage::can_leave()
{
    for (int i = 0; i < tabs->count(); ++i)
        if (auto* form = qobject_cast<app::ui::crud::CrudPage*>(built_tab(i)); form && !form->can_leave())
            return false;
    return true;
}

}  // namespace app::ui::pages::finance_pages
