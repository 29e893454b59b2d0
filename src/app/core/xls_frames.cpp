/*
 * Turns workbook cells into a stream of tagged frames, and writes and parses the five limits
 * passed as one argument. Each Writer call appends bytes to out_, which goes to the sink once it
 * holds chunk_ bytes, or stays whole in memory when there is no sink. Text passes through
 * append_valid_utf8, which takes good sequences by utf8_sequence and measures bad ones with
 * invalid_run. The cell count given to begin_row is written as it is, so the caller must follow it
 * with exactly that many cells, and end the book with end_book, which flushes the rest.
 */
#include "app/core/xls_frames.h"

#include <cstring>
#include <stdexcept>

namespace app::core::xls_frames {

namespace {

// The length of the valid UTF-8 sequence at `at`, or 0 (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF).
size_t utf8_sequence(std::string_view s, size_t at)
{
    // Past the end this answers 0, which is no continuation byte, so a sequence cut off by the end
    // of the text fails the checks below.
    const auto byte = [&](size_t i) { return i < s.size() ? std::uint8_t(s[i]) : std::uint8_t(0); };
    const std::uint8_t b0 = byte(at);
    if (b0 < 0x80)
        return 1;
    const auto cont = [](std::uint8_t b) { return (b & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return cont(byte(at + 1)) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const std::uint8_t b1 = byte(at + 1);
        const bool first_ok = b0 == 0xE0 ? (b1 >= 0xA0 && b1 <= 0xBF) : b0 == 0xED ? (b1 >= 0x80 && b1 <= 0x9F) : cont(b1);
        return first_ok && cont(byte(at + 2)) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const std::uint8_t b1 = byte(at + 1);
        const bool first_ok = b0 == 0xF0 ? (b1 >= 0x90 && b1 <= 0xBF) : b0 == 0xF4 ? (b1 >= 0x80 && b1 <= 0x8F) : cont(b1);
        return first_ok && cont(byte(at + 2)) && cont(byte(at + 3)) ? 4 : 0;
    }
    return 0;
}

// How many bytes at `at` form the start of a sequence that went wrong: a lead
// byte and the continuation bytes that could still have followed it.
size_t invalid_run(std::string_view s, size_t at)
{
    const std::uint8_t b0 = std::uint8_t(s[at]);
    // Lead bytes that can start nothing, such as 0xC0 or 0xFF, expect 1 and are replaced alone. E2
    // 82 followed by 'A' gives 2: both bytes become a single U+FFFD and the 'A' is kept.
    size_t expected = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xC2 && b0 <= 0xDF ? 2 : 1;
    size_t n = 1;
    while (n < expected && at + n < s.size()) {
        const std::uint8_t b = std::uint8_t(s[at + n]);
        const bool ok = n == 1 && b0 == 0xE0   ? (b >= 0xA0 && b <= 0xBF)
                        : n == 1 && b0 == 0xED ? (b >= 0x80 && b <= 0x9F)
                        : n == 1 && b0 == 0xF0 ? (b >= 0x90 && b <= 0xBF)
                        : n == 1 && b0 == 0xF4 ? (b >= 0x80 && b <= 0x8F)
                                               : (b & 0xC0) == 0x80;
        if (!ok)
            break;
        ++n;
    }
    return n;
}

bool positive_decimal(std::string_view text, std::int64_t& value)
{
    // At most 18 digits stay below 10^18, so the multiplication below cannot overflow an int64.
    if (text.empty() || text.size() > 18)
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return value > 0;
}

}  // namespace

std::string limits_argument(const Limits& l)
{
    return std::to_string(l.max_file_bytes) + ',' + std::to_string(l.max_unpacked_bytes) + ','
           + std::to_string(l.max_rows) + ',' + std::to_string(l.max_columns) + ',' + std::to_string(l.max_cells);
}

std::optional<Limits> parse_limits_argument(std::string_view text)
{
    std::int64_t values[5];
    for (int i = 0; i < 5; ++i) {
        const size_t comma = text.find(',');
        // The first four numbers need a comma after them and the fifth must have none, so
        // "1,2,3,4" and "1,2,3,4,5,6" are both refused.
        if ((comma == std::string_view::npos) != (i == 4))
            return std::nullopt;
        if (!positive_decimal(text.substr(0, comma), values[i]))
            return std::nullopt;
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return Limits{values[0], values[1], values[2], values[3], values[4]};
}

void append_valid_utf8(std::string& out, std::string_view text)
{
    size_t clean = 0;  // the valid stretch not yet copied starts here
    size_t at = 0;
    while (at < text.size()) {
        if (std::uint8_t(text[at]) < 0x80) {
            ++at;
            continue;
        }
        if (const size_t n = utf8_sequence(text, at)) {
            at += n;
            continue;
        }
        out.append(text.substr(clean, at - clean));
        out.append("\xEF\xBF\xBD");
        at += invalid_run(text, at);
        clean = at;
    }
    out.append(text.substr(clean));
}

void Writer::put_u32(std::uint32_t v)
{
    const char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    out_.append(bytes, 4);
}

void Writer::begin_row(std::uint32_t cells)
{
    maybe_flush();
    out_ += char(ROW);
    put_u32(cells);
}

void Writer::real(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[9] = {char(CELL_REAL)};
    for (int i = 0; i < 8; ++i)
        bytes[1 + i] = char((bits >> (8 * i)) & 0xFF);
    out_.append(bytes, 9);
}

void Writer::text(std::string_view utf8)
{
    out_ += char(CELL_TEXT);
    const size_t length_at = out_.size();
    // The length is known only after the replacement, as one bad byte grows to three, so four zero
    // bytes hold its place. No flush may come before they are patched: it would empty out_ and
    // length_at would no longer point at them.
    put_u32(0);
    append_valid_utf8(out_, utf8);
    const size_t length = out_.size() - length_at - 4;
    if (length > 0xFFFFFFFFu)
        throw std::runtime_error("cell text too long for a frame");
    for (int i = 0; i < 4; ++i)
        out_[length_at + size_t(i)] = char((length >> (8 * i)) & 0xFF);
    maybe_flush();
}

void Writer::end_sheet()
{
    out_ += char(SHEET_END);
    maybe_flush();
}

void Writer::end_book()
{
    out_ += char(BOOK_END);
    flush();
}

void Writer::maybe_flush()
{
    if (sink_ && out_.size() >= chunk_)
        flush();
}

void Writer::flush()
{
    if (!sink_ || out_.empty())
        return;
    // A refused write throws before the clear, so the bytes stay in out_.
    if (!sink_(out_))
        throw std::runtime_error("cannot write the frames");
    out_.clear();
}

}  // namespace app::core::xls_frames
