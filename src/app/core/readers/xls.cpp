// XLS (BIFF) reader over FreeXL, in this process: the workbook's cells as
// app/core/xls_book reads them (the same reading the xls reader child does),
// turned into rows. The imports read xls files through the child; this reader
// serves the fuzzers, the tests and the benchmarks as the reading without it.
#include "app/core/readers/readers.h"

#include "app/core/xls_book.h"

#include <QFile>

namespace app::core::readers {

namespace {

class RowsVisitor : public xls_book::Visitor {
public:
    explicit RowsVisitor(const SheetScore& score) : chooser_(score) {}

    void begin_sheet(unsigned int rows, unsigned short columns) override
    {
        rows_ = Rows();
        rows_.reserve(rows);
        columns_ = columns;
    }
    void begin_row() override
    {
        Row row;
        row.reserve(columns_);
        rows_.append(std::move(row));
    }
    void cell(const xls_book::Cell& cell) override
    {
        Row& row = rows_.last();
        switch (cell.kind) {
        case xls_book::Cell::Number: row.append(cell.number); break;
        case xls_book::Cell::Text:
            // An empty cell is empty text (not a null value), as the import has always seen it.
            row.append(cell.text.empty() ? QStringLiteral("")
                                         : QString::fromUtf8(cell.text.data(), qsizetype(cell.text.size())));
            break;
        case xls_book::Cell::UnreadFormula: row.append(QVariant::fromValue(UnreadFormula())); break;
        }
    }
    void end_sheet() override { chooser_.offer(std::move(rows_)); }
    Rows take() { return chooser_.take(); }

private:
    SheetChooser chooser_;
    Rows rows_;
    unsigned short columns_ = 0;
};

}  // namespace

bool _is_unread_formula(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<UnreadFormula>();
}

Rows _sheet_rows_from_xls(const QString& path, const ReadLimits& limits, const SheetScore& score)
{
    RowsVisitor visitor(score);
    try {
        xls_book::read(QFile::encodeName(path).toStdString(),
                       {limits.max_file_bytes, limits.max_rows, limits.max_cells}, visitor);
    } catch (const xls_book::TooLarge& e) {
        too_large(e.what());
    } catch (const xls_book::Unreadable& e) {
        throw ReaderFailure(e.what());
    }
    return visitor.take();
}

}  // namespace app::core::readers
