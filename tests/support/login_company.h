#pragma once
// Companies made in the test's data folder, as the login dialog lists them.

#include "app/core/db_files.h"
#include "app/services/admin.h"

#include <QString>

namespace testing_support {

// The administrator's password of every company `make_company` makes.
inline QString company_password() { return QStringLiteral("Secret-77"); }

// Makes a company named `name` in the data folder, with its administrator
// `user` ("boss" unless told); answers the file's path.
inline QString make_company(const QString& name, const QString& user = QStringLiteral("boss"))
{
    const QString path = app::core::db::new_company_path();
    app::core::db::Database db = app::services::admin::create_company(
        path, {{QStringLiteral("name"), name}}, user, QStringLiteral("مدیر ") + name, company_password());
    db.dispose();
    return path;
}

}  // namespace testing_support
