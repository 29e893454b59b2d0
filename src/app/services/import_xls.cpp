// XLS (BIFF) reader over FreeXL.
//
// FreeXL gives dates as text; they are turned back into the serial day numbers
// a legacy workbook stores. Booleans arrive as the numbers 1 and 0. FreeXL cannot
// read formula cells (not even their cached result): those come as empty cells,
// like cells that hold nothing.
#include "app/services/import_readers.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>

#include <freexl.h>

#include <memory>

namespace app::services::bill_import {

namespace {

using readers::ReaderFailure;

// Codes without a text of their own still show their number, so the failure can be looked up.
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

// Turns a FreeXL return code into an exception, which lets the reader below run straight on
// without testing each call itself.
void check(int code)
{
    if (code != FREEXL_OK)
        throw ReaderFailure(freexl_message(code));
}

// Day 0 of the serial numbers; the 1900 system counts a 29 February 1900 that
// never was, so its days before March 1900 are one lower.
double serial_of(const QDate& date, bool date1904)
{
    // In the 1904 system 1 January 1904 is day 0 and no false leap day has to be allowed for.
    if (date1904)
        return double(QDate(1904, 1, 1).daysTo(date));
    // 1 January 1900 gives 1 and 28 February gives 59. From 1 March the base is a day earlier,
    // which gives 61; 60 belongs to the day that never was.
    if (date < QDate(1900, 3, 1))
        return double(QDate(1899, 12, 31).daysTo(date));
    return double(QDate(1899, 12, 30).daysTo(date));
}

// A time is stored as its part of a day: 06:00 is 21,600,000 of 86,400,000 milliseconds, so 0.25.
double day_fraction(const QTime& time)
{
    return time.msecsSinceStartOfDay() / 86400000.0;
}

// Text that does not parse as the cell's type is returned as it stands, so an odd date still
// reaches the importer as a string and is not lost.
QVariant date_cell(int type, const char* text, bool date1904)
{
    const QString s = QString::fromUtf8(text);
    if (type == FREEXL_CELL_TIME) {
        const QTime t = QTime::fromString(s, Qt::ISODate);
        return t.isValid() ? QVariant(day_fraction(t)) : QVariant(s);
    }
    if (type == FREEXL_CELL_DATE) {
        const QDate d = QDate::fromString(s, Qt::ISODate);
        return d.isValid() ? QVariant(serial_of(d, date1904)) : QVariant(s);
    }
    // Whole days plus the part of the day: "1900-03-01 12:00:00" becomes 61.5 in the 1900 system.
    const QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return dt.isValid() ? QVariant(serial_of(dt.date(), date1904) + day_fraction(dt.time())) : QVariant(s);
}

// Integers are widened to double, so whole and fractional numbers reach the caller as one type.
QVariant cell_value(const FreeXL_CellValue& cell, bool date1904)
{
    switch (cell.type) {
    case FREEXL_CELL_INT: return double(cell.value.int_value);
    case FREEXL_CELL_DOUBLE: return cell.value.double_value;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: return QString::fromUtf8(cell.value.text_value);
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME: return date_cell(cell.type, cell.value.text_value, date1904);
    // Empty cells and other types give an empty string, not a null value.
    default: return QStringLiteral("");
    }
}

}  // namespace

Rows _sheet_rows_from_xls(const QString& path, const ReadLimits& limits)
{
    // Opens the workbook, reads its global properties, then turns each sheet into rows and offers
    // them to the chooser, which yields the result.
    const void* handle = nullptr;
    const int opened = freexl_open(QFile::encodeName(path).constData(), &handle);
    // Takes the handle before `check` can throw, so a failed open that still set one closes it; a
    // null handle is not closed. The later throws are covered in the same way.
    std::unique_ptr<const void, int (*)(const void*)> guard(handle, freexl_close);
    check(opened);

    unsigned int info = 0;
    check(freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info));
    if (info == FREEXL_BIFF_OBFUSCATED)
        throw ReaderFailure("FreeXL: the workbook is password protected");
    // The date system holds for the whole workbook, so it is read once, before any cell.
    check(freexl_get_info(handle, FREEXL_BIFF_DATEMODE, &info));
    const bool date1904 = info == FREEXL_BIFF_DATEMODE_1904;
    unsigned int sheets = 0;
    check(freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets));

    readers::SheetChooser chooser;
    // FreeXL takes the sheet index as an unsigned short. Without the upper bound, index 65,536
    // would wrap to 0 and read the first sheet again.
    for (unsigned int index = 0; index < sheets && index <= 0xFFFF; ++index) {
        check(freexl_select_active_worksheet(handle, static_cast<unsigned short>(index)));
        unsigned int row_count = 0;
        unsigned short column_count = 0;
        check(freexl_worksheet_dimensions(handle, &row_count, &column_count));
        // Each sheet has its own budget, charged with the sheet's declared size before memory is
        // reserved or a cell is read.
        readers::CellBudget budget(limits);
        budget.add_row(row_count);
        // Widened before multiplying: 100,000 rows of 50,000 columns make 5,000,000,000 cells,
        // more than 32 bits hold.
        budget.add_cells(qint64(row_count) * column_count);

        Rows rows;
        rows.reserve(row_count);
        for (unsigned int r = 0; r < row_count; ++r) {
            Row row;
            row.reserve(column_count);
            // Reads every column of the declared width, so all rows of a sheet have the same
            // length and a column keeps its index.
            for (unsigned short c = 0; c < column_count; ++c) {
                FreeXL_CellValue cell;
                check(freexl_get_cell_value(handle, r, c, &cell));
                // `cell_value` copies text into a QString, so the rows stay valid after the guard
                // closes the workbook.
                row.append(cell_value(cell, date1904));
            }
            rows.append(std::move(row));
        }
        chooser.offer(std::move(rows));
    }
    return chooser.take();
}

}  // namespace app::services::bill_import
