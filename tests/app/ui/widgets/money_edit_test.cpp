/*
 * Drives a MoneyEdit through simulated keys and pastes, and checks the text it shows against the
 * amount it reports. Two parameterized suites cover the two ways in, because they follow different
 * rules: typing drops or refuses single characters, while a paste is taken or refused as a whole.
 * The remaining tests watch valueChanged with a QSignalSpy, together with the caret and the label
 * that spells the amount in words. User edits must announce only a new amount, whereas setValue
 * announces on every call.
 */
#include "app/ui/widgets/money_edit.h"

#include "support/keys.h"

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

using app::ui::widgets::MoneyEdit;
using testing_support::paste_text;
using testing_support::press;
using testing_support::type_text;

namespace {

// One typing run: the keys go into an empty box, and both its text and its amount are checked
// afterwards. They need separate fields because the text alone does not settle the amount: an
// empty box and a lone "-" both count as 0.
struct TypedCase {
    const char* name;
    QString typed;
    bool allow_negative;
    QString shown;
    qint64 value;
};

// GoogleTest builds the test's name from this, so each name must be unique in its suite and free
// of spaces and punctuation.
std::string money_case_name(const ::testing::TestParamInfo<TypedCase>& info) { return info.param.name; }

class MoneyTyped : public ::testing::TestWithParam<TypedCase> {};

// Whatever is typed, key by key, becomes grouped Latin digits or an empty box.
TEST_P(MoneyTyped, ShowsGroupedAmount)
{
    const TypedCase& c = GetParam();
    MoneyEdit edit(nullptr, c.allow_negative);
    type_text(&edit, c.typed);
    EXPECT_EQ(edit.text(), c.shown);
    EXPECT_EQ(edit.value(), c.value);
}

// The limit is applied at each key. In OneRialOverRefused the first fifteen digits give
// 100,000,000,000,000; the last 1 would make 10^15 + 1, so that key alone is refused and the
// fifteen digits stay. EighteenDigitsRefused loses its last three nines the same way. In
// LeadingZeros each 0 leaves the box empty, so the 7 starts afresh.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoneyTyped,
    ::testing::Values(TypedCase{"Latin", QStringLiteral("1234567"), false, QStringLiteral("1,234,567"), 1234567},
                      TypedCase{"Persian", QStringLiteral("۱۲۳۴"), false, QStringLiteral("1,234"), 1234},
                      TypedCase{"ArabicIndic", QStringLiteral("٥٠٠٠"), false, QStringLiteral("5,000"), 5000},  // text-as-typed
                      TypedCase{"Zero", QStringLiteral("0"), false, QString(), 0},
                      TypedCase{"LeadingZeros", QStringLiteral("007"), false, QStringLiteral("7"), 7},
                      TypedCase{"PointTypedDropsOut", QStringLiteral("12.5"), false, QStringLiteral("125"), 125},
                      TypedCase{"Letters", QStringLiteral("1a2b"), false, QStringLiteral("12"), 12},
                      TypedCase{"MinusRefused", QStringLiteral("-5"), false, QStringLiteral("5"), 5},
                      TypedCase{"LoneMinus", QStringLiteral("-"), true, QStringLiteral("-"), 0},
                      TypedCase{"Negative", QStringLiteral("-1250"), true, QStringLiteral("-1,250"), -1250},
                      TypedCase{"MinusAfterDigits", QStringLiteral("5-"), true, QStringLiteral("5"), 5},
                      // The largest amount is 10^15 rials: a digit that would pass it is refused.
                      TypedCase{"LargestAmount", QStringLiteral("1000000000000000"), false,
                                QStringLiteral("1,000,000,000,000,000"), 1000000000000000LL},
                      TypedCase{"OneRialOverRefused", QStringLiteral("1000000000000001"), false,
                                QStringLiteral("100,000,000,000,000"), 100000000000000LL},
                      TypedCase{"SixteenNinesRefused", QStringLiteral("9999999999999999"), false,
                                QStringLiteral("999,999,999,999,999"), 999999999999999LL},
                      TypedCase{"NegativeOverRefused", QStringLiteral("-2000000000000000"), true,
                                QStringLiteral("-200,000,000,000,000"), -200000000000000LL},
                      TypedCase{"EighteenDigitsRefused", QStringLiteral("999999999999999999"), false,
                                QStringLiteral("999,999,999,999,999"), 999999999999999LL}),
    money_case_name);

// There is no amount field: a refused paste is recognised by shown being "12", the text the box
// held before.
struct PastedCase {
    const char* name;
    QString pasted;
    QString shown;
};

std::string pasted_name(const ::testing::TestParamInfo<PastedCase>& info) { return info.param.name; }

class MoneyPasted : public ::testing::TestWithParam<PastedCase> {};

// A pasted amount keeps its digits; a zero fraction is cut, any other fraction refused.
TEST_P(MoneyPasted, IntoBoxHolding12)
{
    const PastedCase& c = GetParam();
    MoneyEdit edit;
    edit.setValue(12);
    // With everything selected, an accepted paste replaces the 12 instead of joining its digits,
    // and a refused one must leave the 12 standing.
    edit.selectAll();
    paste_text(&edit, c.pasted);
    EXPECT_EQ(edit.text(), c.shown);
}

// A single point followed only by zeros is cut, so "1,250.00" gives 1,250. "1.250.000" has two
// points and is refused rather than read as grouping. The twenty-digit case is also beyond what a
// qint64 can hold, so it must be refused without overflowing.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoneyPasted,
    ::testing::Values(PastedCase{"Grouped", QStringLiteral("1,234,567"), QStringLiteral("1,234,567")},
                      PastedCase{"WithUnit", QStringLiteral("1,234,567 ریال"), QStringLiteral("1,234,567")},
                      PastedCase{"PersianSeparators", QStringLiteral("۱٬۲۵۰٬۰۰۰"), QStringLiteral("1,250,000")},
                      PastedCase{"ZeroFraction", QStringLiteral("1,250.00"), QStringLiteral("1,250")},
                      PastedCase{"ArabicDecimalZeros", QStringLiteral("۱۲۵۰٫۰"), QStringLiteral("1,250")},
                      PastedCase{"RealFractionRefused", QStringLiteral("1,250.50"), QStringLiteral("12")},
                      PastedCase{"TwoPointsRefused", QStringLiteral("1.250.000"), QStringLiteral("12")},
                      PastedCase{"TooManyDigitsRefused", QStringLiteral("12345678901234567890"), QStringLiteral("12")},
                      PastedCase{"OverTheLargestAmountRefused", QStringLiteral("5,000,000,000,000,000"), QStringLiteral("12")},
                      PastedCase{"LargestAmountKept", QStringLiteral("۱٬۰۰۰٬۰۰۰٬۰۰۰٬۰۰۰٬۰۰۰"),
                                 QStringLiteral("1,000,000,000,000,000")}),
    pasted_name);

// Each typed digit regroups and announces the growing amount once.
TEST(MoneyEdit, TypingAnnouncesEachNewAmount)
{
    MoneyEdit edit;
    QSignalSpy spy(&edit, &MoneyEdit::valueChanged);
    QStringList shown;
    for (QChar ch : QStringLiteral("1234567")) {
        type_text(&edit, QString(ch));
        shown << edit.text();
    }
    EXPECT_EQ(shown, (QStringList{"1", "12", "123", "1,234", "12,345", "123,456", "1,234,567"}));
    // Stops the test here if the count is wrong, so last() is not called on an empty spy.
    ASSERT_EQ(spy.count(), 7);
    EXPECT_EQ(spy.last().at(0).toLongLong(), 1234567);
}

// An edit that leaves the amount as it was (a zero, a letter, a separator) announces nothing.
TEST(MoneyEdit, UnchangedAmountIsSilent)
{
    MoneyEdit edit;
    QSignalSpy spy(&edit, &MoneyEdit::valueChanged);
    type_text(&edit, QStringLiteral("0"));
    EXPECT_EQ(edit.text(), QString());
    type_text(&edit, QStringLiteral("1234"));
    // Forgets the announcements made while typing 1234, so the final count of 0 covers the
    // Backspace and the letter below.
    spy.clear();
    edit.setCursorPosition(2);  // right after the ","
    // Deletes only the comma: "1234" with the caret at 1, three places from the end. Regrouping
    // puts the comma back, and three from the end of "1,234" is position 2 again.
    press(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("1,234"));
    EXPECT_EQ(edit.cursorPosition(), 2);
    edit.setCursorPosition(3);  // between the 2 and the 3
    type_text(&edit, QStringLiteral("x"));
    EXPECT_EQ(edit.text(), QStringLiteral("1,234"));
    EXPECT_EQ(edit.cursorPosition(), 3);
    EXPECT_EQ(spy.count(), 0);
}

// The caret keeps its distance from the end across regrouping.
TEST(MoneyEdit, CaretKeepsItsPlaceFromTheRight)
{
    MoneyEdit edit;
    type_text(&edit, QStringLiteral("123"));
    edit.setCursorPosition(0);
    // The text is briefly "9123" with the caret at 1, three from the end. After regrouping to
    // "9,123", three from the end is 2; keeping the plain index 1 would leave the caret before the
    // comma.
    type_text(&edit, QStringLiteral("9"));
    EXPECT_EQ(edit.text(), QStringLiteral("9,123"));
    EXPECT_EQ(edit.cursorPosition(), 2);
}

// A refused fraction leaves the amount and its announcement alone.
TEST(MoneyEdit, RefusedPasteAnnouncesNothing)
{
    MoneyEdit edit;
    type_text(&edit, QStringLiteral("500"));
    QSignalSpy spy(&edit, &MoneyEdit::valueChanged);
    // Pasted at the end, this would make "500.5". Dropping just the point, as typing does, would
    // turn 500 into 5,005.
    paste_text(&edit, QStringLiteral(".5"));
    EXPECT_EQ(edit.text(), QStringLiteral("500"));
    EXPECT_EQ(edit.value(), 500);
    EXPECT_EQ(spy.count(), 0);
}

// A lone "-" is kept for the digits to come; the words follow the signed amount.
TEST(MoneyEdit, NegativeAmountAndWords)
{
    // Declared before the edit so that it is destroyed after it, since the edit is given its
    // address.
    QLabel words;
    MoneyEdit edit(nullptr, true, &words);
    QSignalSpy spy(&edit, &MoneyEdit::valueChanged);
    type_text(&edit, QStringLiteral("-"));
    // A lone "-" still counts as 0, the amount of the empty box, so nothing has changed yet.
    EXPECT_EQ(spy.count(), 0);
    type_text(&edit, QStringLiteral("5"));
    EXPECT_EQ(edit.text(), QStringLiteral("-5"));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toLongLong(), -5);
    EXPECT_EQ(words.text(), QStringLiteral("منفی پنج ریال"));
    edit.setCursorPosition(0);
    // The space lands in front of the sign, which must still be recognised once the space is
    // removed.
    type_text(&edit, QStringLiteral(" "));
    EXPECT_EQ(edit.text(), QStringLiteral("-5"));
    EXPECT_EQ(edit.value(), -5);
}

// setValue always announces, shows negatives whatever the box allows, and empties on null.
TEST(MoneyEdit, SetValue)
{
    QLabel words;
    MoneyEdit edit(nullptr, false, &words);
    QSignalSpy spy(&edit, &MoneyEdit::valueChanged);
    edit.setValue(-2500);
    EXPECT_EQ(edit.text(), QStringLiteral("-2,500"));
    // The same amount again, now as grouped text: it is parsed to -2500 and announced a second
    // time although nothing changed.
    edit.setValue(QStringLiteral("-2,500"));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toLongLong(), -2500);
    edit.setValue(QVariant());
    EXPECT_EQ(edit.text(), QString());
    EXPECT_EQ(words.text(), QString());
    EXPECT_EQ(spy.last().at(0).toLongLong(), 0);
    edit.setValue(QString());
    // Four calls, four signals: the null string announces even though the box was already empty.
    EXPECT_EQ(spy.count(), 4);
}

// Digits sit at the left edge even in right-to-left windows.
TEST(MoneyEdit, LooksAndDirection)
{
    MoneyEdit edit;
    EXPECT_EQ(edit.objectName(), QStringLiteral("MoneyEdit"));
    EXPECT_EQ(edit.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(edit.placeholderText(), QStringLiteral("0"));
    // Without AlignAbsolute, Qt swaps left and right alignment in a right-to-left widget.
    EXPECT_EQ(edit.alignment(), Qt::AlignLeft | Qt::AlignVCenter | Qt::AlignAbsolute);
}

}  // namespace
