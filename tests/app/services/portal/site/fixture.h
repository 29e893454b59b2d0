/*
 * Lets a test write company rows and bills straight to the database, then read a site build back
 * as the receiver of a package would. The helpers share one database: rows go in through
 * company.db, and ctx works on that same database. A BuildResult is searched by the file name
 * derived from the user, and its text is then unsealed with that user's password into an ordered
 * payload.
 */
#pragma once
// A fresh company with an administrator's context for the report-site tests.

#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "app/core/json.h"
#include "app/services/base/base.h"
#include "app/services/portal/site/site.h"
#include "support/company.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace portal_site_testing {

using app::services::base::Context;
using app::services::base::ServiceError;

// Only ServiceError is caught, so another exception still fails the test. An empty result means
// that fn was not refused, or that the refusal carried no message.
inline QString site_refusal(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const ServiceError& e) {
        return e.message();
    }
    return {};
}

inline const QString PW_A = QStringLiteral("alpha-pass-01");
inline const QString PW_B = QStringLiteral("beta-pass-002");
// The codes are text because a number would lose the leading zeros.
inline const QString CODE_A = QStringLiteral("0012345678");
inline const QString CODE_B = QStringLiteral("0087654321");

class SiteTest : public ::testing::Test {
protected:
    // Must stay declared before ctx: members are built in this order and destroyed in reverse, so
    // the database outlives the context that uses it.
    testing_support::TestCompany company;
    std::unique_ptr<Context> ctx = std::make_unique<Context>(
        company.db, testing_support::TestCompany::session(QStringLiteral("admin")));

    // Updates row 1 and inserts it only when the update matched nothing, so repeated calls keep a
    // single row. Leaving out the phone overwrites an earlier one.
    void set_company(const QString& name, const QString& phone = {})
    {
        company.db.write([&](app::core::db::Connection& c) {
            const QVariantMap p{{QStringLiteral("n"), name}, {QStringLiteral("p"), phone}};
            if (c.execute(QStringLiteral("UPDATE company SET name=:n, phone=:p WHERE id=1"), p) == 0)
                c.execute(QStringLiteral("INSERT INTO company (id, name, phone) VALUES (1, :n, :p)"), p);
        });
    }
    // A bill of `weight` to the receiver with national code `code`.
    qint64 add_bill(const QString& code, const QVariant& weight, const QVariantMap& more = {})
    {
        QVariantMap values{{QStringLiteral("date"), QStringLiteral("1403/05/10")},
                           {QStringLiteral("receiver_national_code"), code},
                           {QStringLiteral("receiver_name"), QStringLiteral("گیرنده ") + code},
                           {QStringLiteral("weight"), weight},
                           {QStringLiteral("freight_amount"), 11550000},
                           {QStringLiteral("commission_amount"), 1550000}};
        // Inserting an existing key replaces its value, so an entry such as "date" in `more`
        // overrides the default above.
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            values.insert(it.key(), it.value());
        return company.db.write([&](app::core::db::Connection& c) {
            return app::core::db::table(QStringLiteral("bills")).insert(c, values);
        });
    }
    // The package of `user` among the built files (empty when there is none).
    QString package_text(const app::services::portal_site::BuildResult& r, const QString& user)
    {
        namespace site = app::services::portal_site;
        // The name depends on the document salt read through ctx, so r must come from a build of
        // this same company.
        const QString name = QStringLiteral("d/%1.json").arg(site::account_key(site::doc_salt(*ctx), user));
        for (qsizetype i = 0; i < r.packages.size(); ++i)
            if (r.packages[i].first == name)
                return r.package_text(i);
        return {};
    }
    // Every package with its text, those taken unread from the cache read.
    static QList<QPair<QString, QString>> texts(const app::services::portal_site::BuildResult& r)
    {
        QList<QPair<QString, QString>> out;
        for (qsizetype i = 0; i < r.packages.size(); ++i)
            out.append({r.packages[i].first, r.package_text(i)});
        return out;
    }
    app::core::json::OrderedMap open(const app::services::portal_site::BuildResult& r, const QString& user,
                                     const QString& password)
    {
        const QString text = package_text(r, user);
        // EXPECT rather than ASSERT, which cannot be used in a function returning a value; after a
        // failure the code below still runs, on an empty blob.
        EXPECT_FALSE(text.isEmpty()) << user.toStdString();
        const QVariantMap blob = QJsonDocument::fromJson(text.toUtf8()).object().toVariantMap();
        return app::services::portal_site::unseal(blob, password).value<app::core::json::OrderedMap>();
    }
};

}  // namespace portal_site_testing
