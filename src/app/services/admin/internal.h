#pragma once
// Steps shared by the administration services.

#include "app/core/db/db.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace app::services::admin {

// Trimmed and lower-cased; empty for null.
QString _normal_username(const QVariant& typed);
// As `_normal_username`, refused unless 3 to 30 of a-z, 0-9, "_" and ".".
QString _checked_username(const QVariant& typed);
// Raises the password rule's sentence as a ServiceError.
void _check_password_rule(const QString& password);
// The first account whose user name matches without regard to letter case.
std::optional<app::core::db::Row> _find_user(app::core::db::Database& database, const QString& normal_username);

}  // namespace app::services::admin
