// The Qt-free parts of the xls reader child: FreeXL's date texts turned into
// serial day numbers, and the frame writer.
#include "app/core/xls_book.h"
#include "app/core/xls_frames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace book = app::core::xls_book;
namespace frames = app::core::xls_frames;

// One text with the serial expected under each date system. An empty optional means the text must
// be refused. The name becomes part of the test's name, so it has to be unique and hold only
// letters, digits and underscores.
struct DateTextCase {
    const char* name;
    book::DateKind kind;
    const char* text;
    // The two systems lie 1462 days apart from 1 March 1900 on (61 and -1401) but 1461 before it
    // (59 and -1402), because only the 1900 count includes the day that never was. A bare time has
    // no day part, so both values are equal.
    std::optional<double> serial_1900;
    std::optional<double> serial_1904;
};

class XlsDateTextTest : public testing::TestWithParam<DateTextCase> {};

// The serial numbers a workbook stores (the 1900 system counts a 29 February
// 1900 that never was), and the texts that are no date keep their text.
TEST_P(XlsDateTextTest, GivesTheWorkbookSerial)
{
    const DateTextCase& c = GetParam();
    for (const bool date1904 : {false, true}) {
        SCOPED_TRACE(date1904 ? "1904" : "1900");
        const std::optional<double> expected = date1904 ? c.serial_1904 : c.serial_1900;
        // A start value no case expects: a call that returned true without writing the serial
        // would fail even where 0.0 is wanted.
        double serial = -12345;
        // A wrong answer ends the test here, so the serial is compared only after the call has
        // accepted the text.
        ASSERT_EQ(book::serial_of_text(c.kind, c.text, date1904, serial), expected.has_value());
        if (expected) {
            // The comparison is exact, which is why the table builds its fractions from whole
            // milliseconds divided by 86400000.0 instead of rounded decimals.
            EXPECT_EQ(serial, *expected);
        }
    }
}

// 12:34:56 is 45296 seconds, so 45296000 / 86400000.0, about 0.5243 of a day. The product still
// fits in an int, and the double divisor keeps the division from truncating.
constexpr double NOON_AND_A_BIT = (12 * 3600 + 34 * 60 + 56) * 1000 / 86400000.0;

// Near pairs mark the limits: a letter after the date is accepted but another digit is not, and
// 24:00:00 is 0.0 as a bare time but refused within a date and time. The closing lambda names each
// test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, XlsDateTextTest,
    testing::Values(
        DateTextCase{"first_day", book::DateKind::Date, "1900-01-01", 1.0, -1460.0},
        DateTextCase{"before_the_day_that_never_was", book::DateKind::Date, "1900-02-28", 59.0, -1402.0},
        DateTextCase{"after_it", book::DateKind::Date, "1900-03-01", 61.0, -1401.0},
        DateTextCase{"leap_day", book::DateKind::Date, "2024-02-29", 45351.0, 43889.0},
        DateTextCase{"year_9999", book::DateKind::Date, "9999-12-31", 2958465.0, 2957003.0},
        DateTextCase{"text_after_the_date", book::DateKind::Date, "2024-08-02x", 45506.0, 44044.0},
        DateTextCase{"no_such_day", book::DateKind::Date, "2023-02-29", std::nullopt, std::nullopt},
        DateTextCase{"day_zero", book::DateKind::Date, "1900-01-00", std::nullopt, std::nullopt},
        DateTextCase{"year_zero", book::DateKind::Date, "0000-01-01", std::nullopt, std::nullopt},
        DateTextCase{"five_digit_year", book::DateKind::Date, "10113-07-20", std::nullopt, std::nullopt},
        DateTextCase{"digit_after_the_date", book::DateKind::Date, "2024-08-021", std::nullopt, std::nullopt},
        DateTextCase{"symbol_as_separator", book::DateKind::Date, "2024+08+02", std::nullopt, std::nullopt},
        // Tehran's clocks went from 00:00 to 01:00 that night: a wall-clock
        // value no time zone may move or refuse.
        DateTextCase{"midnight_of_a_clock_change", book::DateKind::DateTime, "2008-03-21 00:00:00", 39528.0, 38066.0},
        DateTextCase{"last_second", book::DateKind::DateTime, "2024-08-03 23:59:59", 45507 + 86399000 / 86400000.0,
                     44045 + 86399000 / 86400000.0},
        DateTextCase{"hour_24_in_a_date_time", book::DateKind::DateTime, "2024-08-03 24:00:00", std::nullopt,
                     std::nullopt},
        DateTextCase{"second_60", book::DateKind::DateTime, "2024-08-03 12:00:60", std::nullopt, std::nullopt},
        DateTextCase{"no_such_day_with_a_time", book::DateKind::DateTime, "1900-02-29 12:00:00", std::nullopt,
                     std::nullopt},
        DateTextCase{"midnight", book::DateKind::Time, "00:00:00", 0.0, 0.0},
        DateTextCase{"time", book::DateKind::Time, "12:34:56", NOON_AND_A_BIT, NOON_AND_A_BIT},
        DateTextCase{"midnight_that_ends_a_day", book::DateKind::Time, "24:00:00", 0.0, 0.0},
        DateTextCase{"minutes_only", book::DateKind::Time, "12:30", 0.5 + 1800000 / 86400000.0,
                     0.5 + 1800000 / 86400000.0},
        DateTextCase{"minute_60", book::DateKind::Time, "12:60:00", std::nullopt, std::nullopt},
        DateTextCase{"one_digit_hour", book::DateKind::Time, "1:00:00", std::nullopt, std::nullopt},
        DateTextCase{"empty", book::DateKind::Time, "", std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct Utf8Case {
    const char* name;
    std::string in;
    std::string out;
};

// Text cells always reach the parent as UTF-8: each broken sequence becomes one
// U+FFFD and what follows it is kept.
TEST(XlsFramesTest, InvalidUtf8BecomesReplacementCharacters)
{
    const std::string fffd = "\xEF\xBF\xBD";
    // A cut but well-begun sequence (E2 82) gives one replacement, while bytes that can't begin or
    // continue a valid sequence give one each, so the surrogate's three bytes give three. The
    // letter after an escape is z because a hex digit there would be read as part of the escape.
    const std::vector<Utf8Case> cases = {
        {"persian_with_half_space", "می\u200cشود ۱۲", "می\u200cشود ۱۲"},
        {"four_byte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"lone_continuation", "a\x80z", "a" + fffd + "z"},
        {"cut_sequence_before_ascii", "\xE2\x82z", fffd + "z"},
        {"cut_at_the_end", "ab\xD8", "ab" + fffd},
        {"overlong", "\xC0\xAF", fffd + fffd},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"above_u10ffff", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text already in the buffer must survive, which shows that the call appends and
        // doesn't overwrite.
        std::string out = "<";
        frames::append_valid_utf8(out, c.in);
        EXPECT_EQ(out, "<" + c.out);
    }
}

// The writer hands over every byte in order in chunks near the size asked
// for, and a sink that fails ends the writing.
TEST(XlsFramesTest, WriterHandsOverChunksAndStopsOnAFailedSink)
{
    // Without a sink this writer keeps all its output, which serves as the reference for the
    // streamed bytes.
    frames::Writer whole;
    std::string streamed;
    std::vector<size_t> chunks;
    // The sink captures the string and the vector by reference, so both are declared first and
    // outlive the writer.
    frames::Writer writer(
        [&](std::string_view bytes) {
            streamed.append(bytes);
            chunks.push_back(bytes.size());
            return true;
        },
        64);
    for (frames::Writer* w : {&whole, &writer}) {
        for (int r = 0; r < 40; ++r) {
            // The argument matches the three cell calls that follow.
            w->begin_row(3);
            w->real(r * 1.5);
            w->text("متن");
            w->unread_formula();
        }
        w->end_sheet();
        w->end_book();
    }
    // Nothing flushes explicitly, so equality also requires the last partial chunk to have been
    // handed over by the time end_book returns.
    EXPECT_EQ(streamed, whole.bytes());
    EXPECT_GT(chunks.size(), 10u);
    // The last chunk is left out of the size check. Writing i + 1 < size avoids the unsigned wrap
    // that size - 1 would give on an empty list. Chunks may pass the 64 bytes asked for, but must
    // stay below 94.
    for (size_t i = 0; i + 1 < chunks.size(); ++i)
        EXPECT_LT(chunks[i], 64u + 30u);
    EXPECT_EQ(whole.bytes().back(), frames::BOOK_END);

    frames::Writer failing([](std::string_view) { return false; }, 16);
    // Kept outside the throw check: an exception this early would fail the test.
    failing.begin_row(1);
    // The 32-byte text exceeds the 16-byte chunk size. The error may surface in that call or at
    // the next row, and either satisfies the check.
    EXPECT_THROW(
        {
            failing.text(std::string(32, 'x'));
            failing.begin_row(1);
        },
        std::runtime_error);
}

}  // namespace
