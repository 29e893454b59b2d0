#pragma once
// Typed list columns and the row model behind every list of the program.
//
// A `Column` says which key of a row a column shows, how (its kind) and with
// which optional hooks; `RowsModel` answers the shown text, a typed sort key,
// alignment, colour, font and tooltip of every cell from its column. The rows
// are the compact rows of the database layer (one shared column index, a value
// array per row), taken as the list services answer them; rows built as maps
// are turned into that form once.

#include "app/core/db/compact.h"
#include "app/core/value_kind.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace app::ui::widgets {

// A value counts as set unless it is null, false, numeric zero, an empty text
// or an empty list or map.
using app::core::value_kind::is_set;
// The plain text of a cell value: texts unchanged, integers without grouping,
// floats in their shortest form that keeps a fraction part ("250.0").
QString plain_text(const QVariant& v);

using RowMap = app::core::db::CompactRow;
using Rows = app::core::db::CompactRows;

// One button of a "buttons" column: icon, tip (carried, never shown), the action
// run with the row, and an optional test that decides whether it shows.
struct ButtonEntry {
    QString icon{};
    QString tip{};
    std::function<void(RowMap&)> action{};
    std::function<bool(const RowMap&)> show_if{};
};

// One list column. Kinds: "text" (default), "money", "int", "pct", "date",
// "bool", "rownum", "check", "buttons".
struct Column {
    QString key{};
    QString title{};
    QString kind = QStringLiteral("text");
    int width = 0;  // 0: the header's default width
    // Replaces the kind's shown text; receives the whole row.
    std::function<QVariant(const RowMap&)> fmt{};
    // Text colour per row; an empty result leaves the view's colour.
    std::function<QString(const RowMap&)> color{};
    QString align{};  // "center" centres the cells
    // In a "check" column: called with the row (the model's own map) and the new state.
    std::function<void(RowMap&, bool)> on_toggle{};
    QString check_color{};  // empty: the palette's primary
    QList<ButtonEntry> buttons{};
    bool copyable = false;
    // The value a click copies instead of the cell's own value.
    std::function<QVariant(const RowMap&)> copy_value{};
    // Latin text (user names, file names): drawn in the face that keeps Latin
    // digits, where the interface face draws every digit in Persian.
    bool latin = false;
    // Latin text in some rows only (a path among the Persian sentences of a
    // column): those rows' cells are drawn as `latin` ones.
    std::function<bool(const RowMap&)> latin_if{};

    // Passing `copy_value` alone makes a column copyable.
    bool is_copyable() const { return copyable || bool(copy_value); }
};

using Columns = QList<Column>;

// The Qt table model over one list of rows and a fixed list of columns. The sort
// key is served under Qt::UserRole; typed keys are cached per column so that
// sorting a large list never reparses values.
class RowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RowsModel(Columns columns, QObject* parent = nullptr);

    void set_rows(Rows rows);
    void set_rows(const QList<QVariantMap>& rows);
    const Rows& rows() const { return rows_; }
    // The model's own row `r`; hooks may change it in place.
    RowMap& row_ref(int r) { return rows_[r]; }
    const Columns& columns() const { return columns_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The shown value of one cell (null for "rownum").
    QVariant display(const RowMap& row, const Column& col) const;
    QVariant sort_key(const RowMap& row, const Column& col) const;

    // Typed sort keys of column `c`, built on first use after each `set_rows`:
    // numbers for numeric kinds, texts otherwise.
    bool numeric_key(int c) const;
    const std::vector<double>& number_keys(int c) const;
    const std::vector<QString>& text_keys(int c) const;
    // Drops the cached sort keys after a hook changed row maps in place.
    void invalidate_keys();
    // Counts `set_rows` and `invalidate_keys`: what is cached from the rows
    // (the search's folded texts) is stale once it moved.
    quint64 generation() const { return generation_; }

    QFont bold;
    QFont check_font;

private:
    Columns columns_;
    Rows rows_;
    mutable std::vector<std::vector<double>> number_cache_;
    mutable std::vector<std::vector<QString>> text_cache_;
    mutable std::vector<char> cached_;
    std::vector<char> numeric_;  // per column: sorted by number keys
    quint64 generation_ = 0;
};

}  // namespace app::ui::widgets
