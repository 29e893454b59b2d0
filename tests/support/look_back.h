#pragma once
// Puts the shared test application's look back as it was before a test
// applied a theme (the light palette, no sheet, the font and style it had),
// for the tests that follow; the destructor does it too, so that a test that
// stops at a failed assertion leaves no theme behind.

#include "app/ui/theme/theme.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStyle>

namespace testing_support {

struct LookBack {
    LookBack() = default;
    LookBack(const LookBack&) = delete;
    LookBack& operator=(const LookBack&) = delete;
    ~LookBack() { put_back(); }
    void put_back() const
    {
        app::ui::theme::set_theme(QStringLiteral("light"));
        qApp->setStyleSheet(QString());
        qApp->setPalette(QPalette());
        QApplication::setFont(font);
        QApplication::setStyle(style);
    }
    QFont font = QApplication::font();
    QString style = QApplication::style()->name();
};

}  // namespace testing_support
