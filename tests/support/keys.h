#pragma once
// Typing into widgets in tests. QTest::keyClicks asserts on Persian text in Qt
// 6.4, so every character goes as a key event of its own.

#include <QApplication>
#include <QClipboard>
#include <QString>
#include <QTest>
#include <QWidget>

namespace testing_support {

inline void type_text(QWidget* w, const QString& text)
{
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

inline void press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(w, key, mods);
}

// A closed pop-up hands the keyboard back to the window under it, as a window
// manager does; the offscreen platform leaves it with the hidden pop-up.
inline void give_back_the_keyboard()
{
    // The platform tells of a pop-up's activation later, in the event loop.
    QCoreApplication::processEvents();
    QWidget* active = QApplication::activeWindow();
    if (active && active->isVisible())
        return;
    QWidget* under = QApplication::activeModalWidget();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (!under && top->isVisible() && top->windowType() != Qt::Popup && top->windowType() != Qt::ToolTip)
            under = top;
    if (under)
        QApplication::setActiveWindow(under);
}

// Where the keyboard delivers a key now: the open pop-up (a completer's list,
// a drop-down), else the focused widget, else the active window.
inline QWidget* keyboard_target()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    give_back_the_keyboard();
    if (QWidget* focused = QApplication::focusWidget())
        return focused;
    return QApplication::activeWindow();
}

// A key pressed and released where the keyboard delivers it.
inline void press_here(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    if (QWidget* target = keyboard_target())
        QTest::keyClick(target, key, mods);
    give_back_the_keyboard();
}

// Text typed where the keyboard delivers each character.
inline void type_here(const QString& text)
{
    for (QChar ch : text)
        if (QWidget* target = keyboard_target())
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    give_back_the_keyboard();
}

// Pastes `text` through the clipboard with Ctrl+V, as a user does.
inline void paste_text(QWidget* w, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
}

}  // namespace testing_support
