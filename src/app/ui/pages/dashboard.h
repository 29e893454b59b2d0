#pragma once
// The management dashboard: the current month at a glance. Notices, the start
// checklist of a new company, eight indicator cards, the six-month trend, the
// month's expenses by group, the debts due today or overdue, the largest
// debtors and quick access to the pages of everyday work.
//
// `refresh` computes the figures and the start checklist's steps on a worker
// thread and fills the page when they arrive; a newer refresh drops an older
// result, and a failure leaves the page as it was. The page itself runs no SQL.

#include "app/ui/widgets/holders.h"
#include "app/ui/widgets/page.h"
#include "app/ui/widgets/safe_call.h"
#include "app/ui/widgets/veiled.h"

#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

class QVBoxLayout;

namespace app::services::base {
class Context;
}
namespace app::services::finance {
struct ChecklistRecords;
}
namespace app::ui::main_window {
class MainWindow;
}
namespace app::ui::charts {
class BarChart;
class DonutChart;
}  // namespace app::ui::charts
namespace app::ui::widgets {
class Card;
class ColumnsGrid;
class DataTable;
class KpiCard;
}  // namespace app::ui::widgets

namespace app::ui::pages::dashboard {

using app::services::base::Context;
using app::ui::main_window::MainWindow;

// The sub line of a growth card: "▲ 12.3٪ نسبت به ماه قبل" in `success` (or
// "▼ …" in `danger`), arrow and colour by the sign of `g`; a null `g` gives
// "بدون مقایسه با ماه قبل" and no colour.
QPair<QString, QString> growth_text(const QVariant& g);
// The same for costs, where a rise is bad news: `danger` above 0, else `success`.
QPair<QString, QString> cost_growth_text(const QVariant& g);

class DashboardPage : public app::ui::widgets::Page, public app::ui::widgets::ContextHolder {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("داشبورد");
    static inline const QString SUBTITLE = QStringLiteral("نمای کلی وضعیت مالی ماه جاری");

    explicit DashboardPage(Context& ctx, MainWindow* main = nullptr, QWidget* place = nullptr);

    // Starts computing the figures; the page is filled when they arrive.
    void refresh();
    // Whether a refresh is still on its way.
    bool loading() const { return _load.pending(); }
    // Fills every section from a dashboard record and the checklist's steps (on the UI thread).
    void fill(const QVariantMap& data, const app::services::finance::ChecklistRecords& steps);
    // Opens the debtors page filtered to the row's plate, or else its driver's name.
    void _open_debts_for_row(const QVariantMap& row);
    void _refresh_checklist(const QVariantMap& data, const app::services::finance::ChecklistRecords& records);

    Context& context;
    MainWindow* main;
    QVBoxLayout* alerts;
    app::ui::widgets::Card* checklist;
    QVBoxLayout* checklist_body;
    app::ui::widgets::KpiCard* k_revenue;
    app::ui::widgets::KpiCard* k_costs;
    app::ui::widgets::KpiCard* k_profit;
    app::ui::widgets::KpiCard* k_debts;
    app::ui::widgets::KpiCard* k_commission;
    app::ui::widgets::KpiCard* k_collected;
    app::ui::widgets::KpiCard* k_overdue;
    app::ui::widgets::KpiCard* k_today;
    // The eight cards, four or two to a row.
    app::ui::widgets::ColumnsGrid* cards_grid;
    app::ui::charts::BarChart* bar;
    app::ui::charts::DonutChart* donut;
    app::ui::widgets::DataTable* due_table;
    app::ui::widgets::DataTable* top_table;
    app::ui::widgets::Card* due_card;
    app::ui::widgets::Card* top_card;

private:
    app::ui::widgets::LatestLoad _load;
};

}  // namespace app::ui::pages::dashboard
