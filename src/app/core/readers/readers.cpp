// What the import file readers share: the size guards, the sheet choice and text decoding.
#include "app/core/readers/readers.h"

#include "app/core/log.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace app::core::readers {

// Enforces the read limits, picks the best-scoring sheet and decodes text for the readers. Every
// limit check ends here: the log gets the specific reason, while the user gets one general message
// by exception, which unwinds the read.
void too_large(const char* what)
{
    log::get(QStringLiteral("app.core.readers"))
        .warning(QStringLiteral("import file refused: %1").arg(QLatin1String(what)));
    throw UserError(QStringLiteral(
        "فایل بزرگتر از حد مجاز ورود اطلاعات است؛ آن را به چند فایل کوچکتر تقسیم کنید."));
}

QByteArray read_file(const QString& path, const ReadLimits& limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open " + path.toStdString() + ": " + file.errorString().toStdString());
    if (file.size() > limits.max_file_bytes)
        too_large("file size");
    // readAll returns whatever it got before a failure, so the error state must be checked before
    // the data is used.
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
    // Checked before any cell is added: 4000 rows padded to 2000 columns would make 8,000,000
    // cells, above the default 6,000,000, however few are filled.
    if (width * rows.size() > limits_.max_cells)
        too_large("cell count");
    for (Row& row : rows)
        while (row.size() < width)
            row.append(QVariant());
}

void SheetChooser::offer(Rows&& rows)
{
    const int score = score_(rows);
    // With best_ starting at -1, a score of 0 is enough to be kept, but a sheet scored below 0
    // never is.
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

QString file_suffix(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The dot stays in the result: List.CSV gives .csv. Dots in folder names do not count.
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

}  // namespace app::core::readers
