/*
 * Turns stored row values into what a list shows and sorts by. `data` finds the row and column of
 * an index and answers each role from the column's kind and hooks; shown text passes through
 * `display` and then `plain_text`. Sort values come one at a time from `sort_key`, or as whole
 * columns from `number_keys` and `text_keys`, which are filled on first request and marked in
 * `cached_`. A row changed in place has to be followed by `invalidate_keys`, or those columns keep
 * describing the old values.
 */
#include "app/ui/widgets/table_model.h"
#include "app/ui/widgets/bidi.h"

#include "app/core/money.h"
#include "app/ui/theme/theme.h"

#include <QApplication>
#include <QColor>
#include <QThreadPool>

#include <cmath>
#include <utility>

namespace app::ui::widgets {

using app::core::money::fmt_amount;
using app::ui::theme::C;

namespace {

// `Column::kind` is compared with these texts; a kind that matches none of them falls through to
// the plain-text branches.
const QString kText = QStringLiteral("text");
const QString kMoney = QStringLiteral("money");
const QString kInt = QStringLiteral("int");
const QString kPct = QStringLiteral("pct");
const QString kDate = QStringLiteral("date");
const QString kBool = QStringLiteral("bool");
const QString kRownum = QStringLiteral("rownum");
const QString kCheck = QStringLiteral("check");

bool numeric_kind(const QString& kind) { return kind == kMoney || kind == kInt || kind == kPct; }

// The value as a number; unset and unreadable values give `fallback`.
double as_number(const QVariant& v, bool* ok = nullptr)
{
    bool good = false;
    double d = 0.0;
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        good = true;  // unset counts as 0
        break;
    case QMetaType::QString: {
        const QString t = v.toString().trimmed();
        // A blank text counts as unset: it gives 0 with `ok` true. " 12.5 " gives 12.5, while
        // "abc" gives 0 with `ok` false.
        if (t.isEmpty())
            good = true;
        else
            d = t.toDouble(&good);
        break;
    }
    default:
        d = v.toDouble(&good);
    }
    if (ok)
        *ok = good;
    return good ? d : 0.0;
}

// The rows' reader of one column, which also reads a cell's sort number.
class ColumnReader : public app::core::db::ColumnReader {
public:
    using app::core::db::ColumnReader::ColumnReader;
    // The cell's sort number, read in place from a block row.
    double number(const RowMap& row)
    {
        const int at = position(row);
        // A row without this column sorts as 0, the same as a null value.
        if (at < 0)
            return 0.0;
        if (const auto* block = row.block()) {
            bool ok = false;
            const double d = block->number(row.block_row(), at, &ok);
            // A null cell ends here as well. Only a cell that holds something `number` could not
            // read, such as a text, goes on to `as_number`, which trims and parses it.
            if (ok || block->kind(row.block_row(), at) == app::core::db::ResultBlock::Kind::Null)
                return d;
        }
        return as_number(row.at(at));
    }
};

}  // namespace

QString plain_text(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return {};
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Infinities and NaN leave early, so that ".0" is not appended to them.
        if (!std::isfinite(d))
            return QString::number(d);
        const double a = std::fabs(d);
        // Very large and very small values take the exponent form, which avoids long runs of
        // zeros: 1e16 gives "1e+16". Zero is exempt from the lower limit and comes out below as
        // "0.0".
        if (a >= 1e16 || (a != 0.0 && a < 1e-4))
            return QString::number(d, 'g', QLocale::FloatingPointShortest);
        QString t = QString::number(d, 'f', QLocale::FloatingPointShortest);
        if (!t.contains(QLatin1Char('.')))
            t += QStringLiteral(".0");
        return t;
    }
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

RowsModel::RowsModel(Columns columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns))
{
    bold = QApplication::font();
    bold.setBold(true);
    check_font = QApplication::font();
    check_font.setPointSize(15);
    numeric_.reserve(columns_.size());
    // Check columns count as numeric because their keys are 1.0 and 0.0.
    for (const Column& col : columns_)
        numeric_.push_back(col.kind == kCheck || numeric_kind(col.kind) ? 1 : 0);
    invalidate_keys();
}

// Gives each cache one empty entry per column, which the key getters rely on when they index by
// column. The constructor calls it for that reason too.
void RowsModel::invalidate_keys()
{
    ++generation_;
    number_cache_.assign(columns_.size(), {});
    text_cache_.assign(columns_.size(), {});
    cached_.assign(columns_.size(), 0);
}

namespace {

// Results this long are let go on a worker thread: freeing tens of thousands
// of rows and their sort keys would hold the UI thread for tens of ms.
constexpr qsizetype kReleaseAsideFrom = 2000;

}  // namespace

void RowsModel::set_rows(Rows rows)
{
    beginResetModel();
    Rows old = std::exchange(rows_, std::move(rows));
    // The exchange leaves both caches without any column entries; `invalidate_keys` must restore
    // them before `endResetModel`, when views and proxies may ask for keys again.
    auto old_numbers = std::exchange(number_cache_, {});
    auto old_texts = std::exchange(text_cache_, {});
    invalidate_keys();
    endResetModel();
    // Shorter results, and those `plain_values` turns down, are freed on the calling thread when
    // this method returns.
    if (old.size() >= kReleaseAsideFrom && app::core::db::plain_values(old))
        QThreadPool::globalInstance()->start(
            [old = std::move(old), old_numbers = std::move(old_numbers), old_texts = std::move(old_texts)]() mutable {
                // Emptied inside the task, so the freeing happens while it runs on the pool and
                // does not depend on where the task object is destroyed.
                old = Rows();
                old_numbers = {};
                old_texts = {};
            });
}

void RowsModel::set_rows(const QList<QVariantMap>& rows) { set_rows(app::core::db::from_maps(rows)); }

// A flat table: a valid parent is a cell, and cells have no child rows.
int RowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int RowsModel::columnCount(const QModelIndex&) const { return int(columns_.size()); }

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < columns_.size() ? QVariant(columns_[section].title) : QVariant();
    return section + 1;
}

QVariant RowsModel::display(const RowMap& row, const Column& col) const
{
    const QVariant v = row.value(col.key);
    // The hook wins over every kind, "check" and "rownum" included.
    if (col.fmt)
        return col.fmt(row);
    const QString& kind = col.kind;
    if (kind == kMoney) {
        // An unset amount shows blank, although it sorts as 0.
        if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
            return QString();
        return fmt_amount(v);
    }
    if (kind == kBool)
        return is_set(v) ? QStringLiteral("✓") : QStringLiteral("—");
    // Six significant digits: 33.3333333 shows as 33.3333 before the sign. A null reads as 0 and
    // shows as zero percent, not as blank.
    if (kind == kPct) {
        bool ok = false;
        const double d = as_number(v, &ok);
        // A value that is no number shows as its own text.
        const QString t = ok ? QString::number(d, 'g', 6) : plain_text(v);
        return t + QStringLiteral("٪");
    }
    if (kind == kInt && (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)) {
        // A whole number read as a real (SQLite's SUM, a division that came
        // out even) shows as the whole number it is: "2", never "2.0".
        const double d = v.toDouble();
        // Below 9e15 a double holds every whole number exactly and the cast to `qint64` cannot
        // overflow. 2.5 fails the test and goes on to `plain_text`.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15)
            return QString::number(qint64(d));
    }
    // The row's position is not known here; `data` answers the number from its index.
    if (kind == kRownum)
        return {};
    if (kind == kCheck)
        return is_set(v) ? QStringLiteral("☑") : QStringLiteral("☐");
    return plain_text(v);
}

// Reads the stored value and ignores `fmt`, so a reformatted column still sorts by its data. The
// rules here have to match those of `number_keys` and `text_keys`.
QVariant RowsModel::sort_key(const RowMap& row, const Column& col) const
{
    const QVariant v = row.value(col.key);
    if (col.kind == kCheck)
        return is_set(v) ? 1.0 : 0.0;
    if (numeric_kind(col.kind))
        return as_number(v);
    return plain_text(v);
}

bool RowsModel::numeric_key(int c) const { return numeric_[c] != 0; }

const std::vector<double>& RowsModel::number_keys(int c) const
{
    // Bit 1 of `cached_` marks the number keys and bit 2 the text keys, so a column may hold both.
    // `keys[r]` belongs to row `r` of the model, not of a sorted view. The returned reference is
    // good only until `set_rows` or `invalidate_keys` replaces the cache.
    if (!(cached_[c] & 1)) {
        auto& keys = number_cache_[c];
        keys.resize(rows_.size());
        const Column& col = columns_[c];
        const bool check = col.kind == kCheck;
        ColumnReader read(col.key);
        for (qsizetype r = 0; r < rows_.size(); ++r)
            keys[r] = check ? (is_set(read(rows_[r])) ? 1.0 : 0.0) : read.number(rows_[r]);
        cached_[c] |= 1;
    }
    return number_cache_[c];
}

const std::vector<QString>& RowsModel::text_keys(int c) const
{
    if (!(cached_[c] & 2)) {
        auto& keys = text_cache_[c];
        keys.resize(rows_.size());
        const Column& col = columns_[c];
        ColumnReader read(col.key);
        // Keys come from the stored value, without the isolation marks or the `fmt` text that the
        // cell shows.
        for (qsizetype r = 0; r < rows_.size(); ++r)
            keys[r] = plain_text(read(rows_[r]));
        cached_[c] |= 2;
    }
    return text_cache_[c];
}

QVariant RowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= columns_.size())
        return {};
    const RowMap& row = rows_[index.row()];
    const Column& col = columns_[index.column()];
    const QString& kind = col.kind;
    switch (role) {
    case Qt::DisplayRole:
        if (kind == kRownum)
            return index.row() + 1;
        // Shown in a right-to-left cell: numbers, codes and Latin words as
        // isolated left-to-right runs. Copy and export read `display`.
        return isolate_ltr(plain_text(display(row, col)));
    case Qt::UserRole:
        return sort_key(row, col);
    case Qt::TextAlignmentRole:
        if (col.align == QStringLiteral("center") || kind == kDate || kind == kBool || kind == kRownum
            || kind == kPct || kind == kInt || kind == kCheck)
            return int(Qt::AlignCenter);
        // `AlignAbsolute` keeps left as left; without it Qt mirrors the side in a right-to-left
        // layout.
        if (kind == kMoney)
            return int(Qt::AlignLeft | Qt::AlignVCenter | Qt::AlignAbsolute);
        return int(Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute);
    // The first rule that applies wins: check state, the column's colour hook, a negative amount,
    // then an inactive row. A negative amount in an inactive row is therefore drawn in the danger
    // colour, not the faint one.
    case Qt::ForegroundRole: {
        const QVariant v = row.value(col.key);
        if (kind == kCheck) {
            if (is_set(v))
                return QColor(col.check_color.isEmpty() ? C()[u"primary"] : col.check_color);
            return QColor(C()[u"faint"]);
        }
        if (col.color) {
            const QString c = col.color(row);
            // An empty answer from the hook ends the search, so the rules below do not colour the
            // cell.
            return c.isEmpty() ? QVariant() : QVariant(QColor(c));
        }
        if (kind == kMoney) {
            bool ok = false;
            const double d = as_number(v, &ok);
            // An unreadable amount reads as 0 with `ok` false and gets no danger colour.
            if (ok && d < 0)
                return QColor(C()[u"danger"]);
        }
        static const QString is_active = QStringLiteral("is_active");
        // The `contains` test matters: a missing key would read as unset, and rows that have no
        // such column would all turn faint.
        if (row.contains(is_active) && !is_set(row.value(is_active)))
            return QColor(C()[u"faint"]);
        return {};
    }
    case Qt::FontRole:
        if (kind == kMoney)
            return bold;
        if (kind == kCheck)
            return check_font;
        return {};
    case Qt::ToolTipRole: {
        if (kind == kCheck && col.on_toggle)
            return QStringLiteral("برای تغییر کلیک کنید");
        if (col.is_copyable()) {
            const QVariant shown = display(row, col);
            const QString t = plain_text(shown);
            if (t.isEmpty())
                return {};
            return plain_tip(t + QStringLiteral("\n— برای کپی کلیک کنید —"));
        }
        if (kind == kText || kind.isEmpty()) {
            const QString t = plain_text(display(row, col));
            // Only texts likely to be cut off get a tip: 28 characters give none, 29 do.
            return t.size() > 28 ? QVariant(plain_tip(t)) : QVariant();
        }
        return {};
    }
    default:
        return {};
    }
}

}  // namespace app::ui::widgets
