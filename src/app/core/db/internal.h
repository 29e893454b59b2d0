#pragma once
// What the database layer's files share among themselves.

#include "app/core/log.h"

namespace app::core::db {

// The database layer's log.
inline log::Logger logger() { return log::get(QStringLiteral("app.core.db")); }

}  // namespace app::core::db
