#pragma once
// A fresh, initialised company file in a temporary data folder, with helpers to
// build contexts and read the audit log.

#include "app/core/db/db.h"
#include "app/services/base/base.h"
#include "support/temp_env.h"

namespace testing_support {

class TestCompany {
public:
    TestCompany();
    TempEnv env;
    QString path;
    app::core::db::Database db;

    // A session of a user with `role` (and an optional custom set).
    static app::services::base::Session session(const QString& role, qint64 user_id = 7,
                                                const QString& username = QStringLiteral("user7"),
                                                app::core::security::CustomPermissions custom = std::nullopt);
    // Inserts a user row directly (no audit) and answers its id.
    qint64 add_user(const QString& username, const QString& role, const QString& password = QStringLiteral("secret-pass"),
                    const QVariantMap& extra = {});
    QList<QVariantMap> audit_rows();
    qint64 audit_count();
};

}  // namespace testing_support
