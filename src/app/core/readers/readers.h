#pragma once
// The file readers of the imports: xlsx (a streaming reader over libzip and
// expat), legacy xls (FreeXL), csv and HTML tables. Each turns an untrusted file
// into rows of cell values and stops at the limits it is given; what the rows
// mean is the importer's business, so where a file holds several sheets or
// tables the caller's score picks one.
//
// Cell values are QVariants: a null QVariant for an empty xlsx cell, QString,
// qint64, double, bool, QDateTime (a wall-clock time kept in UTC so that no zone
// rule moves it), QDate and QTime.

#include "app/core/user_error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <stdexcept>
#include <utility>

namespace app::core::readers {

using Row = QVariantList;
using Rows = QList<QVariantList>;

// Files are untrusted: every reader stops at these limits with a UserError
// rather than exhausting the machine.
struct ReadLimits {
    qint64 max_file_bytes = 128LL * 1024 * 1024;      // text files and in-memory workbooks
    qint64 max_unpacked_bytes = 512LL * 1024 * 1024;  // everything inflated from one workbook
    qint64 max_rows = 1048576;                        // rows of one sheet
    qint64 max_columns = 16384;                       // columns of one sheet
    qint64 max_cells = 6000000;                       // cells of one sheet (filled ones included), shared strings
    qint64 max_text_chars = 64LL * 1024 * 1024;       // text of every cell of one workbook, as the cells expand
};

// The most characters one cell of a workbook may hold, as spreadsheet programs
// allow; a longer cell is refused as beyond the limits.
inline constexpr qint64 MAX_CELL_CHARS = 32767;

// How much a sheet looks like the one wanted; the highest wins, the first on a tie.
using SheetScore = std::function<int(const Rows&)>;

Rows _rows_from_xlsx(const QString& path, const ReadLimits& limits, const SheetScore& score);
// Every worksheet of an xlsx/xlsm file in workbook order (hidden ones included),
// with its title, until `take` answers false.
void _each_xlsx_sheet(const QString& path, const std::function<bool(const QString& title, Rows&& rows)>& take,
                      const ReadLimits& limits = {});
Rows _sheet_rows_from_xls(const QString& path, const ReadLimits& limits, const SheetScore& score);
// The value of an .xls cell that holds a formula whose result the reader cannot
// give: unknown, neither empty nor 0.
struct UnreadFormula {
    friend bool operator==(const UnreadFormula&, const UnreadFormula&) { return true; }
};
bool _is_unread_formula(const QVariant& value);
Rows _rows_from_csv(const QString& path, const ReadLimits& limits = {});
Rows _rows_from_html(const QString& path, const ReadLimits& limits, const SheetScore& score);
// The same readers over bytes already in memory (fuzzing and in-memory copies).
Rows _rows_from_xlsx_bytes(const QByteArray& data, const ReadLimits& limits, const SheetScore& score);
Rows _rows_from_csv_bytes(const QByteArray& data, const ReadLimits& limits = {});
Rows _rows_from_html_bytes(const QByteArray& data, const ReadLimits& limits, const SheetScore& score);

// The sheet an xlsx/xlsm workbook opens on (its view's `activeTab`; the first
// worksheet when that names none), with its title; empty when it has none.
std::pair<QString, Rows> active_xlsx_sheet(const QString& path, const ReadLimits& limits = {});

// A reader could not read the file; the next reader of the chain may.
class ReaderFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Ends the read with the Persian message for a file beyond the limits.
[[noreturn]] void too_large(const char* what);

// The whole file, refused beyond limits.max_file_bytes. I/O errors are thrown
// as std::runtime_error (they are not a reader's failure).
QByteArray read_file(const QString& path, const ReadLimits& limits);

// Counts the cells a reader holds and refuses a sheet beyond the limits.
class CellBudget {
public:
    explicit CellBudget(const ReadLimits& limits) : limits_(limits) {}
    void add_row(qint64 rows_now);
    void add_cells(qint64 n);
    // Pads every row to the widest one, within the cell limit.
    void pad(Rows& rows, qint64 width);
    void reset() { cells_ = 0; }

private:
    const ReadLimits& limits_;
    qint64 cells_ = 0;
};

// Keeps the first sheet offered unless a later one scores strictly higher.
class SheetChooser {
public:
    explicit SheetChooser(SheetScore score) : score_(std::move(score)) {}
    void offer(Rows&& rows);
    Rows take() { return std::move(kept_); }

private:
    SheetScore score_;
    int best_ = -1;
    Rows kept_;
};

// The last dot of the file name and what follows, lower-cased; empty without one.
QString file_suffix(const QString& path);

// UTF-8 when the bytes are valid UTF-8 (a leading byte-order mark dropped),
// else Windows-1256, which gives every byte a character.
QString decode_text(const QByteArray& bytes);

}  // namespace app::core::readers
