/*
 * Gives each test its own company and a context over its database, with a helper that turns a
 * service refusal into its message.
 */
#pragma once
// A fresh company with an administrator's context for the report-site tests.

#include "app/services/base/base.h"
#include "support/company.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace portal_site_testing {

using app::services::base::Context;
using app::services::base::ServiceError;

// Empty means fn threw no ServiceError; exceptions of other types pass through to the test.
inline QString site_refusal(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const ServiceError& e) {
        return e.message();
    }
    return {};
}

class SiteTest : public ::testing::Test {
protected:
    testing_support::TestCompany company;
    // Uses company.db, so it must stay declared after company.
    std::unique_ptr<Context> ctx = std::make_unique<Context>(
        company.db, testing_support::TestCompany::session(QStringLiteral("admin")));

    void set_company(const QString& name, const QString& phone = {})
    {
        company.db.write([&](app::core::db::Connection& c) {
            const QVariantMap p{{QStringLiteral("n"), name}, {QStringLiteral("p"), phone}};
            // No row changed means row 1 is not there yet, so it is inserted.
            if (c.execute(QStringLiteral("UPDATE company SET name=:n, phone=:p WHERE id=1"), p) == 0)
                c.execute(QStringLiteral("INSERT INTO company (id, name, phone) VALUES (1, :n, :p)"), p);
        });
    }
};

}  // namespace portal_site_testing
