// XLS (BIFF) reader over FreeXL.
//
// FreeXL gives dates as text; they are turned back into the serial day numbers
// a legacy workbook stores. Booleans arrive as the numbers 1 and 0. FreeXL cannot
// read formula cells (not even their cached result) and gives them as empty
// cells; the workbook's own records tell where its formulas are, and those
// cells come as the unread-formula value, so that they are never taken for
// empty cells or for 0.
#include "app/core/readers/readers.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QTime>

#include <freexl.h>

#include <algorithm>
#include <memory>

namespace app::core::readers {

namespace {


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

void check(int code)
{
    if (code != FREEXL_OK)
        throw ReaderFailure(freexl_message(code));
}

// Day 0 of the serial numbers; the 1900 system counts a 29 February 1900 that
// never was, so its days before March 1900 are one lower.
double serial_of(const QDate& date, bool date1904)
{
    if (date1904)
        return double(QDate(1904, 1, 1).daysTo(date));
    if (date < QDate(1900, 3, 1))
        return double(QDate(1899, 12, 31).daysTo(date));
    return double(QDate(1899, 12, 30).daysTo(date));
}

double day_fraction(const QTime& time)
{
    return time.msecsSinceStartOfDay() / 86400000.0;
}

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
    const QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return dt.isValid() ? QVariant(serial_of(dt.date(), date1904) + day_fraction(dt.time())) : QVariant(s);
}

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
    default: return QStringLiteral("");
    }
}

// The places of the formula cells, per worksheet in workbook order, read from
// the BIFF records of the compound file's workbook stream. Anything this scan
// cannot follow leaves the sheet without known formulas: FreeXL's reading
// stands either way.
class FormulaScan {
public:
    explicit FormulaScan(const QByteArray& file) : file_(file) { scan(); }
    const QList<QSet<quint32>>& sheets() const { return sheets_; }
    static quint32 cell_key(unsigned int row, unsigned int column) { return (row << 16) | (column & 0xFFFF); }

private:
    static constexpr quint32 END_OF_CHAIN = 0xFFFFFFFE;

    quint16 u16(const QByteArray& b, qsizetype at) const
    {
        return at + 2 <= b.size() ? quint16(quint8(b[at]) | quint8(b[at + 1]) << 8) : 0;
    }
    quint32 u32(const QByteArray& b, qsizetype at) const
    {
        return at + 4 <= b.size() ? quint32(u16(b, at)) | quint32(u16(b, at + 2)) << 16 : END_OF_CHAIN;
    }

    // The sectors of a chain, concatenated; empty when the chain is broken.
    QByteArray chain(quint32 start, const QList<quint32>& table, const QByteArray& area, qsizetype size,
                     qsizetype base) const
    {
        QByteArray out;
        qsizetype steps = 0;
        for (quint32 n = start; n != END_OF_CHAIN; n = table.value(n, END_OF_CHAIN)) {
            const qsizetype at = base + qsizetype(n) * size;
            if (qsizetype(n) >= table.size() || at < 0 || at + size > area.size() || ++steps > table.size())
                return {};
            out.append(area.constData() + at, size);
        }
        return out;
    }

    void scan()
    {
        static const QByteArray signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        if (file_.size() < 512 || !file_.startsWith(signature))
            return;
        const int shift = u16(file_, 0x1E);
        const int mini_shift = u16(file_, 0x20);
        if (shift < 9 || shift > 16 || mini_shift < 2 || mini_shift > shift)
            return;
        const qsizetype sector = qsizetype(1) << shift;
        const qsizetype mini = qsizetype(1) << mini_shift;
        const qsizetype per_sector = sector / 4;

        QList<quint32> fat_sectors;
        for (int i = 0; i < 109; ++i)
            fat_sectors << u32(file_, 0x4C + 4 * i);
        for (quint32 d = u32(file_, 0x44), count = 0; d < END_OF_CHAIN && count < 1u << 20; ++count) {
            const qsizetype at = sector + qsizetype(d) * sector;
            if (at + sector > file_.size())
                break;
            for (qsizetype i = 0; i + 1 < per_sector; ++i)
                fat_sectors << u32(file_, at + 4 * i);
            d = u32(file_, at + sector - 4);
        }
        QList<quint32> fat;
        for (const quint32 f : fat_sectors) {
            const qsizetype at = sector + qsizetype(f) * sector;
            if (f >= END_OF_CHAIN || at + sector > file_.size())
                continue;
            for (qsizetype i = 0; i < per_sector; ++i)
                fat << u32(file_, at + 4 * i);
        }
        const QByteArray directory = chain(u32(file_, 0x30), fat, file_, sector, sector);
        QByteArray workbook;
        for (qsizetype at = 0; at + 128 <= directory.size(); at += 128) {
            const int name_bytes = u16(directory, at + 0x40);
            const QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(directory.constData() + at),
                                                    std::max(0, std::min(name_bytes, 64) / 2 - 1));
            if (directory[at + 0x42] != 2 || (name != QLatin1String("Workbook") && name != QLatin1String("Book")))
                continue;
            const quint32 start = u32(directory, at + 0x74);
            const qsizetype size = u32(directory, at + 0x78);
            if (size < qsizetype(u32(file_, 0x38))) {
                const QByteArray mini_stream = chain(u32(directory, 0x74), fat, file_, sector, sector);
                QList<quint32> mini_fat;
                const QByteArray mini_fat_bytes = chain(u32(file_, 0x3C), fat, file_, sector, sector);
                for (qsizetype i = 0; i + 4 <= mini_fat_bytes.size(); i += 4)
                    mini_fat << u32(mini_fat_bytes, i);
                workbook = chain(start, mini_fat, mini_stream, mini, 0);
            } else {
                workbook = chain(start, fat, file_, sector, sector);
            }
            workbook.truncate(size);
            break;
        }
        read_biff(workbook);
    }

    // Worksheets as their sheet records list them (FreeXL's order); each
    // sheet's records from its BOF to its EOF.
    void read_biff(const QByteArray& book)
    {
        QList<qsizetype> starts;
        for (qsizetype at = 0; at + 4 <= book.size();) {
            const quint16 type = u16(book, at);
            const quint16 length = u16(book, at + 2);
            if (type == 0x0085 && length >= 6 && quint8(book[at + 4 + 5]) == 0)
                starts << qsizetype(u32(book, at + 4));
            if (type == 0x000A)
                break;
            at += 4 + length;
        }
        for (const qsizetype start : starts) {
            QSet<quint32> cells;
            for (qsizetype at = start; at >= 0 && at + 4 <= book.size();) {
                const quint16 type = u16(book, at);
                const quint16 length = u16(book, at + 2);
                if (type == 0x0006 && length >= 4)
                    cells.insert(cell_key(u16(book, at + 4), u16(book, at + 6)));
                if (type == 0x000A)
                    break;
                at += 4 + length;
            }
            sheets_ << cells;
        }
    }

    const QByteArray& file_;
    QList<QSet<quint32>> sheets_;
};

}  // namespace

bool _is_unread_formula(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<UnreadFormula>();
}

Rows _sheet_rows_from_xls(const QString& path, const ReadLimits& limits, const SheetScore& score)
{
    const void* handle = nullptr;
    const int opened = freexl_open(QFile::encodeName(path).constData(), &handle);
    std::unique_ptr<const void, int (*)(const void*)> guard(handle, freexl_close);
    check(opened);

    unsigned int info = 0;
    check(freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info));
    if (info == FREEXL_BIFF_OBFUSCATED)
        throw ReaderFailure("FreeXL: the workbook is password protected");
    check(freexl_get_info(handle, FREEXL_BIFF_DATEMODE, &info));
    const bool date1904 = info == FREEXL_BIFF_DATEMODE_1904;
    unsigned int sheets = 0;
    check(freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets));

    const FormulaScan formulas(read_file(path, limits));
    SheetChooser chooser(score);
    for (unsigned int index = 0; index < sheets && index <= 0xFFFF; ++index) {
        const QSet<quint32> formula_cells = formulas.sheets().value(qsizetype(index));
        check(freexl_select_active_worksheet(handle, static_cast<unsigned short>(index)));
        unsigned int row_count = 0;
        unsigned short column_count = 0;
        check(freexl_worksheet_dimensions(handle, &row_count, &column_count));
        CellBudget budget(limits);
        budget.add_row(row_count);
        budget.add_cells(qint64(row_count) * column_count);

        Rows rows;
        rows.reserve(row_count);
        for (unsigned int r = 0; r < row_count; ++r) {
            Row row;
            row.reserve(column_count);
            for (unsigned short c = 0; c < column_count; ++c) {
                FreeXL_CellValue cell;
                check(freexl_get_cell_value(handle, r, c, &cell));
                if (cell.type == FREEXL_CELL_NULL && formula_cells.contains(FormulaScan::cell_key(r, c)))
                    row.append(QVariant::fromValue(UnreadFormula()));
                else
                    row.append(cell_value(cell, date1904));
            }
            rows.append(std::move(row));
        }
        chooser.offer(std::move(rows));
    }
    return chooser.take();
}

}  // namespace app::core::readers
