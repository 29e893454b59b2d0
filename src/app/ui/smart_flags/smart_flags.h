#pragma once
// The smart-check flags on screen: the one row renderer, the standard merging
// of a plate's driver names, the call with which pages hand their flags to the
// main window, the robot pop-up that lists every page's flags, the dialog of
// hidden checks, and the foldable flags box of a single page.

#include <QDialog>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QFrame;
class QLabel;
class QLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace app::services::base {
class Context;
}
namespace app::ui::widgets {
class CollapsibleSection;
}

namespace app::ui::smart_flags {

using app::services::base::Context;
using Flag = QVariantMap;
using Flags = QList<QVariantMap>;
using Action = std::function<void(const QVariantMap& flag)>;
using Actions = QMap<QString, Action>;
using Dismiss = std::function<void(const QVariantMap& flag)>;

// What a window offers to collect the flags of its pages (the main window).
class SmartIssuesSink {
public:
    virtual ~SmartIssuesSink() = default;
    virtual void set_smart_issues(const QString& source, const Flags& flags, const Actions& actions = {},
                                  const Dismiss& on_dismiss = {}) = 0;
};

// Severity mark and palette colour key of a severity ("info" for any other).
struct Severity {
    QString mark;
    QString colour;  // read from the palette when a row is built
};
Severity _severity(const QString& key);

// One flag as a compact row: mark, title, detail, the action button when
// `actions` handles the flag's action, and "نمایش نده" when `on_dismiss` is set.
QFrame* flag_row(const Flag& flag, const Actions& actions = {}, const Dismiss& on_dismiss = {});
QAbstractButton* _compact_button(QAbstractButton* btn);
void _clear_layout(QLayout* lay);
Context* _resolve_ctx(QWidget* widget);
void _dismiss_code_persist(Context* ctx, const QString& code);
// The dismissal offered on rows of `flag` with `ctx`: `handler` when the user
// may hide the flag's code, null otherwise.
Dismiss _dismiss_for(Context* ctx, const Flag& flag, const Dismiss& handler);

// Asks which of the plate's driver names to keep and merges the others into it;
// true when merged.
bool ask_merge_names(QWidget* parent, Context& ctx, const Flag& flag);

// Hands a page's current flags to the main window holding `page`; nothing when
// the page is in no such window.
void report_issues(QWidget* page, const QString& source, const Flags& flags, const Actions& actions = {},
                   const Dismiss& on_dismiss = {});

// A group of the pop-up: source title, flags, actions, own dismissal (or null).
struct Group {
    QString title;
    Flags flags;
    Actions actions;
    Dismiss on_dismiss;
};

// What the main window needs of its pop-up.
class SmartIssuesPopupBase : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    virtual void set_issues(const QList<Group>& groups) = 0;
};

// The stay-on-top window beside the robot button.
class SmartIssuesPopup : public SmartIssuesPopupBase {
    Q_OBJECT
public:
    static constexpr int MAX_ROWS = 12;
    static constexpr int MAX_HEIGHT = 560;

    explicit SmartIssuesPopup(QWidget* parent = nullptr);
    void set_issues(const QList<Group>& groups) override;
    Actions _wrap_actions(const Actions& actions);
    // Hides the code of the flag at `index` of group `group` and drops that row.
    void _builtin_dismiss(int group, int index);
    void _fit_to_content();
    // Closes the pop-up and opens the hidden-checks dialog over its parent.
    QDialog* open_hidden_checks();

    QList<Group> _groups;
    QScrollArea* scroll = nullptr;
    QWidget* body = nullptr;
    QVBoxLayout* body_lay = nullptr;
    QLabel* more = nullptr;
    QPushButton* hidden_link = nullptr;  // shown while any check code is hidden
};

// The checks the company has hidden, each with its title and "نمایش دوباره".
class HiddenChecksDialog : public QDialog {
    Q_OBJECT
public:
    HiddenChecksDialog(Context& ctx, QWidget* parent = nullptr);
    void reload();
    // Called after a code was shown again.
    std::function<void(const QString& code)> on_restored;

    QVBoxLayout* rows_lay = nullptr;
    QLabel* empty = nullptr;

private:
    Context& ctx_;
};

// A page's own foldable display of its flags.
class SmartFlagsBox : public QWidget {
    Q_OBJECT
public:
    explicit SmartFlagsBox(QWidget* parent = nullptr);
    void set_flags(const Flags& flags, const Actions& actions = {}, const Dismiss& on_dismiss = {});
    void _box_dismiss(const Flag& flag);
    QFrame* _flag_row(const Flag& flag);

    Flags _flags;
    Actions _actions;
    Dismiss _on_dismiss;
    bool _own_dismiss = false;
    QSet<QString> _auto_expanded_for;
    app::ui::widgets::CollapsibleSection* section = nullptr;
};

}  // namespace app::ui::smart_flags
