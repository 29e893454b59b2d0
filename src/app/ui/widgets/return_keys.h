#pragma once
// Return in the boxes of a window: one meaning per box, and never a button the
// keyboard was not put on.
//
// Qt hands a Return that a box leaves unused to the window's default button,
// and makes whichever auto-default button last held the focus that default; an
// editable combo box that holds the keyboard hands its keys to its edit line
// directly, past any filter on the line. The theme draws no mark of the
// keyboard on a button, so a button the keyboard reached unseen must not be
// pressed by the next key. The keeper of a window sees Return in every box,
// the combo box itself included, and gives it this meaning:
// - in a box given an action (`on`): that action alone;
// - in a box that used the Return itself (a multi-line text, a table, a
//   search box that took its entry or opened its list, a box whose own Return
//   moved the focus): nothing more;
// - in any other box: the next box, as Tab goes, past every push and tool
//   button; in the last box, nothing: the keyboard stays there;
// - on a push or tool button: that button, but only when Tab, Shift+Tab or a
//   click put the keyboard on it; Space likewise.
// No button of the window stays a default or auto-default one, but a button
// named with `keep_default`, which only shows which button the window's main
// action is; Return still reaches it only through a box given it, or on it
// once Tab, Shift+Tab or a click put the keyboard there.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>

class QAbstractButton;
class QKeyEvent;
class QPushButton;
class QWidget;

namespace app::ui::widgets {

class ReturnKeys : public QObject {
    Q_OBJECT
public:
    // Return in `box`, or in any input inside it (a combo box's edit line, a
    // date box's line), runs `action` and nothing else.
    ReturnKeys& on(QWidget* box, std::function<void()> action);
    // Return in `box` presses `button` when it is enabled and shown.
    ReturnKeys& on(QWidget* box, QAbstractButton* button);
    // Return in `box` is the box's own: nothing follows it.
    ReturnKeys& leave(QWidget* box);
    // `button` is drawn as the window's main action.
    ReturnKeys& keep_default(QPushButton* button);

    QWidget* window() const { return _window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend ReturnKeys& return_keys(QWidget* window);
    explicit ReturnKeys(QWidget* window);

    // Every focusable widget in `root` (the window, a box given an action) is
    // watched, so that a Return is seen before the widget takes it.
    void _watch(QWidget* root);
    void _disarm_buttons();
    // The widget of the window that holds the keyboard.
    QWidget* _focus() const;
    // The box given a meaning that holds `w`, or null.
    QWidget* _named_box(QWidget* w) const;
    // Runs the action given `named`; false when it has none (left to itself).
    bool _run_action(QWidget* named);
    bool _on_box_return(QWidget* box, QKeyEvent* key);
    bool _on_window_return(QKeyEvent* key);
    // What a Return the box left means where the keyboard is.
    void _follow(QWidget* focus);
    // Notes whether the keyboard came to a button by Tab, Shift+Tab or a click.
    void _on_button_focus(QAbstractButton* button, Qt::FocusReason reason);
    bool _armed(const QWidget* button) const;

    QPointer<QWidget> _window;
    QHash<QWidget*, std::function<void()>> _actions;
    QSet<QWidget*> _left;
    QPointer<QPushButton> _default;
    // The button Tab, Shift+Tab or a click last put the keyboard on.
    QPointer<QAbstractButton> _reached;
    // The press a box is handling now, and whether the box left it to the window.
    const QKeyEvent* _pressed = nullptr;
    bool _reached_window = false;
};

// The keeper of `window` (a dialog, a form's window), made on the first call
// and living as long as the window.
ReturnKeys& return_keys(QWidget* window);

}  // namespace app::ui::widgets
