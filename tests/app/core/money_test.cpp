// Amounts in rials: the program's one rounding rule and the number texts.
#include "app/core/money.h"

#include <cmath>
#include <limits>

namespace money = app::core::money;

namespace {

struct RoundCase {
    const char* name;
    double x;
    qint64 expected;
};

class RoundHalfEvenTest : public ::testing::TestWithParam<RoundCase> {};

// Halves go to the even integer; everything else to the nearest, from the exact double.
TEST_P(RoundHalfEvenTest, NearestWithHalvesToEven)
{
    EXPECT_EQ(money::round_half_even(GetParam().x), GetParam().expected);
}

const RoundCase kRoundCases[] = {
    {"HalfToZero", 0.5, 0},
    {"OneAndHalfUp", 1.5, 2},
    {"TwoAndHalfDown", 2.5, 2},
    {"ThreeAndHalfUp", 3.5, 4},
    {"FourAndHalfDown", 4.5, 4},
    {"NegativeHalf", -0.5, 0},
    {"NegativeTwoAndHalf", -2.5, -2},
    {"NegativeThreeAndHalf", -3.5, -4},
    {"HundredAndHalf", 100.5, 100},
    {"HundredOneAndHalf", 101.5, 102},
    {"JustBelowHalf", 0.49999999999999994, 0},
    {"JustAboveHalf", 0.5000000000000001, 1},
    {"NineDigitsBelowHalf", 2.4999999, 2},
    {"NegativeJustBelowHalf", -2.4999999, -2},
    {"NegativeJustAboveHalf", -2.5000001, -3},
    {"NegativeSmall", -0.4, 0},
    {"NegativeZero", -0.0, 0},
    {"Whole", 12500000.0, 12500000},
    {"LargeHalf", 4503599627370495.5, 4503599627370496},
    {"LargeHalfEven", 4503599627370494.5, 4503599627370494},
    {"AboveTwoTo53", 9007199254740993.0, 9007199254740992},  // the double nearest is even
    {"NearMax", 9223372036854774784.0, 9223372036854774784},
    {"Min", -9223372036854775808.0, std::numeric_limits<qint64>::min()},
    {"ProductOfPercent", 1250000000 * 0.065, 81250000},
};

INSTANTIATE_TEST_SUITE_P(Money, RoundHalfEvenTest, ::testing::ValuesIn(kRoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Values that no qint64 holds are refused instead of wrapping.
TEST(RoundHalfEven, RefusesValuesOutsideQint64)
{
    EXPECT_THROW(money::round_half_even(9223372036854775808.0), std::range_error);
    EXPECT_THROW(money::round_half_even(-9223372036854777856.0), std::range_error);
    EXPECT_THROW(money::round_half_even(std::numeric_limits<double>::infinity()), std::range_error);
    EXPECT_THROW(money::round_half_even(std::nan("")), std::range_error);
}

// Rounding to decimals works on the exact binary value, exact ties to even.
TEST(RoundHalfEven, ToDecimals)
{
    EXPECT_EQ(money::round_half_even(2.675, 2), 2.67);   // the double lies below 2.675
    EXPECT_EQ(money::round_half_even(0.125, 2), 0.12);   // exact tie
    EXPECT_EQ(money::round_half_even(0.375, 2), 0.38);   // exact tie, up to even
    EXPECT_EQ(money::round_half_even(12.25, 1), 12.2);
    EXPECT_EQ(money::round_half_even(12.345, 2), 12.35);  // the double lies above
    EXPECT_EQ(money::round_half_even(1.005, 2), 1.0);
    EXPECT_EQ(money::round_half_even(2.5, 0), 2.0);
    EXPECT_EQ(money::round_half_even(-2.5, 0), -2.0);
    EXPECT_EQ(money::round_half_even(1e300, 2), 1e300);
    EXPECT_EQ(money::round_half_even(5e-324, 1100), 5e-324);
    EXPECT_TRUE(std::isnan(money::round_half_even(std::nan(""), 2)));
    EXPECT_THROW(money::round_half_even(1.0, -1), std::invalid_argument);
}

struct FloatTextCase {
    const char* name;
    double x;
    const char* expected;
};

class FloatTextTest : public ::testing::TestWithParam<FloatTextCase> {};

// Floats are written in their shortest exact form, a whole value keeping ".0".
TEST_P(FloatTextTest, ShortestFormKeepingFraction)
{
    EXPECT_EQ(money::float_text(GetParam().x), QString::fromLatin1(GetParam().expected));
}

const FloatTextCase kFloatTextCases[] = {
    {"Six", 6.0, "6.0"},
    {"Half", 0.5, "0.5"},
    {"Zero", 0.0, "0.0"},
    {"NegativeZero", -0.0, "-0.0"},
    {"Tenth", 0.1, "0.1"},
    {"SumOfTenths", 0.1 + 0.2, "0.30000000000000004"},
    {"NegativeWithFraction", -12.5, "-12.5"},
    {"LargeWhole", 1234567890123456.0, "1234567890123456.0"},
    {"ExponentFrom1e16", 1e16, "1e+16"},
    {"ExponentWithDigits", 1.5e20, "1.5e+20"},
    {"SmallPlain", 0.0001, "0.0001"},
    {"SmallExponent", 0.00001, "1e-05"},
    {"SmallExponentDigits", 1.25e-7, "1.25e-07"},
    {"Max", 1.7976931348623157e308, "1.7976931348623157e+308"},
    {"Infinity", std::numeric_limits<double>::infinity(), "inf"},
    {"NegativeInfinity", -std::numeric_limits<double>::infinity(), "-inf"},
    {"NotANumber", std::nan(""), "nan"},
};

INSTANTIATE_TEST_SUITE_P(Money, FloatTextTest, ::testing::ValuesIn(kFloatTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
