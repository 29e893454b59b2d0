#pragma once
// Layouts that never cut or squeeze their items: a flow layout that wraps its
// items onto further lines, a row that stacks its columns when narrow, and a
// frameless vertical scroll area for content taller than its window.

#include <QFrame>
#include <QLayout>
#include <QList>
#include <QTabWidget>
#include <QWidget>

#include <optional>

class QGridLayout;
class QScrollArea;
class QStackedLayout;
class QStackedWidget;

namespace app::ui::widgets {

// A layout that keeps its items in a list of its own and deletes them with itself.
class ItemListLayout : public QLayout {
public:
    using QLayout::QLayout;
    ~ItemListLayout() override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

protected:
    QList<QLayoutItem*> _items;
};

// Gives every item exactly its size hint and starts a new line when the next
// item does not fit. The first item stands at the leading edge of the
// application's direction (the right edge in a right-to-left application).
// One spacing serves between items and between lines. Filling, the items of
// a line that can grow share out what it has to spare.
class FlowLayout : public ItemListLayout {
    Q_OBJECT
public:
    explicit FlowLayout(QWidget* parent = nullptr, int margin = 0, int spacing = 8);
    void set_fill(bool fill)
    {
        _fill = fill;
        invalidate();
    }

    void addItem(QLayoutItem* item) override;
    // `index` is clamped into 0..count: a negative index inserts at the front.
    void insertItem(int index, QLayoutItem* item);
    void insertWidget(int index, QWidget* widget);
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    // The height the items need in the width of `rect`; places them unless `test_only`.
    int _do(const QRect& rect, bool test_only) const;
    bool _fill = false;
};

// A bar of two groups: the first at the leading edge and the second at the
// trailing edge of one line while both fit there at their size hints, the
// second under the first, at the trailing edge, once they do not. Each group
// is one item (a widget holding its buttons); further items are refused.
class EndsLayout : public ItemListLayout {
    Q_OBJECT
public:
    explicit EndsLayout(QWidget* parent = nullptr, int spacing = 8);

    void addItem(QLayoutItem* item) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    // Whether both groups stand on one line in a bar `width` wide.
    bool one_line(int width) const;
};

// Two or more columns side by side with equal stretch; one under the other at
// full width once the row is narrower than its threshold, and back side by side
// only once it is 40 px wider than the threshold.
class ResponsiveRow : public QWidget {
    Q_OBJECT
public:
    explicit ResponsiveRow(const QList<QWidget*>& widgets, int min_each = 380, int spacing = 14,
                           QWidget* parent = nullptr);
    // Places `widget` after the others. A widget made with the row as its
    // parent and added before it is filled is styled once, in its place.
    void add(QWidget* widget);
    int _threshold() const;
    bool is_stacked() const { return _stacked.value_or(false); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void _apply(bool stacked);
    QList<QWidget*> _widgets;
    int _min_each;
    std::optional<bool> _stacked;
    QGridLayout* _grid;
};

// Cards in a grid of `columns` columns of equal stretch, card i at row i div
// n and column i mod n, so they keep their reading order; where the grid is
// narrower than n columns of its cards need (their widest minimum in each
// column and the spacing), n is halved, down to one column. It asks for no
// more width than its narrowest arrangement.
class ColumnsGrid : public QWidget {
    Q_OBJECT
public:
    explicit ColumnsGrid(const QList<QWidget*>& widgets, int columns, int spacing = 12, QWidget* parent = nullptr);
    // Places `card` after the others. A card made with the grid as its
    // parent and added before it is filled is styled once, in its place.
    void add(QWidget* card);
    int columns() const { return _columns; }
    // The width `columns` columns of the cards need.
    int _need(int columns) const;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;

private:
    void _fit();
    void _apply(int columns);
    QList<QWidget*> _widgets;
    int _most;
    int _columns = 0;
    QGridLayout* _grid;
};

// A caption and its box as one item of a flow layout, so that a wrap never
// parts them; the caption stands at the leading side of the box.
QWidget* with_caption(QWidget* caption, QWidget* box, int spacing = 6);
// The same host, still empty and made in `parent`: a caption and then a box,
// each made in it (or unpolished) and added to its layout in turn, are styled
// once, where they stay.
QWidget* caption_host(QWidget* parent, int spacing = 6);

// `content` in a frameless, transparent scroll area that follows the content's
// width and scrolls vertically when the window is too low for it (a large
// display scale, a small screen); no horizontal scroll bar. The focused field
// is kept in view (`keep_focus_in_view`). Given a `parent`, the area is made
// there: with `content` handed over still empty and filled afterwards,
// nothing Qt has polished (the area's scroll bars, the content's boxes) is
// moved, and styled again, as the page opens.
QScrollArea* scrolled(QWidget* content, QWidget* parent = nullptr);
// `card` alone in a frameless, transparent scroll area, at least 340 px wide
// and at most `max_width` and the bar: a column of a tab that scrolls by
// itself. Made in `parent` with the card still empty and filled after,
// nothing of it is styled twice.
QScrollArea* scrolled_card(QWidget* card, int max_width, QWidget* parent = nullptr);

// Scrolls `area` so that `w`, a widget inside it, shows whole with room for
// the caption above it (a widget taller than the view: its top).
void show_whole(QScrollArea* area, QWidget* w);

// `stack` asks for the room of the page it shows, not for that of the widest
// page it holds: a page built once, or a tab shown once, no longer widens
// every other page beyond the window.
void size_by_shown_page(QStackedWidget* stack);

// The pages of an area that shows one at a time, sized and measured by the
// page shown alone. Qt's stack asks every page it holds for its size and its
// height at a width, and so lays out the wrapped texts of every page again at
// each change of the window's layout: with every section of the window
// opened, that held the UI thread for 50–150 ms a time.
class PageStack : public QFrame {
public:
    explicit PageStack(QWidget* parent = nullptr);
    int addWidget(QWidget* page);
    QWidget* currentWidget() const;
    void setCurrentWidget(QWidget* page);
    int currentIndex() const;
    int count() const;
    QWidget* widget(int index) const;
    int indexOf(const QWidget* page) const;

private:
    QStackedLayout* _pages;
};

// Tabs measured for their height by the tab shown alone (see `PageStack`);
// the tabs behind it do not lengthen it either.
class ShownPageTabs : public QTabWidget {
public:
    explicit ShownPageTabs(QWidget* parent = nullptr);
    int heightForWidth(int width) const override;
};

// Whenever the keyboard focus lands in a widget inside `root` (by Tab, by
// Return moving on or by the program), every scroll area between that widget
// and `root` scrolls it into view, the innermost first. Qt does so by itself
// only for Tab. A widget focused by a mouse press is left where it is.
void keep_focus_in_view(QWidget* root);

}  // namespace app::ui::widgets
