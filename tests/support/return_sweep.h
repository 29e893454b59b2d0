#pragma once
// Return pressed in every box of a window, keys sent where the keyboard
// delivers them: no button may be pressed that the window does not name for
// that box, no box (a question, an error) may come up, and the window stays.

#include "support/keys.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QStringList>
#include <QTimer>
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

// Presses Return once in each typed box of the shown `window` but those in
// `named` (the boxes whose Return the window gives a button or an action,
// tested on their own), after typing `sample` into it. `boxes_shown` counts
// the boxes a seam has seen (a question, an error). Answers the faults, one
// line each; empty when Return did nothing it must not.
inline QStringList sweep_returns(QWidget* window, const QSet<QWidget*>& named, const std::function<int()>& boxes_shown,
                                 const QString& sample = QStringLiteral("1"))
{
    QStringList faults;
    auto pressed = std::make_shared<QStringList>();
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->window() == window)
            QObject::connect(b, &QAbstractButton::clicked, window,
                             [pressed, text = b->text(), tip = b->toolTip()] {
                                 pressed->append(text.isEmpty() ? tip : text);
                             });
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
