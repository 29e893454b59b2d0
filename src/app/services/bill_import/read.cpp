// The reader chain of the import files, and the readers that pick one sheet or
// table of a file by its header score.
#include "app/services/bill_import/bill_import.h"

#include "app/services/base/base.h"

#include <QFile>

namespace app::services::bill_import {

namespace readers = app::core::readers;

// Turns an import file into rows by trying several format readers in turn until one yields any.
// The wrappers hand the sheet score of this module to the shared readers, which know nothing of
// bill headers themselves. _read_rows takes the first bytes and the suffix of the file,
// reader_chain orders the candidates from them, and run_reader calls each one. An empty result or
// an ordinary exception moves on to the next reader, while a ServiceError ends the search.
Rows _rows_from_xlsx(const QString& path, const ReadLimits& limits)
{
    return readers::_rows_from_xlsx(path, limits, _sheet_score);
}

Rows _sheet_rows_from_xls(const QString& path, const ReadLimits& limits)
{
    return readers::_sheet_rows_from_xls(path, limits, _sheet_score);
}

Rows _rows_from_html(const QString& path, const ReadLimits& limits)
{
    return readers::_rows_from_html(path, limits, _sheet_score);
}

Rows _rows_from_xlsx_bytes(const QByteArray& data, const ReadLimits& limits)
{
    return readers::_rows_from_xlsx_bytes(data, limits, _sheet_score);
}

Rows _rows_from_html_bytes(const QByteArray& data, const ReadLimits& limits)
{
    return readers::_rows_from_html_bytes(data, limits, _sheet_score);
}

namespace {

enum class Reader { Xlsx, Xls, Csv, Html };

QList<Reader> reader_chain(const QString& suffix, const QByteArray& head)
{
    // The suffix decides before the content here, as CSV is plain text without a signature to
    // recognise.
    if (suffix == QLatin1String(".csv"))
        return {Reader::Csv, Reader::Html};
    // From here the content outranks the suffix: a zip-based workbook named .xls still goes to the
    // Xlsx reader first.
    if (head.startsWith(QByteArray("PK\x03\x04", 4)))
        return {Reader::Xlsx, Reader::Html};
    if (head.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        return {Reader::Xls};
    // An .xls file that reaches this line lacks the binary signature, so it is tried as an HTML
    // table first.
    if (suffix == QLatin1String(".xls") || suffix == QLatin1String(".htm") || suffix == QLatin1String(".html"))
        return {Reader::Html, Reader::Xls, Reader::Xlsx, Reader::Csv};
    return {Reader::Xlsx, Reader::Html, Reader::Csv};
}

Rows run_reader(Reader reader, const QString& path, const ReadLimits& limits)
{
    switch (reader) {
    case Reader::Xlsx: return _rows_from_xlsx(path, limits);
    case Reader::Xls: return _rows_from_xls_child(path, limits);
    case Reader::Csv: return _rows_from_csv(path, limits);
    case Reader::Html: return _rows_from_html(path, limits);
    }
    return {};
}

}  // namespace

Rows _read_rows(const QString& path, const ReadLimits& limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open " + path.toStdString() + ": " + file.errorString().toStdString());
    // Eight bytes cover the longest signature compared. A shorter file gives a shorter head, which
    // simply matches less.
    const QByteArray head = file.read(8);
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    file.close();

    QStringList details;
    for (const Reader reader : reader_chain(readers::file_suffix(path), head)) {
        try {
            Rows rows = run_reader(reader, path, limits);
            if (!rows.isEmpty())
                return rows;
        } catch (const base::ServiceError&) {
            // Passed on unchanged, so its message reaches the caller and no further reader is
            // tried.
            throw;
        } catch (const std::exception& e) {
            details.append(QString::fromUtf8(e.what()));
        }
    }
    QString message = QStringLiteral("فایل قابل خواندن نیست. اگر قالب قدیمی است، در اکسل با قالب xlsx ذخیره کنید.");
    // Only the first failure is quoted, which comes from the earliest reader in the chain that
    // threw. If all of them merely returned no rows, the message stands alone.
    if (!details.isEmpty())
        message += QStringLiteral("\n(") + details.first() + QLatin1Char(')');
    throw base::ServiceError(message);
}

}  // namespace app::services::bill_import
