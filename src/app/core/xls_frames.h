#pragma once
// What the xls reader child and the program that starts it agree on: the
// child's arguments, its exit statuses and the frames it writes the
// workbook's cells as. Qt-free; the child writes with Writer, the parent
// decodes (as untrusted input) in the bill import.
//
// The child is `velcurin-xls-reader --read-xls <limits>` with the workbook on
// its standard input. It writes every worksheet in workbook order, then 'Z'.
// A worksheet is its rows, then 'E'. A row is 'R' and its cell count (u32,
// little endian), then per cell a type byte: 0 null, 1 real (8 bytes, IEEE
// little endian), 2 text (u32 length and UTF-8), 3 a formula cell the reader
// cannot give. On failure it writes one line starting with "read-xls: " on
// standard error and ends with EXIT_UNREADABLE or EXIT_TOO_LARGE.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace app::core::xls_frames {

enum : char { CELL_NULL = 0, CELL_REAL = 1, CELL_TEXT = 2, CELL_FORMULA = 3 };
enum : char { ROW = 'R', SHEET_END = 'E', BOOK_END = 'Z' };
constexpr int EXIT_UNREADABLE = 2;
constexpr int EXIT_TOO_LARGE = 3;
constexpr std::string_view MODE_ARGUMENT = "--read-xls";
constexpr std::string_view ERROR_PREFIX = "read-xls: ";
// The reader's file name, beside the program's executable.
constexpr std::string_view READER_NAME = "velcurin-xls-reader";

// The limits the child reads under, as its one argument: five positive
// decimal numbers joined by commas.
struct Limits {
    std::int64_t max_file_bytes = 0;
    std::int64_t max_unpacked_bytes = 0;
    std::int64_t max_rows = 0;
    std::int64_t max_columns = 0;
    std::int64_t max_cells = 0;
};
std::string limits_argument(const Limits& limits);
std::optional<Limits> parse_limits_argument(std::string_view text);

// Writes frames into memory, handing them to the sink whenever a chunk is
// full (and at flush()). A sink answering false ends the writing with
// std::runtime_error.
class Writer {
public:
    using Sink = std::function<bool(std::string_view)>;
    Writer() = default;
    Writer(Sink sink, size_t chunk) : sink_(std::move(sink)), chunk_(chunk) { out_.reserve(chunk + 64); }

    void begin_row(std::uint32_t cells);
    void null_cell() { out_ += char(CELL_NULL); }
    void real(double value);
    // Invalid UTF-8 is written with U+FFFD in its place, so the frames always decode.
    void text(std::string_view utf8);
    void unread_formula() { out_ += char(CELL_FORMULA); }
    void end_sheet();
    void end_book();
    void flush();

    // What has not been handed to the sink yet (everything when there is none).
    const std::string& bytes() const { return out_; }

private:
    void put_u32(std::uint32_t value);
    void maybe_flush();

    Sink sink_;
    size_t chunk_ = 0;
    std::string out_;
};

// Appends `text` to `out` with every invalid UTF-8 sequence (its longest
// valid prefix) replaced by U+FFFD.
void append_valid_utf8(std::string& out, std::string_view text);

}  // namespace app::core::xls_frames
