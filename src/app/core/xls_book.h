#pragma once
// Legacy xls (BIFF) workbooks read with FreeXL into plain cells, worksheet by
// worksheet. Qt-free: the xls reader child links it alone, and the in-process
// reader turns its cells into rows.
//
// FreeXL gives dates as text; they are turned back into the serial day numbers
// a legacy workbook stores, with calendar arithmetic only (no time zone can move
// a wall-clock value). Booleans arrive as the numbers 1 and 0. FreeXL cannot
// read formula cells (not even their cached result) and gives them as empty
// cells; the workbook's own records tell where its formulas are, and those
// cells come as unread formulas, so that they are never taken for empty cells
// or for 0.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace app::core::xls_book {

struct Limits {
    std::int64_t max_file_bytes = 0;
    std::int64_t max_rows = 0;   // rows of one sheet
    std::int64_t max_cells = 0;  // cells of one sheet
};

// The workbook is beyond the limits; what() names the limit ("file size",
// "row count", "cell count").
struct TooLarge : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// FreeXL cannot read the workbook; what() is the reason in English.
struct Unreadable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Cell {
    enum Kind { Number, Text, UnreadFormula };
    Kind kind = Text;
    double number = 0;
    // UTF-8 as FreeXL gives it, valid until the next cell; an empty cell is empty text.
    std::string_view text;
};

// Receives the worksheets in workbook order (hidden ones included); each sheet
// is `rows` rows of `columns` cells, every cell given row by row.
class Visitor {
public:
    virtual ~Visitor() = default;
    virtual void begin_sheet(unsigned int rows, unsigned short columns) = 0;
    virtual void begin_row() = 0;
    virtual void cell(const Cell& cell) = 0;
    virtual void end_sheet() = 0;
};

// Reads the workbook at `path`. Raises Unreadable, TooLarge, or
// std::runtime_error when the file cannot be read at all.
void read(const std::string& path, const Limits& limits, Visitor& visitor);

// The serial day number of a FreeXL date ("YYYY-MM-DD"), date-time
// ("YYYY-MM-DD HH:MM:SS") or time ("HH:MM:SS") text; false for a text that is
// none of them (the cell then keeps its text).
enum class DateKind { Date, DateTime, Time };
bool serial_of_text(DateKind kind, std::string_view text, bool date1904, double& serial);

}  // namespace app::core::xls_book
