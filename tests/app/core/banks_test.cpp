// Bank card and Sheba numbers: check digits, digits of every script, bank lookup, notes.
#include "app/core/banks.h"

namespace banks = app::core::banks;
using namespace Qt::StringLiterals;

namespace {

const QString kMelliCard = u"6037990000000006"_qs;          // BIN 603799, Luhn check digit 6
const QString kUnknownBinCard = u"1234560000000009"_qs;     // passes Luhn, BIN not in the table
const QString kMelliSheba = u"IR060170000000000000000000"_qs;
const QString kUnknownBankSheba = u"IR279990000000000000000000"_qs;
const QString kMismatch = u"تعداد ارقام درست است ولی شماره معتبر نیست — یک رقم اشتباه تایپ شده"_qs;

struct NumberCase {
    const char* name;
    QString number;
    bool valid;
    QString bank;
    QString note;
};

// Runs one case through the checker, the bank lookup and describe of one kind.
void expect_number(const NumberCase& c, const QString& kind, bool valid, const QString& bank, int need)
{
    EXPECT_EQ(valid, c.valid);
    EXPECT_EQ(bank, c.bank);
    const QVariantMap d = banks::describe(c.number, kind);
    EXPECT_EQ(d.value(u"valid"_qs).toBool(), c.valid);
    EXPECT_EQ(d.value(u"bank"_qs).toString(), c.bank);
    EXPECT_EQ(d.value(u"note"_qs).toString(), c.note);
    EXPECT_EQ(d.value(u"need"_qs).toInt(), need);
}

class CardTest : public ::testing::TestWithParam<NumberCase> {};

// One card rule: 16 digits, not all equal, Luhn; the bank only from the table.
TEST_P(CardTest, ValidityBankAndNote)
{
    const NumberCase& c = GetParam();
    expect_number(c, u"card"_qs, banks::card_valid(c.number), banks::card_bank(c.number), 16);
}

const NumberCase kCardCases[] = {
    {"Melli", kMelliCard, true, u"بانک ملی ایران"_qs, u"بانک ملی ایران"_qs},
    {"PersianDigitsWithHyphens", u"۶۰۳۷-۹۹۰۰-۰۰۰۰-۰۰۰۶"_qs, true, u"بانک ملی ایران"_qs, u"بانک ملی ایران"_qs},
    {"ArabicIndicWithSpaces", u"٦٠٣٧ ٩٩٠٠ ٠٠٠٠ ٠٠٠٦"_qs, true, u"بانک ملی ایران"_qs, u"بانک ملی ایران"_qs},  // text-as-typed
    // A digit of another script counts with its value but matches no table entry;
    // one outside the Basic Multilingual Plane counts once.
    {"FullWidthDigitsMatchNoBank", u"６０３７９９０００００００００６"_qs, true, u""_qs, u"بانک شناسایی نشد"_qs},
    {"FullWidthInTheBin", u"60379９0000000006"_qs, true, u""_qs, u"بانک شناسایی نشد"_qs},
    {"MathDigitLast", u"603799000000000\U0001D7D4"_qs, true, u"بانک ملی ایران"_qs, u"بانک ملی ایران"_qs},
    {"LastDigitChanged", u"6037990000000007"_qs, false, u"بانک ملی ایران"_qs, kMismatch},
    {"SixteenZeros", u"0000000000000000"_qs, false, u""_qs, kMismatch},
    {"SixteenEqualPersian", u"۵۵۵۵۵۵۵۵۵۵۵۵۵۵۵۵"_qs, false, u""_qs, kMismatch},
    {"ThirteenDigits", u"6037990000000"_qs, false, u"بانک ملی ایران"_qs, u"3 رقم کم است"_qs},
    {"SeventeenDigits", u"60379900000000061"_qs, false, u"بانک ملی ایران"_qs, u"1 رقم اضافه است"_qs},
    {"UnknownBin", kUnknownBinCard, true, u""_qs, u"بانک شناسایی نشد"_qs},
    {"FiveDigits", u"60379"_qs, false, u""_qs, u"11 رقم کم است"_qs},
    {"SixDigitsHaveBank", u"603799"_qs, false, u"بانک ملی ایران"_qs, u"10 رقم کم است"_qs},
    {"Empty", u""_qs, false, u""_qs, u""_qs},
};

INSTANTIATE_TEST_SUITE_P(Banks, CardTest, ::testing::ValuesIn(kCardCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ShebaTest : public ::testing::TestWithParam<NumberCase> {};

// Sheba: mod-97 check with or without IR in any form; the bank from the three-digit code.
TEST_P(ShebaTest, ValidityBankAndNote)
{
    const NumberCase& c = GetParam();
    expect_number(c, u"sheba"_qs, banks::sheba_valid(c.number), banks::sheba_bank(c.number), 24);
}

const NumberCase kShebaCases[] = {
    {"Melli", kMelliSheba, true, u"بانک ملی ایران"_qs, u"بانک ملی ایران"_qs},
    {"WithoutIr", u"060170000000000000000000"_qs, true, u"بانک ملی ایران"_qs, u"بانک ملی ایران"_qs},
    {"LowerCaseIr", u"ir060170000000000000000000"_qs, true, u"بانک ملی ایران"_qs, u"بانک ملی ایران"_qs},
    {"GroupsWithSpaces", u"IR06 0170 0000 0000 0000 0000 00"_qs, true, u"بانک ملی ایران"_qs, u"بانک ملی ایران"_qs},
    {"GroupsWithHyphens", u"IR06-0170-0000-0000-0000-0000-00"_qs, true, u"بانک ملی ایران"_qs, u"بانک ملی ایران"_qs},
    {"PersianDigits", u"IR۰۶۰۱۷۰۰۰۰۰۰۰۰۰۰۰۰۰۰۰۰۰۰۰"_qs, true, u"بانک ملی ایران"_qs, u"بانک ملی ایران"_qs},
    {"FullWidthBankCode", u"IR06０１７0000000000000000000"_qs, true, u""_qs, u"بانک شناسایی نشد"_qs},
    {"Mellat", u"IR910121234567890123456789"_qs, true, u"بانک ملت"_qs, u"بانک ملت"_qs},
    {"CheckDigitWrong", u"IR070170000000000000000000"_qs, false, u"بانک ملی ایران"_qs, kMismatch},
    {"AccountDigitWrong", u"IR910121234567890123456788"_qs, false, u"بانک ملت"_qs, kMismatch},
    {"UnknownBank", kUnknownBankSheba, true, u""_qs, u"بانک شناسایی نشد"_qs},
    {"FourDigits", u"0601"_qs, false, u""_qs, u"20 رقم کم است"_qs},
    {"FiveDigitsHaveBank", u"06017"_qs, false, u"بانک ملی ایران"_qs, u"19 رقم کم است"_qs},
    {"OneTooMany", u"IR0601700000000000000000000"_qs, false, u"بانک ملی ایران"_qs, u"1 رقم اضافه است"_qs},
    {"Empty", u""_qs, false, u""_qs, u""_qs},
};

INSTANTIATE_TEST_SUITE_P(Banks, ShebaTest, ::testing::ValuesIn(kShebaCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Persian and Arabic-Indic digits become Latin; a digit of any other script
// is kept as it is.
TEST(BankDigits, PersianAndArabicBecomeLatinOthersStay)
{
    EXPECT_EQ(banks::digits(u"۶۰٣٧-６０\U0001D7CF x"_qs), u"6037６０\U0001D7CF"_qs);  // text-as-typed
    EXPECT_EQ(banks::digits(QVariant()), u""_qs);
    EXPECT_EQ(banks::digits(QVariant(0)), u""_qs);
    EXPECT_EQ(banks::digits(QVariant(false)), u""_qs);
    EXPECT_EQ(banks::digits(QVariant(6037990000000006LL)), kMelliCard);
    EXPECT_EQ(banks::sheba_text(u"ir ۰۶-۰۱۷۰ ٠٠٠٠ 0000 0000 0000 00"_qs), kMelliSheba);  // text-as-typed
    EXPECT_EQ(banks::sheba_text(u"123"_qs), u"IR123"_qs);
    EXPECT_EQ(banks::sheba_text(QString()), u""_qs);
    EXPECT_EQ(banks::sheba_digits(QVariant()), u""_qs);
    EXPECT_TRUE(banks::card_valid(QVariant(6037990000000006LL)));
    EXPECT_EQ(banks::card_bank(QVariant(6037990000000006LL)), u"بانک ملی ایران"_qs);
    EXPECT_FALSE(banks::card_valid(QVariant()));
    EXPECT_EQ(banks::sheba_text(QVariant()), u""_qs);
}

// describe of nothing: no digits, no bank, no note, not valid; need still given.
TEST(BankDescribe, EmptyValues)
{
    for (const QVariant& v : {QVariant(), QVariant(u""_qs)}) {
        const QVariantMap card = banks::describe(v, u"card"_qs);
        EXPECT_EQ(card.value(u"digits"_qs).toString(), u""_qs);
        EXPECT_FALSE(card.value(u"valid"_qs).toBool());
        EXPECT_EQ(card.value(u"need"_qs).toInt(), 16);
        const QVariantMap sheba = banks::describe(v, u"Card"_qs);  // letter case counts: a Sheba
        EXPECT_EQ(sheba.value(u"need"_qs).toInt(), 24);
        EXPECT_EQ(sheba.value(u"note"_qs).toString(), u""_qs);
    }
    EXPECT_EQ(banks::CARD_BINS.size(), 39);
    EXPECT_EQ(banks::SHEBA_CODES.size(), 33);
}

}  // namespace
