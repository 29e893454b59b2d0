#pragma once
// The table behind the program's lists: the row model behind a sort and filter
// proxy, one selected row at a time, typed sorting, a fixed-text filter,
// copy-on-click, the painted check and button cells, and the column chooser
// that remembers hidden columns per company.

#include "app/ui/widgets/table_model.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QToolButton;

namespace app::services::base {
class Context;
}

namespace app::ui::widgets {

// Sorts by the typed keys of `RowsModel` (Qt::UserRole) and keeps the rows in
// which a shown column holds the search text, both folded for search (Persian
// and Arabic letters, digits of every script, case).
class SortProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit SortProxy(QObject* parent = nullptr);
    void setSourceModel(QAbstractItemModel* source) override;
    // Sets the search text; an empty text keeps every row.
    void set_search(const QString& text);
    const QString& search() const { return needle_; }
    // Filters again after the shown columns changed.
    void refilter()
    {
        folded_valid_ = false;
        if (!needle_.isEmpty())
            filter_anew();
    }
    // Whether the rows are being filtered anew: the layout change that ends
    // it shows other rows, not the same rows moved.
    bool refiltering() const { return refiltering_; }
    // Whether column `c` is shown; unset: every column counts.
    std::function<bool(int)> column_shown;
    // A click on another column's header keeps the current direction.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    // Compares the model's cached typed keys directly; rows with equal keys
    // keep their order from `set_rows` in either direction.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

private:
    // Filters every row again as one layout change. Qt's own way removes
    // and inserts each run of rows the new text drops or brings back, and a
    // table's row header walks all its rows at every run: a search over a
    // long list then costs its runs times its rows.
    void filter_anew();
    bool refiltering_ = false;
    // Whether `needle_` is in one of the row's shown cells, read the slow way.
    bool row_holds(int source_row, const QModelIndex& source_parent) const;
    // The searched texts of every row, folded once and kept while the rows stay.
    void fold_rows() const;

    QString needle_;  // folded
    const RowsModel* rows_model_ = nullptr;  // the source when it is a RowsModel
    // Per row of a RowsModel: each shown cell's folded text (and the folded raw
    // value of an amount, whole-number or percent column) followed by
    // FOLD_END, so a needle without that character matches within one cell
    // only, as the cell by cell search.
    mutable std::vector<QString> folded_;
    mutable bool folded_valid_ = false;
    mutable quint64 folded_generation_ = 0;
};

class DataTable;

// Paints a check cell as a rounded box, ticked in the column's colour.
class CheckDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CheckDelegate(const Column& column, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    Column column;
};

// Draws a column of Latin text, or its cells in the rows the column's
// `latin_if` picks, in the face that keeps Latin digits.
class LatinDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    LatinDelegate(const Column& column, DataTable* table);
    // Whether the cell at `index` (of the view) is drawn in that face.
    bool latin_at(const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    std::function<bool(const RowMap&)> latin_if_;
    DataTable* table_;
};

// Paints a row's small icon buttons centred in the cell and runs the button's
// action with the row on a release over it.
class ButtonsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int SIZE = 26;
    static constexpr int GAP = 4;

    ButtonsDelegate(const Column& column, DataTable* table, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    QList<int> _visible(const RowMap* row) const;
    QList<QRect> _rects(const QRect& rect, const RowMap* row = nullptr) const;

    Column column;
    DataTable* table;
    QPair<int, int> _hover{-1, -1};
};

class DataTable : public QTableView {
    Q_OBJECT
public:
    explicit DataTable(Columns columns, QWidget* parent = nullptr, const QString& stretch_key = {});

    // Takes a list service's compact rows as they are; rows built as maps are
    // turned into the compact form once.
    // What the first rows' fit to content measured for column `c` while the
    // table was shown (0 when it did not): the lists that give way share out
    // the room from it instead of measuring the same rows again.
    int measured_width(int c) const { return measured_.value(c); }
    void forget_measured() { measured_.clear(); }

    void set_rows(Rows rows);
    void set_rows(const QList<QVariantMap>& rows);
    // All rows in the order given, whatever the view sorts or filters out.
    const Rows& rows() const { return model_->rows(); }
    // The shown rows, in the shown order.
    Rows visible_rows() const;
    // The columns not hidden by the column chooser, in their order.
    Columns shown_columns() const;
    // The selected row, or nothing.
    std::optional<RowMap> current() const;
    // The model's own row behind a proxy or model index; null when none.
    RowMap* row_at(const QModelIndex& index);
    // Selects and shows the first shown row whose "id" equals `rid`.
    void select_id(const QVariant& rid);
    // Selects the shown row `row` (in view order) as a whole, in either
    // direction. Hides QTableView::selectRow, which selects nothing in a
    // right-to-left table: it looks for its anchor column one pixel past the
    // header's far edge and finds none.
    void selectRow(int row);
    void filter_text(const QString& text);
    void copy_cell(const RowMap& row, const Column& col);

    // Column chooser: remembers the hidden columns under "cols_hidden_" + `store_key`.
    void enable_column_chooser(app::services::base::Context* ctx = nullptr, const QString& store_key = {},
                               const std::optional<QStringList>& default_hidden = std::nullopt);
    void _save_hidden();
    void toggle_column(int index, bool visible);
    QMenu* columns_menu();
    void show_all_columns();
    void show_column(const QString& key);
    void hide_column(const QString& key);
    QToolButton* columns_button(app::services::base::Context* ctx, const QString& store_key,
                                const std::optional<QStringList>& default_hidden = std::nullopt);

    Columns columns;
    RowsModel* model_;
    SortProxy* proxy;
    QList<QStyledItemDelegate*> _delegates;
    app::services::base::Context* _ctx = nullptr;
    QString _store_key;

signals:
    // The double-clicked row (outside check columns).
    void activated_row(const QVariantMap& row);
    // The selected row, or an invalid QVariant when nothing is selected.
    void selected_row(const QVariant& row);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // The rows a column's fit to its content measures while the table is not
    // shown; a shown table measures the rows in view alone.
    static constexpr int FIT_ROWS = 100;

private:
    // The first rows shown size every data column to its content (never
    // narrower than the column's own width), so no value starts cut.
    void size_to_content();
    // The stretch column fills the room the others leave, but never shrinks
    // below its content: where the room is short it keeps its content's width
    // and the list scrolls sideways.
    void fit_stretch();
    // Has the fit to content measure the rows in view (FIT_ROWS while hidden):
    // the text of rows no one sees is never laid out.
    void measure_rows_in_view();
    int stretch_col_ = -1;
    int stretch_need_ = 0;
    bool sized_ = false;
    // The first rows were fitted while the table was hidden: fitted again,
    // to the rows in view at the table's own width, when it is next shown.
    bool sized_hidden_ = false;
    QHash<int, int> measured_;
    void _click(const QModelIndex& index);
    void _dbl(const QModelIndex& index);
    void _sel();
    // Runs `change` of the proxy's filter and leaves the current and selected
    // rows as Qt leaves them when the rows the filter drops are removed: a
    // current row that goes hands over to the nearest shown row (below it,
    // and selected, in a single selection; above it otherwise), and a
    // selection that shrinks is announced.
    void _refilter(const std::function<void()>& change);
    int _model_row(const QModelIndex& index) const;
};

// The text that a click on a cell copies: Latin digits, no separators; a number
// keeps its minus sign and decimal point. Empty when nothing is worth copying.
QString copy_text(const QVariant& raw, bool money);

}  // namespace app::ui::widgets
