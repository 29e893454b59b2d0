// Reading a delivered tonnage into kilograms.
#include "app/services/base/base.h"
#include "app/services/delivery/delivery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace delivery = app::services::delivery;

namespace {

// One row of the table for parse_tonnage. The value is a QVariant so that typed text, whole
// numbers, fractions and a null can stand in one table; kg is nullopt where the reader must give
// no figure at all, which is a different answer from 0.0.
struct TonnageCase {
    const char* name;
    QVariant value;
    std::optional<double> kg;
};
// GoogleTest finds this overload through the type's namespace and prints the row's name in a
// failure; without it the report would show the raw bytes of the struct.
void PrintTo(const TonnageCase& c, std::ostream* os) { *os << c.name; }
class TonnageTest : public ::testing::TestWithParam<TonnageCase> {};

// Tons and kilograms, plain kilograms from 1000 on, tons below, units and separators dropped; odd input is null.
TEST_P(TonnageTest, Reads) { EXPECT_EQ(delivery::parse_tonnage(GetParam().value), GetParam().kg); }

// Digits after a slash, backslash or hyphen are kilograms padded on the right to three: "15-02"
// becomes 15 tons and 020, so 15020. A whole number below 1000 is tons (25 gives 25000), while
// 24800 is already kilograms. "25.5000" has too many digits for a kilogram part and is read as
// 25.5 tons. The comparison of doubles is exact, so 25.3 has to come out as precisely 25300. The
// row names also become test names, so they must be unique and hold just letters, digits and
// underscores.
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

// Input and expected result of round_amount, in rials. A step of 0 switches the rounding to a step
// off, and an empty marker leaves the last digits as they are.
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
    // The marker is decoded as UTF-8 because one row holds Persian digits, which take more than
    // one byte each.
    EXPECT_EQ(delivery::round_amount(GetParam().value, GetParam().step, QString::fromUtf8(GetParam().marker)),
              GetParam().expected);
}

// The two half-step rows differ in the direction of the tie: 22875500 / 1000 is 22875.5 and goes
// to the even 22876, while 22874.5 goes down to the even 22874. A marker replaces as many last
// digits as it has itself, so 23000000 with two digits ends in 42. In the last row the marker "1"
// does not lift the negative value to 1; the result stays 0.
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

// Builds a row with the three columns that the pricing reads. The weights are QVariants so that a
// test can pass a null for a tonnage that was never recorded.
QVariantMap bill(qint64 freight, const QVariant& weight, const QVariant& delivered)
{
    return {{QStringLiteral("freight_amount"), freight},
            {QStringLiteral("weight"), weight},
            {QStringLiteral("delivered_weight"), delivered}};
}

// The delivered tonnage prices the load at the bill's price per ton, only with both weights known.
TEST(PayableFreight, DeliveredBasisNeedsBothWeights)
{
    // 23000000 / 24000 * 23870 is about 22875416.67, which the default rounding brings to
    // 22875000. The diff is the payable amount minus the bill's freight, so a short delivery gives
    // a negative figure.
    const QVariantMap priced = delivery::payable_freight(bill(23000000, 24000.0, 23870.0), QStringLiteral("delivery"));
    EXPECT_EQ(priced.value(QStringLiteral("amount")).toLongLong(), 22875000);
    EXPECT_EQ(priced.value(QStringLiteral("diff")).toLongLong(), -125000);
    EXPECT_EQ(priced.value(QStringLiteral("basis_used")).toString(), QStringLiteral("delivery"));

    // Without a delivered tonnage the bill's own freight is paid, and basis_used reports the basis
    // really applied, not the one asked for. The marker is still put on the amount: 23000000 with
    // "7" becomes 23000007.
    const QVariantMap no_delivery = delivery::payable_freight(bill(23000000, 24000.0, QVariant()), QStringLiteral("delivery"),
                                                              1000, QStringLiteral("7"));
    EXPECT_EQ(no_delivery.value(QStringLiteral("amount")).toLongLong(), 23000007);
    EXPECT_EQ(no_delivery.value(QStringLiteral("basis_used")).toString(), QStringLiteral("bill"));
    EXPECT_EQ(no_delivery.value(QStringLiteral("note")).toString(), QStringLiteral("بدون تناژ تحویلی"));

    // A bill weight of 0 counts as unknown, since no price per ton can be had by dividing by it.
    // The note names the bill's tonnage here, not the delivered one.
    const QVariantMap no_weight = delivery::payable_freight(bill(23000000, 0.0, 23870.0), QStringLiteral("delivery"));
    EXPECT_EQ(no_weight.value(QStringLiteral("amount")).toLongLong(), 23000000);
    EXPECT_EQ(no_weight.value(QStringLiteral("note")).toString(), QStringLiteral("بدون تناژ بارنامه"));

    // With no basis given the bill's freight stands even though both weights are known, and as
    // this is no fallback the note stays empty.
    const QVariantMap on_bill = delivery::payable_freight(bill(23000000, 24000.0, 23870.0));
    EXPECT_EQ(on_bill.value(QStringLiteral("amount")).toLongLong(), 23000000);
    EXPECT_TRUE(on_bill.value(QStringLiteral("note")).toString().isEmpty());
}

// A bill with one bad field and two good ones, so that a failure can be put down to the field in
// the row's name.
struct UnreadableCase {
    const char* name;
    QVariant freight;
    QVariant weight;
    QVariant delivered;
};
void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }
class UnreadableBillTest : public ::testing::TestWithParam<UnreadableCase> {};

// A freight or tonnage that holds no number fails the pricing as a fault (not a
// user's refusal), on either basis, instead of pricing the bill as if it were 0.
TEST_P(UnreadableBillTest, FailsThePricing)
{
    const UnreadableCase& c = GetParam();
    const QVariantMap row {{QStringLiteral("freight_amount"), c.freight},
                           {QStringLiteral("weight"), c.weight},
                           {QStringLiteral("delivered_weight"), c.delivered}};
    // The bill basis needs no weight for its sum, yet a bad weight must fail it too; running both
    // bases proves that the fields are checked before the basis is chosen or regardless of it.
    for (const QString& basis : {QStringLiteral("delivery"), QStringLiteral("bill")}) {
        bool failed = false;
        try {
            const QVariantMap priced = delivery::payable_freight(row, basis);
            // Reached when the call returns instead of throwing. ADD_FAILURE records the amount
            // and lets the loop go on to the other basis.
            ADD_FAILURE() << basis.toStdString() << " priced it at " << priced.value(QStringLiteral("amount")).toLongLong();
        } catch (const app::services::base::ServiceError& e) {
            // This handler stands before the general one so that a refusal meant for the user
            // cannot be counted as the expected fault.
            ADD_FAILURE() << "a user's refusal: " << e.message().toStdString();
        } catch (const std::exception&) {
            failed = true;
        }
        EXPECT_TRUE(failed) << basis.toStdString();
    }
}

// The largest qint64 is 9223372036854775807. The rows one past it come as text, double and
// quint64, because each type could slip through differently: as a double the limit and its
// neighbour are the same number, and a quint64 cast to signed would turn negative.
INSTANTIATE_TEST_SUITE_P(
    Values, UnreadableBillTest,
    ::testing::Values(UnreadableCase {"freight", QStringLiteral("abc"), 25000.0, 24350.0},
                      UnreadableCase {"weight", 50000000, QStringLiteral("x"), 24350.0},
                      UnreadableCase {"delivered_weight", 50000000, 25000.0, QStringLiteral("y")},
                      UnreadableCase {"weight_not_finite", 50000000, std::nan(""), 24350.0},
                      // A freight beyond every whole number of rials is no amount either.
                      UnreadableCase {"freight_twenty_digits", QStringLiteral("99999999999999999999"), 25000.0, 24350.0},
                      UnreadableCase {"freight_number_1e20", 1e20, 25000.0, 24350.0},
                      UnreadableCase {"freight_just_past_the_top", QStringLiteral("9223372036854775808"), 25000.0, 24350.0},
                      UnreadableCase {"freight_just_past_the_bottom", QStringLiteral("-9223372036854775809"), 25000.0,
                                      24350.0},
                      UnreadableCase {"freight_number_2_to_63", 9223372036854775808.0, 25000.0, 24350.0},
                      UnreadableCase {"freight_unsigned_past_the_top", QVariant::fromValue<quint64>(9223372036854775808ULL),
                                      25000.0, 24350.0}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

// Texts that hold numbers are read as those numbers (separators, Persian digits
// and blanks around them included); blank texts count as 0 like a missing value.
TEST(PayableFreight, NumberTextsAreStillPriced)
{
    // 50000000 over 25000 kg is 2000 rials per kilogram, so the rate is 2000000 per ton, and 24350
    // kg cost 48700000.
    const QVariantMap texts {{QStringLiteral("freight_amount"), QStringLiteral("50,000,000")},
                             {QStringLiteral("weight"), QStringLiteral(" ۲۵۰۰۰ ")},
                             {QStringLiteral("delivered_weight"), QStringLiteral("24350.0")}};
    const QVariantMap priced = delivery::payable_freight(texts, QStringLiteral("delivery"));
    EXPECT_EQ(priced.value(QStringLiteral("amount")).toLongLong(), 48700000);
    EXPECT_EQ(priced.value(QStringLiteral("rate")).toDouble(), 2000000.0);
    EXPECT_EQ(priced.value(QStringLiteral("basis_used")).toString(), QStringLiteral("delivery"));

    // The delivered tonnage is two blanks, which is no fault like "y" above but a tonnage not
    // given, so the bill basis takes over with its note.
    const QVariantMap blanks {{QStringLiteral("freight_amount"), QStringLiteral("50000000")},
                              {QStringLiteral("weight"), QStringLiteral("25000")},
                              {QStringLiteral("delivered_weight"), QStringLiteral("  ")}};
    const QVariantMap fallback = delivery::payable_freight(blanks, QStringLiteral("delivery"));
    EXPECT_EQ(fallback.value(QStringLiteral("amount")).toLongLong(), 50000000);
    EXPECT_EQ(fallback.value(QStringLiteral("note")).toString(), QStringLiteral("بدون تناژ تحویلی"));
}

// The largest and smallest whole numbers of rials are still freights, paid as
// they stand on the bill basis.
TEST(PayableFreight, FreightsAtTheEdgesOfTheRangeArePriced)
{
    // The limits end in 807 and 808, so they show that the default bill basis neither rounds to a
    // step nor raises a negative freight to 0. They also show that whole numbers are not passed
    // through a double, which cannot hold 9223372036854775807 exactly.
    const QList<QPair<QVariant, qint64>> cases {
        {QStringLiteral("9223372036854775807"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("-9223372036854775808"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("9,223,372,036,854,775,807"), std::numeric_limits<qint64>::max()},
        {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()},
        {1e18, 1000000000000000000},
    };
    for (const auto& [freight, amount] : cases) {
        // The row has no delivered_weight key at all; an absent column must be accepted like a
        // null one.
        const QVariantMap row {{QStringLiteral("freight_amount"), freight}, {QStringLiteral("weight"), 25000.0}};
        const QVariantMap priced = delivery::payable_freight(row);
        EXPECT_EQ(priced.value(QStringLiteral("amount")).toLongLong(), amount) << freight.toString().toStdString();
        EXPECT_EQ(priced.value(QStringLiteral("diff")).toLongLong(), 0) << freight.toString().toStdString();
    }
}

}  // namespace
