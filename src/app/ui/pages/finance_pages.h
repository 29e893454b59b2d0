#pragma once
// The finance pages: the page made of tabs, on which the expenses, payroll,
// partners, settings and other tabbed pages are built.

#include "app/ui/widgets/refreshable.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class QTabWidget;

namespace app::services::base {
class Context;
}

namespace app::ui::pages::finance_pages {

using app::ui::widgets::Refreshable;

// A page whose whole area is one tab widget. It refreshes only the tab shown:
// on every `refresh` (each showing of the page) and on every change of tab.
// Building it refreshes nothing. A tab refreshes when it derives from
// `Refreshable`; any other widget is shown and never refreshed.
class TabsPage : public QWidget {
    Q_OBJECT
public:
    using Tab = QPair<QString, QWidget*>;

    // The page takes ownership of the tab widgets.
    TabsPage(app::services::base::Context& ctx, const QList<Tab>& tabs);

    void refresh();

    app::services::base::Context& ctx;
    QTabWidget* tabs = nullptr;
};

}  // namespace app::ui::pages::finance_pages
