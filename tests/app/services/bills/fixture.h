#pragma once
// A fresh company file with a signed-in user, drivers and bills written
// directly, and the topics announced through the context.

#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "app/core/json.h"
#include "app/services/base/base.h"
#include "app/services/bills/bills.h"
#include "app/services/neighbours.h"
#include "support/company.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace bills_testing {

// The working day of the fixtures built on this one.
inline const QString DAY = QStringLiteral("1403/05/10");

using app::core::db::Connection;
using app::core::db::Database;
using app::services::base::Context;
using app::services::base::ServiceError;
using app::services::base::Session;

inline const QString ADMIN_ROLE = QStringLiteral("admin");
inline const QString DENIED = QStringLiteral("شما مجوز انجام این عملیات را ندارید.");

// A bill's additional information as "title=value" pairs in their order,
// joined by " | ": a failure then reads as text.
inline std::string listed(const app::core::json::OrderedMap& extra)
{
    QStringList pairs;
    for (const auto& [title, value] : extra.pairs)
        pairs << title + QLatin1Char('=') + value.toString();
    return pairs.join(QStringLiteral(" | ")).toStdString();
}

// The message of the ServiceError that `fn` raises; empty when it raises none.
inline QString refusal(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const ServiceError& e) {
        return e.message();
    }
    return {};
}

class CompanyTest : public ::testing::Test {
protected:
    void SetUp() override { ctx = make_context(ADMIN_ROLE); }
    void TearDown() override { app::services::neighbours::connect_all(); }

    // A context of user 7 with a role's permissions, or with exactly `custom`.
    std::unique_ptr<Context> make_context(const QString& role,
                                          std::optional<QSet<QString>> custom = std::nullopt)
    {
        auto c = std::make_unique<Context>(
            db, testing_support::TestCompany::session(custom ? QStringLiteral("custom") : role, 7,
                                                      QStringLiteral("user7"), custom));
        c->add_listener([this](const QString& topic) { topics << topic; });
        return c;
    }
    std::unique_ptr<Context> with_permissions(const QStringList& perms)
    {
        return make_context(QString(), QSet<QString>(perms.begin(), perms.end()));
    }

    qint64 insert(const QString& table, const QVariantMap& values)
    {
        return db.write([&](Connection& c) { return app::core::db::table(table).insert(c, values); });
    }
    void exec(const QString& sql, const QVariantMap& params = {})
    {
        db.write([&](Connection& c) { c.execute(sql, params); });
    }
    QVariant scalar(const QString& sql, const QVariantMap& params = {}) { return db.scalar(sql, params); }
    qint64 count(const QString& sql, const QVariantMap& params = {}) { return scalar(sql, params).toLongLong(); }
    // The debts whose stored credit, status or settled day is not what their
    // receipts give by the ledger's status rule (every write keeps them equal).
    qint64 debts_off_their_receipts()
    {
        return count(QStringLiteral(
            "SELECT COUNT(*) FROM debts d LEFT JOIN (SELECT debt_id, SUM(amount) AS paid, MAX(date) AS last"
            " FROM debt_payments GROUP BY debt_id) p ON p.debt_id = d.id"
            " WHERE d.credit IS NOT COALESCE(p.paid, 0)"
            " OR d.status IS NOT CASE WHEN COALESCE(p.paid, 0) > 0 AND p.paid >= d.debit THEN 'settled'"
            " WHEN COALESCE(p.paid, 0) > 0 THEN 'partial' ELSE 'open' END"
            " OR d.settled_date IS NOT CASE WHEN COALESCE(p.paid, 0) > 0 AND p.paid >= d.debit THEN p.last END"));
    }

    qint64 add_driver(const QString& name, const QString& three = QStringLiteral("513"),
                      const QString& two = QStringLiteral("12"))
    {
        return insert(QStringLiteral("drivers"), {{QStringLiteral("full_name"), name},
                                                  {QStringLiteral("plate_two"), two},
                                                  {QStringLiteral("plate_letter"), QStringLiteral("ع")},
                                                  {QStringLiteral("plate_three"), three},
                                                  {QStringLiteral("plate_iran"), QStringLiteral("45")},
                                                  {QStringLiteral("plate_key"), three + QStringLiteral("45ع") + two}});
    }
    // A bill row written directly, bypassing the service.
    qint64 add_bill(const QVariantMap& fields)
    {
        QVariantMap values {{QStringLiteral("date"), QStringLiteral("1403/05/10")},
                            {QStringLiteral("freight_amount"), 11550000},
                            {QStringLiteral("commission_amount"), 1550000}};
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            values.insert(it.key(), it.value());
        return insert(QStringLiteral("bills"), values);
    }
    qint64 audit_count(const QString& entity, const QString& action)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE entity = :e AND action = :a"),
                     {{QStringLiteral("e"), entity}, {QStringLiteral("a"), action}});
    }

    testing_support::TestCompany company;
    Database& db = company.db;
    std::unique_ptr<Context> ctx;
    QStringList topics;
};

}  // namespace bills_testing
