#include "app/ui/widgets/return_keys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractPrintDialog>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QErrorMessage>
#include <QEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

namespace app::ui::widgets {

namespace {

bool is_return(const QKeyEvent* key)
{
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // Qt's dialogs take only a bare Return (or the keypad's Enter) for their
    // default button; a Return with Ctrl, Alt or Shift stays the box's own.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::NoModifier;
}

// Tab or Shift+Tab, as a window moves the keyboard on them.
bool is_tab(const QKeyEvent* key)
{
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    return key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
}

bool is_button(const QObject* w) { return qobject_cast<const QPushButton*>(w) || qobject_cast<const QToolButton*>(w); }

// A scroll area that only holds other boxes (a long form, a page of
// settings): Tab stops at it, but it is no box to type into.
bool is_holder(const QWidget* w) { return qobject_cast<const QScrollArea*>(w) != nullptr; }

// A box whose own Return is complete in itself: a new line, a table's choice.
bool keeps_its_return(const QWidget* w)
{
    for (const QWidget* at = w; at; at = at->parentWidget()) {
        if (qobject_cast<const QPlainTextEdit*>(at) || qobject_cast<const QTextEdit*>(at)
            || qobject_cast<const QAbstractItemView*>(at))
            return true;
        if (at->isWindow())
            break;
    }
    return false;
}

// A dialog of Qt's own, whose keys are Qt's: a question's Return gives its
// default answer, a file dialog's takes the file.
bool is_qt_dialog(const QObject* w)
{
    return qobject_cast<const QMessageBox*>(w) || qobject_cast<const QFileDialog*>(w)
           || qobject_cast<const QInputDialog*>(w) || qobject_cast<const QProgressDialog*>(w)
           || qobject_cast<const QAbstractPrintDialog*>(w) || qobject_cast<const QPageSetupDialog*>(w)
           || qobject_cast<const QPrintPreviewDialog*>(w) || qobject_cast<const QColorDialog*>(w)
           || qobject_cast<const QFontDialog*>(w) || qobject_cast<const QErrorMessage*>(w);
}

bool is_programs_dialog(const QWidget* w)
{
    return w->isWindow() && qobject_cast<const QDialog*>(w) && !is_qt_dialog(w);
}

ReturnKeys* keeper_of(const QWidget* window)
{
    return window->findChild<ReturnKeys*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

// The application's watch over the program's dialogs: a widget is polished
// once, before it is first shown or laid out, so a dialog gets its keeper
// before the user can reach any of its buttons, and a box or button added
// later (a list's rebuilt rows) before it can take the keyboard.
class ReturnRule : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Polish || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow()) {
            if (is_programs_dialog(w))
                return_keys(w);
        } else if (ReturnKeys* keeper = keeper_of(w->window())) {
            keeper->_adopt(w);
        }
        return false;
    }
};

void keep_return_rule(QCoreApplication* app)
{
    static QPointer<ReturnRule> rule;
    if (rule && rule->parent() == app)
        return;
    rule = new ReturnRule(app);
    app->installEventFilter(rule);
}

ReturnKeys::ReturnKeys(QWidget* window) : QObject(window), _window(window)
{
    window->installEventFilter(this);
    _watch(window);
    _disarm_buttons();
}

ReturnKeys& return_keys(QWidget* window)
{
    if (ReturnKeys* kept = keeper_of(window))
        return *kept;
    return *new ReturnKeys(window);
}

ReturnKeys& ReturnKeys::on(QWidget* box, std::function<void()> action)
{
    _actions.insert(box, std::move(action));
    _left.remove(box);
    connect(box, &QObject::destroyed, this, [this, box] { _actions.remove(box); });
    _watch(box);
    return *this;
}

ReturnKeys& ReturnKeys::on(QWidget* box, QAbstractButton* button)
{
    QPointer<QAbstractButton> pressed(button);
    return on(box, [pressed] {
        if (pressed && pressed->isEnabled() && pressed->isVisible())
            pressed->click();
    });
}

ReturnKeys& ReturnKeys::leave(QWidget* box)
{
    _left.insert(box);
    _actions.remove(box);
    connect(box, &QObject::destroyed, this, [this, box] { _left.remove(box); });
    return *this;
}

ReturnKeys& ReturnKeys::keep_default(QPushButton* button)
{
    _default = button;
    _disarm_buttons();
    return *this;
}

void ReturnKeys::_watch(QWidget* root)
{
    if (!root)
        return;
    if (root != _window && root->focusPolicy() != Qt::NoFocus)
        root->installEventFilter(this);
    const QList<QWidget*> all = root->findChildren<QWidget*>();
    for (QWidget* w : all)
        if (w->focusPolicy() != Qt::NoFocus && w->window() == _window)
            w->installEventFilter(this);
}

void ReturnKeys::_adopt(QWidget* w)
{
    if (w->window() != _window)
        return;
    if (w->focusPolicy() != Qt::NoFocus)
        w->installEventFilter(this);
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        button->setAutoDefault(false);
        button->setDefault(button == _default);
    }
}

void ReturnKeys::_disarm_buttons()
{
    if (!_window)
        return;
    const QList<QPushButton*> buttons = _window->findChildren<QPushButton*>();
    for (QPushButton* b : buttons) {
        if (b->window() != _window)
            continue;
        b->setAutoDefault(false);
        b->setDefault(b == _default);
    }
}

QWidget* ReturnKeys::_focus() const
{
    // The application's focus, while the window is active; the window's own
    // record of it lags behind a completer's list.
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() == _window)
        return focus;
    return _window ? _window->focusWidget() : nullptr;
}

QWidget* ReturnKeys::_named_box(QWidget* w) const
{
    for (QWidget* at = w; at; at = at->parentWidget()) {
        if (_actions.contains(at) || _left.contains(at))
            return at;
        if (at == _window || at->isWindow())
            break;
    }
    return nullptr;
}

bool ReturnKeys::_run_action(QWidget* named)
{
    const auto found = named ? _actions.constFind(named) : _actions.constEnd();
    if (found == _actions.constEnd())
        return false;
    // A copy: the action may end the window, and this keeper with it.
    const std::function<void()> action = found.value();
    action();
    return true;
}

bool ReturnKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _window && event->type() == QEvent::Show) {
        _watch(_window);
        _disarm_buttons();
        return false;
    }
    if (event->type() == QEvent::FocusIn && is_button(watched)) {
        _on_button_focus(static_cast<QAbstractButton*>(watched), static_cast<QFocusEvent*>(event)->reason());
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (is_tab(key) && watched->isWidgetType())
        return _on_tab(static_cast<QWidget*>(watched), key);
    // Space presses a button as Return does, and only one the user put the
    // keyboard on.
    if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && is_button(watched))
        return !_armed(static_cast<QWidget*>(watched));
    if (!is_return(key))
        return false;
    if (watched == _window)
        return _on_window_return(key);
    if (auto* box = qobject_cast<QWidget*>(watched); box && box->window() == _window)
        return _on_box_return(box, key);
    return false;
}

bool ReturnKeys::_on_box_return(QWidget* box, QKeyEvent* key)
{
    if (_pressed == key)
        return false;  // handed on below: the box has its turn
    QWidget* named = _named_box(box);
    if (_run_action(named))
        return true;
    // A button is never handed the Return itself: the window's main action
    // would take it as its default button's, wherever the keyboard came from.
    if (is_button(box) && !named) {
        QWidget* focus = _focus();
        if (focus && focus->window() == _window)
            _follow(focus);
        return true;
    }
    // The box takes the Return first; whatever it leaves comes back to the
    // window, and what the box did with it decides what follows.
    QPointer<ReturnKeys> self(this);
    QPointer<QWidget> focus_before(_focus());
    _pressed = key;
    _reached_window = false;
    key->accept();
    QCoreApplication::sendEvent(box, key);
    key->accept();
    if (!self)
        return true;
    _pressed = nullptr;
    if (!_reached_window || named)
        return true;
    QWidget* focus = _focus();
    if (focus != focus_before || !focus || focus->window() != _window)
        return true;  // the box moved on by itself, or its window went
    _follow(focus);
    return true;
}

bool ReturnKeys::_on_window_return(QKeyEvent* key)
{
    if (_pressed == key) {
        _reached_window = true;
        return true;
    }
    // A Return sent to the window itself, or from a box made after the window
    // was last shown.
    QWidget* focus = _focus();
    if (!focus || focus->window() != _window)
        return true;
    if (QWidget* named = _named_box(focus)) {
        _run_action(named);
        return true;
    }
    _follow(focus);
    return true;
}

bool ReturnKeys::_on_tab(QWidget* watched, QKeyEvent* key)
{
    if (_tabbed == key || watched->window() != _window)
        return false;  // handed on below, or not this window's
    // The window moves the keyboard first. Where Tab finds no other stop (a
    // window whose one button is all it has), the keyboard stays and no focus
    // event tells of it: the press itself reaches the button it leaves the
    // keyboard on.
    QPointer<ReturnKeys> self(this);
    _tabbed = key;
    QCoreApplication::sendEvent(watched, key);
    if (!self)
        return true;
    _tabbed = nullptr;
    QWidget* focus = _focus();
    if (is_button(focus) && focus->window() == _window && focus->hasFocus())
        _reached = static_cast<QAbstractButton*>(focus);
    return true;
}

void ReturnKeys::_on_button_focus(QAbstractButton* button, Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
        _reached = button;
        break;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        break;  // the keyboard back where it was before a window or menu took it
    default:
        if (_reached == button)
            _reached = nullptr;
        break;
    }
}

bool ReturnKeys::_armed(const QWidget* button) const
{
    // A key sent to a button that does not hold the keyboard did not come
    // from the keyboard, and is the sender's to judge.
    return button && (_reached == button || !button->hasFocus());
}

void ReturnKeys::_follow(QWidget* focus)
{
    if (keeps_its_return(focus))
        return;
    if (is_button(focus)) {
        auto* button = static_cast<QAbstractButton*>(focus);
        if (button->isEnabled() && _armed(button))
            button->click();
        return;
    }
    // The next box, as Tab goes: the next widget of the window's focus chain
    // that Tab stops at, past the parts of the box itself, every push and
    // tool button and the scroll areas that hold boxes (from one of those,
    // its first box). The chain starts and ends at the window: past its end
    // there is no next box, and the keyboard stays.
    for (QWidget* next = focus->nextInFocusChain(); next && next != focus && next != _window;
         next = next->nextInFocusChain()) {
        if (next->window() != _window || next->focusProxy() || is_button(next) || is_holder(next))
            continue;
        if (focus->isAncestorOf(next) && !is_holder(focus))
            continue;
        if ((next->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || !next->isEnabled()
            || !next->isVisibleTo(_window))
            continue;
        next->setFocus(Qt::TabFocusReason);
        return;
    }
}

}  // namespace app::ui::widgets
