#include "support/company.h"

#include "app/core/db/schema.h"
#include "app/core/security.h"

namespace testing_support {

TestCompany::TestCompany() : path(env.root() + QStringLiteral("/company.db")), db(path)
{
    db.initialize();
    // Tests write bills and sheets of past years (and fix the clock there): the
    // company counts as at work long before them. A test of the first day of
    // work sets the creation it needs.
    db.write([](app::core::db::Connection& c) {
        c.execute(QStringLiteral("UPDATE meta SET value = '1390/01/01 08:00:00' WHERE key = 'created_at'"));
    });
}

app::services::base::Session TestCompany::session(const QString& role, qint64 user_id, const QString& username,
                                                  app::core::security::CustomPermissions custom)
{
    return {user_id, username, QStringLiteral("کاربر آزمایشی"), role, std::move(custom), {}};
}

qint64 TestCompany::add_user(const QString& username, const QString& role, const QString& password,
                             const QVariantMap& extra)
{
    // Hashing is slow on purpose; tests reuse one hash per password.
    static QHash<QString, QString> hashes;
    if (!hashes.contains(password))
        hashes.insert(password, app::core::security::hash_password(password));
    QVariantMap row{{QStringLiteral("username"), username},
                    {QStringLiteral("full_name"), QStringLiteral("نام ") + username},
                    {QStringLiteral("password_hash"), hashes.value(password)},
                    {QStringLiteral("role"), role}};
    row.insert(extra);
    return db.write([&](app::core::db::Connection& c) {
        return app::core::db::table(QStringLiteral("users")).insert(c, row);
    });
}

QList<QVariantMap> TestCompany::audit_rows()
{
    return db.fetchall(QStringLiteral("SELECT * FROM audit_log ORDER BY id"));
}

qint64 TestCompany::audit_count() { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong(); }

}  // namespace testing_support
