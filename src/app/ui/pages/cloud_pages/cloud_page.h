#pragma once
// The sharing page: the customers, managers and connection tabs of the report
// site, in that order. Only the current tab is refreshed.

#include "app/ui/pages/finance/finance_pages.h"

namespace app::ui::pages::cloud_pages {

class CloudPage : public app::ui::pages::finance_pages::TabsPage {
    Q_OBJECT
public:
    static const QString TITLE;
    static const QString SUBTITLE;

    CloudPage(app::services::base::Context& ctx, QWidget* main = nullptr, QWidget* place = nullptr);

    // Refreshes the current tab (the customers tab, which reloads on a worker,
    // included).
    void refresh();

    QWidget* main = nullptr;
};

}  // namespace app::ui::pages::cloud_pages
