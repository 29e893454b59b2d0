// Kind detection and the reader chain of the import files.
#include "app/core/readers/readers.h"

#include "app/core/log.h"
#include "app/services/base/base.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace app::services::bill_import {

namespace readers {

void too_large(const char* what)
{
    core::log::get(QStringLiteral("app.services.bill_import"))
        .warning(QStringLiteral("import file refused: %1").arg(QLatin1String(what)));
    throw base::ServiceError(QStringLiteral(
        "فایل بزرگتر از حد مجاز ورود اطلاعات است؛ آن را به چند فایل کوچکتر تقسیم کنید."));
}

QByteArray read_file(const QString& path, const ReadLimits& limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open " + path.toStdString() + ": " + file.errorString().toStdString());
    if (file.size() > limits.max_file_bytes)
        too_large("file size");
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    return data;
}

void CellBudget::add_row(qint64 rows_now)
{
    if (rows_now > limits_.max_rows)
        too_large("row count");
}

void CellBudget::add_cells(qint64 n)
{
    cells_ += n;
    if (cells_ > limits_.max_cells)
        too_large("cell count");
}

void CellBudget::pad(Rows& rows, qint64 width)
{
    if (width > limits_.max_columns)
        too_large("column count");
    if (width * rows.size() > limits_.max_cells)
        too_large("cell count");
    for (Row& row : rows)
        while (row.size() < width)
            row.append(QVariant());
}

void SheetChooser::offer(Rows&& rows)
{
    const int score = _sheet_score(rows);
    if (score > best_) {
        best_ = score;
        kept_ = std::move(rows);
    }
}

QString decode_text(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder arabic("windows-1256");
    return arabic.decode(bytes);
}

}  // namespace readers

namespace {

enum class Reader { Xlsx, Xls, Csv, Html };

QList<Reader> reader_chain(const QString& suffix, const QByteArray& head)
{
    if (suffix == QLatin1String(".csv"))
        return {Reader::Csv, Reader::Html};
    if (head.startsWith(QByteArray("PK\x03\x04", 4)))
        return {Reader::Xlsx, Reader::Html};
    if (head.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        return {Reader::Xls};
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

QString readers::file_suffix(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

Rows _read_rows(const QString& path, const ReadLimits& limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open " + path.toStdString() + ": " + file.errorString().toStdString());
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
            throw;
        } catch (const std::exception& e) {
            details.append(QString::fromUtf8(e.what()));
        }
    }
    QString message = QStringLiteral("فایل قابل خواندن نیست. اگر قالب قدیمی است، در اکسل با قالب xlsx ذخیره کنید.");
    if (!details.isEmpty())
        message += QStringLiteral("\n(") + details.first() + QLatin1Char(')');
    throw base::ServiceError(message);
}

}  // namespace app::services::bill_import
