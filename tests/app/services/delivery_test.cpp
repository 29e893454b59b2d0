// Reading a delivered tonnage into kilograms.
#include "app/services/delivery.h"

#include <gtest/gtest.h>

namespace delivery = app::services::delivery;

namespace {

// The name becomes the suffix of the generated test, so it must be unique and hold only letters,
// digits and underscores. A kg of std::nullopt means the input is refused, which is not the same
// as a reading of 0.
struct TonnageCase {
    const char* name;
    QVariant value;
    std::optional<double> kg;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. A failure then shows the case name instead of the raw bytes of the struct.
void PrintTo(const TonnageCase& c, std::ostream* os) { *os << c.name; }
class TonnageTest : public ::testing::TestWithParam<TonnageCase> {};

// Tons and kilograms, plain kilograms from 1000 on, tons below, units and separators dropped; odd input is null.
TEST_P(TonnageTest, Reads) { EXPECT_EQ(delivery::parse_tonnage(GetParam().value), GetParam().kg); }

// Up to three digits after a separator are kilograms padded on the right: "25.3" is 25 t and 300
// kg, "15-02" is 15 t and 020 kg, so 15020. Four digits make it a true decimal: 25.5000 t is 25500
// kg. A bare 25 is below 1000 and read as tons, while 24800 is already kilograms.
INSTANTIATE_TEST_SUITE_P(
    Values, TonnageTest,
    ::testing::Values(TonnageCase {"slash", QStringLiteral("25/300"), 25300.0},
                      TonnageCase {"point_one_digit", QStringLiteral("25.3"), 25300.0},
                      TonnageCase {"kilos_padded_right", QStringLiteral("15/020"), 15020.0},
                      TonnageCase {"two_digits", QStringLiteral("15-02"), 15020.0},
                      TonnageCase {"backslash_with_spaces_removed", QStringLiteral("25 \\ 3"), 25300.0},
                      TonnageCase {"persian_digits_and_unit", QStringLiteral("۲۵ تن"), 25000.0},
                      TonnageCase {"kilograms_with_comma", QStringLiteral("25,300 kg"), 25300.0},
                      TonnageCase {"number_tons", 25.3, 25300.0},
                      TonnageCase {"number_whole", 25, 25000.0},
                      TonnageCase {"number_kilos", 24800, 24800.0},
                      TonnageCase {"four_decimals_is_a_decimal_point", QStringLiteral("25.5000"), 25500.0},
                      TonnageCase {"mixed_case_unit_stays", QStringLiteral("25Kg"), std::nullopt},
                      TonnageCase {"zero", QStringLiteral("0"), std::nullopt},
                      TonnageCase {"negative", QStringLiteral("-5"), std::nullopt},
                      TonnageCase {"only_unit", QStringLiteral("kg"), std::nullopt},
                      TonnageCase {"empty", QString(), std::nullopt},
                      TonnageCase {"null", QVariant(), std::nullopt}),
    [](const ::testing::TestParamInfo<TonnageCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A step of 0 leaves out the rounding to a step, and an empty marker leaves the last digits as
// they are.
struct RoundCase {
    const char* name;
    double value;
    qint64 step;
    const char* marker;
    qint64 expected;
};
void PrintTo(const RoundCase& c, std::ostream* os) { *os << c.name; }
class RoundAmountTest : public ::testing::TestWithParam<RoundCase> {};

// Whole rial half to even, then the step half to even, then the marker's digits over the last digits; never below 0.
TEST_P(RoundAmountTest, Rounds)
{
    EXPECT_EQ(delivery::round_amount(GetParam().value, GetParam().step, QString::fromUtf8(GetParam().marker)),
              GetParam().expected);
}

// With step 1000, 22875500 is 22875.5 steps and goes to the even 22876, while 22874500 goes down
// to the even 22874. The marker "۴۲" replaces the last two digits, so 23000000 becomes 23000042.
// In the last case the marker does not lift a negative amount to 1; the result stays 0.
INSTANTIATE_TEST_SUITE_P(
    Values, RoundAmountTest,
    ::testing::Values(RoundCase {"half_step_up_to_even", 22875500, 1000, "", 22876000},
                      RoundCase {"half_step_down_to_even", 22874500, 1000, "", 22874000},
                      RoundCase {"whole_rial_half_even", 2.5, 0, "", 2},
                      RoundCase {"step_zero_keeps_rials", 22875499.6, 0, "", 22875500},
                      RoundCase {"marker_one_digit", 22875000, 1000, "1", 22875001},
                      RoundCase {"persian_marker_digits", 23000000, 0, "۴۲", 23000042},
                      RoundCase {"marker_other_characters_dropped", 23000000, 0, "a-7", 23000007},
                      RoundCase {"never_below_zero", -5, 0, "1", 0}),
    [](const ::testing::TestParamInfo<RoundCase>& info) { return std::string(info.param.name); });

// Builds a bill with just the three fields these tests vary. A null QVariant for the delivered
// weight stands for a load whose delivery is not known yet.
QVariantMap bill(qint64 freight, const QVariant& weight, const QVariant& delivered)
{
    return {{QStringLiteral("freight_amount"), freight},
            {QStringLiteral("weight"), weight},
            {QStringLiteral("delivered_weight"), delivered}};
}

// The delivered tonnage prices the load at the bill's price per ton, only with both weights known.
TEST(PayableFreight, DeliveredBasisNeedsBothWeights)
{
    // 23000000 / 24000 * 23870 is about 22875416.7, which the default rounding brings to 22875000.
    // The difference is payable minus freight, so a short delivery gives a negative one.
    const QVariantMap priced = delivery::payable_freight(bill(23000000, 24000.0, 23870.0), QStringLiteral("delivery"));
    EXPECT_EQ(priced.value(QStringLiteral("amount")).toLongLong(), 22875000);
    EXPECT_EQ(priced.value(QStringLiteral("diff")).toLongLong(), -125000);
    EXPECT_EQ(priced.value(QStringLiteral("basis_used")).toString(), QStringLiteral("delivery"));

    // Without a delivered weight the bill's freight is used, but rounding and marker still apply:
    // 23000000 with marker 7 gives 23000007.
    const QVariantMap no_delivery = delivery::payable_freight(bill(23000000, 24000.0, QVariant()), QStringLiteral("delivery"),
                                                              1000, QStringLiteral("7"));
    EXPECT_EQ(no_delivery.value(QStringLiteral("amount")).toLongLong(), 23000007);
    EXPECT_EQ(no_delivery.value(QStringLiteral("basis_used")).toString(), QStringLiteral("bill"));
    EXPECT_EQ(no_delivery.value(QStringLiteral("note")).toString(), QStringLiteral("بدون تناژ تحویلی"));

    // A bill weight of 0 counts as unknown, since no price per ton can be divided out of it; the
    // note names the weight that is lacking.
    const QVariantMap no_weight = delivery::payable_freight(bill(23000000, 0.0, 23870.0), QStringLiteral("delivery"));
    EXPECT_EQ(no_weight.value(QStringLiteral("amount")).toLongLong(), 23000000);
    EXPECT_EQ(no_weight.value(QStringLiteral("note")).toString(), QStringLiteral("بدون تناژ بارنامه"));

    // Without a basis argument the bill's freight is taken even though both weights are known, and
    // no note is given because nothing was lacking.
    const QVariantMap on_bill = delivery::payable_freight(bill(23000000, 24000.0, 23870.0));
    EXPECT_EQ(on_bill.value(QStringLiteral("amount")).toLongLong(), 23000000);
    EXPECT_TRUE(on_bill.value(QStringLiteral("note")).toString().isEmpty());
}

}  // namespace
