#pragma once
// Watches for widgets moved into another while Qt had already polished them,
// or any of the widgets they hold: under the application's sheet each such
// move styles them all again. Qt's own moves are left out: a box puts its
// popup's list in the popup as it makes them, and a completer makes its list
// a popup of its box's.

#include "support/app_watch.h"

#include <QEvent>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace testing_support {

class PolishedMoves : public AppWatch {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::ParentChange || !object->isWidgetType())
            return false;
        auto* moved = static_cast<QWidget*>(object);
        QWidget* into = moved->parentWidget();
        if (moved->isWindow() || (into && into->inherits("QComboBoxPrivateContainer")))
            return false;
        QList<QWidget*> all = moved->findChildren<QWidget*>();
        all.prepend(moved);
        const auto polished = std::count_if(all.cbegin(), all.cend(),
                                            [](QWidget* w) { return w->testAttribute(Qt::WA_WState_Polished); });
        if (polished > 0)
            names << QStringLiteral("%1 (%2 polished)")
                         .arg(QLatin1String(moved->metaObject()->className()))
                         .arg(polished);
        return false;
    }
    QStringList names;
};

}  // namespace testing_support
