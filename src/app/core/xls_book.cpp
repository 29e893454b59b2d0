/*
 * Reads a legacy workbook twice and merges the results: FreeXL supplies the cell values, and a
 * separate scan of the raw file bytes supplies the positions of the formula cells. The entry point
 * opens the workbook, settles encryption and date system, loads the bytes, then hands the sheets
 * to the visitor cell by cell. The two passes meet by sheet index and by a packed row and column
 * key, so both have to list the worksheets in the same order. FreeXL errors become exceptions,
 * whereas trouble in the scan just means fewer known formulas. Date texts are turned back into
 * serial numbers on the way, and texts that don't parse stay as text.
 */
#include "app/core/xls_book.h"

#include <freexl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

namespace app::core::xls_book {

namespace {

// Codes without a text of their own still show their number, so a report can be traced back to the
// FreeXL constant.
std::string freexl_message(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: return "FreeXL: the file does not exist or cannot be read";
    case FREEXL_INSUFFICIENT_MEMORY: return "FreeXL: out of memory";
    case FREEXL_INVALID_CFBF_HEADER: return "FreeXL: not a compound document (invalid CFBF header)";
    case FREEXL_CFBF_READ_ERROR: return "FreeXL: read error, the file is corrupt";
    case FREEXL_CFBF_SEEK_ERROR: return "FreeXL: seek error, the file is corrupt";
    case FREEXL_CFBF_INVALID_SIGNATURE: return "FreeXL: invalid compound document signature";
    case FREEXL_CFBF_INVALID_SECTOR_SIZE: return "FreeXL: invalid sector size";
    case FREEXL_CFBF_EMPTY_FAT_CHAIN: return "FreeXL: empty FAT chain";
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY: return "FreeXL: illegal FAT entry";
    case FREEXL_BIFF_INVALID_BOF: return "FreeXL: invalid BIFF record";
    case FREEXL_BIFF_INVALID_SST: return "FreeXL: invalid shared string table";
    case FREEXL_BIFF_ILLEGAL_SST_INDEX: return "FreeXL: illegal shared string index";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return "FreeXL: no workbook stream in the file";
    case FREEXL_BIFF_ILLEGAL_SHEET_INDEX: return "FreeXL: illegal sheet index";
    case FREEXL_INVALID_CHARACTER: return "FreeXL: invalid character for the declared code page";
    case FREEXL_UNSUPPORTED_CHARSET: return "FreeXL: unsupported code page";
    case FREEXL_ILLEGAL_CELL_ROW_COL: return "FreeXL: cell outside the sheet";
    case FREEXL_ILLEGAL_RK_VALUE: return "FreeXL: invalid RK value";
    case FREEXL_INVALID_MINI_STREAM: return "FreeXL: invalid mini stream";
    case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY: return "FreeXL: illegal mini FAT entry";
    case FREEXL_CRAFTED_FILE: return "FreeXL: severely corrupted or crafted file";
    default: return "FreeXL error " + std::to_string(code);
    }
}

// Wraps the FreeXL calls made while reading, so that a failure leaves through an exception and no
// result is used after an error.
void check(int code)
{
    if (code != FREEXL_OK)
        throw Unreadable(freexl_message(code));
}

// The whole file, refused beyond the size limit.
std::string file_bytes(const std::string& path, std::int64_t max_bytes)
{
    // O_CLOEXEC keeps the descriptor from leaking into a program started by another thread in the
    // meantime.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    // Closes the descriptor on the normal return and on each throw below.
    std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
        ::close(*f);
        delete f;
    });
    // Zeroed so that a failed fstat leaves a mode that is not a regular file; the read loop then
    // starts with the 64 KiB buffer and finds the size by itself.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > max_bytes)
        throw TooLarge("file size");
    // Read straight into the string, a size known beforehand plus one byte to see the end.
    std::string data;
    size_t used = 0;
    // For a file of 1000 bytes the buffer is 1001: the first read can fill 1000, and the next one
    // still has room for a byte and returns 0, the end. Without the spare byte the buffer would be
    // doubled just to find that end.
    data.resize(S_ISREG(info.st_mode) && info.st_size > 0 ? size_t(info.st_size) + 1 : size_t(65536));
    for (;;) {
        // The buffer must have room before the read, since a read of zero bytes also returns 0 and
        // would pass for the end of the file.
        if (used == data.size())
            data.resize(data.size() * 2);
        const ssize_t n = ::read(fd, data.data() + used, data.size() - used);
        // A signal interrupted the read before any data came; nothing is lost by trying again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
        if (n == 0) {
            data.resize(used);
            return data;
        }
        used += size_t(n);
        // Checked again on the bytes that really arrived, because a pipe has no size to check
        // beforehand and a file can grow after fstat.
        if (std::int64_t(used) > max_bytes)
            throw TooLarge("file size");
    }
}

// Calendar dates as the serial numbers of a workbook.
using std::chrono::day;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

// Reads exactly `count` ASCII digits, with no sign or blank accepted. The position may lie past
// the end of the text, which gives false, so callers need no length check for it. After false,
// `value` may hold a partial number.
bool digits(std::string_view text, size_t at, size_t count, int& value)
{
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// The ASCII characters of Unicode's punctuation classes (not its symbols).
bool is_punct(char c)
{
    return c != '\0' && std::string_view("!\"#%&'()*,-./:;?@[\\]_{}").find(c) != std::string_view::npos;
}

// "YYYY-MM-DD" at the start of the text, a real day of years 1 to 9999.
bool date_at_start(std::string_view text, year_month_day& date)
{
    // The characters at positions 4 and 7 are not looked at here; callers check the separators
    // they accept.
    int y = 0, m = 0, d = 0;
    if (!digits(text, 0, 4, y) || !digits(text, 5, 2, m) || !digits(text, 8, 2, d) || y < 1)
        return false;
    date = year_month_day{year(y), month(unsigned(m)), day(unsigned(d))};
    // ok() refuses days the calendar lacks, such as 2023-02-30, which the digit checks let
    // through.
    return date.ok();
}

// Day 0 of the serial numbers; the 1900 system counts a 29 February 1900 that
// never was, so its days before March 1900 are one lower.
double day_serial(const year_month_day& date, bool date1904)
{
    // With the 1900 system, 1900-01-01 gives 1 and 1900-02-28 gives 59, both counted from
    // 1899-12-31. 1900-03-01 is counted from 1899-12-30 and gives 61, which leaves 60 for the day
    // that never was. With the 1904 system, 1904-01-01 gives 0.
    const sys_days at(date);
    if (date1904)
        return double((at - sys_days(year_month_day{year(1904), month(1), day(1)})).count());
    if (date < year_month_day{year(1900), month(3), day(1)})
        return double((at - sys_days(year_month_day{year(1899), month(12), day(31)})).count());
    return double((at - sys_days(year_month_day{year(1899), month(12), day(30)})).count());
}

// The part of a day that has passed: 06:00:00 is 21600000 ms of 86400000, so 0.25. For a valid
// clock time the product stays below 86400000 and fits an int.
double day_fraction(int hours, int minutes, int seconds)
{
    return double((hours * 3600 + minutes * 60 + seconds) * 1000) / 86400000.0;
}

// Second 60 and hour 24 are refused, which keeps the day fraction below 1.
bool clock_time(int hours, int minutes, int seconds)
{
    return hours >= 0 && hours < 24 && minutes >= 0 && minutes < 60 && seconds >= 0 && seconds < 60;
}

// The places of the formula cells, per worksheet in workbook order, read from
// the BIFF records of the compound file's workbook stream. Anything this scan
// cannot follow leaves the sheet without known formulas: FreeXL's reading
// stands either way.
class FormulaScan {
public:
    using Cells = std::unordered_set<std::uint32_t>;

    // The whole scan runs here, and `file_` is a reference, so the string must outlive the
    // constructor call. Lookups afterwards use the collected sets alone.
    explicit FormulaScan(const std::string& file) : file_(file) { scan(); }
    // An index the scan did not reach yields the empty set, so callers need not know whether the
    // scan succeeded.
    const Cells& sheet(size_t index) const { return index < sheets_.size() ? sheets_[index] : none_; }
    // Row in the upper 16 bits, column in the lower: row 2, column 3 gives 0x00020003. The scan
    // and the lookup must both build their keys here, with zero-based numbers.
    static std::uint32_t cell_key(unsigned int row, unsigned int column) { return (row << 16) | (column & 0xFFFF); }

private:
    // Also what u32 returns for a read outside the data, so that a truncated table ends a chain or
    // a list instead of pointing at some sector.
    static constexpr std::uint32_t END_OF_CHAIN = 0xFFFFFFFE;
    using Table = std::vector<std::uint32_t>;

    // Little-endian and bounds-checked; outside the data it gives 0. The bytes go through uint8_t
    // because a plain char may be negative and would spoil the combined value.
    static std::uint16_t u16(const std::string& b, std::int64_t at)
    {
        return at >= 0 && at + 2 <= std::int64_t(b.size())
                   ? std::uint16_t(std::uint8_t(b[size_t(at)]) | std::uint8_t(b[size_t(at) + 1]) << 8)
                   : 0;
    }
    static std::uint32_t u32(const std::string& b, std::int64_t at)
    {
        return at >= 0 && at + 4 <= std::int64_t(b.size())
                   ? std::uint32_t(u16(b, at)) | std::uint32_t(u16(b, at + 2)) << 16
                   : END_OF_CHAIN;
    }

    // The sectors of a chain, concatenated; empty when the chain is broken.
    static std::string chain(std::uint32_t start, const Table& table, const std::string& area, std::int64_t size,
                             std::int64_t base)
    {
        // The positions are gathered and checked first, so a chain that breaks halfway yields
        // nothing rather than a partial stream.
        std::vector<std::int64_t> sectors;
        for (std::uint32_t n = start; n != END_OF_CHAIN; n = n < table.size() ? table[n] : END_OF_CHAIN) {
            const std::int64_t at = base + std::int64_t(n) * size;
            // A sound chain visits a table entry at most once, so more sectors than entries means
            // a loop; this bound ends it.
            if (n >= table.size() || at < 0 || at + size > std::int64_t(area.size()) || sectors.size() >= table.size())
                return {};
            sectors.push_back(at);
        }
        std::string out;
        out.reserve(sectors.size() * size_t(size));
        for (const std::int64_t at : sectors)
            out.append(area, size_t(at), size_t(size));
        return out;
    }

    // The stored length is in bytes and includes the terminating zero: "Workbook" has 18, and 18 /
    // 2 - 1 gives 8 units. The clamps keep a bad length within the 64-byte name field and at zero
    // or above.
    static bool stream_name_is(const std::string& directory, std::int64_t at, std::u16string_view wanted)
    {
        const int name_bytes = u16(directory, at + 0x40);
        const size_t units = size_t(std::max(0, std::min(name_bytes, 64) / 2 - 1));
        if (units != wanted.size())
            return false;
        for (size_t i = 0; i < units; ++i)
            if (u16(directory, at + std::int64_t(2 * i)) != wanted[i])
                return false;
        return true;
    }

    void scan()
    {
        static const std::string signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        // The size test comes first so that the fixed header fields read below lie inside the
        // file.
        if (file_.size() < 512 || file_.compare(0, 8, signature) != 0)
            return;
        const int shift = u16(file_, 0x1E);
        const int mini_shift = u16(file_, 0x20);
        // Keeps the shifts and divisions below meaningful: sectors range from 512 to 65536 bytes,
        // and a mini sector is no larger than a sector.
        if (shift < 9 || shift > 16 || mini_shift < 2 || mini_shift > shift)
            return;
        const std::int64_t sector = std::int64_t(1) << shift;
        const std::int64_t mini = std::int64_t(1) << mini_shift;
        const std::int64_t per_sector = sector / 4;
        const std::int64_t file_size = std::int64_t(file_.size());

        // The table is itself spread over sectors, whose numbers come from 109 header slots and
        // then from a linked list of further sectors.
        Table fat_sectors;
        for (int i = 0; i < 109; ++i)
            fat_sectors.push_back(u32(file_, 0x4C + 4 * i));
        // The last entry of such a sector links to the next one, so a 512-byte sector gives 127
        // numbers and one link. The count bounds a list that links back to itself.
        for (std::uint32_t d = u32(file_, 0x44), count = 0; d < END_OF_CHAIN && count < 1u << 20; ++count) {
            // The header takes up the first sector, so sector 0 starts one sector into the file:
            // with 512-byte sectors, sector 3 is at 2048. The arithmetic is 64-bit, so a huge
            // sector number can't wrap around to a valid offset.
            const std::int64_t at = sector + std::int64_t(d) * sector;
            if (at + sector > file_size)
                break;
            for (std::int64_t i = 0; i + 1 < per_sector; ++i)
                fat_sectors.push_back(u32(file_, at + 4 * i));
            d = u32(file_, at + sector - 4);
        }
        Table fat;
        for (const std::uint32_t f : fat_sectors) {
            const std::int64_t at = sector + std::int64_t(f) * sector;
            // Unused slots hold values from END_OF_CHAIN upwards and are passed over.
            if (f >= END_OF_CHAIN || at + sector > file_size)
                continue;
            for (std::int64_t i = 0; i < per_sector; ++i)
                fat.push_back(u32(file_, at + 4 * i));
        }
        const std::string directory = chain(u32(file_, 0x30), fat, file_, sector, sector);
        std::string workbook;
        // Directory entries are 128 bytes long. A broken directory chain is an empty string, so
        // the loop does not run and no formulas are known.
        for (std::int64_t at = 0; at + 128 <= std::int64_t(directory.size()); at += 128) {
            if (directory[size_t(at) + 0x42] != 2
                || (!stream_name_is(directory, at, u"Workbook") && !stream_name_is(directory, at, u"Book")))
                continue;
            const std::uint32_t start = u32(directory, at + 0x74);
            const std::int64_t size = u32(directory, at + 0x78);
            // Streams below the cutoff in the header live in mini sectors. Those are cut from the
            // mini stream, whose chain starts in the first directory entry, and have a table of
            // their own. They count from 0, hence base 0, as no header precedes them there.
            if (size < std::int64_t(u32(file_, 0x38))) {
                const std::string mini_stream = chain(u32(directory, 0x74), fat, file_, sector, sector);
                Table mini_fat;
                const std::string mini_fat_bytes = chain(u32(file_, 0x3C), fat, file_, sector, sector);
                for (std::int64_t i = 0; i + 4 <= std::int64_t(mini_fat_bytes.size()); i += 4)
                    mini_fat.push_back(u32(mini_fat_bytes, i));
                workbook = chain(start, mini_fat, mini_stream, mini, 0);
            } else {
                workbook = chain(start, fat, file_, sector, sector);
            }
            // A chain yields whole sectors: a stream of 5000 bytes in 512-byte sectors arrives as
            // 5120. The padding is cut off so that it is not read as records.
            if (std::int64_t(workbook.size()) > size)
                workbook.resize(size_t(size));
            break;
        }
        // An empty workbook is fine here: it holds no records, so no sheets are added.
        read_biff(workbook);
    }

    // Worksheets as their sheet records list them (FreeXL's order); each
    // sheet's records from its BOF to its EOF.
    void read_biff(const std::string& book)
    {
        const std::int64_t book_size = std::int64_t(book.size());
        std::vector<std::int64_t> starts;
        // The first pass covers the workbook's global records up to their EOF and collects where
        // the worksheets start. A record is a 4-byte head plus `length` bytes, so `at` advances by
        // at least 4 and the loop ends even on garbage.
        for (std::int64_t at = 0; at + 4 <= book_size;) {
            const std::uint16_t type = u16(book, at);
            const std::uint16_t length = u16(book, at + 2);
            // Sheet records whose type byte is not 0 are skipped; counting them would shift the
            // indexes against FreeXL's worksheets.
            if (type == 0x0085 && length >= 6 && at + 9 < book_size && std::uint8_t(book[size_t(at) + 9]) == 0)
                starts.push_back(std::int64_t(u32(book, at + 4)));
            if (type == 0x000A)
                break;
            at += 4 + length;
        }
        for (const std::int64_t start : starts) {
            Cells cells;
            // A start beyond the end of the book just skips this loop.
            for (std::int64_t at = start; at >= 0 && at + 4 <= book_size;) {
                const std::uint16_t type = u16(book, at);
                const std::uint16_t length = u16(book, at + 2);
                if (type == 0x0006 && length >= 4)
                    cells.insert(cell_key(u16(book, at + 4), u16(book, at + 6)));
                if (type == 0x000A)
                    break;
                at += 4 + length;
            }
            // Added even when the set is empty, because the position in `sheets_` is the sheet
            // index.
            sheets_.push_back(std::move(cells));
        }
    }

    const std::string& file_;
    std::vector<Cells> sheets_;
    const Cells none_;
};

// Fills the caller's reused cell. `number` is not reset for text, so it is meaningful only when
// the kind is Number. The text is a view into FreeXL's memory, not a copy.
void read_cell(const FreeXL_CellValue& value, bool date1904, Cell& cell)
{
    cell.kind = Cell::Text;
    cell.text = {};
    switch (value.type) {
    case FREEXL_CELL_INT:
        cell.kind = Cell::Number;
        cell.number = double(value.value.int_value);
        return;
    case FREEXL_CELL_DOUBLE:
        cell.kind = Cell::Number;
        cell.number = value.value.double_value;
        return;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        cell.text = value.value.text_value ? value.value.text_value : "";
        return;
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME: {
        const std::string_view text = value.value.text_value ? value.value.text_value : "";
        const DateKind kind = value.type == FREEXL_CELL_DATE       ? DateKind::Date
                              : value.type == FREEXL_CELL_DATETIME ? DateKind::DateTime
                                                                   : DateKind::Time;
        // A failed conversion leaves `cell.number` untouched, and the cell shows the text as
        // FreeXL gave it.
        if (serial_of_text(kind, text, date1904, cell.number))
            cell.kind = Cell::Number;
        else
            cell.text = text;
        return;
    }
    // Types not handled above, the null cell among them, stay as the empty text set at the top.
    default: return;
    }
}

}  // namespace

// `serial` is written only on success. The length tests come first in each case because the
// separators are then indexed directly.
bool serial_of_text(DateKind kind, std::string_view text, bool date1904, double& serial)
{
    year_month_day date;
    int hours = 0, minutes = 0, seconds = 0;
    switch (kind) {
    case DateKind::Time: {
        // "HH:MM" or "HH:MM:SS"; 24:00 is the midnight that ends a day.
        if ((text.size() != 5 && text.size() != 8) || !digits(text, 0, 2, hours) || text[2] != ':'
            || !digits(text, 3, 2, minutes))
            return false;
        if (text.size() == 8 && (text[5] != ':' || !digits(text, 6, 2, seconds)))
            return false;
        // Only exactly 24:00 or 24:00:00 becomes 0; 24:01 still has hour 24 and fails the check
        // below.
        if (hours == 24 && minutes == 0 && seconds == 0)
            hours = 0;
        if (!clock_time(hours, minutes, seconds))
            return false;
        serial = day_fraction(hours, minutes, seconds);
        return true;
    }
    // Any ASCII punctuation may separate the parts, so "2024/03/01" passes. A tail is ignored, but
    // a digit right after the day is refused, as in "2024-03-015".
    case DateKind::Date:
        // The date may be followed by anything but a digit.
        if (text.size() < 10 || !is_punct(text[4]) || !is_punct(text[7])
            || (text.size() > 10 && text[10] >= '0' && text[10] <= '9') || !date_at_start(text, date))
            return false;
        serial = day_serial(date, date1904);
        return true;
    // Stricter than the plain date, as the form is fixed at 19 characters. "2024-01-01 12:00:00"
    // in the 1900 system gives 45292 + 0.5 = 45292.5.
    case DateKind::DateTime:
        if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':'
            || text[16] != ':' || !date_at_start(text, date) || !digits(text, 11, 2, hours)
            || !digits(text, 14, 2, minutes) || !digits(text, 17, 2, seconds) || !clock_time(hours, minutes, seconds))
            return false;
        serial = day_serial(date, date1904) + day_fraction(hours, minutes, seconds);
        return true;
    }
    return false;
}

void read(const std::string& path, const Limits& limits, Visitor& visitor)
{
    const void* handle = nullptr;
    const int opened = freexl_open(path.c_str(), &handle);
    // Set up before the result is checked, so that a handle left by a failed open is still
    // released; a null handle is not passed to freexl_close.
    std::unique_ptr<const void, int (*)(const void*)> guard(handle, freexl_close);
    check(opened);

    unsigned int info = 0;
    check(freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info));
    // Tested before the sheets are touched, so that a protected workbook gets a clear reason.
    if (info == FREEXL_BIFF_OBFUSCATED)
        throw Unreadable("FreeXL: the workbook is password protected");
    check(freexl_get_info(handle, FREEXL_BIFF_DATEMODE, &info));
    const bool date1904 = info == FREEXL_BIFF_DATEMODE_1904;
    unsigned int sheets = 0;
    check(freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets));

    // Must be declared before the scan, which keeps a reference to it.
    const std::string file = file_bytes(path, limits.max_file_bytes);
    const FormulaScan formulas(file);
    // FreeXL selects a sheet by an unsigned short; the bound keeps the cast below from wrapping to
    // an earlier sheet.
    for (unsigned int index = 0; index < sheets && index <= 0xFFFF; ++index) {
        const FormulaScan::Cells& formula_cells = formulas.sheet(index);
        check(freexl_select_active_worksheet(handle, static_cast<unsigned short>(index)));
        unsigned int row_count = 0;
        unsigned short column_count = 0;
        check(freexl_worksheet_dimensions(handle, &row_count, &column_count));
        // Both limits are tested before the visitor hears of this sheet, though earlier sheets
        // have already been delivered. A limit left at its default of 0 refuses any sheet that has
        // cells.
        if (std::int64_t(row_count) > limits.max_rows)
            throw TooLarge("row count");
        // The product is taken in 64 bits, as 65536 rows of 65535 columns would not fit in a
        // 32-bit int.
        if (std::int64_t(row_count) * column_count > limits.max_cells)
            throw TooLarge("cell count");

        visitor.begin_sheet(row_count, column_count);
        Cell cell;
        for (unsigned int r = 0; r < row_count; ++r) {
            visitor.begin_row();
            for (unsigned short c = 0; c < column_count; ++c) {
                FreeXL_CellValue value;
                // A failure here leaves the visitor with a sheet begun but not ended, so it must
                // not rely on end_sheet to clean up.
                check(freexl_get_cell_value(handle, r, c, &value));
                // The formula positions matter only where FreeXL has no value; a value it does
                // give wins over the scan.
                if (value.type == FREEXL_CELL_NULL && formula_cells.count(FormulaScan::cell_key(r, c))) {
                    cell.kind = Cell::UnreadFormula;
                    cell.text = {};
                } else {
                    read_cell(value, date1904, cell);
                }
                visitor.cell(cell);
            }
        }
        visitor.end_sheet();
    }
}

}  // namespace app::core::xls_book
