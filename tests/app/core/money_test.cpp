// Amounts in rials: the program's one rounding rule and the number texts.
#include "app/core/money.h"

#include <QVariant>

#include <cmath>
#include <limits>

namespace money = app::core::money;
using namespace Qt::StringLiterals;

namespace {

// One row of the rounding table: a double and the whole number it has to become.
struct RoundCase {
    const char* name;
    double x;
    qint64 expected;
};

// An empty fixture; it exists so that the rows can be attached to the test body.
class RoundHalfEvenTest : public ::testing::TestWithParam<RoundCase> {};

// Halves go to the even integer; everything else to the nearest, from the exact double.
TEST_P(RoundHalfEvenTest, NearestWithHalvesToEven)
{
    EXPECT_EQ(money::round_half_even(GetParam().x), GetParam().expected);
}

// The rows near a half catch shortcuts. Adding 0.5 and cutting would turn 0.49999999999999994 into
// 1, because the sum itself rounds up to 1.0. LargeHalf lies just below 2^52, the last region
// where a double can hold a half: 495.5 at its end goes to the even 496, while 494.5 goes down to
// 494. NearMax is 2^63 - 1024, the largest double below the limit of qint64, and Min is exactly
// -2^63, which still fits.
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

// Each row runs under its own name, such as
// Money/RoundHalfEvenTest.NearestWithHalvesToEven/HalfToZero, so a single case can be picked with
// a filter.
INSTANTIATE_TEST_SUITE_P(Money, RoundHalfEvenTest, ::testing::ValuesIn(kRoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Values that no qint64 holds are refused instead of wrapping.
TEST(RoundHalfEven, RefusesValuesOutsideQint64)
{
    // 2^63 is one more than the largest qint64 and the first double that is too large. On the
    // negative side -2^63 fits, so the value refused is the next double below it, 2048 further
    // down.
    EXPECT_THROW(money::round_half_even(9223372036854775808.0), std::range_error);
    EXPECT_THROW(money::round_half_even(-9223372036854777856.0), std::range_error);
    EXPECT_THROW(money::round_half_even(std::numeric_limits<double>::infinity()), std::range_error);
    EXPECT_THROW(money::round_half_even(std::nan("")), std::range_error);
}

// Rounding to decimals works on the exact binary value, exact ties to even.
TEST(RoundHalfEven, ToDecimals)
{
    // Multiplying by 100 first would give 267.5, because the product is itself rounded, and the
    // tie would then go to 2.68. Working on the exact value, slightly below 2.675, gives 2.67.
    EXPECT_EQ(money::round_half_even(2.675, 2), 2.67);   // the double lies below 2.675
    EXPECT_EQ(money::round_half_even(0.125, 2), 0.12);   // exact tie
    // Both neighbours are equally far from 0.375; 0.37 ends in an odd digit and 0.38 in an even
    // one, so this tie goes up while 0.125 goes down to 0.12.
    EXPECT_EQ(money::round_half_even(0.375, 2), 0.38);   // exact tie, up to even
    EXPECT_EQ(money::round_half_even(12.25, 1), 12.2);
    EXPECT_EQ(money::round_half_even(12.345, 2), 12.35);  // the double lies above
    EXPECT_EQ(money::round_half_even(1.005, 2), 1.0);
    // With a count of decimals given, even 0, the result is a double and not a qint64.
    EXPECT_EQ(money::round_half_even(2.5, 0), 2.0);
    EXPECT_EQ(money::round_half_even(-2.5, 0), -2.0);
    EXPECT_EQ(money::round_half_even(1e300, 2), 1e300);
    // The smallest positive double has 1074 decimals, so 1100 places keep it whole. A power of ten
    // that large fits in no double, which rules out scaling as a method.
    EXPECT_EQ(money::round_half_even(5e-324, 1100), 5e-324);
    // NaN passes through here, whereas the rounding to qint64 throws for it, since an integer has
    // no value to stand for it.
    EXPECT_TRUE(std::isnan(money::round_half_even(std::nan(""), 2)));
    // A negative count of decimals is an error and does not mean rounding to tens or hundreds.
    EXPECT_THROW(money::round_half_even(1.0, -1), std::invalid_argument);
}

// One row of the table for float_text; the expected text is ASCII and is compared character by
// character.
struct FloatTextCase {
    const char* name;
    double x;
    const char* expected;
};

class FloatTextTest : public ::testing::TestWithParam<FloatTextCase> {};

// Floats are written in their shortest exact form, a whole value keeping ".0".
TEST_P(FloatTextTest, ShortestFormKeepingFraction)
{
    // Compares texts and not numbers, so the sign of -0.0 counts and NaN can be checked, which an
    // equality between doubles could not do.
    EXPECT_EQ(money::float_text(GetParam().x), QString::fromLatin1(GetParam().expected));
}

// Plain notation holds from 0.0001 up to just below 1e16; outside that the text has an exponent
// with a sign and at least two digits, as in "1e-05". A whole value written with an exponent gets
// no ".0", and neither do the infinities and NaN. The sum of 0.1 and 0.2 needs 17 digits, because
// "0.3" would read back as a different double.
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

namespace {

// ---- parse_amount ----

struct ParseCase {
    // Also used as the name of the generated test, so it has to be unique within the table.
    const char* name;
    const char16_t* text;  // nullptr: a null text
    qint64 expected;
    // The two flags default to true, so a row for an ordinary amount leaves them out. Rows
    // expecting 0 for a text that holds no usable amount say which of the two reasons applies.
    bool number_text = true;  // false: a text that holds no number at all
    bool in_range = true;     // false: number text whose value no qint64 holds
};

// The rows feed four readers at once, so one table keeps them in agreement.
class ParseAmountTest : public ::testing::TestWithParam<ParseCase> {};

// Typed and imported amounts: any digits, the three separators, a sign; junk
// gives 0, and is told apart from number text that reads as 0.
TEST_P(ParseAmountTest, ReadsTextAsRials)
{
    const ParseCase& c = GetParam();
    const QString text = c.text ? QString::fromUtf16(c.text) : QString();
    EXPECT_EQ(money::parse_amount(text), c.expected);
    // The same text wrapped in a QVariant has to give the same amount as the direct call.
    EXPECT_EQ(money::parse_amount(QVariant(text)), c.expected);
    EXPECT_EQ(money::is_amount_text(text), c.number_text);
    // The checked reader tells apart what parse_amount takes as 0 for want of an amount.
    const std::optional<qint64> read = money::read_amount(text);
    // A value is expected only if the text is a number and fits in qint64. For "-0" that is 0,
    // while "abc" and "1e400" give nullopt, although parse_amount answers 0 for all three.
    EXPECT_EQ(read, c.number_text && c.in_range ? std::optional<qint64>(c.expected) : std::nullopt);
}

// Separators are dropped wherever they stand, so ",1,2,,3," reads as 123, but a space inside the
// text makes it junk. Whole numbers are read without passing through a double: 12345678901234567
// would become ...568 there, and the largest qint64 would round up to 2^63 and be refused.
// Fractions and exponents follow the half-to-even rule, so "25e-1" is 2.5 and gives 2. Too large
// and too small differ: "1e400" is out of range, while "1e-400" is a valid amount of 0.
const ParseCase kParseCases[] = {
    {"Null", nullptr, 0, false},
    {"Empty", u"", 0, false},
    {"Spaces", u"   ", 0, false},
    {"LonePlus", u"+", 0, false},
    {"LoneMinus", u"-", 0, false},
    {"Letters", u"abc", 0, false},
    {"TrailingLetter", u"12a", 0, false},
    {"SpaceBetweenGroups", u"1 000", 0, false},
    {"TwoSigns", u"--5", 0, false},
    {"ArabicDecimalSeparator", u"12٫5", 0, false},
    {"UnicodeMinus", u"\u22125", 0, false},
    {"RightToLeftMark", u"\u200f12", 0, false},
    {"LonePoint", u".", 0, false},
    {"ExponentWithoutDigits", u"1e", 0, false},
    {"Infinity", u"inf", 0, false},
    {"Underscore", u"1_000", 0, false},
    {"Grouped", u"12,500,000", 12500000},
    {"PersianWithArabicThousands", u"۱۲٬۵۰۰", 12500},
    {"PersianGrouped", u"۱۲٬۳۴۵", 12345},
    {"ArabicIndicWithArabicComma", u"١٢،٣٤٥", 12345},  // text-as-typed
    {"FullWidth", u"１２３", 123},
    {"NegativeGrouped", u"-1,250", -1250},
    {"PersianNegative", u"-۱٬۲۵۰", -1250},
    {"PlusSign", u"+40", 40},
    {"Exponent", u"1e3", 1000},
    {"ExponentNegative", u"25e-1", 2},
    {"HalfDown", u"250.5", 250},
    {"HalfUp", u"251.5", 252},
    {"TextTwoAndHalf", u"2.5", 2},
    {"TextThreeAndHalf", u"3.5", 4},
    {"NegativeHalf", u"-2.5", -2},
    {"LeadingPoint", u".5", 0},
    {"TrailingPoint", u"5.", 5},
    {"SurroundingSpaces", u"  7,500  ", 7500},
    {"SeparatorsAnywhere", u",1,2,,3,", 123},
    {"NegativeZero", u"-0", 0},
    {"SeventeenDigitsExact", u"12345678901234567", 12345678901234567},
    {"Max", u"9223372036854775807", 9223372036854775807LL},
    {"Min", u"-9223372036854775808", std::numeric_limits<qint64>::min()},
    {"BeyondQint64", u"9223372036854775808", 0, true, false},
    {"BelowQint64", u"-9223372036854775809", 0, true, false},
    {"TwentyDigits", u"99999999999999999999", 0, true, false},
    {"OverflowsDouble", u"1e400", 0, true, false},
    {"UnderflowsDouble", u"1e-400", 0},
    {"ManyDigitsBelowOne", u"0.000000000000000000000000000000000000000000000000000000001", 0},
};

INSTANTIATE_TEST_SUITE_P(Money, ParseAmountTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Numbers handed over as numbers: integers exactly, doubles rounded half to even.
TEST(ParseAmount, NumbersAndVariants)
{
    EXPECT_EQ(money::parse_amount(2.5), 2);
    EXPECT_EQ(money::parse_amount(-3.5), -4);
    EXPECT_EQ(money::parse_amount(true), 1);
    // This integer is above 2^53 and has no exact double, so the result shows that integers are
    // not converted on the way, neither directly nor inside a QVariant.
    EXPECT_EQ(money::parse_amount(12345678901234567LL), 12345678901234567LL);
    EXPECT_EQ(money::parse_amount(QVariant(12345678901234567LL)), 12345678901234567LL);
    EXPECT_EQ(money::parse_amount(QVariant(2.5)), 2);
    EXPECT_EQ(money::parse_amount(QVariant(true)), 1);
    EXPECT_EQ(money::parse_amount(QVariant()), 0);
    // A double outside qint64, or NaN, reads as 0 here, whereas round_half_even throws for the
    // same values. Callers of parse_amount therefore see no error.
    EXPECT_EQ(money::parse_amount(1e300), 0);
    EXPECT_EQ(money::parse_amount(std::nan("")), 0);
}

// ---- fmt_amount ----

struct FmtCase {
    // Name of the generated test. The value beside it is a QVariant, so that numbers, texts and
    // null share one table.
    const char* name;
    QVariant value;
    // A null pointer makes the test call the function without a second argument, so the default
    // zero text is tested as well.
    const char* zero;  // nullptr: the default
    QString expected;
};

// Runs the rows through the QVariant overload; the typed overloads have their own test further
// down.
class FmtAmountTest : public ::testing::TestWithParam<FmtCase> {};

// Amounts are grouped by three with ","; zero-like values give the caller's zero text.
TEST_P(FmtAmountTest, GroupsDigits)
{
    const FmtCase& c = GetParam();
    // Two separate calls, because passing "0" explicitly would leave the default argument
    // untested.
    const QString result = c.zero ? money::fmt_amount(c.value, QString::fromLatin1(c.zero))
                                  : money::fmt_amount(c.value);
    EXPECT_EQ(result, c.expected);
}

// Rounding comes before both the zero test and the grouping: 0.5 becomes 0 and shows the zero
// text, and 999.5 becomes 1000 and gains a comma. Numeric text is formatted, but text that cannot
// be read comes back as it was, and "12,345" is kept the same way. The range is wider than qint64:
// the largest quint64 and 1e20 are written out in full, and infinity gives "inf".
const FmtCase kFmtCases[] = {
    {"Zero", QVariant(0), nullptr, u"0"_qs},
    {"Null", QVariant(), nullptr, u"0"_qs},
    {"EmptyText", QVariant(u""_qs), nullptr, u"0"_qs},
    {"FalseValue", QVariant(false), nullptr, u"0"_qs},
    {"SmallFraction", QVariant(0.4), nullptr, u"0"_qs},
    {"NegativeSmallFraction", QVariant(-0.4), "-", u"-"_qs},
    {"ZeroWithDash", QVariant(0), "-", u"-"_qs},
    {"HalfIsZero", QVariant(0.5), "-", u"-"_qs},
    {"OneAndHalf", QVariant(1.5), nullptr, u"2"_qs},
    {"Thousand", QVariant(1000), nullptr, u"1,000"_qs},
    {"NegativeThousand", QVariant(-1000), nullptr, u"-1,000"_qs},
    {"Hundred", QVariant(100), nullptr, u"100"_qs},
    {"Million", QVariant(1234567), nullptr, u"1,234,567"_qs},
    {"NegativeFifteenHundred", QVariant(-1500), nullptr, u"-1,500"_qs},
    {"RoundsToThousand", QVariant(999.5), nullptr, u"1,000"_qs},
    {"NumericText", QVariant(u"12345"_qs), nullptr, u"12,345"_qs},
    {"PersianText", QVariant(u"۱۲۰۰۰"_qs), nullptr, u"12,000"_qs},
    {"GroupedTextUnchanged", QVariant(u"12,345"_qs), nullptr, u"12,345"_qs},
    {"JunkUnchanged", QVariant(u"abc"_qs), nullptr, u"abc"_qs},
    {"ExactSeventeenDigits", QVariant(12345678901234567LL), nullptr, u"12,345,678,901,234,567"_qs},
    {"ExactSeventeenDigitText", QVariant(u"12345678901234567"_qs), nullptr, u"12,345,678,901,234,567"_qs},
    {"Min", QVariant(std::numeric_limits<qint64>::min()), nullptr, u"-9,223,372,036,854,775,808"_qs},
    {"UnsignedMax", QVariant(std::numeric_limits<quint64>::max()), nullptr, u"18,446,744,073,709,551,615"_qs},
    {"HugeDouble", QVariant(1e20), nullptr, u"100,000,000,000,000,000,000"_qs},
    {"OverflowTextUnchanged", QVariant(u"1e400"_qs), nullptr, u"1e400"_qs},
    {"Infinity", QVariant(std::numeric_limits<double>::infinity()), nullptr, u"inf"_qs},
};

INSTANTIATE_TEST_SUITE_P(Money, FmtAmountTest, ::testing::ValuesIn(kFmtCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The typed overloads agree with the variant one.
TEST(FmtAmount, TypedOverloads)
{
    EXPECT_EQ(money::fmt_amount(12345678901234567LL), u"12,345,678,901,234,567"_qs);
    // An integer zero with the zero text given shows that the second argument works for the typed
    // overloads too.
    EXPECT_EQ(money::fmt_amount(0, u"-"_qs), u"-"_qs);
    EXPECT_EQ(money::fmt_amount(2.5), u"2"_qs);
    // A text is read with its sign and Persian digits, and the result is written with Latin
    // digits.
    EXPECT_EQ(money::fmt_amount(u"-۱۵۰۰"_qs), u"-1,500"_qs);
    EXPECT_EQ(money::fmt_amount(999u), u"999"_qs);
}

// ---- fmt_pct ----

struct PctCase {
    // Name of the generated test; the fields after it are the two arguments and the text they
    // give.
    const char* name;
    QVariant value;
    int digits;
    QString expected;
};

// Value and number of digits vary together, so each row is one complete call.
class FmtPctTest : public ::testing::TestWithParam<PctCase> {};

// Fixed decimals correctly rounded from the exact double, ties to even, then "٪".
TEST_P(FmtPctTest, FixedDecimals)
{
    EXPECT_EQ(money::fmt_pct(GetParam().value, GetParam().digits), GetParam().expected);
}

// The number of decimals is constant, so 100 with one digit is "100.0٪" and no digits leaves out
// the point. Ties go to the even digit, 12.25 to 12.2, while 1.005 is no tie, as its double lies
// below it. A small negative value keeps its sign and gives "-0.0٪". What cannot be shown as a
// percentage, a null included, gives "-" without a percent sign; a negative number of digits does
// the same here, whereas round_half_even throws for it.
const PctCase kPctCases[] = {
    {"Zero", QVariant(0), 1, u"0.0٪"_qs},
    {"Half", QVariant(12.5), 1, u"12.5٪"_qs},
    {"Hundred", QVariant(100), 1, u"100.0٪"_qs},
    {"NoDigits", QVariant(33.333), 0, u"33٪"_qs},
    {"TieToEvenTwoDigits", QVariant(0.125), 2, u"0.12٪"_qs},
    {"TieToEvenOneDigit", QVariant(0.25), 1, u"0.2٪"_qs},
    {"TieKeepsEven", QVariant(12.25), 1, u"12.2٪"_qs},
    {"TieNoDigits", QVariant(2.5), 0, u"2٪"_qs},
    {"DoubleBelowDecimal", QVariant(1.005), 2, u"1.00٪"_qs},
    {"DoubleAboveDecimal", QVariant(12.345), 2, u"12.35٪"_qs},
    {"NegativeRoundsToZero", QVariant(-0.04), 1, u"-0.0٪"_qs},
    {"NumericText", QVariant(u"50"_qs), 1, u"50.0٪"_qs},
    {"PersianText", QVariant(u"۱۲٫۵"_qs), 1, u"-"_qs},
    {"Null", QVariant(), 1, u"-"_qs},
    {"Junk", QVariant(u"abc"_qs), 1, u"-"_qs},
    {"NegativeDigits", QVariant(12.5), -1, u"-"_qs},
    {"OverflowText", QVariant(u"1e400"_qs), 1, u"-"_qs},
};

INSTANTIATE_TEST_SUITE_P(Money, FmtPctTest, ::testing::ValuesIn(kPctCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- to_words ----

struct WordsCase {
    // Name of the generated test, chosen after the number that the row spells.
    const char* name;
    qint64 n;
    QString expected;
};

// These rows pass a qint64; texts, doubles and variants are covered by the separate test below.
class ToWordsTest : public ::testing::TestWithParam<WordsCase> {};

// Groups of three from the highest, scale words, " و " between parts, zero groups leave no trace.
TEST_P(ToWordsTest, SpellsInPersian)
{
    EXPECT_EQ(money::to_words(GetParam().n), GetParam().expected);
}

// Each group of three is spelled with its own scale word, and above a milliard the scales are
// combined: 2,500,000,000,000 is two thousand milliard and five hundred milliard. In 5,000,000,007
// the two zero groups vanish together with their "و". Min is the hard case, because its magnitude,
// 9,223,372,036,854,775,808, does not fit in a qint64, so simply negating the number would
// overflow; the expected text ends in 808.
const WordsCase kWordsCases[] = {
    {"Zero", 0, u"صفر"_qs},
    {"Five", 5, u"پنج"_qs},
    {"Ten", 10, u"ده"_qs},
    {"Eleven", 11, u"یازده"_qs},
    {"Fifteen", 15, u"پانزده"_qs},
    {"Nineteen", 19, u"نوزده"_qs},
    {"Twenty", 20, u"بیست"_qs},
    {"TwentyOne", 21, u"بیست و یک"_qs},
    {"Ninety", 90, u"نود"_qs},
    {"Hundred", 100, u"یکصد"_qs},
    {"HundredOne", 101, u"یکصد و یک"_qs},
    {"HundredTen", 110, u"یکصد و ده"_qs},
    {"HundredNineteen", 119, u"یکصد و نوزده"_qs},
    {"HundredTwenty", 120, u"یکصد و بیست"_qs},
    {"TwoHundredFive", 205, u"دویست و پنج"_qs},
    {"NineNineNine", 999, u"نهصد و نود و نه"_qs},
    {"Thousand", 1000, u"یک هزار"_qs},
    {"ThousandOne", 1001, u"یک هزار و یک"_qs},
    {"ThousandTwoThirtyFour", 1234, u"یک هزار و دویست و سی و چهار"_qs},
    {"TwoMillion", 2000000, u"دو میلیون"_qs},
    {"MillionFiveHundred", 1000500, u"یک میلیون و پانصد"_qs},
    {"MillionOne", 1000001, u"یک میلیون و یک"_qs},
    {"TwelveAndHalfMillion", 12500000, u"دوازده میلیون و پانصد هزار"_qs},
    {"Milliard", 1000000000, u"یک میلیارد"_qs},
    {"FiveMilliardSeven", 5000000007LL, u"پنج میلیارد و هفت"_qs},
    {"TenToTwelve", 1000000000000LL, u"یک هزار میلیارد"_qs},
    {"TwoAndHalfThousandMilliard", 2500000000000LL, u"دو هزار میلیارد و پانصد میلیارد"_qs},
    {"TenToFifteen", 1000000000000000LL, u"یک میلیون میلیارد"_qs},
    {"EighteenNines", 999999999999999999LL,
     u"نهصد و نود و نه میلیون میلیارد و نهصد و نود و نه هزار میلیارد و نهصد و نود و نه میلیارد و "
     u"نهصد و نود و نه میلیون و نهصد و نود و نه هزار و نهصد و نود و نه"_qs},
    {"TenToEighteen", 1000000000000000000LL, u"یک میلیارد میلیارد"_qs},
    {"MinusSeven", -7, u"منفی هفت"_qs},
    {"MinusFifteenHundred", -1500, u"منفی یک هزار و پانصد"_qs},
    {"Min", std::numeric_limits<qint64>::min(),
     u"منفی نه میلیارد میلیارد و دویست و بیست و سه میلیون میلیارد و سیصد و هفتاد و دو هزار میلیارد و "
     u"سی و شش میلیارد و هشتصد و پنجاه و چهار میلیون و هفتصد و هفتاد و پنج هزار و هشتصد و هشت"_qs},
};

INSTANTIATE_TEST_SUITE_P(Money, ToWordsTest, ::testing::ValuesIn(kWordsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Other inputs become an integer first: cut toward zero, whole-number text only.
TEST(ToWords, InputsBecomeIntegers)
{
    // Null values and null text count as zero and are spelled out, not left blank.
    EXPECT_EQ(money::to_words(QVariant()), u"صفر"_qs);
    EXPECT_EQ(money::to_words(QString()), u"صفر"_qs);
    EXPECT_EQ(money::to_words(QVariant(false)), u"صفر"_qs);
    EXPECT_EQ(money::to_words(QVariant(true)), u"یک"_qs);
    // Cutting is not the rounding used for amounts: 12.9 gives twelve here, while round_half_even
    // would give 13. The negative value is cut toward zero as well, to minus twelve.
    EXPECT_EQ(money::to_words(12.9), u"دوازده"_qs);
    EXPECT_EQ(money::to_words(-12.9), u"منفی دوازده"_qs);
    EXPECT_EQ(money::to_words(u"12"_qs), u"دوازده"_qs);
    EXPECT_EQ(money::to_words(u" -۱۲ "_qs), u"منفی دوازده"_qs);
    EXPECT_EQ(money::to_words(QVariant(u"۱۲"_qs)), u"دوازده"_qs);
    EXPECT_EQ(money::to_words(7), u"هفت"_qs);
    // Text is read more strictly here than by parse_amount, which takes "12.5" as 12 and "1,000"
    // as 1000. Here both throw, so grouped text has to be parsed into a number before it is
    // spelled.
    EXPECT_THROW(money::to_words(u"12.5"_qs), std::invalid_argument);
    EXPECT_THROW(money::to_words(u"1,000"_qs), std::invalid_argument);
    // A text of spaces throws, although a null text is spelled as zero.
    EXPECT_THROW(money::to_words(u" "_qs), std::invalid_argument);
    // Numbers beyond qint64 are refused as text and as a double alike; the limit is about 9.22e18,
    // so 1e19 is already too large.
    EXPECT_THROW(money::to_words(u"99999999999999999999"_qs), std::invalid_argument);
    EXPECT_THROW(money::to_words(1e19), std::invalid_argument);
    EXPECT_THROW(money::to_words(std::nan("")), std::invalid_argument);
    // Spells a single group of three. For 0 it gives no text, so the word for zero has to come
    // from to_words itself.
    EXPECT_EQ(money::_three(0), QString());
}

}  // namespace
