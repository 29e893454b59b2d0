/*
 * Arranges widgets by the width they are given: wrapping lines, two groups at opposite ends, rows
 * that stack, grids that drop columns, and stacks and scroll areas sized by their content. The
 * layout classes measure and place from the same line-break test, so the height they announce
 * matches what they then draw. `ResponsiveRow` and `ColumnsGrid` instead move their widgets about
 * in a QGridLayout when a resize crosses the width they need. The page stacks report the size of
 * the shown page and announce a change of page upwards. `keep_focus_in_view` follows the
 * application's focus and scrolls through `show_whole`.
 */
#include "app/ui/widgets/layouts.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QWidgetItem>

#include <algorithm>

namespace app::ui::widgets {

ItemListLayout::~ItemListLayout()
{
    // QLayout leaves its items to the subclass that stores them. Deleting a widget's item does not
    // delete the widget, which belongs to its parent.
    while (!_items.isEmpty())
        delete _items.takeLast();
}

int ItemListLayout::count() const
{
    return int(_items.size());
}

QLayoutItem* ItemListLayout::itemAt(int index) const
{
    // Null past the end is part of Qt's contract: code walking a layout counts up until it gets
    // null.
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem* ItemListLayout::takeAt(int index)
{
    // The item leaves the list without being deleted; from here on the caller owns it.
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

FlowLayout::FlowLayout(QWidget* parent, int margin, int spacing) : ItemListLayout(parent)
{
    setContentsMargins(margin, margin, margin, margin);
    setSpacing(spacing);
}

void FlowLayout::addItem(QLayoutItem* item)
{
    _items.append(item);
}

void FlowLayout::insertItem(int index, QLayoutItem* item)
{
    // Any index is accepted: -1 puts the item first, unlike Qt's box layouts where it appends, and
    // one past the end puts it last.
    _items.insert(std::clamp(index, 0, int(_items.size())), item);
}

void FlowLayout::insertWidget(int index, QWidget* widget)
{
    // The widget must become a child of the layout's parent widget first; wrapping it in an item
    // does not do that.
    addChildWidget(widget);
    insertItem(index, new QWidgetItem(widget));
    // `insertItem` only changes the list, so the new arrangement has to be requested here.
    invalidate();
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return _do(QRect(0, 0, width, 0), true);
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    _do(rect, false);
}

QSize FlowLayout::sizeHint() const
{
    // The widest single item is all the width it asks for; the height for a real width comes from
    // `heightForWidth`.
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    QSize s;
    for (const QLayoutItem* item : _items)
        s = s.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// Breaks the items into lines, then measures each line and, unless `test_only`, places its items.
// Returns the full height with margins. `heightForWidth` and `setGeometry` both come through here,
// so they cannot disagree on where lines break.
int FlowLayout::_do(const QRect& rect, bool test_only) const
{
    const QMargins m = contentsMargins();
    const QRect eff = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    const int space = spacing();
    const bool rtl = QApplication::isRightToLeft();
    // The lines first, as runs of items, so that a filled line knows its spare room.
    QList<std::pair<int, int>> lines;  // first item, one past the last
    int x = 0;
    for (int i = 0; i < _items.size(); ++i) {
        const int w = _items[i]->sizeHint().width();
        // With 100 px of room, a gap of 10 and three items of 40, the second ends at 90 and stays,
        // while the third would end at 140 and opens a new line. The test against the line's first
        // item lets an item wider than the room stand alone instead of leaving an empty line
        // before it.
        if (lines.isEmpty() || (i > lines.last().first && x + w > eff.width())) {
            lines.append({i, i});
            x = 0;
        }
        lines.last().second = i + 1;
        x += w + space;
    }
    int y = eff.y();
    for (int l = 0; l < lines.size(); ++l) {
        const auto [first, end] = lines[l];
        // One gap is added up front because the loop takes a gap off with every item, though n
        // items have only n - 1 between them: 110 - 50 - 50 leaves the true 10 px for two items of
        // 40 in 100.
        int spare = eff.width() + space;
        int growing = 0;
        int line_h = 0;
        for (int i = first; i < end; ++i) {
            const QSize hint = _items[i]->sizeHint();
            spare -= hint.width() + space;
            line_h = std::max(line_h, hint.height());
            growing += _items[i]->maximumSize().width() > hint.width() ? 1 : 0;
        }
        if (!test_only) {
            int at = 0;
            int given = 0;
            for (int i = first; i < end; ++i) {
                const QSize hint = _items[i]->sizeHint();
                int w = hint.width();
                if (_fill && spare > 0 && _items[i]->maximumSize().width() > w) {
                    // Dividing running totals loses no pixel to rounding: 10 spare px among 3
                    // growing items give 3, 3 and 4. `growing` cannot be 0 here, since this item
                    // passed the same test when it was counted. What an item's maximum width cuts
                    // off its share is not handed to the others.
                    const int share = spare * (given + 1) / growing - spare * given / growing;
                    w = std::min(w + share, _items[i]->maximumSize().width());
                    ++given;
                }
                // QRect::right() is the last pixel inside, hence the + 1: in a 100 px line from 0,
                // a first item of 40 starts at 99 - 0 - 40 + 1 = 60.
                const int px = rtl ? eff.right() - at - w + 1 : eff.x() + at;
                _items[i]->setGeometry(QRect(px, y, w, hint.height()));
                at += w + space;
            }
        }
        // The gap goes between lines only, not under the last one.
        y += line_h + (l + 1 < lines.size() ? space : 0);
    }
    // `y` began below the top margin, so the difference already holds that margin and only the
    // bottom one is added.
    return y - rect.y() + m.bottom();
}

EndsLayout::EndsLayout(QWidget* parent, int spacing) : ItemListLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

void EndsLayout::addItem(QLayoutItem* item)
{
    if (_items.size() < 2) {
        _items.append(item);
        return;
    }
    // A layout owns the item it is handed, so a refused one must be deleted here. Its widget
    // survives that and is hidden, since nothing would give it a place.
    qWarning("EndsLayout holds two groups; a third is dropped");
    if (QWidget* w = item->widget())
        w->hide();
    delete item;
}

Qt::Orientations EndsLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

bool EndsLayout::hasHeightForWidth() const
{
    return true;
}

bool EndsLayout::one_line(int width) const
{
    // `width` includes the margins, so callers pass the full width and not the inner one. Groups
    // of 100 and 150 with a gap of 10 and no margins share a line at 260 px and split at 259.
    const QMargins m = contentsMargins();
    int need = m.left() + m.right();
    for (const QLayoutItem* item : _items)
        need += item->sizeHint().width();
    if (_items.size() == 2)
        need += spacing();
    return need <= width;
}

int EndsLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    int h = 0;
    // Side by side the taller group counts; stacked, the heights add up with a gap between them.
    // Heights 30 and 20 with a gap of 6 give 30 or 56.
    for (const QLayoutItem* item : _items)
        h = one_line(width) ? std::max(h, item->sizeHint().height())
                            : h + (h > 0 ? spacing() : 0) + item->sizeHint().height();
    return h + m.top() + m.bottom();
}

QSize EndsLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    // The preferred width is that of both groups on one line, whereas `minimumSize` asks only for
    // the wider one, so that a narrow window can still force the two-line form.
    QSize s(_items.size() == 2 ? spacing() : 0, 0);
    for (const QLayoutItem* item : _items)
        s = QSize(s.width() + item->sizeHint().width(), std::max(s.height(), item->sizeHint().height()));
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize EndsLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    QSize s;
    for (const QLayoutItem* item : _items)
        s = s.expandedTo(item->minimumSize());
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void EndsLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QMargins m = contentsMargins();
    const QRect eff = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    const bool together = one_line(rect.width());
    // The parent widget's own direction is used, so a widget set against the application's
    // direction is laid out by its own.
    const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : QApplication::layoutDirection();
    int line_h = 0;
    for (const QLayoutItem* item : _items)
        line_h = std::max(line_h, item->sizeHint().height());
    int y = eff.y();
    for (int i = 0; i < _items.size(); ++i) {
        QLayoutItem* item = _items[i];
        const QSize hint = item->sizeHint();
        // The lower bound is itself cut to the room there is: std::clamp needs its low limit not
        // to exceed the high one, which a group with a least width above the room would break.
        const int w = std::clamp(hint.width(), std::min(item->minimumSize().width(), eff.width()), eff.width());
        // On a shared line both groups get the tallest one's height, which lines them up; stacked,
        // each keeps its own.
        const int h = together ? line_h : hint.height();
        // In logical terms, leading at the left; mirrored for right to left.
        const int x = i == 0 ? eff.x() : eff.right() + 1 - w;
        // The position depends on the group and not on the line, so a second group on its own line
        // still sits at the trailing edge. For right to left the first group ends up at the right.
        item->setGeometry(QStyle::visualRect(direction, eff, QRect(x, y, w, h)));
        if (!together)
            y += h + spacing();
    }
}

ResponsiveRow::ResponsiveRow(const QList<QWidget*>& widgets, int min_each, int spacing, QWidget* parent)
    : QWidget(parent), _widgets(widgets), _min_each(min_each), _grid(new QGridLayout(this))
{
    _grid->setContentsMargins(0, 0, 0, 0);
    _grid->setSpacing(spacing);
    // `_stacked` holds no value yet and so differs from false; this first call is therefore not
    // skipped and fills the grid.
    _apply(false);
}

void ResponsiveRow::add(QWidget* widget)
{
    const int i = int(_widgets.size());
    _widgets << widget;
    // The widget is appended to the arrangement in use, without a new look at the threshold; the
    // next resize decides whether the row still fits.
    if (_stacked.value_or(false)) {
        _grid->addWidget(widget, i, 0);
    } else {
        _grid->addWidget(widget, 0, i);
        _grid->setColumnStretch(i, 1);
    }
    updateGeometry();
}

int ResponsiveRow::_threshold() const
{
    // Counting at least one widget keeps the number of gaps from going negative in an empty row.
    const int n = std::max(1, int(_widgets.size()));
    const int gaps = _grid->spacing() * (n - 1);
    const int floor = _min_each * n + gaps;
    int need = 0;
    for (const QWidget* w : _widgets)
        need += std::max(w->minimumSizeHint().width(), w->minimumWidth());
    // The larger of two needs wins. Three widgets with `_min_each` 200 and a gap of 10 ask for
    // 620; if their own least widths sum to 700, the row stacks below 720 instead.
    return std::max(floor, need + gaps);
}

void ResponsiveRow::_apply(bool stacked)
{
    if (_stacked == stacked)
        return;
    _stacked = stacked;
    // removeWidget takes a widget out of the grid but leaves it alive as a child, ready to be
    // added elsewhere.
    for (QWidget* w : _widgets)
        _grid->removeWidget(w);
    for (int i = 0; i < _widgets.size(); ++i) {
        if (stacked)
            _grid->addWidget(_widgets[i], i, 0);
        else
            _grid->addWidget(_widgets[i], 0, i);
    }
    // A grid's column count does not shrink when its columns empty, and an empty column with a
    // stretch would still claim width, so all stretches are cleared before the ones in use are
    // set.
    for (int c = 0; c < _grid->columnCount(); ++c)
        _grid->setColumnStretch(c, 0);
    if (stacked) {
        _grid->setColumnStretch(0, 1);
    } else {
        for (int c = 0; c < _widgets.size(); ++c)
            _grid->setColumnStretch(c, 1);
    }
}

void ResponsiveRow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int t = _threshold();
    // The 40 px between the two limits keep the row from flipping back and forth around one width.
    // With a threshold of 620 it stacks at 619 and returns to one line only at 660; in between it
    // stays as it is.
    if (_stacked.value_or(false)) {
        if (width() >= t + 40)
            _apply(false);
    } else if (width() < t) {
        _apply(true);
    }
}

ColumnsGrid::ColumnsGrid(const QList<QWidget*>& widgets, int columns, int spacing, QWidget* parent)
    : QWidget(parent), _widgets(widgets), _most(std::max(1, columns)), _grid(new QGridLayout(this))
{
    _grid->setContentsMargins(0, 0, 0, 0);
    _grid->setSpacing(spacing);
    // Starts with the most columns; the first resize narrows that if needed. `_most` is at least
    // 1, so the divisions by the column count hold.
    _apply(_most);
}

void ColumnsGrid::add(QWidget* card)
{
    const int i = int(_widgets.size());
    _widgets << card;
    // Cards fill row by row: with 3 columns, card 4 (counted from 0) goes to row 1, column 1.
    _grid->addWidget(card, i / _columns, i % _columns);
    updateGeometry();
}

int ColumnsGrid::_need(int columns) const
{
    // A column is as wide as its widest card, and column c holds cards c, c + columns and so on.
    // Least widths 100, 200, 150 and 120 in 2 columns with a gap of 10 need 150 + 200 + 10 = 360.
    int need = _grid->spacing() * (columns - 1);
    for (int c = 0; c < columns; ++c) {
        int widest = 0;
        for (int i = c; i < _widgets.size(); i += columns)
            widest = std::max({widest, _widgets[i]->minimumSizeHint().width(), _widgets[i]->minimumWidth()});
        need += widest;
    }
    return need;
}

QSize ColumnsGrid::minimumSizeHint() const
{
    // The width is that of a single column. With the present columns' width instead, a layout
    // above would not make the grid narrower, and it could not drop to fewer columns. The height
    // is that of the present arrangement.
    return {_need(1), _grid->minimumSize().height()};
}

void ColumnsGrid::_apply(int columns)
{
    // Stopping here when nothing changes also ends the chain of layout requests: a rearrangement
    // causes a new request, `event` calls `_fit` again, and that finds the same count.
    if (_columns == columns)
        return;
    _columns = columns;
    for (QWidget* w : _widgets)
        _grid->removeWidget(w);
    for (int c = 0; c < _grid->columnCount(); ++c)
        _grid->setColumnStretch(c, 0);
    for (int i = 0; i < _widgets.size(); ++i)
        _grid->addWidget(_widgets[i], i / columns, i % columns);
    for (int c = 0; c < columns; ++c)
        _grid->setColumnStretch(c, 1);
    updateGeometry();
}

void ColumnsGrid::_fit()
{
    int columns = _most;
    // Each fit starts again from `_most`, so columns come back when there is room. Halving takes 4
    // to 2 to 1, but 3 straight to 1; a single column is accepted even if it does not fit.
    while (columns > 1 && _need(columns) > width())
        columns /= 2;
    _apply(columns);
}

void ColumnsGrid::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    _fit();
}

bool ColumnsGrid::event(QEvent* e)
{
    // A card whose text changed may need another arrangement at the same width.
    if (e->type() == QEvent::LayoutRequest)
        _fit();
    return QWidget::event(e);
}

QWidget* with_caption(QWidget* caption, QWidget* box, int spacing)
{
    QWidget* host = caption_host(nullptr, spacing);
    // Adding them to the layout makes both widgets children of the host, which itself has no
    // parent until the caller places it.
    host->layout()->addWidget(caption);
    host->layout()->addWidget(box);
    return host;
}

QWidget* caption_host(QWidget* parent, int spacing)
{
    auto* host = new QWidget(parent);
    host->setObjectName(QStringLiteral("Transparent"));
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return host;
}

namespace {

// A scroll area without a horizontal scroll bar that asks for the width its
// content needs at least, and room for the vertical bar beside it: otherwise
// a layout gives it the content's width alone, and once the vertical bar
// shows it cuts the content's far edge.
class FollowingArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize minimumSizeHint() const override { return _with_content(QScrollArea::minimumSizeHint(), true); }
    QSize sizeHint() const override { return _with_content(QScrollArea::sizeHint(), false); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The content's least width changed: the area's does too.
        if (watched == widget() && e->type() == QEvent::LayoutRequest)
            updateGeometry();
        // The base class watches its content through this same filter, so its handling must still
        // run.
        return QScrollArea::eventFilter(watched, e);
    }

private:
    QSize _with_content(QSize hint, bool least) const
    {
        const QWidget* content = widget();
        // Where a horizontal bar may appear, the content can be reached by scrolling, so Qt's own
        // hint stands.
        if (!content || horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            return hint;
        const int need = least ? std::max(content->minimumSizeHint().width(), content->minimumWidth())
                               : content->sizeHint().width();
        const int frame = 2 * frameWidth();
        // The hint is only raised, never lowered. A content of 300 px beside a bar of 12 with no
        // frame asks for 312, whether or not the bar is showing.
        hint.setWidth(std::max(hint.width(), need + verticalScrollBar()->sizeHint().width() + frame));
        return hint;
    }
};

}  // namespace

QScrollArea* scrolled(QWidget* content, QWidget* parent)
{
    auto* area = new FollowingArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes to the content's fields; the area scrolls the focused one into view.
    area->setFocusPolicy(Qt::NoFocus);
    area->setObjectName(QStringLiteral("Transparent"));
    // A name the content already has is kept, since the sheet's rules for it depend on that name.
    content->setObjectName(content->objectName().isEmpty() ? QStringLiteral("Transparent") : content->objectName());
    area->setWidget(content);
    // The content paints its own face (a card its rounded one); the area
    // turns on the fill of what it is given, which would paint the whole
    // rectangle, square at a card's corners.
    content->setAutoFillBackground(false);
    content->installEventFilter(area);
    area->viewport()->setAutoFillBackground(false);
    keep_focus_in_view(area);
    return area;
}

QScrollArea* scrolled_card(QWidget* card, int max_width, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setObjectName(QStringLiteral("Transparent"));
    area->viewport()->setObjectName(QStringLiteral("Transparent"));
    area->setWidget(card);
    // The card paints its own rounded face (see `scrolled`).
    card->setAutoFillBackground(false);
    area->setMaximumWidth(max_width + 16);
    area->setMinimumWidth(340);
    return area;
}

void show_whole(QScrollArea* area, QWidget* w)
{
    constexpr int caption_room = 40;
    constexpr int below = 8;
    // Qt's own way first: sideways, and the text cursor of a text box.
    area->ensureWidgetVisible(w, 0, 0);
    QScrollBar* bar = area->verticalScrollBar();
    // `top` is measured in the content's coordinates, the scale the scroll bar's value uses, so
    // `w` must lie inside the area's content. It includes 40 px above the widget, where its
    // caption stands.
    const int top = w->mapTo(area->widget(), QPoint(0, 0)).y() - caption_room;
    const int bottom = top + caption_room + w->height() + below;
    const int view = area->viewport()->height();
    // What is taller than the view, or starts above it, is aligned at the top so that its
    // beginning shows; otherwise the view moves down just far enough. A widget at 500, 30 high, in
    // a view of 200 at value 0 has its bottom at 538, so the bar goes to 338. The bar itself
    // limits values outside its range.
    if (bottom - top > view || top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + view)
        bar->setValue(bottom - view);
}


void size_by_shown_page(QStackedWidget* stack)
{
    static const char* const own_policy = "velcurin_own_size_policy";
    const auto follow = [stack] {
        for (int i = 0; i < stack->count(); ++i) {
            QWidget* page = stack->widget(i);
            // The page's own policy is kept once, before the first overwrite; storing it on a
            // later pass would record the Ignored set below. A policy given to the page afterwards
            // is replaced by the kept one.
            if (!page->property(own_policy).isValid())
                page->setProperty(own_policy, QVariant::fromValue(page->sizePolicy()));
            // The stack measures every page but those whose size policy is ignored.
            page->setSizePolicy(page == stack->currentWidget() ? page->property(own_policy).value<QSizePolicy>()
                                                               : QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored));
        }
        stack->updateGeometry();
    };
    QObject::connect(stack, &QStackedWidget::currentChanged, stack, follow);
    // Covers the page shown now. A page added later is only handled at the next change of page.
    follow();
}

namespace {

// What a layout takes as a widget's least size (as Qt's own layouts reckon it).
QSize least_size(const QWidget* w)
{
    // Each direction is reckoned alone: Ignored gives 0, a policy that may shrink gives the least
    // hint, any other the larger hint. With hints of 120 and 80, Preferred yields 80 and Fixed
    // 120.
    const QSizePolicy policy = w->sizePolicy();
    const QSize hint = w->sizeHint();
    const QSize least_hint = w->minimumSizeHint();
    QSize s(0, 0);
    if (policy.horizontalPolicy() != QSizePolicy::Ignored)
        s.setWidth(policy.horizontalPolicy() & QSizePolicy::ShrinkFlag ? least_hint.width()
                                                                       : std::max(hint.width(), least_hint.width()));
    if (policy.verticalPolicy() != QSizePolicy::Ignored)
        s.setHeight(policy.verticalPolicy() & QSizePolicy::ShrinkFlag ? least_hint.height()
                                                                      : std::max(hint.height(), least_hint.height()));
    s = s.boundedTo(w->maximumSize());
    // A minimum size set outright comes last and beats both the hints and the maximum; 0 means
    // none was set.
    if (w->minimumSize().width() > 0)
        s.setWidth(w->minimumSize().width());
    if (w->minimumSize().height() > 0)
        s.setHeight(w->minimumSize().height());
    // Hints may be -1 where a widget has none; they end as 0.
    return s.expandedTo(QSize(0, 0));
}

// Measures the current page alone, where QStackedLayout takes the largest of all pages, so a tall
// hidden page does not stretch the shown one. An empty stack measures 0 by 0.
class ShownPageLayout : public QStackedLayout {
public:
    using QStackedLayout::QStackedLayout;
    QSize sizeHint() const override
    {
        const QWidget* page = currentWidget();
        if (!page)
            return {0, 0};
        QSize s = page->sizeHint();
        if (page->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
            s.setWidth(0);
        if (page->sizePolicy().verticalPolicy() == QSizePolicy::Ignored)
            s.setHeight(0);
        return s.expandedTo(QSize(0, 0));
    }
    QSize minimumSize() const override
    {
        const QWidget* page = currentWidget();
        return page ? least_size(page) : QSize(0, 0);
    }
    bool hasHeightForWidth() const override
    {
        const QWidget* page = currentWidget();
        return page && page->hasHeightForWidth();
    }
    int heightForWidth(int width) const override
    {
        const QWidget* page = currentWidget();
        // A page without a height for its width answers -1, which must not reach the layout above
        // as a size.
        return page ? std::max(page->heightForWidth(width), 0) : 0;
    }
};

}  // namespace

PageStack::PageStack(QWidget* parent) : QFrame(parent), _pages(new ShownPageLayout(this))
{
    // Its size is that of the page shown: another page shown, another size.
    connect(_pages, &QStackedLayout::currentChanged, this, [this] { updateGeometry(); });
}

int PageStack::addWidget(QWidget* page) { return _pages->addWidget(page); }

QWidget* PageStack::currentWidget() const { return _pages->currentWidget(); }

void PageStack::setCurrentWidget(QWidget* page) { _pages->setCurrentWidget(page); }

int PageStack::currentIndex() const { return _pages->currentIndex(); }

int PageStack::count() const { return _pages->count(); }

QWidget* PageStack::widget(int index) const { return _pages->widget(index); }

int PageStack::indexOf(const QWidget* page) const { return _pages->indexOf(page); }

ShownPageTabs::ShownPageTabs(QWidget* parent) : QTabWidget(parent) {}

int ShownPageTabs::heightForWidth(int width) const
{
    QWidget* page = currentWidget();
    // Tabs at the side take width and not height, so the sum below does not fit them; Qt's own
    // answer is used, as it is with no page.
    if (!page || (tabPosition() != North && tabPosition() != South))
        return QTabWidget::heightForWidth(width);
    // Qt's sum for the tab shown alone: the frame's padding, the tab bar (or
    // the corner widgets, if taller) and the page at the width left for it.
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    option.state = QStyle::State_None;
    const QSize padding = style()->sizeFromContents(QStyle::CT_TabWidget, &option, QSize(0, 0), this);
    int bar = 0;
    // A bar that hides itself with fewer than two tabs takes no height.
    if (!(tabBarAutoHide() && count() < 2))
        bar = std::min(tabBar()->sizeHint().height(), usesScrollButtons() ? 200 : QWIDGETSIZE_MAX);
    for (const Qt::Corner corner : {Qt::TopLeftCorner, Qt::TopRightCorner})
        if (const QWidget* w = cornerWidget(corner))
            bar = std::max(bar, w->sizeHint().height());
    // The page is asked at the width inside the padding. At width 400 with a padding of 10 by 12
    // and a bar of 30, a page 200 high at 390 px gives 12 + 30 + 200 = 242.
    return padding.height() + bar + std::max(page->heightForWidth(width - padding.width()), 0);
}

void keep_focus_in_view(QWidget* root)
{
    // `root` is the connection's context, so the watching ends when it is destroyed and the
    // captured pointer is not used after that.
    QObject::connect(qApp, &QApplication::focusChanged, root, [root](QWidget*, QWidget* now) {
        // `now` is null when the application loses focus altogether.
        if (!now || now == root || !root->isAncestorOf(now))
            return;
        // A widget clicked is in view where the mouse is: scrolling it now
        // would move it from under the button before its release, and the
        // click would land on another row (a tick box selecting instead).
        if (QGuiApplication::mouseButtons() != Qt::NoButton)
            return;
        // Nested areas are served from the innermost outwards, up to and including `root`. The
        // ancestor test leaves out widgets that belong to an area but not to its content, such as
        // its scroll bars, for which `show_whole` could not map a position.
        for (QWidget* up = now->parentWidget(); up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up); area && area->widget() && area->widget()->isAncestorOf(now))
                show_whole(area, now);
            if (up == root)
                break;
        }
    });
}

}  // namespace app::ui::widgets
