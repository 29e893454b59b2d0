#pragma once
// Short display names for long delivery addresses, keyed by the address with
// its white space normalised.

#include "app/services/base/base.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace app::services::address_alias {

using app::services::base::Context;

// The address's words joined by single spaces; empty for null or blank.
QString key_of(const QVariant& address);
// Both reads require `bills.view`.
QString get_nickname(Context& ctx, const QVariant& address);
// Normalised key -> nickname, for the addresses that have one; one query.
QVariantMap nicknames_for(Context& ctx, const QVariantList& addresses);
// Sets, changes or (with an empty nickname) removes the nickname of an address.
void set_nickname(Context& ctx, const QVariant& address, const QVariant& nickname);
// `address_key` and `nickname` of every nickname, by nickname.
QList<QVariantMap> all_aliases(Context& ctx);

}  // namespace app::services::address_alias
