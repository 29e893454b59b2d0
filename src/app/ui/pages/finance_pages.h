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

// ---- the partners page: the profit distribution tab and the partners list

#include "app/ui/crud.h"

#include <QVariant>
#include <QVariantMap>

#include <optional>

class QComboBox;
class QLabel;
class QDoubleSpinBox;
class QPushButton;

namespace app::ui::widgets {
class Banner;
class DataTable;
}  // namespace app::ui::widgets

namespace app::ui::pages::finance_pages {

// The partners with their share of the profit: list and form. The banner under
// the toolbar shows while the active shares do not make 100.
class PartnersTab : public app::ui::crud::CrudPage {
    Q_OBJECT
public:
    explicit PartnersTab(app::services::base::Context& ctx, QWidget* parent = nullptr);

    QList<app::ui::crud::Field> build_fields() override;
    void extra_top(QVBoxLayout* root) override;
    void extra_form(QVBoxLayout* lay) override;
    Loader list_loader(const QVariantMap& filters) override;
    std::optional<app::ui::crud::Record> get_record(const app::ui::crud::Record& row) override;
    std::optional<qint64> save_record(const app::ui::crud::Record& data, std::optional<qint64> rid) override;
    QString delete_record(qint64 rid) override;
    QList<app::ui::widgets::TotalItem> totals_items(const app::ui::crud::Rows& rows) override;
    // Reads the active total again and shows or hides the banner; a failed
    // read leaves the banner as it was.
    void update_banner();

    app::ui::widgets::Banner* share_banner = nullptr;
};

// Works out the split of a month range's net profit, stores it for good, and
// lists the stored distributions with their shares, payments, print and delete.
class DistributionTab : public QWidget, public app::ui::widgets::Refreshable {
    Q_OBJECT
public:
    explicit DistributionTab(app::services::base::Context& ctx, QWidget* parent = nullptr);

    // Lists the stored distributions and empties their shares.
    void refresh() override;
    // Works out the split of the chosen range (off the UI thread).
    void calc();
    // Stores the split on screen, for the range and reserve it was worked out for.
    void save();
    // The shares of a stored distribution row; none empties the table.
    void show_items(const std::optional<QVariantMap>& row);
    // Marks an unpaid share paid today, or clears a paid one, after asking.
    void mark_paid(const QVariantMap& item);
    // Deletes the selected stored distribution after asking.
    void delete_();
    void print_dist();
    // Whether a calculation or a save is running.
    bool busy() const { return _busy; }

    app::services::base::Context& ctx;
    QComboBox* y1 = nullptr;
    QComboBox* m1 = nullptr;
    QComboBox* y2 = nullptr;
    QComboBox* m2 = nullptr;
    QDoubleSpinBox* reserve = nullptr;
    QPushButton* btn_calc = nullptr;
    QLabel* summary = nullptr;
    app::ui::widgets::DataTable* items = nullptr;
    QPushButton* btn_save = nullptr;
    app::ui::widgets::DataTable* dists = nullptr;
    app::ui::widgets::DataTable* dist_items = nullptr;
    QPushButton* btn_print = nullptr;
    QPushButton* btn_del = nullptr;
    // The last successful calculation; null until the first.
    QVariant preview_data;
    bool _can_save = false;

private:
    // The inputs of a calculation.
    struct Inputs {
        int y1 = 0, m1 = 0, y2 = 0, m2 = 0;
        double reserve = 0;
        bool operator==(const Inputs&) const = default;
    };
    Inputs _inputs() const;
    void _show_preview(const QVariantMap& result, const Inputs& asked);
    void _reload_items();
    // What `preview_data` was worked out for.
    std::optional<Inputs> _shown;
    bool _busy = false;
};

// "شرکا و تقسیم سود": the distribution tab first, then the partners.
class PartnersPage : public TabsPage {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("شرکا و تقسیم سود");
    static inline const QString SUBTITLE = QStringLiteral("درصد سهام شرکا و تقسیم سود دوره‌ای");

    // `main` (the main window) is not used.
    PartnersPage(app::services::base::Context& ctx, QWidget* main = nullptr);
    // Asked by the main window before another section: the partner form's
    // unsaved edits are saved, dropped or kept as the user answers.
    bool can_leave();

    DistributionTab* distribution_tab = nullptr;
    PartnersTab* partners_tab = nullptr;
};

}  // namespace app::ui::pages::finance_pages
