// Commission split of a bill: the worked examples and the rules for missing amounts.
#include "app/core/db/db.h"
#include "app/services/bills/bills.h"
#include "support/temp_env.h"

namespace bills = app::services::bills;

namespace {

struct ShareCase {
    const char* name;
    QVariantList args;  // freight, commission, terminal, insurance, company, fixed, base
    QList<qint64> expected;  // company, terminal, insurance, fixed, commission, freight, base_freight, pass_through
    bills::Rates rates {};
};

class ComputeSharesTest : public ::testing::TestWithParam<ShareCase> {};

// Only missing amounts are estimated; halves round to even; a small remainder joins an estimated company share.
TEST_P(ComputeSharesTest, Example)
{
    const ShareCase& c = GetParam();
    QVariantList a = c.args;
    while (a.size() < 7)
        a.append(QVariant());
    const QVariantMap r = bills::compute_shares(c.rates, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    ASSERT_EQ(r.size(), 8);
    const QStringList keys {"company_share",   "terminal_share",  "insurance_amount", "fixed_fees",
                            "commission_amount", "freight_amount", "base_freight",     "pass_through"};
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(r.value(keys[i]).toLongLong(), c.expected[i]) << keys[i].toStdString();
}

const QVariant N;  // not given

INSTANTIATE_TEST_SUITE_P(
    Worked, ComputeSharesTest,
    ::testing::Values(
        ShareCase {"ex1_freight_only", {11550000}, {600000, 900000, 50000, 0, 1550000, 11550000, 10000000, 950000}},
        ShareCase {"ex2_commission_only", {0, 1550000}, {600000, 900000, 50000, 0, 1550000, 11550000, 10000000, 950000}},
        ShareCase {"ex3_negative_remainder", {12000000, 1600000}, {624000, 936000, 52000, 0, 1600000, 12000000, 10400000, 976000}},
        ShareCase {"ex4_remainder_7", {11550007, 1550007}, {600007, 900000, 50000, 0, 1550007, 11550007, 10000000, 950000}},
        ShareCase {"ex5_remainder_10", {11550010, 1550010}, {600010, 900000, 50000, 0, 1550010, 11550010, 10000000, 950000}},
        ShareCase {"ex6_remainder_11", {11550011, 1550011}, {600000, 900000, 50000, 11, 1550011, 11550011, 10000000, 950011}},
        ShareCase {"ex7_company_given", {11550007, 1550007, N, N, 600000}, {600000, 900000, 50000, 7, 1550007, 11550007, 10000000, 950007}},
        ShareCase {"ex8_freight_split", {10000000}, {519481, 779221, 43290, 0, 1341992, 10000000, 8658008, 822511}},
        ShareCase {"ex9_half_to_even_down", {0, N, N, N, N, N, 1000100}, {60006, 90009, 5000, 0, 155015, 1155115, 1000100, 95009}},
        ShareCase {"ex10_half_to_even_up", {0, N, N, N, N, N, 1000300}, {60018, 90027, 5002, 0, 155047, 1155347, 1000300, 95029}},
        ShareCase {"ex11_commission_above_freight", {1000000, 1550000}, {0, 0, 0, 1550000, 1550000, 1000000, 0, 1550000}},
        ShareCase {"ex12_all_given", {11600000, 1600000, 900000, 50000, 600000, 50000}, {600000, 900000, 50000, 50000, 1600000, 11600000, 10000000, 1000000}},
        ShareCase {"ex13_fixed_given", {11600000, N, N, N, N, 50000}, {602597, 903896, 50216, 50000, 1606709, 11600000, 9993291, 1004112}},
        ShareCase {"ex14_nothing", {0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        ShareCase {"commission_zero_text_is_missing", {QStringLiteral("11,550,000"), QStringLiteral("0")}, {600000, 900000, 50000, 0, 1550000, 11550000, 10000000, 950000}},
        ShareCase {"commission_unreadable_is_missing", {QStringLiteral("۱۱۵۵۰۰۰۰"), QStringLiteral("abc")}, {600000, 900000, 50000, 0, 1550000, 11550000, 10000000, 950000}},
        ShareCase {"terminal_zero_stays", {11550000, 1550000, 0}, {600000, 0, 50000, 900000, 1550000, 11550000, 10000000, 950000}},
        ShareCase {"terminal_empty_is_estimated", {11550000, 1550000, QStringLiteral("")}, {600000, 900000, 50000, 0, 1550000, 11550000, 10000000, 950000}},
        // A given fixed fee with a given commission: no remainder, although the parts do not add up.
        ShareCase {"fixed_and_commission_given", {11550000, 1550000, N, N, N, 7}, {600000, 900000, 50000, 7, 1550000, 11550000, 10000000, 950000}},
        // A base given with freight and commission: shares from the base, base_freight from freight − commission.
        ShareCase {"base_with_freight_and_commission", {12000000, 2000000, N, N, N, N, 10000000}, {600000, 900000, 50000, 450000, 2000000, 12000000, 10000000, 1400000}},
        ShareCase {"zero_rates_commission", {0, 500000}, {0, 0, 0, 500000, 500000, 500000, 0, 500000}, {0, 0, 0}},
        ShareCase {"zero_rates_small_commission", {0, 8}, {8, 0, 0, 0, 8, 8, 0, 0}, {0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The percentages come from the settings; a missing or unreadable one gives its default.
TEST(BillRates, ReadFromSettings)
{
    testing_support::TempEnv env;
    app::core::db::Database db(env.root() + QStringLiteral("/c.db"));
    db.initialize();
    db.set_setting(QStringLiteral("company_share_pct"), QStringLiteral("7"));
    db.set_setting(QStringLiteral("terminal_share_pct"), QStringLiteral("x"));
    db.write([](app::core::db::Connection& c) { c.execute(QStringLiteral("DELETE FROM settings WHERE key='insurance_pct'")); });
    const bills::Rates r = bills::rates(db);
    EXPECT_EQ(r.company, 7.0);
    EXPECT_EQ(r.terminal, 9.0);
    EXPECT_EQ(r.insurance, 0.5);
    // Base 1,070,000 / 1.165 = 918,455; 7 % of it is 64,291.85.
    EXPECT_EQ(bills::compute_shares(db, 1070000).value(QStringLiteral("company_share")).toLongLong(), 64292);
}

}  // namespace
