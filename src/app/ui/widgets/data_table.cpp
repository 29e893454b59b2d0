/*
 * Shows rows as a table that sorts, searches, copies cells and hides columns. The proxy sorts by
 * the model's prepared keys and filters by folded texts, while delegates draw ticks, buttons and
 * Latin text; a view index passes through `_model_row` before its row is used. Columns are sized
 * at the first rows that arrive, and once more at showing if the table was hidden then; later
 * resizes refit just the stretch column. The search skips hidden columns, so hiding or showing one
 * ends in `_refilter`, as a new search does, which also looks after the current row.
 */
#include "app/ui/widgets/data_table.h"

#include "app/core/jalali.h"
#include "app/core/text.h"
#include "app/services/base/base.h"
#include "app/ui/icons/icons.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/safe_call.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>

namespace app::ui::widgets {

using app::ui::theme::C;

// ---------------------------------------------------------------- SortProxy

SortProxy::SortProxy(QObject* parent) : QSortFilterProxyModel(parent)
{
    // The base class's compare, to which `lessThan` turns for models other than RowsModel, reads
    // the stored value through this role instead of the shown text.
    setSortRole(Qt::UserRole);
    setFilterKeyColumn(-1);
}

namespace {
// Ends each cell's text in the folded rows; no shown text or search holds it.
constexpr QChar FOLD_END(0xFFFF);

// Whether the search finds column `col` by the digits it shows without their
// grouping too: an amount, a whole number or a percentage (1234 finds
// «1,234»). Never by the stored form, which may hold digits no cell shows
// (a share of 25.0 shows 25٪). Every other cell is found only by what it shows.
bool searched_by_digits(const Column& col)
{
    return col.kind == QLatin1String("money") || col.kind == QLatin1String("int") || col.kind == QLatin1String("pct");
}

// A folded shown number without its grouping commas; empty when it has none,
// so the shown text alone stands for it.
QString ungrouped(const QString& folded)
{
    if (!folded.contains(QLatin1Char(',')))
        return {};
    return QString(folded).remove(QLatin1Char(','));
}
}  // namespace

// The texts are compared after trimming and folding, so a space typed at the end does not filter
// the whole list again.
void SortProxy::set_search(const QString& text)
{
    const QString folded = app::core::text::fold_for_search(text.trimmed());
    if (folded == needle_)
        return;
    needle_ = folded;
    filter_anew();
}

// `invalidate` signals its listeners before it returns, so they find the flag set while they
// handle the layout change. `ColumnFit` reads it to tell a search from a sort: for a search it
// drops its measured widths without asking for a new fitting.
void SortProxy::filter_anew()
{
    refiltering_ = true;
    invalidate();
    refiltering_ = false;
}

// The general path, testing one cell at a time and stopping at the first match. It needs no folded
// rows, so it also serves source models of another type and rows under a parent.
bool SortProxy::row_holds(int source_row, const QModelIndex& source_parent) const
{
    const QAbstractItemModel* source = sourceModel();
    const int n = source->columnCount(source_parent);
    for (int c = 0; c < n; ++c) {
        if (column_shown && !column_shown(c))
            continue;
        const QModelIndex idx = source->index(source_row, c, source_parent);
        const QString shown = app::core::text::fold_for_search(idx.data(Qt::DisplayRole).toString());
        if (shown.contains(needle_))
            return true;
        if (rows_model_ && searched_by_digits(rows_model_->columns()[c]) && ungrouped(shown).contains(needle_))
            return true;
    }
    return false;
}

// Builds one searchable string for each row, so that typing a further letter costs one `contains`
// a row instead of folding each cell again. With | for FOLD_END, a text cell `a` beside a money
// cell `1,234` gives `a|1,234|1234|`, which both `1,2` and `1234` find.
void SortProxy::fold_rows() const
{
    const RowsModel* model = rows_model_;
    const int columns = model->columnCount();
    // Both answers depend on the column alone, so they are worked out once here and not again for
    // each row.
    std::vector<char> shown(static_cast<size_t>(columns), 1);
    std::vector<char> digits_too(static_cast<size_t>(columns), 0);
    for (int c = 0; c < columns; ++c) {
        shown[static_cast<size_t>(c)] = !column_shown || column_shown(c);
        digits_too[static_cast<size_t>(c)] = searched_by_digits(model->columns()[c]);
    }
    const int rows = model->rowCount();
    folded_.assign(static_cast<size_t>(rows), QString());
    QString line;
    for (int r = 0; r < rows; ++r) {
        line.clear();
        for (int c = 0; c < columns; ++c) {
            if (!shown[static_cast<size_t>(c)])
                continue;
            const QString cell = app::core::text::fold_for_search(model->index(r, c).data(Qt::DisplayRole).toString());
            line += cell;
            // The mark keeps a match inside one cell: without it, neighbouring cells `12` and `34`
            // would be found by `1234`.
            line += FOLD_END;
            if (digits_too[static_cast<size_t>(c)]) {
                if (const QString digits = ungrouped(cell); !digits.isEmpty()) {
                    line += digits;
                    line += FOLD_END;
                }
            }
        }
        // Copies just the characters; assigning `line` itself would share its buffer, spare
        // capacity included, and keep that for each row.
        folded_[static_cast<size_t>(r)] = QString(line.constData(), line.size());
    }
    folded_generation_ = model->generation();
    folded_valid_ = true;
}

// An empty search accepts a row before anything is folded, so a table nobody searches never pays
// for the folded texts.
bool SortProxy::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const
{
    if (needle_.isEmpty())
        return true;
    // A search holding the end mark itself could match across two cells of a folded row, so it is
    // tested cell by cell.
    if (!rows_model_ || source_parent.isValid() || needle_.contains(FOLD_END))
        return row_holds(source_row, source_parent);
    // The flag falls with the source's signals; the generation and row count are compared as well,
    // so that freshness does not hang on a signal alone. The count also keeps `source_row` inside
    // `folded_` for the lookup below.
    if (!folded_valid_ || folded_generation_ != rows_model_->generation()
        || folded_.size() != static_cast<size_t>(rows_model_->rowCount()))
        fold_rows();
    return folded_[static_cast<size_t>(source_row)].contains(needle_);
}

void SortProxy::setSourceModel(QAbstractItemModel* source)
{
    // Drops the connections to the former source, whose changes would otherwise go on marking the
    // new source's folded texts stale.
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    // Null when the source is not a RowsModel; filtering and sorting then take their general
    // paths, and `fold_rows` is not reached.
    rows_model_ = qobject_cast<const RowsModel*>(source);
    folded_valid_ = false;
    folded_.clear();
    if (source) {
        // Any change of the rows makes the folded texts stale; connected
        // before the proxy's own handlers, which filter the changed rows again.
        const auto stale = [this] { folded_valid_ = false; };
        connect(source, &QAbstractItemModel::dataChanged, this, stale);
        connect(source, &QAbstractItemModel::modelReset, this, stale);
        connect(source, &QAbstractItemModel::layoutChanged, this, stale);
        connect(source, &QAbstractItemModel::rowsInserted, this, stale);
        connect(source, &QAbstractItemModel::rowsRemoved, this, stale);
        connect(source, &QAbstractItemModel::rowsMoved, this, stale);
    }
    QSortFilterProxyModel::setSourceModel(source);
}

// Compares keys that the model holds ready by column and source row. For equal keys in rows 2 and
// 5, an ascending sort asks lessThan(2, 5) and gets 2 < 5; a descending one asks with the sides
// swapped, and 5 > 2 again puts row 2 first.
bool SortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // Called some n log n times in a sort: no casts or text compares in here.
    const RowsModel* model = rows_model_;
    if (!model || left.model() != model || left.column() != right.column())
        return QSortFilterProxyModel::lessThan(left, right);
    const int c = left.column();
    const int l = left.row();
    const int r = right.row();
    // Numbers are tested both ways round with `<`, so that equal ones fall through to the row
    // order below, as equal texts do.
    if (model->numeric_key(c)) {
        const auto& keys = model->number_keys(c);
        if (keys[l] < keys[r])
            return true;
        if (keys[r] < keys[l])
            return false;
    } else {
        const int order = model->text_keys(c)[l].compare(model->text_keys(c)[r]);
        if (order != 0)
            return order < 0;
    }
    // Equal keys keep the rows' order as given, in either direction: Qt's
    // stable sort would keep the previous sort's order instead, and its
    // descending sort asks lessThan(right, left).
    return sortOrder() == Qt::AscendingOrder ? l < r : l > r;
}

QVariant SortProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The header asks this when another column's header is clicked: the new
    // column sorts in the direction the list sorts now.
    if (role == Qt::InitialSortOrderRole && orientation == Qt::Horizontal)
        return int(sortOrder());
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

// ---------------------------------------------------------------- delegates

LatinDelegate::LatinDelegate(const Column& column, DataTable* table)
    : QStyledItemDelegate(table), latin_if_(column.latin ? std::function<bool(const RowMap&)>{} : column.latin_if),
      table_(table)
{
}

// The constructor leaves the test empty for a column that is Latin throughout, so no test means
// yes. With a test, an index that leads to no row counts as not Latin.
bool LatinDelegate::latin_at(const QModelIndex& index) const
{
    if (!latin_if_)
        return true;
    const RowMap* row = table_->row_at(index);
    return row && latin_if_(*row);
}

// Size and weight are taken over from the cell's own font, so a bold or enlarged cell stays so.
// The metrics must change along with the font, since the text is measured and shortened by them.
void LatinDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!latin_at(index))
        return;
    QFont font = latin_font();
    font.setPointSizeF(option->font.pointSizeF());
    font.setWeight(option->font.weight());
    option->font = font;
    option->fontMetrics = QFontMetrics(font);
}

CheckDelegate::CheckDelegate(const Column& column, QObject* parent) : QStyledItemDelegate(parent), column(column) {}

void CheckDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    p->save();
    // The base paint is not called, so the selection's background has to be drawn here or a
    // selected row would show a gap at this cell.
    if (option.state & QStyle::State_Selected)
        p->fillRect(option.rect, QColor(C()[u"primary_soft"]));
    // Ticked means the stored value reads as exactly 1: true, 1 and "1" tick the box, while null,
    // 0 and 2 leave it empty.
    const bool ticked = index.data(Qt::UserRole).toDouble() == 1.0;
    const QPoint c = option.rect.center();
    // The box is 18 wide around the cell's centre, moved by half a pixel: a centre of (100, 20)
    // puts its corner at (91.5, 11.5).
    const QRectF box(c.x() - 9 + 0.5, c.y() - 9 + 0.5, 18, 18);
    p->setRenderHint(QPainter::Antialiasing, true);
    const QColor color(column.check_color.isEmpty() ? C()[u"primary"] : column.check_color);
    if (ticked) {
        QPainterPath path;
        path.addRoundedRect(box, 5, 5);
        p->fillPath(path, color);
        QPen pen(QColor(QStringLiteral("#FFFFFF")), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p->setPen(pen);
        const QPointF o = box.topLeft();
        const QPointF pts[3] = {o + QPointF(4.5, 9.5), o + QPointF(8, 13), o + QPointF(13.5, 5.5)};
        p->drawPolyline(pts, 3);
    } else {
        p->setPen(QPen(QColor(C()[u"border_strong"]), 1.6));
        p->setBrush(QColor(C()[u"surface"]));
        p->drawRoundedRect(box, 5, 5);
    }
    p->restore();
}

ButtonsDelegate::ButtonsDelegate(const Column& column, DataTable* table, QObject* parent)
    : QStyledItemDelegate(parent), column(column), table(table)
{
}

// Returns indexes into `column.buttons`, not places on screen: with the second of three buttons
// hidden the result is 0 and 2. `_rects` lays out as many places, and painting and clicking pair
// the two lists by position. Without a row no test runs and each button counts as shown.
QList<int> ButtonsDelegate::_visible(const RowMap* row) const
{
    QList<int> out;
    for (int i = 0; i < column.buttons.size(); ++i) {
        const auto& entry = column.buttons[i];
        bool shown = true;
        if (entry.show_if && row) {
            try {
                shown = entry.show_if(*row);
            } catch (...) {
                shown = true;  // a failing test never hides a button
            }
        }
        if (shown)
            out.append(i);
    }
    return out;
}

// Centres the buttons as a group, so they close up when one is hidden: three take three sizes and
// two gaps, and the first starts half that total left of the centre. No buttons give an empty
// list.
QList<QRect> ButtonsDelegate::_rects(const QRect& rect, const RowMap* row) const
{
    const int n = int(_visible(row).size());
    const int total = n > 0 ? n * SIZE + (n - 1) * GAP : 0;
    const QPoint c = rect.center();
    const int x = c.x() - total / 2;
    const int y = c.y() - SIZE / 2;
    QList<QRect> out;
    for (int j = 0; j < n; ++j)
        out.append(QRect(x + j * (SIZE + GAP), y, SIZE, SIZE));
    return out;
}

void ButtonsDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    p->save();
    if (option.state & QStyle::State_Selected)
        p->fillRect(option.rect, QColor(C()[u"primary_soft"]));
    p->setRenderHint(QPainter::Antialiasing, true);
    const int view_row = index.row();
    const RowMap* data = table->row_at(index);
    const QList<int> vis = _visible(data);
    const QList<QRect> rects = _rects(option.rect, data);
    // `show_if` has run separately for each of the two lists, so the loop ends with the shorter
    // one.
    for (int j = 0; j < rects.size() && j < vis.size(); ++j) {
        const int b = vis[j];
        // `_hover` holds the view row and the button's index in the column, as `editorEvent`
        // stores them; comparing with the place `j` would light the wrong button once one is
        // hidden.
        const bool hot = _hover == qMakePair(view_row, b);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(hot ? C()[u"primary_soft"] : C()[u"surface2"]));
        p->drawRoundedRect(rects[j], 7, 7);
        const QPixmap pm = app::ui::icons::icon(column.buttons[b].icon, hot ? C()[u"primary"] : C()[u"muted"], 15)
                               .pixmap(15, 15);
        const QPoint c = rects[j].center();
        p->drawPixmap(c.x() - 7, c.y() - 7, pm);
    }
    p->restore();
}

// Finds the button under the pointer from the same lists that `paint` uses, so a click meets what
// is drawn. A move just updates the highlight; a release runs the button's action. It returns true
// only when a release landed on a button, and leaves other events to the view.
bool ButtonsDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseMove)
        return false;
    const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
    RowMap* data = table->row_at(index);
    const QList<int> vis = _visible(data);
    const QList<QRect> rects = _rects(option.rect, data);
    int hit = -1;
    for (int j = 0; j < rects.size() && j < vis.size(); ++j) {
        if (rects[j].contains(pos)) {
            hit = vis[j];
            break;
        }
    }
    if (event->type() == QEvent::MouseMove) {
        // Over a gap or the cell's margin `hit` is -1, which matches no button, so the old
        // highlight goes out.
        const QPair<int, int> now(index.row(), hit);
        if (now != _hover) {
            _hover = now;
            // Repaints the whole viewport, because the button that loses the highlight may be in
            // another row.
            table->viewport()->update();
        }
        return false;
    }
    if (hit < 0)
        return false;
    // An action may replace the table's rows, so `row` is not touched again once it has run.
    if (RowMap* row = table->row_at(index); row && column.buttons[hit].action)
        column.buttons[hit].action(*row);
    return true;
}

// ---------------------------------------------------------------- DataTable

DataTable::DataTable(Columns cols, QWidget* parent, const QString& stretch_key)
    : QTableView(parent), columns(std::move(cols))
{
    model_ = new RowsModel(columns, this);
    proxy = new SortProxy(this);
    // Asks the view at the time of the search, so the proxy needs no list of hidden columns of its
    // own. It is set before the source model so that it is in place for any filtering.
    proxy->column_shown = [this](int c) { return !isColumnHidden(c); };
    proxy->setSourceModel(model_);
    setModel(proxy);

    setSortingEnabled(true);
    // Turning sorting on sorts at once by the header's current indicator. Clearing the indicator
    // and sorting by -1 bring back the order in which the rows were given, which `visible_rows`
    // also tests for.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    proxy->sort(-1);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setWordWrap(false);

    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(36);
    // Every row has the same height: a long list never measures its rows.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    auto* header = horizontalHeader();
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setMinimumSectionSize(50);
    // Fitting a column to its content measures the rows in view, not a
    // thousand: a long list lands without a stall.
    header->setResizeContentsPrecision(FIT_ROWS);
    header->setSectionResizeMode(QHeaderView::Interactive);

    for (int i = 0; i < columns.size(); ++i) {
        const Column& col = columns[i];
        // A starting width, used until rows arrive; `size_to_content` then treats it as the least
        // the column may have.
        if (col.width > 0)
            setColumnWidth(i, col.width);
        if (col.kind == QStringLiteral("check")) {
            auto* d = new CheckDelegate(col, this);
            // The view does not own a column's delegate; the table does, as the parent passed to
            // it.
            _delegates.append(d);
            setItemDelegateForColumn(i, d);
        } else if (col.kind == QStringLiteral("buttons")) {
            auto* d = new ButtonsDelegate(col, this, this);
            _delegates.append(d);
            setItemDelegateForColumn(i, d);
            // Without tracking, move events come only while a mouse button is held, and neither
            // the button highlight nor the hand cursor would follow the pointer.
            setMouseTracking(true);
        } else {
            if (col.is_copyable())
                setMouseTracking(true);
            if (col.latin || col.latin_if) {
                auto* d = new LatinDelegate(col, this);
                _delegates.append(d);
                setItemDelegateForColumn(i, d);
            }
        }
    }

    // An empty or unknown key leaves -1, and the last column then fills the spare width instead.
    int stretch = -1;
    for (int i = 0; i < columns.size() && !stretch_key.isEmpty(); ++i) {
        if (columns[i].key == stretch_key) {
            stretch = i;
            break;
        }
    }
    stretch_col_ = stretch;
    if (stretch >= 0)
        header->setSectionResizeMode(stretch, QHeaderView::Stretch);
    else
        header->setStretchLastSection(true);

    connect(this, &QAbstractItemView::doubleClicked, this, &DataTable::_dbl);
    connect(this, &QAbstractItemView::clicked, this, &DataTable::_click);
    // Connected after `setModel`, which gives the view a new selection model; a connection made
    // earlier would stay with the old one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { _sel(); });

    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, [this] {
        // The menu is built anew at each opening, so its ticks show the columns as they stand now.
        QMenu* menu = columns_menu();
        exec_menu(menu, QCursor::pos());
        menu->deleteLater();
    });
}

// The rows go in before the sizing, which measures them. An empty list does not use up the one
// sizing, so the first list with rows sets the widths, and later lists leave alone what the user
// has dragged.
void DataTable::set_rows(Rows rows)
{
    model_->set_rows(std::move(rows));
    if (!sized_ && !model_->rows().isEmpty())
        size_to_content();
}

// Sets how many rows the header reads when it measures a column. A viewport 700 high with rows of
// 36 gives 700 / 36 + 1 = 20, the part row at the bottom included, unless FIT_ROWS is lower. A
// hidden table has no settled height and uses FIT_ROWS.
void DataTable::measure_rows_in_view()
{
    const int row_height = std::max(1, verticalHeader()->defaultSectionSize());
    const int rows = isVisible() ? viewport()->height() / row_height + 1 : FIT_ROWS;
    horizontalHeader()->setResizeContentsPrecision(std::clamp(rows, 1, FIT_ROWS));
}

void DataTable::set_rows(const QList<QVariantMap>& rows) { set_rows(app::core::db::from_maps(rows)); }

// Gives each text column the widest of its set width, its title and its measured cells; ticks and
// buttons keep their set width. A run on a hidden table is noted in `sized_hidden_`, so that
// `showEvent` repeats it.
void DataTable::size_to_content()
{
    sized_ = true;
    // Applies the style sheet's font first; a table not yet shown would otherwise be measured in
    // another font.
    ensurePolished();
    measure_rows_in_view();
    measured_.clear();
    const bool shown = isVisible();
    sized_hidden_ = !shown;
    auto* header = horizontalHeader();
    for (int i = 0; i < columns.size(); ++i) {
        const Column& col = columns[i];
        if (col.kind == QStringLiteral("check") || col.kind == QStringLiteral("buttons"))
            continue;
        const int content = std::max(sizeHintForColumn(i), header->sectionSizeHint(i));
        const int width = std::max(col.width, content);
        // Widths are handed on, for `ColumnFit` to reuse, only when measured on a visible table.
        if (shown)
            measured_.insert(i, width);
        // The stretch column's need is just remembered here; `fit_stretch` can judge it once the
        // other columns have their widths.
        if (i == stretch_col_)
            stretch_need_ = width;
        else
            setColumnWidth(i, width);
    }
    fit_stretch();
}

// Lets the column stretch while the others leave it enough room, and otherwise holds it at its
// need so that the table scrolls sideways. With a viewport of 800 and a need of 200, others of 550
// leave 250 and it stretches; others of 650 leave 150 and it is set to 200. Nothing happens before
// the first sizing, when the need is still 0.
void DataTable::fit_stretch()
{
    if (stretch_col_ < 0 || stretch_need_ <= 0 || isColumnHidden(stretch_col_))
        return;
    auto* header = horizontalHeader();
    int others = 0;
    for (int i = 0; i < columns.size(); ++i)
        if (i != stretch_col_ && !isColumnHidden(i))
            others += columnWidth(i);
    const bool room = viewport()->width() - others >= stretch_need_;
    const QHeaderView::ResizeMode mode = room ? QHeaderView::Stretch : QHeaderView::Interactive;
    // The mode is set only when it differs, as this runs at each resize and setting it makes the
    // header lay out its sections again.
    if (header->sectionResizeMode(stretch_col_) != mode)
        header->setSectionResizeMode(stretch_col_, mode);
    if (!room && columnWidth(stretch_col_) < stretch_need_)
        setColumnWidth(stretch_col_, stretch_need_);
}

void DataTable::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    measure_rows_in_view();
    fit_stretch();
}

// Runs the sizing again for a table that got its rows while hidden. `size_to_content` clears the
// flag now that the table is visible, so showing it a second time keeps the user's widths.
void DataTable::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    if (sized_hidden_ && !model_->rows().isEmpty())
        size_to_content();
}

// Turns an index of either the proxy or the model into a row of the model: in a sorted list the
// view's row 0 may be the model's row 7. An invalid or outdated index gives -1, which callers must
// test before they use it.
int DataTable::_model_row(const QModelIndex& index) const
{
    if (!index.isValid())
        return -1;
    const int r = index.model() == proxy ? proxy->mapToSource(index).row() : index.row();
    return r >= 0 && r < model_->rows().size() ? r : -1;
}

Rows DataTable::visible_rows() const
{
    // Unsorted and unfiltered, the view shows the model's rows in their order.
    if (proxy->sortColumn() < 0 && proxy->rowCount() == model_->rowCount())
        return model_->rows();
    Rows out;
    const int n = proxy->rowCount();
    out.reserve(n);
    for (int r = 0; r < n; ++r) {
        const int m = proxy->mapToSource(proxy->index(r, 0)).row();
        if (m >= 0)
            out.append(model_->rows()[m]);
    }
    return out;
}

Columns DataTable::shown_columns() const
{
    Columns out;
    for (int i = 0; i < columns.size(); ++i)
        if (!isColumnHidden(i))
            out.append(columns[i]);
    return out;
}

// Returns a copy of the first selected row, so the caller's row outlives a change of the list. It
// goes by the selection, not by the current index, and is empty when nothing is selected.
std::optional<RowMap> DataTable::current() const
{
    const QModelIndexList sel = selectionModel()->selectedRows();
    if (sel.isEmpty())
        return std::nullopt;
    const int r = _model_row(sel.first());
    if (r < 0)
        return std::nullopt;
    return model_->rows()[r];
}

// Points at the model's own row, not a copy, so a change made through it lands in the model; do
// not keep the pointer once the rows are replaced. Null when the index leads to no row.
RowMap* DataTable::row_at(const QModelIndex& index)
{
    const int r = _model_row(index);
    return r < 0 ? nullptr : &model_->row_ref(r);
}

// Looks through the rows now shown, from the top, and takes the first with this id. A row hidden
// by the search is not found, and the selection then stays as it was.
void DataTable::select_id(const QVariant& rid)
{
    const int n = proxy->rowCount();
    for (int r = 0; r < n; ++r) {
        const QModelIndex idx = proxy->index(r, 0);
        const int m = proxy->mapToSource(idx).row();
        if (m < 0)
            continue;
        if (model_->rows()[m].value(QStringLiteral("id")) == rid) {
            selectRow(r);
            scrollTo(idx, QAbstractItemView::EnsureVisible);
            return;
        }
    }
}

// Takes a row of the view, not of the model, and replaces the whole selection in any selection
// mode. A row out of range changes nothing.
void DataTable::selectRow(int row)
{
    if (row < 0 || row >= proxy->rowCount())
        return;
    selectionModel()->setCurrentIndex(proxy->index(row, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void DataTable::filter_text(const QString& text)
{
    _refilter([&] { proxy->set_search(text); });
}

// Runs a change that may hide rows and, if the current row goes, moves to the nearest row still
// shown. Say the view showed model rows 4, 7, 2, 9 with 7 current, and the change hides 7 and 2:
// single selection looks down first and lands on 9, other modes look up first and land on 4.
void DataTable::_refilter(const std::function<void()>& change)
{
    const QModelIndex current = currentIndex();
    const qsizetype selected = selectionModel()->selectedRows().size();
    // The rows shown before, by their model rows, to find the current row's neighbours.
    std::vector<int> shown_before;
    if (current.isValid()) {
        shown_before.reserve(static_cast<size_t>(proxy->rowCount()));
        for (int r = 0; r < proxy->rowCount(); ++r)
            shown_before.push_back(proxy->mapToSource(proxy->index(r, 0)).row());
    }
    change();
    const bool single = selectionMode() == QAbstractItemView::SingleSelection;
    bool moved = false;
    if (current.isValid() && !currentIndex().isValid()) {
        // After the change `current` is outdated as an index; just its row and column numbers are
        // used, the row as a place in `shown_before`.
        const int from = current.row();
        const int rows = int(shown_before.size());
        const auto still_shown = [&](int r) {
            return proxy->mapFromSource(model_->index(shown_before[static_cast<size_t>(r)], current.column()));
        };
        QModelIndex next;
        const auto look = [&](int step) {
            for (int r = from + step; r >= 0 && r < rows && !next.isValid(); r += step)
                next = still_shown(r);
        };
        look(single ? 1 : -1);
        // Looks the other way only if the first look found nothing, since its loop does not start
        // once `next` is valid.
        look(single ? -1 : 1);
        if (next.isValid()) {
            moved = true;
            // In single selection the new current row is selected too; in the other modes only the
            // current index moves, and the user's selection is left as it is.
            if (single)
                setCurrentIndex(next);
            else
                selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
        }
    }
    // A move in single selection has already been reported through `selectionChanged`. In the
    // other cases listeners are told here if the number of selected rows changed.
    if (!(moved && single) && selectionModel()->selectedRows().size() != selected)
        _sel();
}

// Gives a cell's value in the form to paste elsewhere. An amount reading `-1,234.50` becomes
// `-1234.5`, while a code reading `AB-12 34` loses its separators and becomes `AB1234`. An empty
// result means there is nothing to copy.
QString copy_text(const QVariant& raw, bool money)
{
    QString text = raw.isNull() ? QString() : plain_text(raw);
    text = app::core::jalali::to_latin_digits(text).trimmed();
    const int type = raw.typeId();
    const bool number = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
                        || type == QMetaType::ULongLong || type == QMetaType::Double || type == QMetaType::Float
                        || type == QMetaType::Long || type == QMetaType::Short;
    // A money column is read as a number even when its value is stored as text; in other columns
    // the stored type decides.
    if (money || number) {
        // A number keeps its sign and its decimal point; grouping goes.
        static const QRegularExpression grouping(QStringLiteral("[\\s,،٬]"));
        text.remove(grouping);
        // The sign is noted before the loop, which keeps digits and the first point and drops the
        // rest.
        const bool negative = text.startsWith(QLatin1Char('-'));
        QString kept;
        bool point = false;
        for (QChar ch : text) {
            if (ch.isDigit() && ch.unicode() < 128)
                kept += ch;
            else if (ch == QLatin1Char('.') && !point) {
                kept += ch;
                point = true;
            }
        }
        // Zeros are cut only behind a decimal point, so `1500` stays whole, `12.00` becomes `12`
        // and `.50` becomes `0.5`.
        if (point) {
            while (kept.endsWith(QLatin1Char('0')))
                kept.chop(1);
            if (kept.endsWith(QLatin1Char('.')))
                kept.chop(1);
            if (kept.startsWith(QLatin1Char('.')))
                kept.prepend(QLatin1Char('0'));
        }
        bool any_digit = false;
        for (QChar ch : kept)
            any_digit = any_digit || ch.isDigit();
        // A lone dash or point holds no digit and gives an empty text, not a stray sign.
        if (!any_digit)
            return {};
        return negative ? QStringLiteral("-") + kept : kept;
    }
    static const QRegularExpression separators(QStringLiteral("[\\s\\-_,،٬.]"));
    text.remove(separators);
    return text;
}

void DataTable::copy_cell(const RowMap& row, const Column& col)
{
    // A column's own `copy_value` goes before the stored value, so what is copied can differ from
    // what the cell shows.
    const QVariant raw = col.copy_value ? col.copy_value(row) : row.value(col.key);
    const QString text = copy_text(raw, col.kind == QStringLiteral("money"));
    if (text.isEmpty()) {
        toast(this, QStringLiteral("این خانه چیزی برای کپی ندارد."), 2600, QStringLiteral("error"));
        return;
    }
    QApplication::clipboard()->setText(text);
    // Just the message is shortened, to 32 characters and a mark; the clipboard has the full text.
    const QString shown = text.size() > 32 ? text.left(32) + QStringLiteral("…") : text;
    toast(this, QStringLiteral("کپی شد: ") + shown, 2600, QStringLiteral("success"));
}

void DataTable::_click(const QModelIndex& index)
{
    if (!index.isValid() || index.column() >= columns.size())
        return;
    const Column& col = columns[index.column()];
    RowMap* row = row_at(index);
    if (!row)
        return;
    // A tick column without a handler is not toggled; it falls through to the copy test like any
    // other column.
    if (col.kind == QStringLiteral("check") && col.on_toggle) {
        // Nothing is written to the row here: the handler gets the model's own row and the
        // opposite of its present state.
        col.on_toggle(*row, !is_set(row->value(col.key)));
        // The handler may have changed the row in place without any model signal, so the prepared
        // keys are dropped and the view repainted by hand.
        model_->invalidate_keys();
        viewport()->update();
    } else if (col.is_copyable()) {
        copy_cell(*row, col);
    }
}

void DataTable::_dbl(const QModelIndex& index)
{
    if (!index.isValid() || index.column() >= columns.size())
        return;
    // Quick clicks on a tick would otherwise open the row as well.
    if (columns[index.column()].kind == QStringLiteral("check"))
        return;
    if (RowMap* row = row_at(index))
        emit activated_row(row->to_map());
}

// Listeners get the row as a map, or a null value when no row is selected, so they must test for
// null.
void DataTable::_sel()
{
    const auto row = current();
    emit selected_row(row ? QVariant(row->to_map()) : QVariant());
}

void DataTable::mouseMoveEvent(QMouseEvent* event)
{
    const QModelIndex idx = indexAt(event->position().toPoint());
    const bool hand = idx.isValid() && idx.column() < columns.size() && columns[idx.column()].is_copyable();
    viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QTableView::mouseMoveEvent(event);
}

// ---------------------------------------------------------------- column chooser

namespace {
QString setting_key(const QString& store_key) { return QStringLiteral("cols_hidden_") + store_key; }
}  // namespace

// A stored choice replaces the default altogether: `a,b` hides the columns with those two keys and
// shows the rest, even one the default would hide. `ctx` is used again at each save, so it must
// live as long as columns can be changed; without it or a store key the choice holds for this
// table alone.
void DataTable::enable_column_chooser(app::services::base::Context* ctx, const QString& store_key,
                                      const std::optional<QStringList>& default_hidden)
{
    _ctx = ctx;
    _store_key = store_key;
    QStringList hidden = default_hidden.value_or(QStringList());
    if (ctx && !store_key.isEmpty()) {
        const QVariant stored = ctx->db.get_setting(setting_key(store_key));
        if (!stored.isNull())
            hidden = stored.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    }
    // Sets each column both ways, so nothing stays hidden from an earlier call.
    for (int i = 0; i < columns.size(); ++i)
        setColumnHidden(i, hidden.contains(columns[i].key));
    _refilter([this] { proxy->refilter(); });
}

// The search is brought up to date before the early return, since it must follow the shown columns
// even where nothing is stored. Keys are joined by commas and split at them on reading, so a
// column key must not hold one.
void DataTable::_save_hidden()
{
    _refilter([this] { proxy->refilter(); });
    if (!_ctx || _store_key.isEmpty())
        return;
    QStringList keys;
    for (int i = 0; i < columns.size(); ++i)
        if (isColumnHidden(i))
            keys.append(columns[i].key);
    try {
        _ctx->db.set_setting(setting_key(_store_key), keys.join(QLatin1Char(',')));
    } catch (...) {
        // The columns stay as the user set them; a lost choice is no error.
    }
}

// The stretch column is fitted last, as the room left for it depends on which of the others are
// shown.
void DataTable::toggle_column(int index, bool visible)
{
    setColumnHidden(index, !visible);
    _save_hidden();
    fit_stretch();
}

QMenu* DataTable::columns_menu()
{
    auto* menu = new QMenu(this);
    menu->setLayoutDirection(Qt::RightToLeft);
    QAction* caption = menu->addAction(QStringLiteral("ستون‌های قابل نمایش را تیک بزنید"));
    caption->setEnabled(false);
    menu->addSeparator();
    for (int i = 0; i < columns.size(); ++i) {
        // A check box inside a widget action leaves the menu open when clicked, so several columns
        // can be changed in one go.
        auto* action = new QWidgetAction(menu);
        const QString title = columns[i].title.isEmpty() ? QStringLiteral("—") : columns[i].title;
        auto* box = new QCheckBox(title);
        // Set before the connection is made, so that filling the menu does not itself toggle and
        // save a column.
        box->setChecked(!isColumnHidden(i));
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) { toggle_column(i, on); });
        action->setDefaultWidget(box);
        menu->addAction(action);
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("نمایش همه ستون‌ها"), this, [this] { show_all_columns(); });
    return menu;
}

// All columns are shown first and then saved together, which filters and writes the setting once
// instead of once a column.
void DataTable::show_all_columns()
{
    for (int i = 0; i < columns.size(); ++i)
        setColumnHidden(i, false);
    _save_hidden();
}

void DataTable::show_column(const QString& key)
{
    for (int i = 0; i < columns.size(); ++i) {
        // A column already shown is passed over, so a needless call neither filters again nor
        // writes the setting. `hide_column` does the same the other way round.
        if (columns[i].key == key && isColumnHidden(i)) {
            setColumnHidden(i, false);
            _save_hidden();
        }
    }
}

void DataTable::hide_column(const QString& key)
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].key == key && !isColumnHidden(i)) {
            setColumnHidden(i, true);
            _save_hidden();
        }
    }
}

QToolButton* DataTable::columns_button(app::services::base::Context* ctx, const QString& store_key,
                                       const std::optional<QStringList>& default_hidden)
{
    enable_column_chooser(ctx, store_key, default_hidden);
    // Made without a parent; it gets one when the caller puts it in a layout.
    auto* btn = new QToolButton();
    btn->setText(QStringLiteral("ستون‌ها"));
    btn->setToolTip(QStringLiteral("ستون‌ها"));
    btn->setIcon(app::ui::icons::icon(QStringLiteral("settings"), C()[u"text"], 17));
    btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btn->setCursor(Qt::PointingHandCursor);
    // The theme's colours are read once, as the button is made, and stay in its style sheet.
    btn->setStyleSheet(QStringLiteral("QToolButton{background:") + C()[u"surface"]
                       + QStringLiteral(";border:1px solid ") + C()[u"border"]
                       + QStringLiteral(";border-radius:9px;padding:6px 10px;color:") + C()[u"text"]
                       + QStringLiteral(";} QToolButton:hover{background:") + C()[u"surface2"]
                       + QStringLiteral(";}QToolButton::menu-indicator{image:none;}"));
    QPointer<QToolButton> guard(btn);
    connect(btn, &QToolButton::clicked, this, [this, guard] {
        if (!guard)
            return;
        QMenu* menu = columns_menu();
        // Opens under the button's lower left corner, turned into screen coordinates.
        exec_menu(menu, guard->mapToGlobal(guard->rect().bottomLeft()));
        menu->deleteLater();
    });
    return btn;
}

}  // namespace app::ui::widgets
