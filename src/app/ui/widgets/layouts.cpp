#include "app/ui/widgets/layouts.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidgetItem>

namespace app::ui::widgets {

FlowLayout::FlowLayout(QWidget* parent, int margin, int spacing) : QLayout(parent)
{
    setContentsMargins(margin, margin, margin, margin);
    setSpacing(spacing);
}

FlowLayout::~FlowLayout()
{
    while (!_items.isEmpty())
        delete _items.takeLast();
}

void FlowLayout::addItem(QLayoutItem* item)
{
    _items.append(item);
}

void FlowLayout::insertItem(int index, QLayoutItem* item)
{
    _items.insert(std::clamp(index, 0, int(_items.size())), item);
}

void FlowLayout::insertWidget(int index, QWidget* widget)
{
    addChildWidget(widget);
    insertItem(index, new QWidgetItem(widget));
    invalidate();
}

int FlowLayout::count() const
{
    return int(_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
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

int FlowLayout::_do(const QRect& rect, bool test_only) const
{
    const QMargins m = contentsMargins();
    const QRect eff = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = eff.x();
    int y = eff.y();
    int line_h = 0;
    const int space = spacing();
    const bool rtl = QApplication::isRightToLeft();
    for (QLayoutItem* item : _items) {
        const QSize hint = item->sizeHint();
        const int w = hint.width();
        const int h = hint.height();
        if (line_h > 0 && x + w > eff.right() + 1) {
            x = eff.x();
            y += line_h + space;
            line_h = 0;
        }
        if (!test_only) {
            const int px = rtl ? eff.right() - (x - eff.x()) - w + 1 : x;
            item->setGeometry(QRect(px, y, w, h));
        }
        x += w + space;
        line_h = std::max(line_h, h);
    }
    return y + line_h - rect.y() + m.bottom();
}

ResponsiveRow::ResponsiveRow(const QList<QWidget*>& widgets, int min_each, int spacing, QWidget* parent)
    : QWidget(parent), _widgets(widgets), _min_each(min_each), _grid(new QGridLayout(this))
{
    _grid->setContentsMargins(0, 0, 0, 0);
    _grid->setSpacing(spacing);
    _apply(false);
}

int ResponsiveRow::_threshold() const
{
    const int n = std::max(1, int(_widgets.size()));
    const int gaps = _grid->spacing() * (n - 1);
    const int floor = _min_each * n + gaps;
    int need = 0;
    for (const QWidget* w : _widgets)
        need += std::max(w->minimumSizeHint().width(), w->minimumWidth());
    return std::max(floor, need + gaps);
}

void ResponsiveRow::_apply(bool stacked)
{
    if (_stacked == stacked)
        return;
    _stacked = stacked;
    for (QWidget* w : _widgets)
        _grid->removeWidget(w);
    for (int i = 0; i < _widgets.size(); ++i) {
        if (stacked)
            _grid->addWidget(_widgets[i], i, 0);
        else
            _grid->addWidget(_widgets[i], 0, i);
    }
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
    if (_stacked.value_or(false)) {
        if (width() >= t + 40)
            _apply(false);
    } else if (width() < t) {
        _apply(true);
    }
}

QWidget* with_caption(QWidget* caption, QWidget* box, int spacing)
{
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("Transparent"));
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    row->addWidget(caption);
    row->addWidget(box);
    return host;
}

QScrollArea* scrolled(QWidget* content)
{
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes to the content's fields; the area scrolls the focused one into view.
    area->setFocusPolicy(Qt::NoFocus);
    area->setObjectName(QStringLiteral("Transparent"));
    content->setObjectName(content->objectName().isEmpty() ? QStringLiteral("Transparent") : content->objectName());
    area->setWidget(content);
    area->viewport()->setAutoFillBackground(false);
    keep_focus_in_view(area);
    return area;
}

void show_whole(QScrollArea* area, QWidget* w)
{
    constexpr int caption_room = 40;
    constexpr int below = 8;
    // Qt's own way first: sideways, and the text cursor of a text box.
    area->ensureWidgetVisible(w, 0, 0);
    QScrollBar* bar = area->verticalScrollBar();
    const int top = w->mapTo(area->widget(), QPoint(0, 0)).y() - caption_room;
    const int bottom = top + caption_room + w->height() + below;
    const int view = area->viewport()->height();
    if (bottom - top > view || top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + view)
        bar->setValue(bottom - view);
}


void keep_focus_in_view(QWidget* root)
{
    QObject::connect(qApp, &QApplication::focusChanged, root, [root](QWidget*, QWidget* now) {
        if (!now || now == root || !root->isAncestorOf(now))
            return;
        for (QWidget* up = now->parentWidget(); up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up); area && area->widget() && area->widget()->isAncestorOf(now))
                show_whole(area, now);
            if (up == root)
                break;
        }
    });
}

}  // namespace app::ui::widgets
