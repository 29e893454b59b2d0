// Partners and stored profit distributions: the reads the pages and the
// printed minutes rest on.
#include "app/core/jalali.h"
#include "app/services/partners.h"
#include "bills_fixture.h"

using namespace bills_testing;
namespace partners = app::services::partners;

namespace {

class PartnersTest : public CompanyTest {
protected:
    qint64 partner(const QString& name, double share, bool active = true)
    {
        return insert("partners", {{"full_name", name}, {"share_percent", share}, {"is_active", active ? 1 : 0}});
    }
    qint64 distribution(int y1, int m1, int y2, int m2)
    {
        return insert("profit_distributions", {{"year_from", y1}, {"month_from", m1}, {"year_to", y2}, {"month_to", m2}});
    }
};

// Active partners first, then by share (largest first), then by name; the
// total counts only active shares.
TEST_F(PartnersTest, ListOrderAndTotal)
{
    partner("ب", 30);
    partner("الف", 30);
    partner("ج", 40);
    partner("د", 90, false);
    QStringList names;
    for (const QVariantMap& p : partners::list_partners(*ctx))
        names << p["full_name"].toString();
    EXPECT_EQ(names, (QStringList {"ج", "الف", "ب", "د"}));
    EXPECT_EQ(partners::list_partners(*ctx, true).size(), 3);
    EXPECT_EQ(partners::list_partners(*ctx, false).size(), 1);
    EXPECT_DOUBLE_EQ(partners::total_share(*ctx), 100.0);
    EXPECT_FALSE(partners::get(*ctx, 999));
}

// Newest period first; a single month is its label, a span joins two labels;
// items come largest share first with the partner's name.
TEST_F(PartnersTest, DistributionsAndItems)
{
    const qint64 old = distribution(1402, 11, 1403, 2);
    const qint64 recent = distribution(1403, 5, 1403, 5);
    const qint64 small = partner("کوچک", 20);
    const qint64 big = partner("بزرگ", 80);
    insert("profit_distribution_items", {{"distribution_id", old}, {"partner_id", small}, {"share_percent", 20}, {"amount", 200}});
    insert("profit_distribution_items", {{"distribution_id", old}, {"partner_id", big}, {"share_percent", 80}, {"amount", 800}});
    const QList<QVariantMap> list = partners::list_distributions(*ctx);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]["id"].toLongLong(), recent);
    EXPECT_EQ(list[0]["period"].toString(), app::core::jalali::year_month_label(1403, 5));
    EXPECT_EQ(list[1]["period"].toString(),
              app::core::jalali::year_month_label(1402, 11) + " تا " + app::core::jalali::year_month_label(1403, 2));
    const QList<QVariantMap> items = partners::distribution_items(*ctx, old);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]["full_name"].toString(), "بزرگ");
    EXPECT_EQ(items[1]["amount"].toLongLong(), 200);
    EXPECT_TRUE(partners::distribution_items(*ctx, recent).isEmpty());
}

}  // namespace
