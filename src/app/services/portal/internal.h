#pragma once
// What the parts of the report portal share.

#include "app/services/portal/portal.h"

#include "app/core/db/db.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace app::services::portal::detail {

// A JSON object stored in a setting, read as a map; a missing, empty or
// damaged value, or one that is not an object, reads as an empty map.
QVariantMap json_object_setting(Context& ctx, const QString& key);

// Counts one more in `host_result_seq` on the write's connection: a change of
// the saved host's connection outdates every result a work still holds a mark
// for, within the same transaction as the change.
void outdate_host_results(app::core::db::Connection& c);

}  // namespace app::services::portal::detail
