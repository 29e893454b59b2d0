#include "app/ui/pages/finance/finance_pages.h"

#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/safe_call.h"

#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace app::ui::pages::finance_pages {

TabsPage::TabsPage(app::services::base::Context& context, const QList<Tab>& pages, Build when, QWidget* place)
    : app::ui::widgets::Page(place), ctx(context)
{
    // The tab widget is placed before the tabs are added, and each tab is
    // built in the tab widget's own stack (or in its holder there), where it
    // stays.
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    tabs = new app::ui::widgets::ShownPageTabs(this);
    tabs->setDocumentMode(true);
    lay->addWidget(tabs);
    auto* stack = tabs->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (const Tab& tab : pages) {
        if (when == Build::Now || _later.isEmpty()) {
            tabs->addTab(tab.make(stack), tab.title);
            _later.append(Later{});
            continue;
        }
        auto* holder = new QWidget(stack);
        auto* holder_lay = new QVBoxLayout(holder);
        holder_lay->setContentsMargins(0, 0, 0, 0);
        tabs->addTab(holder, tab.title);
        _later.append(Later{tab.make, holder, {}});
    }
    // The widest tab, once shown, would otherwise widen the page on every tab.
    if (stack)
        app::ui::widgets::size_by_shown_page(stack);
    // Connected only now: adding the first tab makes it current, and that must
    // not load it while the page is being built.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int) { refresh(); });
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
        QWidget* holder = later.holder;
        const std::optional<QWidget*> made =
            app::ui::widgets::run_safely(this, [&] { return later.make(holder); });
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
