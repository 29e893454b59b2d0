/*
 * Measures a laid-out widget tree and returns one line of text per fault, so an empty list means
 * nothing was found. Two walks gather the widgets: `collect` stops at compound widgets, for the
 * checks of a bar, and `leaves` goes down to the innermost ones, for the checks against the
 * window. Rectangles are mapped into one common ancestor before they are compared, so the layout
 * must be done before a check is called. Most checks only read sizes, but `unreachable_parts` also
 * scrolls and turns the event loop.
 */
#include "support/layout_checks.h"

#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/layouts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QCoreApplication>
#include <QScrollBar>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace testing_support {

namespace {

// A holder only groups other widgets: a bare QWidget or QFrame with a layout.
bool is_holder(const QWidget* w)
{
    const QMetaObject* meta = w->metaObject();
    // The meta-objects are compared exactly, so a QLabel, though it derives from QFrame, is no
    // holder. A subclass without Q_OBJECT shares its base's meta-object and does count as one.
    return w->layout() && (meta == &QWidget::staticMetaObject || meta == &QFrame::staticMetaObject);
}

QRect rect_in(const QWidget* w, const QWidget* root)
{
    // `root` must be `w` itself or one of its ancestors, as mapTo walks up the parents.
    return QRect(w->mapTo(root, QPoint(0, 0)), w->size());
}

// The width the label's text needs on one line, its margins included.
// The width of the label's widest line of text.
int text_width(const QLabel* label)
{
    QString text = label->text();
    // Markup is stripped first, or the tags would count as shown text.
    if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    int widest = 0;
    // Only written line breaks split the text: "ab" over "abcd" is as wide as "abcd".
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
    return widest;
}

int text_need(const QLabel* label)
{
    const QMargins m = label->contentsMargins();
    // An unset indent is -1 and must not narrow the need: text of 100 px with margin 4 and no
    // contents margins needs 100 + 8 + 0 = 108.
    return text_width(label) + m.left() + m.right() + 2 * label->margin() + std::max(label->indent(), 0);
}

void collect(QWidget* parent, QWidget* root, QList<QWidget*>& out)
{
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // Visibility is asked relative to `root`, so a page that is not on screen can still be
        // checked. Child windows such as dialogs have their own coordinates and are left out.
        if (!w || w->isWindow() || !w->isVisibleTo(root) || w->width() <= 0 || w->height() <= 0)
            continue;
        // The holder itself is not listed, since it would overlap its own children.
        if (is_holder(w))
            collect(w, root, out);
        else
            out << w;
    }
}

// Widgets a form shows that hold no other shown widget, without the inner
// parts of lists, scroll bars and the scroll areas' bar holders.
void leaves(QWidget* parent, QWidget* root, QList<QWidget*>& out)
{
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || !w->isVisibleTo(root) || w->width() <= 0 || w->height() <= 0)
            continue;
        // The test is on the end of the object name alone: a form's own widget named so is skipped
        // with everything inside it.
        if (qobject_cast<QScrollBar*>(w) || w->objectName().endsWith(QLatin1String("container")))
            continue;
        // These count as one field each, so inner parts such as the line edit of an editable combo
        // box are not listed apart.
        if (qobject_cast<QAbstractItemView*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w)
            || qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w)) {
            out << w;
            continue;
        }
        // An unchanged count after the descent means nothing inside was listed, which makes `w` a
        // leaf itself, for example a frame whose children are all hidden.
        const qsizetype before = out.size();
        leaves(w, root, out);
        if (out.size() == before)
            out << w;
    }
}

}  // namespace

QString describe_widget(const QWidget* w)
{
    QString text;
    if (const auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    else if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text().isEmpty() ? b->toolTip() : b->text();
    else if (const auto* c = qobject_cast<const QComboBox*>(w))
        text = c->currentText().isEmpty() ? c->toolTip() : c->currentText();
    else if (const auto* e = qobject_cast<const QLineEdit*>(w))
        text = e->text().isEmpty() ? e->placeholderText() : e->text();
    else
        text = w->toolTip();
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char('#') + w->objectName();
    // Gives for example QLabel#total «Sum»; the text is cut to 40 characters to keep a fault line
    // short.
    return text.isEmpty() ? name : name + QStringLiteral(" «") + text.left(40) + QStringLiteral("»");
}

QList<QWidget*> bar_items(QWidget* root)
{
    QList<QWidget*> out;
    collect(root, root, out);
    return out;
}

QStringList overlap_faults(QWidget* root, const QList<QWidget*>& items)
{
    QStringList faults;
    const auto size_text = [](const QRect& r) {
        return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    for (int i = 0; i < items.size(); ++i) {
        const QRect a = rect_in(items[i], root);
        if (!root->rect().contains(a))
            faults << describe_widget(items[i]) + QStringLiteral(" reaches out of the page ") + size_text(a);
        // A widget without a minimum size hint reports -1, and the explicit minimum, at least 0,
        // then wins.
        const int least = std::max(items[i]->minimumSizeHint().width(), items[i]->minimumWidth());
        // A widget with the Ignored policy has agreed to any width, so its hint is no limit.
        if (items[i]->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored && items[i]->width() < least)
            faults << describe_widget(items[i]) + QStringLiteral(" squeezed to %1 of %2 px").arg(items[i]->width()).arg(least);
        if (const auto* label = qobject_cast<const QLabel*>(items[i]);
            label && !label->wordWrap() && label->pixmap().isNull() && text_need(label) > label->width())
            faults << describe_widget(label) + QStringLiteral(" shows %1 of %2 px").arg(label->width()).arg(text_need(label));
        // Starting at i + 1 reports each pair once: 4 items make 6 comparisons. Items that merely
        // touch do not intersect, such as one 50 px wide at x 0 and the next at x 50.
        for (int j = i + 1; j < items.size(); ++j) {
            const QRect b = rect_in(items[j], root);
            if (a.intersects(b))
                faults << describe_widget(items[i]) + QLatin1Char(' ') + size_text(a) + QStringLiteral(" overlaps ")
                              + describe_widget(items[j]) + QLatin1Char(' ') + size_text(b);
        }
    }
    return faults;
}

QStringList cut_labels(QWidget* root)
{
    QStringList faults;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || label->width() <= 0 || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        // The label's frame and its style sheet's padding and border lie
        // outside its contents rectangle, its margin and indent inside.
        const int room = label->contentsRect().width() - 2 * label->margin() - std::max(label->indent(), 0);
        if (label->wordWrap()) {
            const int need = label->heightForWidth(label->width());
            if (need > label->height())
                faults << describe_widget(label)
                              + QStringLiteral(" is %1 px high of the %2 its text needs").arg(label->height()).arg(need);
            // A wrapped label is judged by height alone; its unbroken text may well be wider than
            // the label.
            continue;
        }
        // `room` already excludes margin and indent, so the bare text width is compared;
        // `text_need` would count them twice. With contents 100 px wide and margin 4, room is 92
        // and a text of 95 is a fault.
        const int need = text_width(label);
        if (need > room)
            faults << describe_widget(label) + QStringLiteral(" shows %1 of %2 px").arg(room).arg(need);
    }
    return faults;
}

QRect visible_part(const QWidget* w)
{
    const QWidget* window = w->window();
    QRect r = rect_in(w, window);
    // Each ancestor clips its children, so a field scrolled out of its viewport ends with an empty
    // rectangle.
    for (const QWidget* a = w->parentWidget(); a && a != window; a = a->parentWidget())
        r &= rect_in(a, window);
    r &= window->rect();
    // The offscreen platform's screen is a nominal 800 x 600: only a real one cuts.
    const QScreen* screen = window->screen();
    // Screen geometry is global and is shifted into window coordinates: for a window at x 300 on a
    // screen 1000 px wide starting at 0, the screen spans -300 to 699.
    if (screen && QGuiApplication::platformName() != QLatin1String("offscreen"))
        r &= screen->availableGeometry().translated(-window->mapToGlobal(QPoint(0, 0)));
    return r;
}

namespace {

QString cut_fault(const QWidget* w, const QRect& whole, const QRect& shown)
{
    return describe_widget(w)
           + QStringLiteral(" shows %1x%2 of %3x%4 at %5,%6")
                 .arg(shown.width())
                 .arg(shown.height())
                 .arg(whole.width())
                 .arg(whole.height())
                 .arg(whole.x())
                 .arg(whole.y());
}

}  // namespace

QStringList hidden_parts(QWidget* root)
{
    QList<QWidget*> found;
    leaves(root, root, found);
    QStringList faults;
    for (const QWidget* w : std::as_const(found)) {
        const QRect whole = rect_in(w, w->window());
        const QRect shown = visible_part(w);
        // Losing a single pixel row or column is already a fault.
        if (shown != whole)
            faults << cut_fault(w, whole, shown);
    }
    return faults;
}

QStringList unreachable_parts(QWidget* root)
{
    QStringList faults;
    for (const QScrollArea* area : root->findChildren<QScrollArea*>())
        if (area->isVisibleTo(root) && area->horizontalScrollBar()->isVisible())
            faults << describe_widget(area) + QStringLiteral(" scrolls sideways");
    QList<QWidget*> found;
    leaves(root, root, found);
    for (QWidget* w : std::as_const(found)) {
        // Scrolling goes from the innermost area outwards and is not undone, so the next widget is
        // measured from where this one left the areas.
        if (visible_part(w) != rect_in(w, w->window())) {
            // A field below the fold is scrolled to, as the focus scrolls to it.
            for (QWidget* a = w->parentWidget(); a && a != root; a = a->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(a); area && area->widget() && area->widget()->isAncestorOf(w))
                    app::ui::widgets::show_whole(area, w);
            // Lets pending layout and scroll events land before the rectangles are read again
            // below.
            QCoreApplication::processEvents();
        }
        const QRect whole = rect_in(w, w->window());
        const QRect shown = visible_part(w);
        if (shown != whole)
            faults << cut_fault(w, whole, shown) + QStringLiteral(" even scrolled to");
    }
    return faults;
}

QStringList cut_columns(app::ui::widgets::DataTable* list, const QStringList& keys)
{
    QStringList faults;
    const QHeaderView* header = list->horizontalHeader();
    for (const QString& key : keys) {
        int c = 0;
        while (c < list->columns.size() && list->columns[c].key != key)
            ++c;
        // The bound is tested first, so an unknown key is reported as not shown and never used as
        // a column number.
        if (c == list->columns.size() || list->isColumnHidden(c)) {
            faults << key + QStringLiteral(" is not shown");
            continue;
        }
        const int width = list->columnWidth(c);
        // QTableView makes sizeHintForColumn protected; through the base class it is public, and
        // the virtual call still reaches the table's own version.
        const int content =
            std::max(static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(c), header->sectionSizeHint(c));
        // This position follows the current scrolling. A column at 380 and 100 px wide ends at
        // 480, outside a viewport of 450.
        const int left = header->sectionViewportPosition(c);
        if (width < content)
            faults << QStringLiteral("%1 is %2 px wide for %3 px of text").arg(key).arg(width).arg(content);
        if (left < 0 || left + width > list->viewport()->width())
            faults << QStringLiteral("%1 lies at %2..%3 in a list %4 px wide")
                          .arg(key)
                          .arg(left)
                          .arg(left + width)
                          .arg(list->viewport()->width());
    }
    return faults;
}

QStringList columns_out_of_view(const QTableView* list, const QList<int>& only)
{
    QStringList faults;
    const QHeaderView* header = list->horizontalHeader();
    const int view = list->viewport()->width();
    for (int c = 0; c < header->count(); ++c) {
        if (list->isColumnHidden(c) || (!only.isEmpty() && !only.contains(c)))
            continue;
        // Where the column stands when the list is not scrolled.
        const int width = list->columnWidth(c);
        const int at = header->sectionPosition(c);
        // Section positions run from the header's start, which is the right edge in a
        // right-to-left list: in a view of 500, a column at 0 and 120 wide has its left at 380,
        // and one at 450 and 100 wide starts at -50, a fault.
        const int left = list->isRightToLeft() ? view - at - width : at;
        if (left < 0 || left + width > view)
            faults << QStringLiteral("column %1 «%2» lies at %3..%4 in a list %5 px wide")
                          .arg(c)
                          .arg(list->model()->headerData(c, Qt::Horizontal).toString())
                          .arg(left)
                          .arg(left + width)
                          .arg(view);
    }
    // With `only` given, the other columns may overflow, so the scroll range proves nothing about
    // the chosen ones.
    if (only.isEmpty() && list->horizontalScrollBar()->maximum() > 0)
        faults << QStringLiteral("the list scrolls sideways");
    return faults;
}

QWidget* page_holding(QLabel* label)
{
    // The page has no parent, so the caller owns it; the label becomes its child and is deleted
    // with it.
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    lay->addWidget(label);
    lay->addStretch(1);
    return page;
}

}  // namespace testing_support
