#pragma once
// The report centre: one tile per report of the catalogue, the chosen report's
// parameters and shared filters, its smart-check flags, and the run that
// builds the report on a worker thread and opens it in the preview.

#include "app/reports/catalog/catalog.h"
#include "app/ui/widgets/choice_items.h"
#include "app/ui/widgets/holders.h"
#include "app/ui/widgets/page.h"
#include "app/ui/widgets/veiled.h"

#include <QFrame>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QStandardItemModel;
class QTimer;

namespace app::services::base {
class Context;
}
namespace app::ui::widgets {
class Card;
class DateEdit;
class MoneyEdit;
class PlateEdit;
class SearchCombo;
}  // namespace app::ui::widgets

namespace app::ui::pages::reports_page {

using app::reports::catalog::CatalogEntry;
using app::services::base::Context;
using Options = QList<QPair<QString, QVariant>>;

// A catalogue report as a card: icon, title and description. A tile the user
// may not run looks faint, shows the forbidden cursor and ignores presses; it
// stays an enabled widget all the same.
class ReportTile : public QFrame {
    Q_OBJECT
public:
    ReportTile(const CatalogEntry& item, bool enabled, QWidget* parent = nullptr);
    // Marks the chosen tile with the thicker accent frame.
    void setChecked(bool v);
    bool checked() const { return _checked; }
    bool runnable() const { return _enabled; }

    const CatalogEntry& item;
    // What a press runs; set by the page.
    std::function<void()> clicked;
    QLabel* icon_box = nullptr;
    QLabel* title = nullptr;
    QLabel* desc = nullptr;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool _enabled;
    bool _checked = false;
};

using app::ui::widgets::ChoiceItems;

// The page's data-dependent lists as read off the UI thread. A list the user
// may not read (branches without `branches.view`, destinations without
// `debts.view`) is left unread; a list whose read failed too, with the first
// failure kept.
struct Choices {
    std::optional<Options> drivers;
    std::optional<Options> bills;
    std::optional<Options> branches;
    std::optional<QStringList> destinations;
    std::exception_ptr failure;
};
Choices read_choices(Context& ctx);

// The period shortcuts for the current month y/m: (y1, m1, y2, m2).
struct Span {
    int y1, m1, y2, m2;
    friend bool operator==(const Span&, const Span&) = default;
};
Span quarter_of(int y, int m);
Span last_months(int y, int m, int n);
Span year_of(int y);

class ReportsPage : public app::ui::widgets::Page, public app::ui::widgets::ContextHolder {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("مرکز گزارش‌ها");
    static inline const QString SUBTITLE = QStringLiteral("گزارش‌های حرفه‌ای قابل چاپ، PDF و اکسل");

    explicit ReportsPage(Context& ctx, QWidget* main = nullptr, QWidget* place = nullptr);

    // Reads the lists of drivers, recent bills, branches and destinations off
    // the UI thread and fills them, keeping what was chosen.
    void refresh();
    // Whether a refresh is still on its way.
    bool loading() const { return _load.pending(); }
    // Whether a report is being built.
    bool running() const { return _running; }

    void select(ReportTile* tile);
    void _set_period(int y1, int m1, int y2, int m2);
    void q_quarter();
    void q_last(int n);
    void q_year();
    void clear_report_filters();
    // Gathers the chosen report's arguments (refusing incomplete ones), builds
    // it on a worker thread under the veil and opens it in the preview.
    void show_selected();
    // The report filter map of `entry`: the keys of the boxes its filter kinds
    // show, as their widgets stand.
    QVariantMap filter_map(const CatalogEntry& entry) const;
    // What the customer panel hands the report: the picked customer's national
    // code (its exact name when it has none) while the line shows that pick,
    // else the text as typed.
    QString customer_value() const;

    void _fill_branch_filter(const Options& branches);
    void _fill_debtor_filters(const QStringList& destinations);
    void _refresh_debtor_flags();
    void _merge_names_flag(const QVariantMap& flag);
    void _filter_old_flag(const QVariantMap& flag);
    void _open_bank_flag(const QVariantMap& flag);
    void _open_similar_flag(const QVariantMap& flag);

    Context& ctx;
    QList<ReportTile*> tiles;
    app::ui::widgets::Card* panel = nullptr;
    QLabel* sel_title = nullptr;
    QStackedWidget* stack = nullptr;
    QComboBox* m_year = nullptr;
    QComboBox* m_month = nullptr;
    QComboBox* p_y1 = nullptr;
    QComboBox* p_m1 = nullptr;
    QComboBox* p_y2 = nullptr;
    QComboBox* p_m2 = nullptr;
    app::ui::widgets::DateEdit* d_date = nullptr;
    app::ui::widgets::DateEdit* a_date = nullptr;
    QCheckBox* a_detail = nullptr;
    app::ui::widgets::DateEdit* r_from = nullptr;
    app::ui::widgets::DateEdit* r_to = nullptr;
    app::ui::widgets::SearchCombo* drv = nullptr;
    app::ui::widgets::DateEdit* drv_from = nullptr;
    app::ui::widgets::DateEdit* drv_to = nullptr;
    QLineEdit* c_text = nullptr;
    app::ui::widgets::DateEdit* c_from = nullptr;
    app::ui::widgets::DateEdit* c_to = nullptr;
    app::ui::widgets::SearchCombo* bill_sel = nullptr;
    QMap<QString, QWidget*> pages;
    QWidget* filter_box = nullptr;
    QWidget* filter_bill_box = nullptr;
    QComboBox* r_cargo = nullptr;
    app::ui::widgets::MoneyEdit* r_min = nullptr;
    app::ui::widgets::MoneyEdit* r_max = nullptr;
    QComboBox* r_ar = nullptr;
    QWidget* filter_branch_box = nullptr;
    QComboBox* r_branch = nullptr;
    QWidget* filter_debtor_box = nullptr;
    app::ui::widgets::PlateEdit* d_plate = nullptr;
    app::ui::widgets::SearchCombo* d_driver = nullptr;
    QComboBox* d_dest = nullptr;
    app::ui::widgets::DateEdit* d_from = nullptr;
    app::ui::widgets::DateEdit* d_to = nullptr;
    QComboBox* d_age = nullptr;
    QComboBox* d_cat = nullptr;
    QComboBox* d_status = nullptr;
    QScrollArea* filter_scroll = nullptr;
    QPushButton* btn_show = nullptr;
    QList<QPushButton*> quick_buttons;
    // The chosen report: an entry of the catalogue (or one a caller keeps alive).
    const CatalogEntry* current = nullptr;

    // The driver entries both driver choices share, and the customer completer.
    ChoiceItems* driver_items = nullptr;
    QCompleter* c_completer = nullptr;
    QStandardItemModel* c_items = nullptr;
    QTimer* c_lookup = nullptr;

private:
    void _build_tiles(QWidget* holder);
    void _build_params();
    void _build_filters();
    void _fill_choices(const Choices& got);
    void _lookup_customers();
    // Shows `text` in an error box owned by the page.
    void _refuse(const QString& text);
    std::optional<app::reports::catalog::ReportArgs> _gather(const CatalogEntry& entry);

    app::ui::widgets::LatestLoad _load;
    app::ui::widgets::LatestLoad _customers;
    quint64 _flags_ticket = 0;
    bool _running = false;
    QString _picked_label;
    QString _picked_value;
};

}  // namespace app::ui::pages::reports_page
