/*
 * Redirects wheel events at application level. The filter recognises a guarded box, finds its
 * scroll host through the parent chain and sends a rebuilt event to that host's viewport.
 * Separately, the tame functions change only focus policy and need no filter installed.
 */
#include "app/ui/wheelguard.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QWheelEvent>

namespace app::ui::wheelguard {

namespace {

WheelGuard* _guard = nullptr;

}  // namespace

bool _guarded(const QObject* obj)
{
    return qobject_cast<const QComboBox*>(obj) || qobject_cast<const QAbstractSpinBox*>(obj);
}

QAbstractScrollArea* _scroll_host(QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p))
            return area;
    }
    return nullptr;
}

bool WheelGuard::eventFilter(QObject* obj, QEvent* event)
{
    if (event->type() != QEvent::Wheel || !_guarded(obj))
        return false;
    // With its list open, a combo box gets the wheel untouched.
    if (const auto* combo = qobject_cast<const QComboBox*>(obj); combo && combo->view()->isVisible())
        return false;
    QAbstractScrollArea* host = _scroll_host(static_cast<QWidget*>(obj));
    if (!host)
        return true;
    const auto* wheel = static_cast<QWheelEvent*>(event);
    QWheelEvent fwd(wheel->position(), wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                    wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted());
    // sendEvent delivers before it returns, so the copy can live on the stack. Returning true then
    // keeps the original from the box.
    QCoreApplication::sendEvent(host->viewport(), &fwd);
    return true;
}

WheelGuard* install(QCoreApplication* app)
{
    if (!_guard)
        _guard = new WheelGuard;
    app->removeEventFilter(_guard);
    app->installEventFilter(_guard);
    return _guard;
}

void tame(QObject* widget)
{
    auto* w = qobject_cast<QWidget*>(widget);
    if (w && _guarded(w) && w->focusPolicy() == Qt::WheelFocus)
        w->setFocusPolicy(Qt::StrongFocus);
}

void tame_all(QObject* root)
{
    // findChildren walks all descendants but leaves out the root itself, hence the separate call.
    tame(root);
    for (QObject* child : root->findChildren<QObject*>())
        tame(child);
}

}  // namespace app::ui::wheelguard
