#pragma once
// Custom SMS groups: named, fixed lists of drivers and contacts (held by
// reference, read anew at every listing) and typed numbers (held by value).
// A member is known by its key — "d" and the driver id, "c" and the contact
// id, or "m" and the normal mobile — so no group holds the same member twice.
// Every write (save, remove, add_members, remove_members, clear) runs in one
// transaction with its audit entry (entity "sms_group") and announces "sms"
// after the commit; the groups tab reloads itself after its own changes.

#include "app/core/db/db.h"
#include "app/services/base/base.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace app::services::sms_groups {

using app::services::base::Context;

inline const QString ENTITY = QStringLiteral("sms_group");
inline const QString NAME_MISSING_TEXT = QStringLiteral("نام گروه را بنویسید.");
inline const QString NOT_FOUND_TEXT = QStringLiteral("گروه پیدا نشد.");

// Member source → Persian title: driver, contact, manual.
const QList<QPair<QString, QString>>& _SOURCE_TITLES();

// The statement behind `members`: a group's member rows joined to their
// drivers and contacts, ordered by source and name (parameter :g).
const QString& _MEMBER_SQL();

// Every group with `members` (its member rows), by name; `q` a name part,
// `active` "active", "inactive" or anything else for all. Needs "sms.view".
app::core::db::Rows list_groups(Context& ctx, const QString& q = {}, const QString& active = QStringLiteral("all"));
// The group row, or nothing. Needs "sms.view".
std::optional<QVariantMap> get(Context& ctx, qint64 gid);
// Saves `name`, `notes`, `color`, `is_active` (true when missing); a new group
// when `gid` is 0. Needs "sms.edit". Answers the group's id.
qint64 save(Context& ctx, const QVariantMap& data, qint64 gid = 0);
// Removes the members, then the group. Needs "sms.delete".
void remove(Context& ctx, qint64 gid);

// Member view rows: id, group_id, driver_id, contact_id, name, mobile (normal
// form or empty), the driver's plate parts, vehicle_type, body_type,
// capacity_ton, contact_group, company, source, plate, source_title, valid.
// A group can hold thousands: the rows come in the compact form. Needs "sms.view".
app::core::db::CompactRows members(Context& ctx, qint64 gid);

// The member keys of a group ("d12", "c7", "m0912...").
QSet<QString> _existing_keys(Context& ctx, qint64 gid);

// Adds the drivers, contacts and typed numbers ({mobile, name}) not yet in
// the group, in one transaction, then one "edit" audit entry with `added`.
// Needs "sms.edit"; ServiceError NOT_FOUND_TEXT for a missing group. Answers
// the number added.
int add_members(Context& ctx, qint64 gid, const QVariantList& driver_ids = {}, const QVariantList& contact_ids = {},
                const QList<QVariantMap>& manual = {});
// Removes member rows by id, in one transaction. Needs "sms.edit". Answers the
// number of ids given.
int remove_members(Context& ctx, const QVariantList& member_ids);
// Removes every member of the group. Needs "sms.edit".
void clear(Context& ctx, qint64 gid);

// The members of the groups, in the order given, as recipient rows of seven
// fields: name, mobile, plate, valid, driver_id, contact_id, raw. Nothing is
// merged or left out. Needs "sms.view".
QList<QVariantMap> recipients(Context& ctx, const QVariantList& group_ids);

// {groups, members}: the number of groups and of member rows. Needs "sms.view".
QVariantMap counts(Context& ctx);

}  // namespace app::services::sms_groups
