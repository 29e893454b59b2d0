// The split of a bill's fees into company commission, terminal share, insurance and fixed fees.
#include "bills_fixture.h"

using namespace bills_testing;
namespace bills = app::services::bills;

namespace {

struct SplitCase {
    const char* name;
    QVariantList args;  // freight, commission, terminal, insurance, company, fixed, base
    qint64 company, terminal, insurance, fixed, commission, freight, base_freight, pass_through;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

const QVariant _ {};

class SplitTest : public CompanyTest, public ::testing::WithParamInterface<SplitCase> {};

// The worked examples with the default percentages (6, 9, 0.5): given amounts stay, missing ones are estimated.
TEST_P(SplitTest, WorkedExample)
{
    const SplitCase& c = GetParam();
    QVariantList a = c.args;
    while (a.size() < 7)
        a << QVariant();
    const QVariantMap s = bills::compute_shares(*ctx, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    EXPECT_EQ(s.size(), 8);
    EXPECT_EQ(s["company_share"].toLongLong(), c.company);
    EXPECT_EQ(s["terminal_share"].toLongLong(), c.terminal);
    EXPECT_EQ(s["insurance_amount"].toLongLong(), c.insurance);
    EXPECT_EQ(s["fixed_fees"].toLongLong(), c.fixed);
    EXPECT_EQ(s["commission_amount"].toLongLong(), c.commission);
    EXPECT_EQ(s["freight_amount"].toLongLong(), c.freight);
    EXPECT_EQ(s["base_freight"].toLongLong(), c.base_freight);
    EXPECT_EQ(s["pass_through"].toLongLong(), c.pass_through);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, SplitTest,
    ::testing::Values(
        SplitCase {"e01_freight_only", {11550000}, 600000, 900000, 50000, 0, 1550000, 11550000, 10000000, 950000},
        SplitCase {"e02_commission_only", {0, 1550000}, 600000, 900000, 50000, 0, 1550000, 11550000, 10000000, 950000},
        SplitCase {"e03_negative_remainder", {12000000, 1600000}, 624000, 936000, 52000, 0, 1600000, 12000000,
                   10400000, 976000},
        SplitCase {"e04_remainder_7_to_company", {11550007, 1550007}, 600007, 900000, 50000, 0, 1550007, 11550007,
                   10000000, 950000},
        SplitCase {"e05_remainder_10_to_company", {11550010, 1550010}, 600010, 900000, 50000, 0, 1550010, 11550010,
                   10000000, 950000},
        SplitCase {"e06_remainder_11_is_fees", {11550011, 1550011}, 600000, 900000, 50000, 11, 1550011, 11550011,
                   10000000, 950011},
        SplitCase {"e07_given_company_keeps_remainder_as_fees", {11550007, 1550007, _, _, 600000}, 600000, 900000,
                   50000, 7, 1550007, 11550007, 10000000, 950007},
        SplitCase {"e08_freight_ten_million", {10000000}, 519481, 779221, 43290, 0, 1341992, 10000000, 8658008,
                   822511},
        SplitCase {"e09_half_down_to_even", {0, _, _, _, _, _, 1000100}, 60006, 90009, 5000, 0, 155015, 1155115,
                   1000100, 95009},
        SplitCase {"e10_half_up_to_even", {0, _, _, _, _, _, 1000300}, 60018, 90027, 5002, 0, 155047, 1155347,
                   1000300, 95029},
        SplitCase {"e11_commission_above_freight", {1000000, 1550000}, 0, 0, 0, 1550000, 1550000, 1000000, 0,
                   1550000},
        SplitCase {"e12_all_given", {11600000, 1600000, 900000, 50000, 600000, 50000}, 600000, 900000, 50000, 50000,
                   1600000, 11600000, 10000000, 1000000},
        SplitCase {"e13_fixed_given", {11600000, _, _, _, _, 50000}, 602597, 903896, 50216, 50000, 1606709, 11600000,
                   9993291, 1004112},
        SplitCase {"e14_nothing", {0}, 0, 0, 0, 0, 0, 0, 0, 0},
        // A commission of 0, "0" or unreadable text is missing: the result is example 1.
        SplitCase {"commission_zero_is_missing", {11550000, 0}, 600000, 900000, 50000, 0, 1550000, 11550000,
                   10000000, 950000},
        SplitCase {"commission_text_zero_is_missing", {11550000, QStringLiteral("0")}, 600000, 900000, 50000, 0,
                   1550000, 11550000, 10000000, 950000},
        SplitCase {"commission_unreadable_is_missing", {11550000, QStringLiteral("abc")}, 600000, 900000, 50000, 0,
                   1550000, 11550000, 10000000, 950000},
        // A terminal share given as 0 stays 0; as the empty text it is estimated.
        SplitCase {"terminal_zero_stays", {11550000, 1550000, 0}, 600000, 0, 50000, 900000, 1550000, 11550000,
                   10000000, 950000},
        SplitCase {"terminal_empty_is_estimated", {11550000, 1550000, QString()}, 600000, 900000, 50000, 0, 1550000,
                   11550000, 10000000, 950000},
        // Remainder 0: no fees, nothing added.
        SplitCase {"remainder_zero", {11550000, 1550000}, 600000, 900000, 50000, 0, 1550000, 11550000, 10000000,
                   950000},
        // A given fixed fee with a given commission: no remainder computed although the parts do not add up.
        SplitCase {"fixed_and_commission_given", {11550000, 1550000, _, _, _, 7}, 600000, 900000, 50000, 7, 1550000,
                   11550000, 10000000, 950000},
        // A base given with freight and commission: shares from the base, base_freight from freight − commission.
        SplitCase {"base_with_freight_and_commission", {12000000, 2000000, _, _, _, _, 10000000}, 600000, 900000,
                   50000, 450000, 2000000, 12000000, 10000000, 1400000},
        // Typed text with Persian digits and grouping marks reads as the amount.
        SplitCase {"persian_digits", {QStringLiteral("۱۱٬۵۵۰٬۰۰۰")}, 600000, 900000, 50000, 0, 1550000, 11550000,
                   10000000, 950000}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// With every percentage 0 and only a commission, nothing is divided: B = 0 and the commission is fixed fees,
// except a remainder of 10 rials or less, which goes to the company commission.
TEST_F(CompanyTest, ZeroPercentagesCommissionOnly)
{
    for (const char* key : {"company_share_pct", "terminal_share_pct", "insurance_pct"})
        db.set_setting(QString::fromLatin1(key), QStringLiteral("0"));
    QVariantMap s = bills::compute_shares(*ctx, 0, 500000);
    EXPECT_EQ(s["company_share"].toLongLong(), 0);
    EXPECT_EQ(s["fixed_fees"].toLongLong(), 500000);
    EXPECT_EQ(s["freight_amount"].toLongLong(), 500000);
    EXPECT_EQ(s["base_freight"].toLongLong(), 0);
    s = bills::compute_shares(*ctx, 0, 8);
    EXPECT_EQ(s["company_share"].toLongLong(), 8);
    EXPECT_EQ(s["fixed_fees"].toLongLong(), 0);
}

// A percentage that is not a number falls back to its default; a changed one counts at the next call.
TEST_F(CompanyTest, RatesReadAfreshWithDefaults)
{
    db.set_setting(QStringLiteral("company_share_pct"), QStringLiteral("abc"));
    EXPECT_EQ(bills::rates(*ctx).company, 6.0);
    db.set_setting(QStringLiteral("company_share_pct"), QStringLiteral("10"));
    const QVariantMap s = bills::compute_shares(*ctx, 0, _, _, _, _, _, 1000000);
    EXPECT_EQ(s["company_share"].toLongLong(), 100000);
}

}  // namespace
