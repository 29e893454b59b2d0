// Jalali date text, the calendar conversion and the date arithmetic built on it.
#include "app/core/clock.h"
#include "app/core/jalali.h"

#include <QThread>
#include <QTimeZone>

#include <thread>

namespace jalali = app::core::jalali;
using jalali::CalendarError;
using jalali::InvalidDate;
using jalali::JalaliDate;

namespace {

// One row of the normalize table. The input is UTF-16 so that a row can hold Persian digits,
// invisible marks or half a surrogate pair; the expected text is plain ASCII, since the stored
// form has Latin digits.
struct NormalizeCase {
    const char* name;
    // A null pointer and an empty literal are separate rows, because a null QString and an empty
    // one are different values.
    const char16_t* input;  // nullptr: a null text
    const char* expected;   // nullptr: not a date
};

// Carries no state of its own; GetParam hands the test body one row per run.
class NormalizeTest : public ::testing::TestWithParam<NormalizeCase> {};

// Typed dates become the one stored form, or null; is_valid agrees with normalize.
TEST_P(NormalizeTest, GivesStoredFormOrNull)
{
    const NormalizeCase& c = GetParam();
    const QString input = c.input ? QString::fromUtf16(c.input) : QString();
    const QString result = jalali::normalize(input);
    if (c.expected) {
        EXPECT_EQ(result, QString::fromLatin1(c.expected));
        EXPECT_TRUE(jalali::is_valid(input));
    } else {
        // isNull is stricter than isEmpty: an empty but non-null result would fail here, so a
        // refused date has to come back as a null text.
        EXPECT_TRUE(result.isNull()) << result.toStdString();
        EXPECT_FALSE(jalali::is_valid(input));
    }
}

// Accepted rows show the path of a text: outer white space goes, digits of several scripts become
// Latin, "-" and "." count as "/", and month and day are padded, so " 1403-5.3 " gives
// "1403/05/03". The year needs exactly four digits, hence "0999/1/5" passes and "03/5/3" does not.
// Spaces next to a separator and invisible marks are refused. The digits outside the basic plane
// take two UTF-16 units each, so a reader going unit by unit would miss them; the lone high
// surrogate is such a pair cut in half.
const NormalizeCase kNormalizeCases[] = {
    {"PersianDigits", u"۱۴۰۵/۵/۳", "1405/05/03"},
    {"ArabicIndicDigits", u"١٤٠٣/٠٥/٠٣", "1403/05/03"},  // text-as-typed
    {"MixedSeparatorsWithSpaces", u" 1403-5.3 ", "1403/05/03"},
    {"FullWidthDigits", u"１４０３/０５/０３", "1403/05/03"},
    {"DigitsOutsideBasicPlane", u"\U0001D7CF\U0001D7D2\U0001D7CE\U0001D7D1/\U0001D7D3/\U0001D7D1", "1403/05/03"},
    {"MixedScripts", u"۱4٠3/05/۰3", "1403/05/03"},  // text-as-typed
    {"TabAndNoBreakSpace", u"\t1403/05/03\u00a0", "1403/05/03"},
    {"TrailingNewline", u"1403/05/03\n", "1403/05/03"},
    {"Leap1403Esfand30", u"1403/12/30", "1403/12/30"},
    {"Leap1399Esfand30", u"1399/12/30", "1399/12/30"},
    {"Leap1408Esfand30", u"1408/12/30", "1408/12/30"},
    {"NonLeap1400Esfand30", u"1400/12/30", nullptr},
    {"NonLeap1402Esfand30", u"1402/12/30", nullptr},
    {"NonLeap1404Esfand30", u"1404/12/30", nullptr},
    {"NonLeapEsfand29", u"1404/12/29", "1404/12/29"},
    {"Mehr31", u"1403/07/31", nullptr},
    {"Shahrivar31", u"1403/06/31", "1403/06/31"},
    {"Month13", u"1403/13/01", nullptr},
    {"Month0", u"1403/00/10", nullptr},
    {"Day0", u"1403/01/00", nullptr},
    {"Year0", u"0000/01/01", nullptr},
    {"FirstDay", u"0001/01/01", "0001/01/01"},
    {"LastDay", u"9377/12/30", "9377/12/30"},
    {"YearAfterRange", u"9378/01/01", nullptr},
    {"YearBelow1000", u"0999/1/5", "0999/01/05"},
    {"TwoDigitYear", u"03/5/3", nullptr},
    {"DayFirst", u"3/5/1403", nullptr},
    {"NoSeparators", u"14030503", nullptr},
    {"TimeAfterDate", u"1403/05/03 10:00", nullptr},
    {"ThreeDigitMonth", u"1403/005/03", nullptr},
    {"ThreeDigitDay", u"1403/05/003", nullptr},
    {"FiveDigitYear", u"01403/05/03", nullptr},
    {"SpaceBeforeSeparator", u"1403 /5/3", nullptr},
    {"SpaceAfterSeparator", u"1403/ 5/3", nullptr},
    {"RightToLeftMark", u"\u200f1403/05/03", nullptr},
    {"ZeroWidthNonJoiner", u"1403/05\u200c/03", nullptr},
    {"ArabicDecimalSeparator", u"۱۴۰۳٫۰۵٫۰۳", nullptr},
    {"DoubleSeparator", u"1403//05/03", nullptr},
    {"SignedYear", u"+403/05/03", nullptr},
    {"TrailingLetter", u"1403/05/03x", nullptr},
    {"LoneHighSurrogate", u"1403/05/0\xD835", nullptr},
    {"Empty", u"", nullptr},
    {"OnlySpaces", u"   ", nullptr},
    {"Null", nullptr, nullptr},
};

// The lambda turns the row's name into the last part of the test name, so names have to be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Jalali, NormalizeTest, ::testing::ValuesIn(kNormalizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The calendar's anchors and the leap rule (1436 and 1469 are leap here, not in Qt's calendar).
TEST(JalaliCalendar, AnchorsAndLeapYears)
{
    // 1403 is a leap year: it runs from 20 March 2024 to 20 March 2025, 366 days with both ends
    // counted, which pushes the first day of 1404 to 21 March.
    EXPECT_EQ(jalali::to_gregorian(QStringLiteral("1403/01/01")), QDate(2024, 3, 20));
    EXPECT_EQ(jalali::to_gregorian(QStringLiteral("1403/12/30")), QDate(2025, 3, 20));
    EXPECT_EQ(jalali::to_gregorian(QStringLiteral("1404/01/01")), QDate(2025, 3, 21));
    EXPECT_EQ(jalali::from_gregorian(QDate(2025, 3, 21)), QStringLiteral("1404/01/01"));
    const QDateTime late(QDate(2025, 3, 20), QTime(23, 59), QTimeZone("Asia/Tehran"));
    EXPECT_EQ(jalali::from_gregorian(late), QStringLiteral("1403/12/30"));
    // The date is taken as the QDateTime itself states it, in its own zone. At 23:59 UTC it is
    // already 21 March in Tehran, yet the result stays on the last day of 1403.
    EXPECT_EQ(jalali::from_gregorian(QDateTime(QDate(2025, 3, 20), QTime(23, 59), QTimeZone::utc())),
              QStringLiteral("1403/12/30"));

    // Leap years are not simply every fourth one: 1403 is followed by 1408, and 1407 in the list
    // below is an ordinary year. Divided by 33, the years here leave 9, 13, 17, 22, 26, 30, 17 and
    // 17.
    for (int year : {1395, 1399, 1403, 1408, 1412, 1416, 1436, 1469})
        EXPECT_TRUE(jalali::is_leap(year)) << year;
    for (int year : {1400, 1401, 1402, 1404, 1407, 1435})
        EXPECT_FALSE(jalali::is_leap(year)) << year;
    // The years just outside 1 to 9377 raise an error; a plain false would pass for an answer
    // about a real year.
    EXPECT_THROW(jalali::is_leap(0), CalendarError);
    EXPECT_THROW(jalali::is_leap(9378), CalendarError);
}

// Every day of the calendar, walked by its own month lengths, is the next Gregorian
// day, and the Gregorian day maps back to it (the conversion is a bijection on the range).
TEST(JalaliCalendar, EveryDayOfTheRangeIsTheNextGregorianDay)
{
    // Only the first day is converted from text. From here on the expected day is counted forward
    // by Qt, independently of the conversion under test.
    QDate expected = jalali::to_gregorian(QStringLiteral("0001/01/01"));
    qint64 days = 0;
    for (int y = jalali::MIN_YEAR; y <= jalali::MAX_YEAR; ++y) {
        for (int m = 1; m <= 12; ++m) {
            // The walk trusts month_days for its length, so a month one day too long or too short
            // shows up as a mismatch by the first day of the next month.
            const int length = jalali::month_days(y, m);
            for (int d = 1; d <= length; ++d) {
                const JalaliDate date(y, m, d);
                const QDate g = date.to_gregorian();
                // A plain comparison keeps more than three million rounds cheap, and FAIL returns
                // from the test, so one wrong day gives one message instead of a failure for each
                // day after it.
                if (g != expected || !(JalaliDate::from_gregorian(g) == date)) {
                    FAIL() << "mismatch at " << y << "/" << m << "/" << d;
                }
                // Moves on once per day walked, so after the loops it holds the day after
                // 9377/12/30, which the range check below relies on.
                expected = expected.addDays(1);
                ++days;
            }
        }
    }
    // The 284 cycles of 33 years cover 9372 years and 2272 leap days. The five years left add two
    // more, giving 2274 leap days and 3,424,879 days in total.
    EXPECT_EQ(days, 9377LL * 365 + 2274);  // 284 whole cycles of 8 leap years, then 1 and 5 of the last
    // One day past the end and one day before the start are the nearest Gregorian days without a
    // Jalali date here; both have to be refused, as is an invalid QDate.
    EXPECT_THROW(JalaliDate::from_gregorian(expected), CalendarError);
    EXPECT_THROW(JalaliDate::from_gregorian(jalali::to_gregorian(QStringLiteral("0001/01/01")).addDays(-1)),
                 CalendarError);
    EXPECT_THROW(JalaliDate::from_gregorian(QDate()), CalendarError);
}

// Dates that do not exist cannot be built.
TEST(JalaliCalendar, ConstructionRefusesMissingDates)
{
    // Each refusal has a different cause: day 30 of month 12 in an ordinary year, day 31 in a
    // month of 30 days, and a year below the range. The last line shows that day 30 is accepted in
    // a leap year.
    EXPECT_THROW(JalaliDate(1404, 12, 30), CalendarError);
    EXPECT_THROW(JalaliDate(1403, 7, 31), CalendarError);
    EXPECT_THROW(JalaliDate(0, 1, 1), CalendarError);
    EXPECT_NO_THROW(JalaliDate(1403, 12, 30));
}

// parse fails with the message naming the text as given; fmt writes the year unpadded.
TEST(JalaliText, ParseAndFmt)
{
    const JalaliDate d = jalali::parse(QStringLiteral("1403/5/3"));
    EXPECT_EQ(d, JalaliDate(1403, 5, 3));
    EXPECT_EQ(jalali::fmt(d), QStringLiteral("1403/05/03"));
    // For years below 1000 fmt and the stored form differ: fmt gives "999/01/05" while normalize
    // gives "0999/01/05", so the two texts must not be compared with each other.
    EXPECT_EQ(jalali::fmt(JalaliDate(999, 1, 5)), QStringLiteral("999/01/05"));
    // Written as try and catch because EXPECT_THROW alone would not let the message be read. If
    // parse returned normally, FAIL would end the test.
    try {
        jalali::parse(QStringLiteral("30/2/1403"));
        FAIL() << "parse accepted a day-first date";
    } catch (const InvalidDate& e) {
        // The message repeats the typed text, not a trimmed or padded form, so the user can
        // recognise the entry.
        EXPECT_EQ(e.message(), QStringLiteral("تاریخ نامعتبر: 30/2/1403"));
    }
    // The functions that take text report a bad date as InvalidDate, the same type as parse, even
    // when the fault is a month that does not exist.
    EXPECT_THROW(jalali::to_gregorian(QStringLiteral("1403/13/01")), InvalidDate);
    EXPECT_THROW(jalali::parse(QString()), InvalidDate);
}

// Only Persian and Arabic-Indic digits are mapped; separators and other digits stay.
TEST(JalaliText, ToLatinDigits)
{
    EXPECT_EQ(jalali::to_latin_digits(QString()), QStringLiteral(""));
    // Needed beside the comparison above, since Qt treats a null QString as equal to an empty one;
    // isNull alone shows that null input comes back as a non-null text.
    EXPECT_FALSE(jalali::to_latin_digits(QString()).isNull());
    EXPECT_EQ(jalali::to_latin_digits(QStringLiteral("۰۹۱۲-٣٤٥")), QStringLiteral("0912-345"));  // text-as-typed
    EXPECT_EQ(jalali::to_latin_digits(QStringLiteral("۰۱۲۳۴۵۶۷۸۹٠١٢٣٤٥٦٧٨٩")),  // text-as-typed
              QStringLiteral("01234567890123456789"));
    // The full-width digit stays, although normalize accepts such digits, so this function maps
    // fewer scripts than the date reader does. The thousands and decimal marks pass through
    // unchanged too.
    EXPECT_EQ(jalali::to_latin_digits(QStringLiteral("۱٬۲۳۴٫۵ ١ ５")), QStringLiteral("1٬234٫5 1 ５"));  // text-as-typed
}

// Time stamps and today's date come from the local clock, through its seam.
TEST(JalaliClock, NowAndTodayFollowTheClock)
{
    app::core::clock::FixedClock fixed(QDateTime(QDate(2024, 7, 24), QTime(14, 7, 9)));
    EXPECT_EQ(jalali::now_str(), QStringLiteral("1403/05/03 14:07:09"));
    EXPECT_EQ(jalali::today(), QStringLiteral("1403/05/03"));
    // The extra parentheses keep the comma inside the braces from being read by the macro as a
    // separator between its arguments.
    EXPECT_EQ(jalali::current_year_month(), (jalali::YearMonth{1403, 5}));
    EXPECT_EQ(JalaliDate::today(), JalaliDate(1403, 5, 3));

    // One second separates this reading from the next, and it crosses day, month and year at once:
    // 1403/12/30 23:59:59 becomes 1404/01/01 00:00:00.
    app::core::clock::set_fixed(QDateTime(QDate(2025, 3, 20), QTime(23, 59, 59)));
    EXPECT_EQ(jalali::now_str(), QStringLiteral("1403/12/30 23:59:59"));
    app::core::clock::set_fixed(QDateTime(QDate(2025, 3, 21), QTime(0, 0, 0)));
    EXPECT_EQ(jalali::now_str(), QStringLiteral("1404/01/01 00:00:00"));
}

// Without a fixed time the clock is the real local one.
TEST(JalaliClock, RealClockByDefault)
{
    // With this variable set the program's clock may differ from the system's, and the comparison
    // with QDate::currentDate below would mean nothing.
    if (!qEnvironmentVariableIsEmpty("VELCURIN_TEST_CLOCK"))
        GTEST_SKIP() << "the run's clock is moved";
    app::core::clock::reset();
    const QString stamp = jalali::now_str();
    // Ten characters of date, one space and eight of time make 19; left(10) below cuts out the
    // date part.
    EXPECT_EQ(stamp.size(), 19);
    EXPECT_EQ(stamp.left(10), jalali::from_gregorian(QDate::currentDate()));
    EXPECT_TRUE(jalali::is_valid(stamp.left(10)));
}

// A clock moved to a moment runs on from it; a fixed time set meanwhile wins
// until it is reset, and the moved clock then goes on.
TEST(JalaliClock, MovedClockRunsOnFromItsMoment)
{
    // Kept so that the last line can put the clock back; the clock is shared by the tests of this
    // process.
    const QDateTime was = app::core::clock::now();
    app::core::clock::run_from(QDateTime(QDate(2025, 3, 20), QTime(23, 59, 59)));
    EXPECT_EQ(jalali::now_str().left(10), QStringLiteral("1403/12/30"));
    // Starting at 23:59:59, a wait of 1100 ms passes midnight with a tenth of a second to spare.
    QThread::msleep(1100);
    EXPECT_EQ(jalali::now_str().left(10), QStringLiteral("1404/01/01"));
    app::core::clock::set_fixed(QDateTime(QDate(2024, 1, 1), QTime(8, 0)));
    EXPECT_EQ(jalali::now_str(), QStringLiteral("1402/10/11 08:00:00"));
    // Drops the fixed time only. The moved clock stays in force, so the date is again the one
    // reached after midnight and not the real one.
    app::core::clock::reset();
    EXPECT_EQ(jalali::now_str().left(10), QStringLiteral("1404/01/01"));
    // Adds the time slept to the saved moment, so later tests read about the time they would have
    // read without this one.
    app::core::clock::run_from(was.addMSecs(1100));
}

// One moment held for a batch: every read on the holding thread answers it,
// an inner hold keeps it, another thread reads the clock, and the clock goes
// on once the outer hold is gone.
TEST(JalaliClock, OneMomentForABatch)
{
    app::core::clock::FixedClock fixed(QDateTime(QDate(2024, 7, 24), QTime(14, 7, 9)));
    {
        // The moment is taken when the object is built: the clock is set to 14:08:00 before the
        // first read, and that read still answers 14:07:09.
        const app::core::clock::OneMoment batch;
        app::core::clock::set_fixed(QDateTime(QDate(2024, 7, 24), QTime(14, 8, 0)));
        EXPECT_EQ(jalali::now_str(), QStringLiteral("1403/05/03 14:07:09"));
        {
            // Were the inner hold to take a moment of its own, the reads in this block would
            // answer 14:08:00.
            const app::core::clock::OneMoment inner;
            app::core::clock::set_fixed(QDateTime(QDate(2024, 7, 24), QTime(14, 9, 0)));
            EXPECT_EQ(jalali::now_str(), QStringLiteral("1403/05/03 14:07:09"));
        }
        // The end of the inner hold must not release the outer one, so the first moment still
        // answers here.
        EXPECT_EQ(jalali::now_str(), QStringLiteral("1403/05/03 14:07:09"));
        QString elsewhere;
        // The hold belongs to one thread while the fixed time is shared by all, so this thread
        // sees 14:09:00. The join comes before the text is read, which keeps the two threads from
        // touching it together.
        std::thread other([&elsewhere] { elsewhere = jalali::now_str(); });
        other.join();
        EXPECT_EQ(elsewhere, QStringLiteral("1403/05/03 14:09:00"));
    }
    EXPECT_EQ(jalali::now_str(), QStringLiteral("1403/05/03 14:09:00"));
}

// ---- arithmetic, periods and names ----

// add_days and days_between cross month and year ends through the Gregorian days.
TEST(JalaliArithmetic, AddDaysAndDaysBetween)
{
    EXPECT_EQ(jalali::add_days(QStringLiteral("1403/12/29"), 1), QStringLiteral("1403/12/30"));
    EXPECT_EQ(jalali::add_days(QStringLiteral("1403/12/30"), 1), QStringLiteral("1404/01/01"));
    EXPECT_EQ(jalali::add_days(QStringLiteral("1404/01/01"), -1), QStringLiteral("1403/12/30"));
    EXPECT_EQ(jalali::add_days(QStringLiteral("1404/12/29"), 1), QStringLiteral("1405/01/01"));
    EXPECT_EQ(jalali::add_days(QStringLiteral("1403/06/31"), 1), QStringLiteral("1403/07/01"));
    // A step of zero still returns the stored form, so the result is padded even when the day does
    // not move.
    EXPECT_EQ(jalali::add_days(QStringLiteral("1403/5/3"), 0), QStringLiteral("1403/05/03"));
    EXPECT_EQ(jalali::add_days(QStringLiteral("1403/01/01"), 366), QStringLiteral("1404/01/01"));
    EXPECT_THROW(jalali::add_days(QStringLiteral("9377/12/30"), 1), CalendarError);
    EXPECT_THROW(jalali::add_days(QStringLiteral("0001/01/01"), -1), CalendarError);
    // The largest and smallest steps have to end in an error as well; a sum that wrapped around
    // could land on a day inside the range.
    EXPECT_THROW(jalali::add_days(QStringLiteral("1403/01/01"), std::numeric_limits<qint64>::max()), CalendarError);
    EXPECT_THROW(jalali::add_days(QStringLiteral("1403/01/01"), std::numeric_limits<qint64>::min()), CalendarError);
    EXPECT_THROW(jalali::add_days(QStringLiteral("x"), 1), InvalidDate);

    // Counts from the first date to the second, the start not included: 12/29 to 12/30 to 01/01 is
    // 2. Swapping the dates flips the sign.
    EXPECT_EQ(jalali::days_between(QStringLiteral("1403/12/29"), QStringLiteral("1404/01/01")), 2);
    EXPECT_EQ(jalali::days_between(QStringLiteral("1404/01/01"), QStringLiteral("1403/12/29")), -2);
    EXPECT_EQ(jalali::days_between(QStringLiteral("1403/5/3"), QStringLiteral("1403/05/03")), 0);
    try {
        jalali::days_between(QStringLiteral("bad-a"), QStringLiteral("bad-b"));
        FAIL();
    } catch (const InvalidDate& e) {
        EXPECT_EQ(e.message(), QStringLiteral("تاریخ نامعتبر: bad-b"));  // b is read first
    }
}

// Weekdays start on Saturday; the long form joins weekday, day, month name and year.
TEST(JalaliNames, WeekdaysAndLongDate)
{
    EXPECT_EQ(jalali::weekday_name(QStringLiteral("1403/01/01")), QStringLiteral("چهارشنبه"));
    EXPECT_EQ(jalali::weekday_name(QStringLiteral("1405/01/01")), QStringLiteral("شنبه"));
    // This name contains a zero-width non-joiner, while the name for Thursday below has none;
    // comparisons with these names depend on that invisible character.
    EXPECT_EQ(jalali::weekday_name(QStringLiteral("1403/01/07")), QStringLiteral("سه\u200cشنبه"));
    EXPECT_EQ(jalali::weekday_name(QStringLiteral("1403/01/09")), QStringLiteral("پنجشنبه"));
    // Numbering starts with 0 for Saturday, so Friday, the end of the week, is 6.
    EXPECT_EQ(JalaliDate(1403, 1, 3).weekday(), 6);  // Friday
    // The day stands without a leading zero, although the date text given has one.
    EXPECT_EQ(jalali::long_date(QStringLiteral("1403/05/03")), QStringLiteral("چهارشنبه 3 مرداد 1403"));
    EXPECT_EQ(jalali::long_date(QStringLiteral("1405/1/1")), QStringLiteral("شنبه 1 فروردین 1405"));
    EXPECT_EQ(jalali::year_month_label(1403, 5), QStringLiteral("مرداد 1403"));
    EXPECT_THROW(jalali::long_date(QStringLiteral("1403/13/1")), InvalidDate);
}

// month_name counts negative positions back from the end and refuses the rest.
TEST(JalaliNames, MonthNameIndexing)
{
    EXPECT_EQ(jalali::month_name(1), QStringLiteral("فروردین"));
    EXPECT_EQ(jalali::month_name(12), QStringLiteral("اسفند"));
    // Position n picks entry n - 1 of the twelve, and a negative entry counts from the end: 0
    // becomes -1, the last month, and -11 becomes -12, the first. Hence -12 and 13 are the first
    // positions refused.
    EXPECT_EQ(jalali::month_name(0), QStringLiteral("اسفند"));
    EXPECT_EQ(jalali::month_name(-1), QStringLiteral("بهمن"));
    EXPECT_EQ(jalali::month_name(-11), QStringLiteral("فروردین"));
    EXPECT_THROW(jalali::month_name(13), std::out_of_range);
    EXPECT_THROW(jalali::month_name(-12), std::out_of_range);
    EXPECT_THROW(jalali::year_month_label(1403, 13), std::out_of_range);
    // Key 3 gives autumn, the third season, so the look-up counts from 1.
    EXPECT_EQ(jalali::SEASONS.value(3), QStringLiteral("پاییز"));
}

// Month lengths and the periods built on them.
TEST(JalaliPeriods, MonthDaysAndRanges)
{
    EXPECT_EQ(jalali::month_days(1403, 12), 30);
    EXPECT_EQ(jalali::month_days(1404, 12), 29);
    EXPECT_EQ(jalali::month_days(1403, 7), 30);
    EXPECT_EQ(jalali::month_days(1403, 6), 31);
    // Month and year are not checked where the answer does not need them: month 0 counts as one of
    // the long months and year 0 gets a length for month 11. Only month 12 asks whether the year
    // is leap, and there a year outside the range raises an error.
    EXPECT_EQ(jalali::month_days(1403, 0), 31);
    EXPECT_EQ(jalali::month_days(0, 11), 30);
    EXPECT_THROW(jalali::month_days(0, 12), CalendarError);
    EXPECT_THROW(jalali::month_range(9378, 12), CalendarError);

    using P = jalali::Period;
    EXPECT_EQ(jalali::month_range(1403, 12), (P{QStringLiteral("1403/12/01"), QStringLiteral("1403/12/30")}));
    EXPECT_EQ(jalali::month_range(1404, 12), (P{QStringLiteral("1404/12/01"), QStringLiteral("1404/12/29")}));
    EXPECT_EQ(jalali::month_range(1403, 7), (P{QStringLiteral("1403/07/01"), QStringLiteral("1403/07/30")}));
    // Periods carry the year padded to four digits, as in the stored form, unlike fmt.
    EXPECT_EQ(jalali::month_range(999, 1), (P{QStringLiteral("0999/01/01"), QStringLiteral("0999/01/31")}));
    // Runs from the first day of the first month to the last day of the last one; month 3 has 31
    // days.
    EXPECT_EQ(jalali::period_range(1403, 10, 1404, 3),
              (P{QStringLiteral("1403/10/01"), QStringLiteral("1404/03/31")}));
}

struct ShiftCase {
    const char* name;
    // The month may lie outside 1 to 12 before the step; the surplus or shortage is carried into
    // the year.
    int y, m, delta;
    int year, month;
};

class ShiftMonthTest : public ::testing::TestWithParam<ShiftCase> {};

// Month stepping uses floor division, so negative steps borrow from the year.
TEST_P(ShiftMonthTest, FloorDivision)
{
    const ShiftCase& c = GetParam();
    EXPECT_EQ(jalali::shift_month(c.y, c.m, c.delta), (jalali::YearMonth{c.year, c.month}));
}

// With months counted from 0, BackSeventeen is 4 - 17 = -13. Floor division by 12 gives -2 years
// and 11 left over, hence 1401 and month 12; C++ division would give -1 and -1, which is no month.
// NegativeMonth works alike: -14 gives -2 and 10, hence month 11 of 1401.
const ShiftCase kShiftCases[] = {
    {"BackIntoLastYear", 1403, 1, -1, 1402, 12},
    {"ForwardIntoNextYear", 1403, 12, 1, 1404, 1},
    {"BackSeventeen", 1403, 5, -17, 1401, 12},
    {"Month13Carries", 1403, 13, 0, 1404, 1},
    {"Month0Borrows", 1403, 0, 0, 1402, 12},
    {"BackTwoYearsExactly", 1403, 5, -24, 1401, 5},
    {"NegativeMonth", 1403, -13, 0, 1401, 11},
};

INSTANTIATE_TEST_SUITE_P(Jalali, ShiftMonthTest, ::testing::ValuesIn(kShiftCases),
                         [](const auto& info) { return std::string(info.param.name); });

// months_between lists every month of the span, both ends included.
TEST(JalaliPeriods, MonthsBetween)
{
    using YM = jalali::YearMonth;
    EXPECT_EQ(jalali::months_between(1403, 11, 1404, 2),
              (QList<YM>{{1403, 11}, {1403, 12}, {1404, 1}, {1404, 2}}));
    EXPECT_EQ(jalali::months_between(1403, 5, 1403, 5), (QList<YM>{{1403, 5}}));
    // A span whose end lies before its start gives an empty list and no error, so a caller looping
    // over it does nothing.
    EXPECT_TRUE(jalali::months_between(1404, 2, 1403, 11).isEmpty());
}

}  // namespace
