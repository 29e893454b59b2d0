// The data stamps of the site build: a customer whose stamp holds gets its
// cached package back without its payload being made, and every change that
// alters a package changes its stamp, so a stamped build always publishes what
// a build with its cache cleared would.
#include "app/core/clock.h"
#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/site/fixture.h"
#include "app/services/portal/site/site.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <string>
#include <utility>

namespace {

using namespace portal_site_testing;
namespace site = app::services::portal_site;
namespace clock = app::core::clock;
using app::core::db::Connection;
using app::core::json::OrderedMap;


class StampTest : public SiteTest {
protected:
    QTemporaryDir cache;
    QDateTime moment{QDate(2024, 8, 1), QTime(10, 0, 0)};
    qint64 driver = 0;
    qint64 bill_a = 0;
    qint64 bill_b = 0;

    StampTest() { clock::set_fixed(moment); }
    ~StampTest() override { clock::reset(); }

    // Moves the clock on, as between two sittings at the desk.
    void later(int seconds = 5)
    {
        moment = moment.addSecs(seconds);
        clock::set_fixed(moment);
    }
    template <typename F>
    auto write(F&& fn)
    {
        return company.db.write([&](Connection& c) { return fn(c); });
    }
    // Each bill with a number of its own.
    qint64 add_bill(const QString& code, double weight, QVariantMap more = {})
    {
        more.insert(QStringLiteral("bill_no"), QStringLiteral("B-%1").arg(weight));
        return SiteTest::add_bill(code, weight, more);
    }
    void update(const QString& table, qint64 id, const QVariantMap& values)
    {
        write([&](Connection& c) { return app::core::db::table(table).update(c, id, values); });
    }
    void seed()
    {
        set_company(QStringLiteral("باربری نمونه"), QStringLiteral("021-1"));
        site::save_account(*ctx, QStringLiteral("ali"), PW_A, site::KIND_CUSTOMER, CODE_A,
                           QStringLiteral("آلفا"));
        site::save_account(*ctx, QStringLiteral("reza"), PW_B, site::KIND_CUSTOMER, CODE_B);
        driver = write([&](Connection& c) {
            return app::core::db::table(QStringLiteral("drivers"))
                .insert(c, {{QStringLiteral("full_name"), QStringLiteral("راننده یکم")},
                            {QStringLiteral("mobile"), QStringLiteral("09120000001")}});
        });
        bill_a = add_bill(CODE_A, 1000, {{QStringLiteral("driver_id"), driver}});
        add_bill(CODE_A, 2000);
        bill_b = add_bill(CODE_B, 3000);
    }
    // Every package opened, `built` left out: user → payload text.
    std::map<std::string, std::string> opened(const site::BuildResult& r)
    {
        std::map<std::string, std::string> out;
        for (const auto& [user, pw] : {std::pair{QStringLiteral("ali"), PW_A}, std::pair{QStringLiteral("reza"), PW_B}}) {
            const QString text = package_text(r, user);
            if (text.isEmpty())
                continue;
            const QVariantMap blob = QJsonDocument::fromJson(text.toUtf8()).object().toVariantMap();
            OrderedMap payload = site::unseal(blob, pw).value<OrderedMap>();
            payload.pairs.removeIf([](const auto& pair) { return pair.first == QStringLiteral("built"); });
            out[user.toStdString()] = app::core::json::dumps(QVariant::fromValue(payload)).toStdString();
        }
        return out;
    }
    site::BuildResult stamped() { return site::build_site(*ctx, {}, {}, cache.path()); }
    site::BuildResult cleared()
    {
        QTemporaryDir empty;
        return site::build_site(*ctx, {}, {}, empty.path());
    }
};

// After each kind of change the stamped build publishes what a build without a
// cache does, and makes only the payloads the change can reach.
TEST_F(StampTest, StampedBuildEqualsAClearedBuild)
{
    seed();
    later();
    ASSERT_EQ(stamped().made, 2);
    later();
    const auto idle = stamped();
    EXPECT_EQ(idle.made, 0);
    EXPECT_EQ(idle.sealed, 0);

    struct Change {
        const char* what;
        std::function<void()> apply;
        int made;    // payloads made by the stamped build
        int sealed;  // packages that changed
    };
    const QList<Change> changes{
        {"a new bill", [&] { add_bill(CODE_A, 500); }, 1, 1},
        {"an edited bill amount", [&] { update(QStringLiteral("bills"), bill_a, {{QStringLiteral("weight"), 1234.5}}); },
         1, 1},
        {"an edited text only", [&] { update(QStringLiteral("bills"), bill_b, {{QStringLiteral("address"), QStringLiteral("انبار ۲")}}); },
         1, 1},
        {"a deleted bill",
         [&] {
             write([&](Connection& c) {
                 return c.execute(QStringLiteral("DELETE FROM bills WHERE id=:i"), {{QStringLiteral("i"), bill_b}});
             });
         },
         1, 1},
        {"a bill moved to another customer",
         [&] { update(QStringLiteral("bills"), bill_a, {{QStringLiteral("receiver_national_code"), CODE_B}}); }, 2,
         2},
        {"a driver name change",
         [&] { update(QStringLiteral("drivers"), driver, {{QStringLiteral("full_name"), QStringLiteral("راننده دوم")}}); },
         2, 1},
        {"a company name change", [&] { set_company(QStringLiteral("باربری دیگر"), QStringLiteral("021-1")); }, 2, 2},
        {"a password change",
         [&] {
             site::save_account(*ctx, QStringLiteral("reza"), QStringLiteral("gamma-pass-03"), site::KIND_CUSTOMER,
                                CODE_B);
             site::save_account(*ctx, QStringLiteral("reza"), PW_B, site::KIND_CUSTOMER, CODE_B);
         },
         1, 1},
        {"a label change",
         [&] {
             site::save_account(*ctx, QStringLiteral("ali"), PW_A, site::KIND_CUSTOMER, CODE_A,
                                QStringLiteral("بتا"));
         },
         1, 1},
        {"a range change",
         [&] {
             ctx->db.set_setting(app::services::portal::RANGE_KEY, QStringLiteral("custom"));
             ctx->db.set_setting(QStringLiteral("portal_from"), QStringLiteral("1403/05/01"));
             ctx->db.set_setting(QStringLiteral("portal_to"), QStringLiteral("1403/05/31"));
         },
         2, 2},
        {"a column change",
         [&] { ctx->db.set_setting(app::services::portal::COLUMNS_KEY, QStringLiteral("date,weight,freight_amount")); },
         2, 2},
        {"the visit counter installed", [&] { ctx->db.set_setting(app::services::portal::PHP_KEY, QStringLiteral("yes")); },
         2, 2},
        {"a bill dated out of the range", [&] { update(QStringLiteral("bills"), bill_a, {{QStringLiteral("date"), QStringLiteral("1403/07/01")}}); },
         1, 1},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        later();
        change.apply();
        later();
        const auto ours = stamped();
        EXPECT_EQ(ours.made, change.made);
        EXPECT_EQ(ours.sealed, change.sealed);
        EXPECT_EQ(opened(ours), opened(cleared()));
        later();
        const auto again = stamped();
        EXPECT_EQ(again.made, 0);
        EXPECT_EQ(texts(again), texts(ours));
    }
}

// A change in the very second a build started leaves no stamp behind that
// could hide it: the next build makes the payload and sees the change.
TEST_F(StampTest, ChangeInTheSecondOfABuildIsSeen)
{
    seed();
    later();
    stamped();
    later();
    const auto first = stamped();
    ASSERT_EQ(first.made, 0);
    update(QStringLiteral("bills"), bill_b, {{QStringLiteral("weight"), 4321.0}});
    const auto same_second = stamped();
    EXPECT_EQ(same_second.made, 1);
    EXPECT_EQ(same_second.sealed, 1);
    update(QStringLiteral("bills"), bill_b, {{QStringLiteral("weight"), 4322.0}});
    later();
    const auto next = stamped();
    EXPECT_EQ(next.sealed, 1);
    EXPECT_EQ(opened(next), opened(cleared()));
}

// A cache from before the stamps (digests alone) is still used: packages come
// back by their digests, and the stamps are kept from then on.
TEST_F(StampTest, CacheWithoutStampsStillServes)
{
    seed();
    later();
    const auto first = stamped();
    ASSERT_TRUE(QFile::remove(cache.path() + QStringLiteral("/stamps.json")));
    later();
    const auto digests_only = stamped();
    EXPECT_EQ(digests_only.made, 2);
    EXPECT_EQ(digests_only.sealed, 0);
    EXPECT_EQ(texts(digests_only), texts(first));
    later();
    EXPECT_EQ(stamped().made, 0);
}

// A file made before the stamp's index gets it at its next opening, and a
// build on it reuses the packages by their stamps from then on.
TEST_F(StampTest, OlderFileGetsTheStampIndex)
{
    seed();
    write([](Connection& c) { return c.execute(QStringLiteral("DROP INDEX ix_bills_receiver_code_stamp")); });
    later();
    EXPECT_EQ(stamped().made, 2);  // no index: no stamps, the payloads are made
    later();
    EXPECT_EQ(stamped().made, 2);
    app::core::db::Database again(company.db.path());
    again.initialize();
    EXPECT_EQ(again.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'ix_bills_receiver_code_stamp'"))
                  .toInt(),
              1);
    later();
    EXPECT_EQ(stamped().made, 2);
    later();
    const auto idle = stamped();
    EXPECT_EQ(idle.made, 0);
    EXPECT_EQ(idle.sealed, 0);
}

}  // namespace
