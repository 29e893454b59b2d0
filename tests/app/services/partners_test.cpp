// Partners and stored profit distributions: the reads the pages and the
// printed minutes rest on.
#include "app/core/jalali.h"
#include "app/core/money.h"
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

// The split on a branch basis, whose base is the branch's commission in the
// span: rounding halves to even, the remainder to the first partner only when
// the shares make 100, the reserve held to 0..100, and the warning's total.
TEST_F(PartnersTest, PreviewSplitsTheBase)
{
    const qint64 branch = insert("branches", {{"name", "مرکزی"}});
    struct Case {
        const char* name;
        QList<std::pair<QString, double>> shares;
        qint64 base;
        double reserve;
        qint64 distributable;
        QList<qint64> amounts;
        const char* warning;  // the total as the warning prints it; null for none
    };
    const QList<Case> cases {
        {"halves go to even, first takes the rest", {{"الف", 50}, {"ب", 50}}, 5, 0, 5, {3, 2}, nullptr},
        {"a third each", {{"ب", 33.3333}, {"ج", 33.3333}, {"الف", 33.3334}}, 100, 0, 100, {34, 33, 33}, nullptr},
        {"reserve of half on 1001", {{"الف", 100}}, 1001, 50, 500, {500}, nullptr},
        {"reserve above 100 is 100", {{"الف", 100}}, 1000, 150, 0, {0}, nullptr},
        {"reserve below 0 is 0", {{"الف", 100}}, 1000, -5, 1000, {1000}, nullptr},
        {"short of 100 keeps the remainder", {{"الف", 60}, {"ب", 39.9}}, 1000, 0, 1000, {600, 399}, "99.9"},
        {"a hair over 100 still warns", {{"الف", 50.0002}, {"ب", 50}}, 10, 0, 10, {5, 5}, "100"},
        {"within the tolerance", {{"الف", 49.99995}, {"ب", 50}}, 3, 0, 3, {2, 1}, nullptr},
        {"no partner", {}, 1000, 0, 1000, {}, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM partners");
        exec("DELETE FROM bills");
        for (const auto& [name, share] : c.shares)
            partner(name, share);
        partner("بازنشسته", 30, false);
        add_bill({{"date", "1403/05/10"}, {"branch_id", branch}, {"company_share", c.base}});
        add_bill({{"date", "1403/06/10"}, {"branch_id", branch}, {"company_share", 777}});  // outside the span
        const QVariantMap pv = partners::preview(*ctx, 1403, 5, 1403, 5, c.reserve, branch);
        EXPECT_EQ(pv["distributable"].toLongLong(), c.distributable);
        EXPECT_DOUBLE_EQ(pv["reserve_percent"].toDouble(), std::clamp(c.reserve, 0.0, 100.0));
        const QVariantMap basis = pv["branch_basis"].toMap();
        EXPECT_EQ(basis["revenue"].toLongLong(), c.base);
        EXPECT_EQ(basis["bills_count"].toLongLong(), 1);
        QList<qint64> amounts;
        for (const QVariant& item : pv["items"].toList())
            amounts << item.toMap()["amount"].toLongLong();
        EXPECT_EQ(amounts, c.amounts);
        if (c.warning)
            EXPECT_EQ(pv["warning"].toString(), partners::share_warning(QString(c.warning).toDouble()));
        else
            EXPECT_TRUE(pv["warning"].isNull());
        // The summary is the company's, also with a branch.
        EXPECT_EQ(pv["summary"].toMap()["date_from"].toString(), "1403/05/01");
    }
    EXPECT_EQ(partners::share_warning(99.9), "جمع درصد سهام شرکای فعال 99.9٪ است (باید ۱۰۰٪ باشد).");
}

// Without a branch the base is the month's net profit; a loss splits nothing.
TEST_F(PartnersTest, PreviewWithoutBranchUsesNetProfit)
{
    partner("الف", 100);
    const QVariantMap pv = partners::preview(*ctx, 1403, 5, 1403, 5);
    EXPECT_TRUE(pv["branch_basis"].isNull());
    const qint64 net = pv["summary"].toMap()["net_profit"].toLongLong();
    EXPECT_EQ(pv["distributable"].toLongLong(), std::max<qint64>(net, 0));
}

TEST(GeneralText, SixSignificantDigits)
{
    const QList<std::pair<double, QString>> cases {
        {60, "60"}, {39.5, "39.5"}, {33.33333, "33.3333"}, {0, "0"}, {-0.0, "0"}, {100.0002, "100"}, {25.0, "25"},
        {12.34567, "12.3457"}, {-7.25, "-7.25"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(app::core::money::general_text(value), text) << value;
}

}  // namespace
