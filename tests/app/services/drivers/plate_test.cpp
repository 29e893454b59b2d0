// Plate model, identity and bank-number rules, and name comparison.
#include "app/core/sms_gateway/sms_gateway.h"
#include "app/services/drivers/drivers.h"

namespace drivers = app::services::drivers;
using namespace Qt::StringLiterals;

namespace {

struct ParseCase {
    const char* name;
    QString s;
    // Content of the separate Iran cell; an invalid variant means there is no such cell. It may be
    // text or a number, as it comes from a sheet.
    QVariant iran;
    bool found;
    // Expected parts, key and text are compared only when found is true.
    QString two, letter, three, iran_part;
    QString key, text;
};

class ParsePlateTest : public ::testing::TestWithParam<ParseCase> {};

// Every layout the parser reads, the Iran code from the text or the separate
// cell, and the texts it must refuse; the key and text of what it reads.
TEST_P(ParsePlateTest, PartsKeyAndText)
{
    const ParseCase& c = GetParam();
    const auto p = drivers::parse_plate_string(c.s, c.iran);
    // Must be ASSERT: a wrong result ends the test here, before an empty optional is dereferenced
    // below.
    ASSERT_EQ(p.has_value(), c.found);
    if (!c.found)
        return;
    EXPECT_EQ(p->value(u"plate_two"_qs).toString(), c.two);
    EXPECT_EQ(p->value(u"plate_letter"_qs).toString(), c.letter);
    EXPECT_EQ(p->value(u"plate_three"_qs).toString(), c.three);
    EXPECT_EQ(p->value(u"plate_iran"_qs).toString(), c.iran_part);
    // The key joins three digits, Iran code, letter and two digits without blanks, so 31, "ع", 748
    // and 18 become "74818ع31". Without an Iran code it is simply shorter: "748ع31".
    EXPECT_EQ(drivers::plate_key_of(*p).toString(), c.key);
    EXPECT_EQ(drivers::plate_text(*p), c.text);
}

// Serves both as expected text and, in WordIranFirst, as input, so what plate_text writes can be
// parsed again. It must stay above the table that copies it.
const QString kFullPlateText = u"ایران 18 - 748 ع 31"_qs;

// The cell's code wins over one marked by "ایران" in the text: 18 gives way to 28. Beside a code
// run together with the digits, as in SecondIranCode, the cell makes the whole plate unreadable,
// even with the same 18. A cell without digits counts as no code, and a real 18.0 reads as 18. A
// letter part of seven characters passes and one of twelve is refused. The half-space U+200C is
// removed, but U+200D stays in the letter and therefore also in the key.
const ParseCase kParseCases[] = {
    {"Layout1", u"31ع74818"_qs, {}, true, u"31"_qs, u"ع"_qs, u"748"_qs, u"18"_qs, u"74818ع31"_qs, kFullPlateText},
    {"Layout2PlateKey", u"74818ع31"_qs, {}, true, u"31"_qs, u"ع"_qs, u"748"_qs, u"18"_qs, u"74818ع31"_qs, kFullPlateText},
    {"Layout3", u"748ع31"_qs, {}, true, u"31"_qs, u"ع"_qs, u"748"_qs, u""_qs, u"748ع31"_qs, u"748 ع 31"_qs},
    {"Layout4", u"31ع748"_qs, {}, true, u"31"_qs, u"ع"_qs, u"748"_qs, u""_qs, u"748ع31"_qs, u"748 ع 31"_qs},
    {"WordIranAfter", u"31 ع 748 ایران 18"_qs, {}, true, u"31"_qs, u"ع"_qs, u"748"_qs, u"18"_qs, u"74818ع31"_qs, kFullPlateText},
    {"WordIranFirst", kFullPlateText, {}, true, u"31"_qs, u"ع"_qs, u"748"_qs, u"18"_qs, u"74818ع31"_qs, kFullPlateText},
    {"PersianDigits", u"۳۱ ع ۷۴۸ ایران ۱۸"_qs, {}, true, u"31"_qs, u"ع"_qs, u"748"_qs, u"18"_qs, u"74818ع31"_qs, kFullPlateText},
    {"Hyphens", u"31-ع-748-18"_qs, {}, true, u"31"_qs, u"ع"_qs, u"748"_qs, u"18"_qs, u"74818ع31"_qs, kFullPlateText},
    {"SlashAfterWord", u"31ع748 ایران/18"_qs, {}, true, u"31"_qs, u"ع"_qs, u"748"_qs, u"18"_qs, u"74818ع31"_qs, kFullPlateText},
    {"CellText", u"748 ع 31"_qs, u"18"_qs, true, u"31"_qs, u"ع"_qs, u"748"_qs, u"18"_qs, u"74818ع31"_qs, kFullPlateText},
    {"CellInteger", u"748 ع 31"_qs, 18, true, u"31"_qs, u"ع"_qs, u"748"_qs, u"18"_qs, u"74818ع31"_qs, kFullPlateText},
    {"CellReal", u"748 ع 31"_qs, 18.0, true, u"31"_qs, u"ع"_qs, u"748"_qs, u"18"_qs, u"74818ع31"_qs, kFullPlateText},
    {"CellWithWord", u"748ع31"_qs, u"ایران ۲۸"_qs, true, u"31"_qs, u"ع"_qs, u"748"_qs, u"28"_qs, u"74828ع31"_qs,
     u"ایران 28 - 748 ع 31"_qs},
    {"CellWinsOverText", u"31 ع 748 ایران 18"_qs, u"28"_qs, true, u"31"_qs, u"ع"_qs, u"748"_qs, u"28"_qs,
     u"74828ع31"_qs, u"ایران 28 - 748 ع 31"_qs},
    {"CellOneDigit", u"31ع748"_qs, u"5"_qs, true, u"31"_qs, u"ع"_qs, u"748"_qs, u"5"_qs, u"7485ع31"_qs,
     u"ایران 5 - 748 ع 31"_qs},
    {"CellWithoutDigits", u"31ع748"_qs, u"abc"_qs, true, u"31"_qs, u"ع"_qs, u"748"_qs, u""_qs, u"748ع31"_qs,
     u"748 ع 31"_qs},
    {"AlefWithColon", u"31 الف 748 ایران: 18"_qs, {}, true, u"31"_qs, u"الف"_qs, u"748"_qs, u"18"_qs,
     u"74818الف31"_qs, u"ایران 18 - 748 الف 31"_qs},
    {"LatinIr", u"12 D 345 IR 67"_qs, {}, true, u"12"_qs, u"D"_qs, u"345"_qs, u"67"_qs, u"34567D12"_qs,
     u"ایران 67 - 345 D 12"_qs},
    {"LongLetter", u"31 تشریفات 748 ایران 18"_qs, {}, true, u"31"_qs, u"تشریفات"_qs, u"748"_qs, u"18"_qs,
     u"74818تشریفات31"_qs, u"ایران 18 - 748 تشریفات 31"_qs},
    // The parsed letter stays as typed; the key carries the Persian yeh.
    {"ArabicYeh", u"31\u064A748"_qs, {}, true, u"31"_qs, u"\u064A"_qs, u"748"_qs, u""_qs, u"748\u06CC31"_qs,
     u"748 \u064A 31"_qs},
    // Every separator between the parts: white space of every kind, marks and brackets.
    {"WhiteSpaceKinds", u"31\u00A0\u0639\t748\u3000\u2028ایران\u000B18\u0085"_qs, {}, true, u"31"_qs, u"ع"_qs,
     u"748"_qs, u"18"_qs, u"74818ع31"_qs, kFullPlateText},
    {"MarksAndBrackets", u"[31]_\u200C\u0639\u200F|(748)\u200E\\18.\u180E"_qs, {}, true, u"31"_qs, u"ع"_qs,
     u"748"_qs, u"18"_qs, u"74818ع31"_qs, kFullPlateText},
    {"OtherMarksStay", u"31\u200Dع748"_qs, {}, true, u"31"_qs, u"\u200Dع"_qs, u"748"_qs, u""_qs,
     u"748\u200Dع31"_qs, u"748 \u200Dع 31"_qs},
    {"SecondIranCode", u"31ع74818"_qs, u"18"_qs, false, {}, {}, {}, {}, {}, {}},
    {"LetterTooLong", u"31 کامیونباربری 748"_qs, {}, false, {}, {}, {}, {}, {}, {}},
    {"ThreeDigitsAfterWord", u"31ع748 ایران 185"_qs, {}, false, {}, {}, {}, {}, {}, {}},
    {"FourDigitsAfterLetter", u"31ع7481"_qs, {}, false, {}, {}, {}, {}, {}, {}},
    {"NoLetter", u"31 748 18"_qs, {}, false, {}, {}, {}, {}, {}, {}},
    {"IranOnly", u"ایران 18"_qs, {}, false, {}, {}, {}, {}, {}, {}},
    {"Empty", u""_qs, {}, false, {}, {}, {}, {}, {}, {}},
    {"Null", QString(), {}, false, {}, {}, {}, {}, {}, {}},
};

// The test names come from the table, so a new case needs a name not yet used there, without
// blanks or hyphens.
INSTANTIATE_TEST_SUITE_P(Drivers, ParsePlateTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The letter table of the plate input.
TEST(PlateLetters, Table)
{
    // Size and positions are pinned, so inserting or moving a letter shows up here. Kaf and yeh
    // must be the Persian code points, U+06A9 and U+06CC, not the Arabic look-alikes.
    EXPECT_EQ(drivers::PLATE_LETTERS.size(), 25);
    EXPECT_EQ(drivers::PLATE_LETTERS.at(12), u"\u06A9"_qs);
    EXPECT_EQ(drivers::PLATE_LETTERS.at(19), u"\u06CC"_qs);
    EXPECT_EQ(drivers::PLATE_LETTERS.at(20), u"الف"_qs);
}

// Card numbers follow the one card rule of the program: sixteen equal digits,
// zeros included, are refused.
TEST(IdentityRules, CardNumbers)
{
    // Blanks, hyphens and Persian digits are accepted. With every second digit doubled from the
    // first, and 9 taken off results above 9, the digits add up to 40, a multiple of ten as the
    // Luhn rule asks.
    EXPECT_TRUE(drivers::valid_card_no(u"6037-9900 0000 0006"_qs));
    EXPECT_TRUE(drivers::valid_card_no(u"۶۰۳۷۹۹۰۰۰۰۰۰۰۰۰۶"_qs));
    // One digit short, then one digit too many.
    EXPECT_FALSE(drivers::valid_card_no(u"603799000000006"_qs));
    EXPECT_FALSE(drivers::valid_card_no(u"60379900000000061"_qs));
    // Sixteen zeros add up to 0 and would satisfy the Luhn sum, so only the rule on equal digits
    // refuses them.
    EXPECT_FALSE(drivers::valid_card_no(u"0000000000000000"_qs));
    EXPECT_FALSE(drivers::valid_card_no(QVariant()));
    EXPECT_FALSE(drivers::normalize_card(u"abc  "_qs).has_value());
    EXPECT_EQ(drivers::normalize_card(6037990000000006LL), u"6037990000000006"_qs);
    // Normalising does not check the length: eight digits come back as they are, so a result here
    // does not mean a valid card.
    EXPECT_EQ(drivers::normalize_card(u"6037 ۹۹00"_qs), u"60379900"_qs);  // text-as-typed
}

// Sheba: only blanks and hyphens are removed; 24 bare digits gain IR; mod 97.
TEST(IdentityRules, Sheba)
{
    EXPECT_EQ(drivers::normalize_sheba(u"ir06-0170 0000 0000 0000 0000 00"_qs), u"IR060170000000000000000000"_qs);
    EXPECT_EQ(drivers::normalize_sheba(u"060170000000 000000000000"_qs), u"IR060170000000000000000000"_qs);
    // A run one digit short of 24 gets no IR and comes back unchanged, so normalising does not
    // report a wrong length.
    EXPECT_EQ(drivers::normalize_sheba(u"06017000000000000000000"_qs), u"06017000000000000000000"_qs);
    EXPECT_FALSE(drivers::normalize_sheba(u"   "_qs).has_value());
    EXPECT_TRUE(drivers::valid_sheba(u"IR49"_qs + QString(22, u'0')));
    EXPECT_FALSE(drivers::valid_sheba(u"IR"_qs + QString(24, u'0')));
    EXPECT_TRUE(drivers::valid_sheba(u"49"_qs + QString(22, u'0')));
    // One digit too many, although the check digits are those of the valid number above.
    EXPECT_FALSE(drivers::valid_sheba(u"IR49"_qs + QString(23, u'0')));
    // A tab is neither a blank nor a hyphen for the normaliser, so it stays and spoils an
    // otherwise valid number.
    EXPECT_FALSE(drivers::valid_sheba(u"IR060170000000000000000000\t"_qs));
}

// National code: check digit, remainders 0 and 1, repeated digits, no trimming.
TEST(IdentityRules, NationalCode)
{
    // The first nine digits are weighted from 10 down to 2: 8 + 21 + 30 + 20 + 8 + 12 + 2 = 101.
    // 101 leaves 2 on division by 11, and 11 - 2 gives the last digit, 9.
    EXPECT_TRUE(drivers::valid_national_code(u"0013542419"_qs));
    EXPECT_TRUE(drivers::valid_national_code(u"۰۰۱۳۵۴۲۴۱۹"_qs));
    EXPECT_FALSE(drivers::valid_national_code(u"0013542418"_qs));
    EXPECT_FALSE(drivers::valid_national_code(u"0013542419 "_qs));
    // Lost leading zeros are not restored. This is why the import drops a national code stored as
    // a number.
    EXPECT_FALSE(drivers::valid_national_code(u"13542419"_qs));
    // Repeated digits need their own rule because they satisfy the check digit. For 1111111111 the
    // sum is 54, the remainder 10 and the expected digit 11 - 10 = 1.
    for (char d = '0'; d <= '9'; ++d)
        EXPECT_FALSE(drivers::valid_national_code(QString(10, QLatin1Char(d)))) << d;
    // Weighted remainder 1 ends in 1, remainder 0 ends in 0.
    EXPECT_TRUE(drivers::valid_national_code(u"0000003001"_qs));
    // In the number above, 3 × 4 = 12 leaves 1, so the last digit must be 1. Here the ninth digit
    // adds 1 × 2, the sum 14 leaves 3, and the last digit would have to be 8.
    EXPECT_FALSE(drivers::valid_national_code(u"0000003010"_qs));
    // 2 × 10 + 1 × 2 = 22 leaves 0, so the last digit must be 0; the same nine digits ending in 1
    // are refused next.
    EXPECT_TRUE(drivers::valid_national_code(u"2000000010"_qs));
    EXPECT_FALSE(drivers::valid_national_code(u"2000000011"_qs));
}

// Mobiles: the drivers' normaliser only rewrites the two short forms; the SMS
// one accepts nothing but "09" and nine digits.
TEST(IdentityRules, Mobiles)
{
    EXPECT_EQ(drivers::normalize_mobile(u"+98 912 123 4567"_qs), u"09121234567"_qs);
    EXPECT_EQ(drivers::normalize_mobile(9121234567LL), u"09121234567"_qs);
    // A real from a sheet must not gain a decimal part or an exponent on its way to text.
    EXPECT_EQ(drivers::normalize_mobile(9121234567.0), u"09121234567"_qs);
    // The form with 0098 is returned unchanged here, while the SMS normaliser below turns it into
    // 09.
    EXPECT_EQ(drivers::normalize_mobile(u"00989121234567"_qs), u"00989121234567"_qs);
    // A number too short for a mobile also comes back as it is, so having a value does not prove
    // that the mobile is valid. Callers that need that must check separately.
    EXPECT_EQ(drivers::normalize_mobile(u"1234567"_qs), u"1234567"_qs);
    EXPECT_FALSE(drivers::normalize_mobile(u"   "_qs).has_value());
    EXPECT_FALSE(drivers::normalize_mobile(QVariant()).has_value());

    namespace sms = app::core::sms_gateway;
    EXPECT_EQ(sms::normalize_mobile(u"۰۰۹۸ ۹۱۲ ۱۲۳ ۴۵۶۷"_qs), u"09121234567"_qs);
    EXPECT_EQ(sms::normalize_mobile(u"+989121234567"_qs), u"09121234567"_qs);
    EXPECT_EQ(sms::normalize_mobile(u"9121234567"_qs), u"09121234567"_qs);
    // Ten digits that start with 02 fit none of the accepted forms, and the SMS side answers with
    // no value instead of passing them through.
    EXPECT_FALSE(sms::normalize_mobile(u"0212345678"_qs).has_value());
    EXPECT_FALSE(sms::normalize_mobile(u""_qs).has_value());
}

struct NamePair {
    const char* name;
    QString a, b;
    // True also covers names that cannot be told apart for lack of usable words; false means two
    // different people.
    bool same;
};

class SamePersonTest : public ::testing::TestWithParam<NamePair> {};

// Two names are of different people only when the comparison is sure; the
// answer does not depend on the order of the names.
TEST_P(SamePersonTest, BothOrders)
{
    const NamePair& c = GetParam();
    EXPECT_EQ(drivers::same_person(c.a, c.b), c.same);
    EXPECT_EQ(drivers::same_person(c.b, c.a), c.same);
}

// A name contained in a longer one counts from five letters: "محمدی" matches "محمدیان", but "حسین"
// with four does not match "حسینی". A half-space splits words, so "حسن" equals the first word of
// the form written with it, yet not the form run together. Names made only of titles leave nothing
// to compare and come out as the same person.
const NamePair kNamePairs[] = {
    {"SurnameOnly", u"صدری"_qs, u"جواد صدری"_qs, true},
    {"RunTogether", u"جوادصدری"_qs, u"جواد صدری"_qs, true},
    {"HalfSpace", u"جواد\u200Cصدری"_qs, u"جواد صدری"_qs, true},
    {"Honorific", u"آقای جواد صدری"_qs, u"جواد صدری"_qs, true},
    {"Reversed", u"صدری جواد"_qs, u"جواد صدری"_qs, true},
    {"TwoPeople", u"جواد صدری"_qs, u"کاوه نادری"_qs, false},
    {"ShortNotContained", u"حسین"_qs, u"حسینی"_qs, false},
    {"FiveContained", u"محمدی"_qs, u"محمدیان"_qs, true},
    {"ThreeLetters", u"حسن"_qs, u"حسنزاده"_qs, false},
    {"HalfSpaceSplits", u"حسن"_qs, u"حسن\u200Cزاده"_qs, true},
    {"OnlyTitles", u"حاج آقا"_qs, u"کاوه نادری"_qs, true},
    {"DriverWord", u"راننده"_qs, u"کاوه نادری"_qs, true},
    {"Empty", u""_qs, u"کاوه نادری"_qs, true},
    {"Null", QString(), u"کاوه نادری"_qs, true},
    {"Initial", u"ج. صدری"_qs, u"جواد صدری"_qs, true},
    {"ArabicYeh", u"عل\u064A"_qs, u"عل\u06CC"_qs, true},
    {"VowelSigns", u"مُحَمَّد"_qs, u"کاوه نادری"_qs, true},
    {"ArabicKafDifferentPeople", u"\u0643اوه نادری"_qs, u"جواد صدری"_qs, false},
};

INSTANTIATE_TEST_SUITE_P(Drivers, SamePersonTest, ::testing::ValuesIn(kNamePairs),
                         [](const auto& info) { return std::string(info.param.name); });

// The comparison form: replacements, punctuation to spaces, titles kept in the
// form but left out of the tokens, digits made Latin, tatweel kept.
TEST(NameForm, NormAndTokens)
{
    // The normal form turns "آ" into "ا", makes the half-space, hyphen and brackets into blanks,
    // then joins runs of blanks and trims the ends. The titles "اقای" and "راننده" remain in that
    // form but not among the tokens.
    const QString raw = u"  آقای  جواد\u200Cصدری-نژاد (راننده)  "_qs;
    EXPECT_EQ(drivers::_norm_name(raw), u"اقای جواد صدری نژاد راننده"_qs);
    EXPECT_EQ(drivers::name_tokens(raw), (QSet<QString>{u"جواد"_qs, u"صدری"_qs, u"نژاد"_qs}));
    EXPECT_EQ(drivers::_norm_name(u"۱۲ علی"_qs), u"12 علی"_qs);
    // The stretched spelling keeps its tatweel, so the two forms of one name stay different.
    EXPECT_NE(drivers::_norm_name(u"علــی"_qs), drivers::_norm_name(u"علی"_qs));
    // A single letter gives no token, whichever yeh is typed, so an initial alone cannot make two
    // names differ.
    EXPECT_TRUE(drivers::name_tokens(u"ی"_qs).isEmpty());
    EXPECT_TRUE(drivers::name_tokens(u"\u064A"_qs).isEmpty());
}

}  // namespace
