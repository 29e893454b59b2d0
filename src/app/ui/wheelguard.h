#pragma once
// The mouse wheel scrolls and never changes a value: one application-wide
// filter takes every wheel event aimed at a combo box or a spin box (date and
// time boxes included), whatever its focus, and hands a copy to the nearest
// scroll area above it. A box with no scroll area above it ignores the wheel.

#include <QObject>

class QAbstractScrollArea;
class QCoreApplication;
class QWidget;

namespace app::ui::wheelguard {

class WheelGuard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool eventFilter(QObject* obj, QEvent* event) override;
};

// True for the guarded kinds: QComboBox and QAbstractSpinBox and everything built on them.
bool _guarded(const QObject* obj);
QAbstractScrollArea* _scroll_host(QWidget* w);

// Creates the one guard on first use and installs it on `app`; installing
// again keeps a single filter.
WheelGuard* install(QCoreApplication* app);

// For code that runs without the filter: a guarded widget that takes focus by
// the wheel takes it by click and Tab only.
void tame(QObject* widget);
void tame_all(QObject* root);

}  // namespace app::ui::wheelguard
