#pragma once
// Checks of a laid-out window as a user sees it: widgets of one bar that
// overlap, labels that do not show their whole text, and widgets that lie
// (in part) outside what their window shows; a label that counts its measuring.

#include <QLabel>
#include <QList>
#include <QRect>
#include <QStringList>

class QTableView;
class QWidget;

namespace app::ui::widgets {
class DataTable;
}

namespace testing_support {

// The visible widgets a user reads as separate items of `root`: its children,
// and the children of plain holders (a bare QWidget or QFrame that only groups
// a label with its box), descending no further into compound widgets.
QList<QWidget*> bar_items(QWidget* root);

// One line per fault among `items` (mapped into `root`): two items whose
// rectangles intersect, an item reaching out of `root`, an item narrower than
// its minimum size hint, and a label whose text is wider than the label.
QStringList overlap_faults(QWidget* root, const QList<QWidget*>& items);

// The part of `w` that its window shows: its rectangle in window coordinates,
// cut by every ancestor (scroll area viewports included) and by the screen.
QRect visible_part(const QWidget* w);

// One line per visible leaf widget under `root` (the fields of a form, their
// labels and buttons) that its window does not show whole.
QStringList hidden_parts(QWidget* root);

// `hidden_parts` for a window whose fields scroll: one line per scroll area
// that scrolls sideways, and per leaf widget not shown whole even once its
// scroll areas are scrolled to it.
QStringList unreachable_parts(QWidget* root);

// One line per column of `list` named by `keys` that a user cannot read whole
// as the list opens: a column hidden, narrower than its longest shown value or
// its title, or lying (in part) outside the list's width, so that it takes a
// sideways scroll to see.
QStringList cut_columns(app::ui::widgets::DataTable* list, const QStringList& keys);

// One line per shown column of `list` that lies (in part) outside the list's
// width as it opens, unscrolled, and one more when the list scrolls sideways
// at all; given `only`, those columns alone, wherever the list scrolls.
QStringList columns_out_of_view(const QTableView* list, const QList<int>& only = {});

// One line per label shown under `root` that does not show its whole text:
// a one-line label narrower than its text, a wrapped one lower than its text
// needs at its width.
QStringList cut_labels(QWidget* root);

// A short name of `w` for a fault line: its object name, class and text.
QString describe_widget(const QWidget* w);

// A word-wrapped label that counts how often its height for a width is worked
// out: a page the window does not show should never be measured.
class MeasuredLabel : public QLabel {
public:
    explicit MeasuredLabel(const QString& text) : QLabel(text) { setWordWrap(true); }
    int heightForWidth(int width) const override
    {
        ++measured;
        return QLabel::heightForWidth(width);
    }
    mutable int measured = 0;
};

// A page or tab holding `label` at its top.
QWidget* page_holding(QLabel* label);

}  // namespace testing_support
