#pragma once
// The contact book: people outside the driver register whom the office reaches
// by SMS (customers, contractors, staff). One row of `contacts` per person,
// its mobile in the normal "09" form and held by no other contact, a free
// group label, an active flag. Every write checks its permission, runs in one
// transaction with its audit entry (entity "contact") and announces
// "contacts" after the commit.

#include "app/core/db/db.h"
#include "app/services/base/base.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace app::services::contacts {

using app::services::base::Context;

inline const QString TOPIC = QStringLiteral("contacts");
inline const QString ENTITY = QStringLiteral("contact");
inline const QString NAME_LABEL = QStringLiteral("نام مخاطب");
inline const QString BAD_MOBILE_TEXT = QStringLiteral("شماره موبایل باید ۱۱ رقم و با ۰۹ شروع شود.");

// The group names always offered: customers, contractors, staff, others.
const QStringList& DEFAULT_GROUPS();

// The distinct non-empty group names of all contacts (active or not) in plain
// text order, then the defaults not among them.
QStringList groups(Context& ctx);

// Contacts matching the search (name, mobile or company; Persian digits read
// as Latin), of exactly `group` when it is not empty, only active ones when
// `active` is "active"; active first, then by name. Each row gains `mobile_ok`.
// The book can run to tens of thousands: the rows come in the compact form.
// Needs "sms.view".
app::core::db::CompactRows list_contacts(Context& ctx, const QString& q = {}, const QString& group = {},
                                  const QString& active = QStringLiteral("all"));

// The contact row, or nothing.
std::optional<QVariantMap> get(Context& ctx, qint64 rid);

// Saves a contact from `full_name`, `mobile`, `group_name`, `company`, `notes`,
// `is_active`; a new one when `rid` is 0. Needs "sms.edit". Refuses a blank
// name, a mobile that does not normalise and a number another contact holds.
// Answers the contact's id.
qint64 save(Context& ctx, const QVariantMap& data, qint64 rid = 0);

// Removes the contact for good (a missing one is no error). Needs "sms.delete".
void remove(Context& ctx, qint64 rid);

// Adds the rows (`full_name`, `mobile`, optional `group_name`, `company`) that
// have a name and a valid number no contact holds yet; `group` for rows
// without their own. Needs "sms.edit". Answers {added, skipped}.
QVariantMap import_rows(Context& ctx, const QList<QVariantMap>& rows, const QString& group = {});

}  // namespace app::services::contacts
