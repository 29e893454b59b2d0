#pragma once
// Form fields and the standard list page on which the record pages are built.
//
// A page derives from `CrudPage`, sets its settings in its constructor and
// overrides the hooks; the page table (or whoever builds the page) then calls
// `setup()` once. The widgets are built there and not in the constructor,
// because a C++ base constructor cannot reach the hooks of the derived page:
//
//     auto* page = new BranchesPage(ctx, parent);
//     page->setup();
//
// Every hook that reaches a service is called through `run_safely`, so a
// failing hook shows its error box and leaves the page as it was.
//
// The list loads off the UI thread (`widgets::run_veiled`): `reload` reads the
// page's filters with `filter_state`, asks `list_loader` for the work that
// reads the rows and runs it on a worker thread under a veil over the list,
// while the filters stay usable. A newer load drops an older one's result, and
// a result whose filters changed meanwhile is dropped for a fresh load.

#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/page.h"
#include "app/ui/widgets/refreshable.h"
#include "app/ui/widgets/totals_bar.h"
#include "app/ui/widgets/veiled.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QHideEvent;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace app::services::base {
class Context;
}
namespace app::ui::widgets {
class Card;
class FieldGrid;
class FlowLayout;
class PreparedEntries;
class TotalsBar;
}  // namespace app::ui::widgets

namespace app::ui::crud {

using Record = QVariantMap;
using Rows = app::ui::widgets::Rows;

// What a list load answers: the compact rows of a list service as they are,
// or rows a page built as maps (turned into the compact form once).
struct LoadedRows {
    LoadedRows() = default;
    LoadedRows(Rows compact) : rows(std::move(compact)) {}
    LoadedRows(const QList<Record>& maps) : rows(app::core::db::from_maps(maps)) {}
    Rows rows;
};
using Choices = QList<QPair<QString, QVariant>>;

// One entry of a record form. Kinds: "text" (default), "multiline", "bool",
// "int", "float", "pct", "combo", "search", "tags", "money", "date",
// "date_opt", "plate", "card", "sheba", "phone", "section"; an unknown kind
// gets a plain line edit. A "phone" field is a plain text line edit laid out
// left to right: a number typed with its extension in words («داخلی 12») is
// kept as typed. A "plate" field reads and writes the four plate keys of the
// record (plate_two, plate_letter, plate_three, plate_iran), not its own key.
struct Field {
    QString key{};
    QString label{};
    QString kind = QStringLiteral("text");
    bool required = false;
    int span = 1;
    Choices options{};
    std::function<Choices()> options_fn{};  // called anew at every reload of the choices
    // `options_fn` is a long service read (every driver of the company) that
    // the page runs on a worker thread, so it must touch nothing of the page;
    // the field offers its choices once they are read.
    bool options_in_background = false;
    QVariant default_value{};
    std::function<QVariant()> default_fn{};  // called anew at every clear
    QString placeholder{};
    bool words = false;
    bool readonly = false;
    int maxlen = 0;  // 0: no limit of the field's own
    QString hint{};
    // The caption of a stored value that no choice offers (an inactive branch
    // or driver, a retired body type): it joins the choices as an extra entry
    // and is saved unchanged. Unset: the value's own text.
    std::function<QString(const QVariant&)> extra_label{};
    QWidget* widget = nullptr;   // set by make_widget; the form owns it
    QLabel* words_label = nullptr;  // the amount in words of a "money" field with `words`
};

// A value is empty when null, false, zero, an empty text, list or map.
bool is_empty(const QVariant& v);
// The editor of `f`, made in `parent` (the form's cell it stays in, so that
// it is styled once).
QWidget* make_widget(Field& f, QWidget* parent = nullptr);
// Refills a choice field; a chosen value the new choices lack stays as an extra entry.
void fill_options(Field& f);
// The same with `choices` already read.
void fill_options(Field& f, const Choices& choices);
// The choices of a field whose editor is a searchable combo, read and built
// into its entries off the UI thread (`widgets::SearchCombo::prepare`).
void fill_options(Field& f, app::ui::widgets::PreparedEntries entries);
QVariant get_value(const Field& f);
// Shows `v` in the field's editor. A value that a "combo", "search" or "tags"
// field does not offer joins its choices as an extra entry, so that saving the
// form keeps it.
void set_value(Field& f, const QVariant& v);
// The focus widget of a field's editor: the line inside a date box, the first
// box of a plate or digit row, else the editor itself (a searchable combo
// hands its keys to its line).
QWidget* focus_widget(const Field& f);

class CrudPage : public app::ui::widgets::Page, public app::ui::widgets::Refreshable {
    Q_OBJECT
public:
    explicit CrudPage(app::services::base::Context& ctx, QWidget* parent = nullptr);
    // Waits for a list load still running: it reads through the page's context.
    ~CrudPage() override;
    // Builds the page; call once, right after construction.
    void setup();

    // Settings, set by a subclass's constructor.
    QString perm;
    // The company table the form writes: a text field's line edit takes no more
    // than its column holds.
    QString record_table;
    QString form_title = QStringLiteral("ثبت اطلاعات");
    app::ui::widgets::Columns columns;
    QString stretch_key;
    // Text columns that narrow before the others when the list is short of
    // width (`widgets::give_way`); the first fills spare room. For a page
    // without a `stretch_key`.
    QStringList give_way_keys;
    bool keep_form_open = false;
    int form_width = 400;
    QString export_title = QStringLiteral("فهرست");
    std::optional<QStringList> default_hidden;
    // The page's loader hands the search text to its service, which also
    // matches fields the list does not show: the list then keeps every row the
    // service found instead of filtering them again by the shown columns.
    bool service_searches = false;
    // The page shows the search box in a row of its own, made there by its
    // `extra_top` with `make_search`; the toolbar then starts with the filters.
    bool search_in_own_row = false;
    // The store key of the hidden columns; the concrete page class's name by default.
    virtual QString store_key() const;

    // Hooks.
    virtual QList<Field> build_fields() { return {}; }
    virtual void build_filters(app::ui::widgets::FlowLayout*) {}
    virtual void build_toolbar(app::ui::widgets::FlowLayout*) {}
    virtual void extra_top(QVBoxLayout*) {}
    virtual void extra_form(QVBoxLayout*) {}
    using Loader = std::function<LoadedRows()>;
    // The values of the page's filters, read on the UI thread when a load starts.
    virtual QVariantMap filter_state() const { return {}; }
    // The work that reads the list for `filters`. It runs on a worker thread:
    // it must own what it uses (the `Context` may be captured by reference) and
    // touch no widget. None: an empty list.
    virtual Loader list_loader(const QVariantMap& filters);
    virtual std::optional<Record> get_record(const Record& row) { return row; }
    // The saved record's id, or nothing.
    virtual std::optional<qint64> save_record(const Record& data, std::optional<qint64> rid);
    // "deactivated" when the record was kept inactive; anything else when deleted.
    virtual QString delete_record(qint64 rid);
    // The totals of the rows shown (compact rows: read them with `value(key)`).
    virtual QList<app::ui::widgets::TotalItem> totals_items(const Rows& rows);
    virtual void after_fill(const std::optional<Record>&) {}
    virtual QString delete_message(const Record&);
    virtual QString filter_caption() { return {}; }
    // Asked after the required fields passed and before `save_record`; false
    // stops the save with the form as typed.
    virtual bool confirm_save(const Record&) { return true; }
    virtual void apply_permissions();
    // Whether the user may write the page's records (`perm` + ".edit").
    bool may_edit() const;
    // Tells the user why a write was refused when they may not edit; true when they may.
    bool check_may_edit();
    // Pages that open a details view on double click override both.
    virtual bool has_dbl_details() const { return false; }
    virtual void _dbl_details(const Record&) {}

    // Operations.
    void open_new();
    void open_edit();
    void show_form(const QString& mode = {});
    void close_form();
    Field& field(const QString& key);
    QWidget* w(const QString& key);
    virtual void refresh_options();
    void refresh() override;

    // Starts loading the list; returns at once (see `list_loaded`).
    virtual void reload();
    // Whether a load started and its rows have not been shown yet.
    bool loading() const { return _loads.pending() || _background_options.pending(); }
    Record collect();
    void clear_form();
    void fill_form(const Record& rec);
    void _on_select(const QVariant& row);
    void on_save();
    void on_delete();
    void export_excel();
    // The list report of the shown rows, with the filter caption, in the report window.
    void print_list();
    // Whether the form holds edits not yet saved.
    bool is_dirty() const { return _dirty; }
    // Whether the form may be left: true when it holds no unsaved edits, or when
    // the user chose to save them (and the save went through) or to throw them
    // away; false when the user stays. The main window asks it before another
    // section, a logout or closing the window; the page itself before another
    // row, a new form or closing the form dialog.
    bool can_leave();

    app::services::base::Context& ctx;
    std::optional<qint64> current_id;
    QList<Field> fields;
    bool _loading = false;

    QLineEdit* search = nullptr;
    QTimer* _search_timer = nullptr;
    app::ui::widgets::FlowLayout* _toolbar = nullptr;
    QPushButton* btn_add = nullptr;
    QPushButton* btn_edit = nullptr;
    QPushButton* btn_excel = nullptr;
    QPushButton* btn_print = nullptr;
    app::ui::widgets::Card* form_card = nullptr;
    QLabel* mode_chip = nullptr;
    app::ui::widgets::FieldGrid* grid = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_new = nullptr;
    QPushButton* btn_delete = nullptr;
    app::ui::widgets::DataTable* table = nullptr;
    app::ui::widgets::TotalsBar* totals = nullptr;
    QDialog* form_dialog = nullptr;

signals:
    // The rows of the newest load are in the list.
    void list_loaded();

protected:
    // The search box, made in `parent` and wired to the list's load; `search` is set to it.
    QLineEdit* make_search(QWidget* parent);
    // The form's mode chip: its text and its style name.
    void _set_chip(const QString& text, const QString& name);
    // The form's window goes with its page: once the page has been left (its
    // section or tab changed), the form no longer floats over the new one.
    void hideEvent(QHideEvent* event) override;

private:
    // Sizes the form's window to show its fields whole, within the screen.
    void _fit_form();
    void _keep_form_on_screen();
    // Scrolls the form back to its first field.
    void _form_to_top();
    void _show_rows(Rows rows);
    void _place_fields();
    void _watch(Field& f);
    void _ask_delete();
    bool _dirty = false;
    bool _reloading = false;
    bool _asking = false;  // the unsaved-edits question is open or being answered
    bool _built = false;
    QScrollArea* _fields_scroll = nullptr;  // the fields, in the card under its title
    QScrollArea* _form_scroll = nullptr;    // the whole card, in the form's window
    app::ui::widgets::LatestLoad _loads;
    app::ui::widgets::LatestLoad _background_options;  // the newest read of the fields read in the background
    bool _options_read_by_setup = false;  // the setup's background read, not yet followed by a refresh
};

}  // namespace app::ui::crud
