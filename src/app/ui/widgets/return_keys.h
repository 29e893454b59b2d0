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
//   click put the keyboard on it; Space likewise. A Tab that leaves the
//   keyboard on a button where it stood (a window whose one button is all it
//   has) puts it there as well.
// No button of the window stays an auto-default one, and none a default one
// but the button named with `keep_default`, which is drawn as the window's
// main action; Return still reaches it only through a box given it, or on it
// once Tab, Shift+Tab or a click put the keyboard there.
//
// Every dialog the program builds has a keeper (`keep_return_rule` puts one
// in each as it is first laid out or shown); a dialog calls `return_keys`
// only to name its exceptions. Qt's own dialogs keep Qt's keys.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QCoreApplication;
class QKeyEvent;
class QPushButton;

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
    friend class ReturnRule;
    explicit ReturnKeys(QWidget* window);

    // Every focusable widget in `root` (the window, a box given an action) is
    // watched, so that a Return is seen before the widget takes it.
    void _watch(QWidget* root);
    // A widget the window gained after its keeper was made, as it is first
    // laid out: watched if it takes the keyboard, and no auto-default button.
    void _adopt(QWidget* w);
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
    // A Tab or Shift+Tab in the window: the window moves the keyboard, and a
    // button it leaves the keyboard on, moved or not, is reached.
    bool _on_tab(QWidget* watched, QKeyEvent* key);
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
    // The Tab the window is handling now.
    const QKeyEvent* _tabbed = nullptr;
    bool _reached_window = false;
};

// The keeper of `window` (a dialog, a form's window), made on the first call
// and living as long as the window.
ReturnKeys& return_keys(QWidget* window);

// Gives every dialog of `app` that the program builds a keeper as the dialog
// is first laid out or shown, and each keeper the widgets its window gains
// later. Qt's own dialogs (message boxes, file, print, input and progress
// dialogs) keep Qt's keys: a question's Return still gives its default
// answer. Once per application; a further call changes nothing.
void keep_return_rule(QCoreApplication* app);

}  // namespace app::ui::widgets
