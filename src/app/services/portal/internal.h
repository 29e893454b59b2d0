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

// A setting read on the write's connection; null when there is no row.
QVariant read_setting(app::core::db::Connection& c, const QString& key);
// Writes one setting on the write's connection.
void put_setting(app::core::db::Connection& c, const QString& key, const QString& value);

// On the write's connection, within the same transaction as a save of another
// host: empties every result told of the host (they were the old host's), and
// counts one more in `host_result_seq` and in `HOST_GENERATION_KEY`, which
// outdates every result a work of the old host still holds a mark for.
void forget_host_results(app::core::db::Connection& c);

}  // namespace app::services::portal::detail
