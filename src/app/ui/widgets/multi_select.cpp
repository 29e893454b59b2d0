/*
 * Builds a checkable menu from a list of texts and reads the ticks back from its actions, with no
 * separate copy of the selection. User ticks, setValue and set_options end in _sync, which
 * rewrites the button's text and tooltip and emits `changed`, even when the selection came out the
 * same. An option's text is its key, so it must hold no "|" and no outer spaces, or setValue
 * cannot find it.
 */
#include "app/ui/widgets/multi_select.h"
#include "app/ui/widgets/bidi.h"

#include "app/ui/theme/theme.h"

#include <QAction>
#include <QMenu>
#include <QSet>
#include <QSignalBlocker>

namespace app::ui::widgets {

using app::ui::theme::C;

MultiSelect::MultiSelect(const QStringList& options, const QString& placeholder, QWidget* parent)
    : QToolButton(parent), placeholder(placeholder), _menu(new QMenu(this))
{
    _menu->setLayoutDirection(Qt::RightToLeft);
    setMenu(_menu);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QToolButton{text-align:right;padding:8px 12px;border:1px solid ") + C()[u"border"] +
                  QStringLiteral(";border-radius:9px;background:") + C()[u"surface"] +
                  QStringLiteral(";}QToolButton:hover{border-color:") + C()[u"primary"] +
                  QStringLiteral(";}QToolButton::menu-indicator{subcontrol-position:left center;left:8px;}"));
    set_options(options);
}

void MultiSelect::set_options(const QStringList& options)
{
    // Read before the menu is cleared: clear() deletes the actions it owns, and the ticks live in
    // them.
    const QStringList ticked = values();
    const QSet<QString> keep(ticked.begin(), ticked.end());
    _menu->clear();
    _actions.clear();
    for (const QString& option : options) {
        QAction* action = _menu->addAction(option);
        action->setCheckable(true);
        // Set before the connect below, so restoring ticks does not run _sync for each option; the
        // one call at the end covers them.
        action->setChecked(keep.contains(option));
        connect(action, &QAction::toggled, this, &MultiSelect::_sync);
        _actions.append(action);
    }
    if (!_actions.isEmpty()) {
        _menu->addSeparator();
        QAction* clear_all = _menu->addAction(QStringLiteral("پاک کردن همه"));
        // The null text splits into one empty part, which setValue skips, so every option is
        // unticked. This action is not in _actions and so never shows up in values().
        connect(clear_all, &QAction::triggered, this, [this] { setValue(QString()); });
    }
    _sync();
}

QStringList MultiSelect::values() const
{
    QStringList result;
    for (const QAction* action : _actions) {
        if (action->isChecked())
            result.append(action->text());
    }
    return result;
}

QString MultiSelect::value() const
{
    const QStringList vals = values();
    return vals.isEmpty() ? QString() : vals.join(QLatin1Char('|'));
}

void MultiSelect::setValue(const QString& v)
{
    // Parts are trimmed and empty ones skipped: "a| c|" asks for a and c.
    QSet<QString> wanted;
    for (const QString& part : v.split(QLatin1Char('|'))) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            wanted.insert(name);
    }
    for (QAction* action : _actions) {
        // Holds back `toggled` for this action, so that listeners get one `changed` after the loop
        // instead of one for each tick that flips, with a half-applied selection.
        const QSignalBlocker blocker(action);
        action->setChecked(wanted.contains(action->text()));
    }
    _sync();
}

void MultiSelect::_sync()
{
    const QStringList vals = values();
    const QString shown = vals.isEmpty() ? placeholder : vals.join(QStringLiteral("، "));
    setText(shown);
    setToolTip(plain_tip(shown));
    const QString v = value();
    emit changed(v.isNull() ? QString() : v);
}

}  // namespace app::ui::widgets
