/*
 * Turns rows of raw values into a printed table block and, when a sheet name is given, a sheet
 * holding the same values. The options are first copied and, if a number column is asked for,
 * moved one column over; then the body and totals cells are made and the block joins the report's
 * items. The sheet comes last because it takes the rows over by move, after the cells have been
 * read from them. Printed amounts are rounded to whole numbers, while the sheet keeps the values
 * as given.
 */
#include "app/reports/engine/engine.h"

#include "app/core/money.h"

#include <utility>
#include <vector>

namespace app::reports::engine {

namespace {

// The whole amount of a body or totals value: half to even through the
// program's one rounding rule, so a body cell and its total agree (12.75 -> 13).
qint64 whole_amount(const QVariant& v)
{
    if (!_is_num(v))
        return 0;
    // A whole number a double holds exactly rounds to itself.
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
        // A double holds whole numbers exactly inside this range, so these skip the rounding; a
        // larger one takes the double path below, as a fraction does.
        const qint64 whole = v.toLongLong();
        if (whole > -(qint64(1) << 53) && whole < (qint64(1) << 53))
            return whole;
    }
    // A value the rounding refuses by throwing counts as 0 and does not stop the report.
    try {
        return app::core::money::round_half_even(v.toDouble());
    } catch (const std::exception&) {
        return 0;
    }
}

// A colour passed in wins over the BAD of a negative amount. The sign is read after rounding, so
// -0.4 becomes 0 and is not marked.
Cell amount_cell(const QVariant& v, const QString& color, bool bold)
{
    const qint64 amount = whole_amount(v);
    Cell cell{app::core::money::fmt_amount(amount, QStringLiteral("0"))};
    cell.align = QStringLiteral("l");
    cell.color = !color.isEmpty() ? color : (amount < 0 ? BAD : QString());
    cell.bold = bold;
    cell.ltr = true;
    return cell;
}

}  // namespace

void Report::table(const QStringList& headers_in, QList<QVariantList> rows, const TableOptions& o)
{
    QStringList headers = headers_in;
    std::optional<QVariantList> totals = o.totals;
    // An empty list of aligns or widths counts as none given.
    std::optional<QStringList> aligns = o.aligns && !o.aligns->isEmpty() ? o.aligns : std::nullopt;
    std::optional<QList<double>> widths = o.widths && !o.widths->isEmpty() ? o.widths : std::nullopt;
    QSet<int> money_cols = o.money_cols;
    QSet<int> count_cols = o.count_cols;
    std::optional<QList<QVariantList>> sheet_rows = o.sheet_rows;
    std::map<std::pair<int, int>, QString> cell_colors = o.cell_colors;

    // Everything addressed by column has to move together: with the number column in front, money
    // column 2 becomes 3 and a colour at {0, 2} moves to {0, 3}.
    if (o.number_col) {
        headers.prepend(ROW_NUMBER_TITLE);
        // Rows handed over by a builder are its own: the numbers go in place.
        for (int i = 0; i < rows.size(); ++i)
            rows[i].prepend(i + 1);
        // The totals row gets a blank here instead of a number, which keeps its values under their
        // columns.
        if (totals)
            totals->prepend(QString());
        if (aligns)
            aligns->prepend(QStringLiteral("c"));
        if (widths)
            widths->prepend(0.7);
        QSet<int> moved;
        for (int c : money_cols)
            moved.insert(c + 1);
        money_cols = moved;
        QSet<int> moved_counts;
        for (int c : count_cols)
            moved_counts.insert(c + 1);
        count_cols = moved_counts;
        // Separate sheet rows are numbered on their own, as their count may differ from the
        // printed rows.
        if (sheet_rows)
            for (int i = 0; i < sheet_rows->size(); ++i)
                (*sheet_rows)[i].prepend(i + 1);
        std::map<std::pair<int, int>, QString> recoloured;
        for (const auto& [key, color] : cell_colors)
            recoloured[{key.first, key.second + 1}] = color;
        cell_colors = std::move(recoloured);
    }
    // The headers, number column included, set the cell count of each printed row: a short row is
    // filled with blanks, and values past the last header are not printed.
    const int n = int(headers.size());
    if (!aligns) {
        aligns = QStringList();
        for (int c = 0; c < n; ++c)
            aligns->append(o.number_col && c == 0 ? QStringLiteral("c") : QStringLiteral("r"));
    }

    // What each column is, settled once rather than once per cell.
    std::vector<char> is_money(size_t(std::max(n, 0)), 0);
    QStringList column_aligns;
    column_aligns.reserve(n);
    for (int ci = 0; ci < n; ++ci) {
        is_money[size_t(ci)] = money_cols.contains(ci) ? 1 : 0;
        column_aligns.append(ci < aligns->size() ? aligns->at(ci) : QStringLiteral("r"));
    }
    const QVariant missing = QString();
    const QString no_color;

    Table block;
    block.headers = headers;
    block.widths = widths;
    block.row_colors = o.row_colors;
    block.font_size = o.font_size;
    block.body.reserve(rows.size());
    for (int ri = 0; ri < rows.size(); ++ri) {
        // The const view keeps the indexing from detaching a shared list, which would copy it.
        const QVariantList& row = std::as_const(rows)[ri];
        QList<Cell> cells;
        cells.reserve(n);
        for (int ci = 0; ci < n; ++ci) {
            const QVariant& v = ci < row.size() ? row[ci] : missing;
            const QString* color = &no_color;
            if (!cell_colors.empty()) {
                const auto found = cell_colors.find({ri, ci});
                if (found != cell_colors.end())
                    color = &found->second;
            }
            // In a money column a null or empty value prints as the amount 0, but other text, such
            // as a dash, stays text.
            if (is_money[size_t(ci)] && (_is_num(v) || v.isNull() || (v.typeId() == QMetaType::QString
                                                                       && static_cast<const QString*>(v.constData())->isEmpty()))) {
                cells.append(amount_cell(v, *color, false));
            } else {
                Cell cell{value_text(v)};
                cell.align = column_aligns.at(ci);
                cell.color = *color;
                cells.append(std::move(cell));
            }
        }
        block.body.append(std::move(cells));
    }
    if (totals) {
        QList<Cell> foot;
        for (int ci = 0; ci < n; ++ci) {
            const QVariant v = ci < totals->size() ? totals->at(ci) : QVariant(QString());
            // Totals go by the value and not by money_cols: a number under any column prints as a
            // bold amount.
            if (_is_num(v)) {
                foot.append(amount_cell(v, QString(), true));
            } else {
                const bool empty = v.isNull() || (v.typeId() == QMetaType::Bool && !v.toBool())
                                   || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
                Cell cell{empty ? QString() : value_text(v)};
                cell.align = QStringLiteral("c");
                cell.bold = true;
                foot.append(cell);
            }
        }
        block.foot = std::move(foot);
    }
    items.emplace_back(std::move(block));

    if (!o.sheet_name.isEmpty()) {
        // Excel takes sheet names of at most 31 characters.
        Sheet sheet{o.sheet_name.left(31), headers};
        sheet.money_cols = money_cols;
        sheet.count_cols = count_cols;
        // The sheet keeps the very values the cells were made from (shared, not copied).
        sheet.rows = sheet_rows ? std::move(*sheet_rows) : std::move(rows);
        // The totals become the sheet's last row, and has_totals marks that row as one that is not
        // data.
        if (totals) {
            sheet.rows.append(*totals);
            sheet.has_totals = true;
        }
        sheets.append(std::move(sheet));
    }
}

}  // namespace app::reports::engine
