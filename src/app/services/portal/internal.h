#pragma once
// What the parts of the report portal share.

#include "app/services/portal/portal.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace app::services::portal::detail {

// A JSON object stored in a setting, read as a map; a missing, empty or
// damaged value, or one that is not an object, reads as an empty map.
QVariantMap json_object_setting(Context& ctx, const QString& key);

}  // namespace app::services::portal::detail
