#pragma once
// What the bulk-sending tab reads of the contact book, the custom groups and
// the send dialog, in one place.

#include <QList>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class QWidget;

namespace app::services::base {
class Context;
}

namespace app::ui::pages::sms_pages {

// The active custom groups by name, each with its member count `members`.
QList<QVariantMap> _active_groups(app::services::base::Context& ctx);
// The recipient rows of the members of the groups `ids`, group after group.
QList<QVariantMap> _group_members(app::services::base::Context& ctx, const QVariantList& ids);
// The contact groups: those in use, then the default ones not among them.
QStringList _contact_groups(app::services::base::Context& ctx);
// Opens the send dialog for the bulk tab's rows and waits for it to close.
void _open_send_dialog(QWidget* parent, app::services::base::Context& ctx, const QList<QVariantMap>& rows);

}  // namespace app::ui::pages::sms_pages
