// Reading a delivered tonnage into kilograms.
#include "app/services/delivery.h"

#include <gtest/gtest.h>

namespace delivery = app::services::delivery;

namespace {

struct TonnageCase {
    const char* name;
    QVariant value;
    std::optional<double> kg;
};
void PrintTo(const TonnageCase& c, std::ostream* os) { *os << c.name; }
class TonnageTest : public ::testing::TestWithParam<TonnageCase> {};

// Tons and kilograms, plain kilograms from 1000 on, tons below, units and separators dropped; odd input is null.
TEST_P(TonnageTest, Reads) { EXPECT_EQ(delivery::parse_tonnage(GetParam().value), GetParam().kg); }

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
