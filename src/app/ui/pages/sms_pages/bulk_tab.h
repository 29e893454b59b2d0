#pragma once
// The bulk-sending tab: recipients from one of six sources (debtors, drivers by
// fleet, drivers of a route, custom groups, contact groups, typed numbers),
// narrowed by that source's filters and ticked in a list; one approved text
// previewed with its part estimate; the hand-off of the chosen rows to the
// send dialog. The user never types the text of a message here.

#include "app/ui/widgets/holders.h"
#include "app/ui/widgets/page.h"
#include "app/ui/widgets/refreshable.h"
#include "app/ui/widgets/veiled.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace app::services::base {
class Context;
}
namespace app::ui::widgets {
class Card;
class FieldGrid;
class MoneyEdit;
class MultiSelect;
}  // namespace app::ui::widgets

namespace app::ui::pages::sms_pages {

// The first day ("YYYY/MM/01") of the Jalali month `n` months before the
// current one; an `n` of 0 or less counts as 1.
QString _months_ago(int n);
// `_months_ago` counted back from the Jalali date `today` ("YYYY/MM/DD").
QString _months_before(const QString& today, int n);

// The line of a driver row in the recipient list: name, plate, body type and
// capacity, open debt, and "بدون موبایل" for a row without a usable number,
// joined by "  |  ". The mobile number itself is never shown.
QString _row_line(const QVariantMap& row);

class BulkTab : public app::ui::widgets::Page,
                public app::ui::widgets::ContextHolder,
                public app::ui::widgets::Refreshable {
    Q_OBJECT
public:
    // (title, key) of the recipient sources, in the order of the source combo.
    static const QList<QPair<QString, QString>>& SOURCES();

    // Builds the two columns; nothing is read until the first `refresh`.
    explicit BulkTab(app::services::base::Context& context, QWidget* parent = nullptr);

    // A widget at the end of `card`, put in `box`, holding a grid of
    // labelled rows, each caption above its field; the fields are made in
    // the grid's cells.
    static app::ui::widgets::FieldGrid* _box(app::ui::widgets::Card* card, QWidget*& box);

    // Shows the filters of the chosen source and reloads its list.
    void mode_changed();

    // The recipient rows of the current source and filters; failures pass on.
    QList<QVariantMap> _rows();
    // The data of the ticked list items, in list order: a driver row's view
    // of its list's block (`app::core::db::CompactRow`), a group's marker map.
    QVariantList _checked_data() const;
    // Rebuilds the list for the current source, then the count lines; the rows
    // are read on a worker behind the list's veil.
    void reload_list();
    // Appends one checkable item (red for a row without a usable number).
    void _add(const QString& text, const QVariant& data, bool checked);

    // Ticks (true) or unticks every item, then updates the count lines.
    void check_all(bool value);
    // The chosen recipients, one row per mobile number.
    QList<QVariantMap> recipients();
    // Shows the preview of the chosen approved text.
    void load_template();
    // Refills the text chooser, keeping the chosen text; announces nothing.
    void reload_templates();
    // The count of valid recipients, the panel's readiness and the part estimate.
    void update_info();
    // Hands the chosen recipients to the send dialog.
    void open_send();
    // Option lists, destinations, the fleet line and the texts, read on a worker
    // behind the tab's veil, then the list.
    void refresh() override;
    // Whether a refresh or a list read has not landed yet.
    bool loading() const;

    QComboBox* mode = nullptr;
    app::ui::widgets::MoneyEdit* min_debt = nullptr;
    QWidget* box_debt = nullptr;
    app::ui::widgets::MultiSelect* f_vehicle = nullptr;
    app::ui::widgets::MultiSelect* f_body = nullptr;
    app::ui::widgets::MultiSelect* f_cap = nullptr;
    app::ui::widgets::MultiSelect* f_cargo = nullptr;
    QWidget* box_fleet = nullptr;
    QComboBox* f_dest = nullptr;
    // The route list reloads once typing in `f_dest` pauses for DEST_PAUSE_MS.
    static constexpr int DEST_PAUSE_MS = 250;
    QTimer* dest_pause = nullptr;
    QSpinBox* f_months = nullptr;
    QWidget* box_route = nullptr;
    QCheckBox* only_mobile = nullptr;
    QPlainTextEdit* manual = nullptr;
    QListWidget* list = nullptr;
    QLabel* count = nullptr;
    QComboBox* tpl = nullptr;
    QLabel* text = nullptr;
    QLabel* info = nullptr;
    QLabel* fleet_box = nullptr;
    QPushButton* btn_all = nullptr;
    QPushButton* btn_none = nullptr;
    QPushButton* btn_send = nullptr;

private:
    QString _source() const;
    // The recipients and the valid ones among them that `recipients` would
    // give, counted from the ticks of a driver list without making its rows
    // into maps; false when the list is no driver list.
    bool count_ticked_drivers(qsizetype& chosen, qsizetype& valid) const;
    // Shows the filter boxes of the chosen source.
    void _show_filters();

    app::ui::widgets::LatestLoad _refreshes;
    app::ui::widgets::LatestLoad _lists;
};

}  // namespace app::ui::pages::sms_pages
