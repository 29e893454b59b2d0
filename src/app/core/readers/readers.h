#pragma once
// What the import file readers share: the failure of one reader, the size
// guards, and the choice of the sheet or table that looks most like a header.

#include "app/services/bill_import/bill_import.h"

#include <QByteArray>

#include <stdexcept>
#include <utility>

namespace app::services::bill_import::readers {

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
    void offer(Rows&& rows);
    Rows take() { return std::move(kept_); }

private:
    int best_ = -1;
    Rows kept_;
};

// The last dot of the file name and what follows, lower-cased; empty without one.
QString file_suffix(const QString& path);

// UTF-8 when the bytes are valid UTF-8 (a leading byte-order mark dropped),
// else Windows-1256, which gives every byte a character.
QString decode_text(const QByteArray& bytes);

// The sheet an xlsx/xlsm workbook opens on (its view's `activeTab`; the first
// worksheet when that names none), with its title; empty when it has none.
std::pair<QString, Rows> active_xlsx_sheet(const QString& path, const ReadLimits& limits = {});

}  // namespace app::services::bill_import::readers
