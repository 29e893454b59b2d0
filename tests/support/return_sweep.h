#pragma once
// Return pressed in every box of a window, and the window walked by Return
// alone, keys sent where the keyboard delivers them: no button may be pressed
// that the window does not name for that box, no box (a question, an error)
// may come up, the window stays, and the walk stops in the last box.

#include "support/keys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStringList>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>

namespace testing_support {

// The boxes of `window` a clerk types into: Tab stops that are no button,
// scroll bar or scroll area (a table, a multi-line text), and not the line
// inside a combo box.
inline QList<QWidget*> typed_boxes(QWidget* window)
{
    QList<QWidget*> boxes;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisibleTo(window) || !w->isEnabled())
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || w->focusProxy())
            continue;
        // Scroll areas hold tables, multi-line texts and whole forms.
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QScrollBar*>(w) || qobject_cast<QAbstractScrollArea*>(w))
            continue;
        if (qobject_cast<QComboBox*>(w->parentWidget()))
            continue;
        if (auto* line = qobject_cast<QLineEdit*>(w); line && line->isReadOnly())
            continue;
        boxes << w;
    }
    return boxes;
}

// The typed boxes of `window` but those in a box of `named`: the boxes a
// sweep presses Return in.
inline QList<QWidget*> swept_boxes(QWidget* window, const QSet<QWidget*>& named)
{
    QList<QWidget*> boxes;
    for (QWidget* box : typed_boxes(window)) {
        bool in_named = false;
        for (QWidget* n : named)
            in_named = in_named || n == box || n->isAncestorOf(box);
        if (!in_named)
            boxes << box;
    }
    return boxes;
}

// A box named for a fault: its object name, placeholder or current text.
inline QString box_name(QWidget* w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += u'#' + w->objectName();
    QLineEdit* line = qobject_cast<QLineEdit*>(w);
    if (auto* combo = qobject_cast<QComboBox*>(w))
        line = combo->lineEdit();
    if (line && !line->placeholderText().isEmpty())
        name += QStringLiteral(" «") + line->placeholderText() + QStringLiteral("»");
    if (!w->toolTip().isEmpty())
        name += QStringLiteral(" (") + w->toolTip() + u')';
    return name;
}

// The buttons of `window` pressed from now on, by their texts (or tips).
inline std::shared_ptr<QStringList> watch_presses(QWidget* window)
{
    auto pressed = std::make_shared<QStringList>();
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->window() == window)
            QObject::connect(b, &QAbstractButton::clicked, window,
                             [pressed, text = b->text(), tip = b->toolTip()] {
                                 pressed->append(text.isEmpty() ? tip : text);
                             });
    return pressed;
}

// Presses Return once in each typed box of the shown `window` but those in
// `named` (the boxes whose Return the window gives a button or an action,
// tested on their own), after typing `sample` into it. `boxes_shown` counts
// the boxes a seam has seen (a question, an error). Answers the faults, one
// line each; empty when Return did nothing it must not.
inline QStringList sweep_returns(QWidget* window, const QSet<QWidget*>& named, const std::function<int()>& boxes_shown,
                                 const QString& sample = QStringLiteral("1"))
{
    QStringList faults;
    const auto pressed = watch_presses(window);
    for (QWidget* box : swept_boxes(window, named)) {
        if (!window->isVisible()) {
            faults << QStringLiteral("the window closed before ") + box_name(box);
            break;
        }
        if (!box->isVisibleTo(window) || !box->isEnabled())
            continue;
        pressed->clear();
        const int shown_before = boxes_shown();
        box->setFocus(Qt::TabFocusReason);
        type_here(sample);
        if (QApplication::activePopupWidget())
            press_here(Qt::Key_Escape);
        press_here(Qt::Key_Return);
        QApplication::processEvents();
        if (!pressed->isEmpty())
            faults << box_name(box) + QStringLiteral(": Return pressed ") + pressed->join(QStringLiteral(", "));
        if (boxes_shown() != shown_before)
            faults << box_name(box) + QStringLiteral(": Return brought up a box");
        if (!window->isVisible())
            faults << box_name(box) + QStringLiteral(": Return closed the window");
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
    return faults;
}

// What Return and then Space did where the shown `window` put the keyboard
// as it opened: in a window of buttons alone, a button that nothing marks.
struct OpeningKeys {
    QString where;  // the widget that held the keyboard
    QStringList faults;
};

// Return, then Space on a button (in a box Space is a typed space), pressed
// where `window` put the keyboard as it opened: neither may press a button,
// bring up a box (counted by `boxes_shown`) or close the window. A box of
// `named`, whose Return the window gives a button or an action, is left to
// the window's own tests.
inline OpeningKeys press_as_opened(QWidget* window, const QSet<QWidget*>& named, const std::function<int()>& boxes_shown)
{
    OpeningKeys opening;
    QWidget* focus = QApplication::focusWidget();
    opening.where = focus ? box_name(focus) : QStringLiteral("nowhere");
    if (auto* button = qobject_cast<QAbstractButton*>(focus))
        opening.where += QStringLiteral(" «") + button->text() + QStringLiteral("»");
    for (QWidget* n : named)
        if (focus && (n == focus || n->isAncestorOf(focus)))
            return opening;
    const auto pressed = watch_presses(window);
    const int shown_before = boxes_shown();
    press_here(Qt::Key_Return);
    QApplication::processEvents();
    if (window->isVisible() && (qobject_cast<QPushButton*>(focus) || qobject_cast<QToolButton*>(focus))
        && QApplication::focusWidget() == focus) {
        press_here(Qt::Key_Space);
        QApplication::processEvents();
    }
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    if (!pressed->isEmpty())
        opening.faults << opening.where + QStringLiteral(": a key pressed ") + pressed->join(QStringLiteral(", "));
    if (boxes_shown() != shown_before)
        opening.faults << opening.where + QStringLiteral(": a key brought up a box");
    if (!window->isVisible())
        opening.faults << opening.where + QStringLiteral(": a key closed the window");
    return opening;
}

// The boxes of `window` that Return walks, in the order Tab takes them: the
// Tab stops of its focus chain, from the window onwards, that are no push or
// tool button, scroll bar, scroll area holding a form, or line inside a combo
// box.
inline QList<QWidget*> walked_boxes(QWidget* window)
{
    QList<QWidget*> boxes;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (w->window() != window || !w->isVisibleTo(window) || !w->isEnabled())
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || w->focusProxy())
            continue;
        if (qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w) || qobject_cast<QScrollBar*>(w)
            || qobject_cast<QScrollArea*>(w))
            continue;
        if (qobject_cast<QComboBox*>(w->parentWidget()))
            continue;
        boxes << w;
    }
    return boxes;
}

// A box whose Return is its own and complete: a table's choice, a new line.
inline bool keeps_its_return(const QWidget* w)
{
    for (const QWidget* at = w; at && !at->isWindow(); at = at->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(at) || qobject_cast<const QPlainTextEdit*>(at)
            || qobject_cast<const QTextEdit*>(at))
            return true;
    return false;
}

struct ReturnWalk {
    QStringList path;  // the boxes the keyboard was in, one per Return
    QStringList faults;
};

// The shown `window` walked by Return alone, from its first box to two
// Returns past its last: each Return must take the keyboard to the next box
// and no further than the last, press no button and bring up no box (counted
// by `boxes_shown`), and leave the window open. A box whose Return is its own
// (a table, a multi-line text) is left by Tab, as a clerk leaves it; the walk
// ends at a box of `named`, whose Return the window gives a button or an
// action (tested on their own).
inline ReturnWalk walk_returns(QWidget* window, const QSet<QWidget*>& named, const std::function<int()>& boxes_shown)
{
    ReturnWalk walk;
    const QList<QWidget*> boxes = walked_boxes(window);
    if (boxes.isEmpty())
        return walk;
    const auto pressed = watch_presses(window);
    const auto holds = [](QWidget* box, QWidget* focus) { return focus && (box == focus || box->isAncestorOf(focus)); };
    const auto named_here = [&named, &holds](QWidget* focus) {
        for (QWidget* n : named)
            if (holds(n, focus))
                return true;
        return false;
    };
    boxes.first()->setFocus(Qt::TabFocusReason);
    const int shown_before = boxes_shown();
    for (int step = 0; step < boxes.size() + 2 && window->isVisible(); ++step) {
        QWidget* focus = QApplication::focusWidget();
        walk.path << (focus ? box_name(focus) : QStringLiteral("nowhere"));
        if (named_here(focus)) {
            walk.path.last() += QStringLiteral(" (its own Return)");
            return walk;
        }
        if (focus && keeps_its_return(focus)) {
            // Tab, as a clerk leaves a table or a multi-line text.
            const qsizetype at = boxes.indexOf(focus);
            if (at >= 0 && at + 1 < boxes.size()) {
                boxes[at + 1]->setFocus(Qt::TabFocusReason);
                walk.path.last() += QStringLiteral(" (Tab)");
                continue;
            }
        }
        pressed->clear();
        press_here(Qt::Key_Return);
        QApplication::processEvents();
        if (QApplication::activePopupWidget())
            press_here(Qt::Key_Escape);
        if (!pressed->isEmpty())
            walk.faults << walk.path.last() + QStringLiteral(": Return pressed ") + pressed->join(QStringLiteral(", "));
    }
    if (boxes_shown() != shown_before)
        walk.faults << QStringLiteral("Return brought up a box");
    if (!window->isVisible()) {
        walk.faults << QStringLiteral("Return closed the window");
        return walk;
    }
    QWidget* end = QApplication::focusWidget();
    if (!holds(boxes.last(), end))
        walk.faults << QStringLiteral("the walk ended in ") + (end ? box_name(end) : QStringLiteral("nowhere"))
                           + QStringLiteral(", not in the last box, ") + box_name(boxes.last());
    return walk;
}

// What a sweep of a window that `run` builds and runs at once (no class of
// its own, shown with exec) found: the sweep runs inside the window's own loop
// and closes it after.
struct ModalSweep {
    int boxes = 0;
    QStringList faults;
};

inline ModalSweep sweep_modal(const std::function<void()>& run, const std::function<int()>& boxes_shown)
{
    ModalSweep found;
    QTimer sweep;  // gone with this call, never firing after it
    sweep.setSingleShot(true);
    QObject::connect(&sweep, &QTimer::timeout, &sweep, [&found, &boxes_shown] {
        auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!window) {
            found.faults << QStringLiteral("no window came up");
            return;
        }
        QApplication::setActiveWindow(window);
        found.boxes = int(typed_boxes(window).size());
        found.faults = sweep_returns(window, {}, boxes_shown);
        if (window->isVisible())
            window->reject();
    });
    sweep.start(0);
    run();
    return found;
}

}  // namespace testing_support
