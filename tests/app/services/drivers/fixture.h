/*
 * Gives each driver test its own test company with an administrator's context, and short ways to
 * fill and read its database. driver() goes through drivers::save and so obeys the service rules,
 * while bill() and debt() pass through raw() and insert their rows directly. row() and count()
 * read the results back. ctx is built from co.db, so co must stay declared above it.
 */
#pragma once
// A company with an administrator's context and small helpers to put driver
// files, bills and debts in place for the drivers and plate-bank tests.

#include "app/core/db/schema.h"
#include "app/services/base/base.h"
#include "app/services/drivers/drivers.h"
#include "support/company.h"

namespace drivers_testing {

using namespace Qt::StringLiterals;

inline QVariantMap plate(const QString& two, const QString& letter, const QString& three, const QString& iran = {})
{
    return {{u"plate_two"_qs, two}, {u"plate_letter"_qs, letter}, {u"plate_three"_qs, three}, {u"plate_iran"_qs, iran}};
}

class DriversTest : public ::testing::Test {
protected:
    testing_support::TestCompany co;
    app::services::base::Context ctx{co.db, testing_support::TestCompany::session(u"admin"_qs)};

    // A context whose user holds only the given permissions.
    std::unique_ptr<app::services::base::Context> limited(const QStringList& perms)
    {
        app::core::security::PermissionSet set(perms.cbegin(), perms.cend());
        // Shares co.db with ctx, so files saved by the administrator are there for the limited
        // user too.
        return std::make_unique<app::services::base::Context>(
            co.db, testing_support::TestCompany::session(u"operator"_qs, 9, u"user9"_qs, set));
    }

    qint64 driver(const QString& name, const QVariantMap& p = {}, QVariantMap extra = {}, bool shared = false)
    {
        // Inserting a map overwrites equal keys, so plate parts in p win over extra, and the name
        // set afterwards wins over both.
        extra.insert(p);
        extra[u"full_name"_qs] = name;
        return app::services::drivers::save(ctx, extra, 0, shared);
    }

    // Writes a row straight into a table (no service rules).
    qint64 raw(const QString& table, const QVariantMap& values)
    {
        return co.db.write([&](app::core::db::Connection& c) { return app::core::db::table(table).insert(c, values); });
    }

    qint64 bill(qint64 driver_id, QVariantMap extra = {})
    {
        extra[u"driver_id"_qs] = driver_id;
        // The date is filled in only when the caller gave none, whereas driver_id is taken from
        // the argument even if extra has one.
        if (!extra.contains(u"date"_qs))
            extra[u"date"_qs] = u"1403/05/01"_qs;
        return raw(u"bills"_qs, extra);
    }

    qint64 debt(qint64 driver_id, qint64 debit, qint64 credit = 0)
    {
        return raw(u"debts"_qs, {{u"driver_id"_qs, driver_id},
                                 {u"date"_qs, u"1403/05/01"_qs},
                                 {u"debit"_qs, debit},
                                 {u"credit"_qs, credit}});
    }

    QVariantMap row(const QString& table, qint64 id)
    {
        // A table name cannot be a bound parameter, so it is joined into the text. A missing id
        // gives an empty map, whose values read as invalid.
        return co.db.fetchone(u"SELECT * FROM "_qs + table + u" WHERE id=:i"_qs, {{u"i"_qs, id}}).value_or(QVariantMap());
    }

    qint64 count(const QString& sql, const QVariantMap& params = {})
    {
        return co.db.scalar(sql, params).toLongLong();
    }
};

// Valid numbers used across the tests.
inline const QString kCard = u"6037990000000006"_qs;
inline const QString kCard2 = u"1234560000000009"_qs;
inline const QString kSheba = u"IR060170000000000000000000"_qs;
inline const QString kSheba2 = u"IR910121234567890123456789"_qs;

}  // namespace drivers_testing
