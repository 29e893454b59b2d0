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

// Pastes `text` through the clipboard with Ctrl+V, as a user does.
inline void paste_text(QWidget* w, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
}

}  // namespace testing_support
