/*
 * Builds styled right-to-left xlsx workbooks with libxlsxwriter and leads the user through saving
 * them. A list page enters at export_table, which has a report built and hands its sheets to
 * export_sheets; that asks for a path, runs write_workbook on a job and turns the outcome into a
 * message box or a notice. write_workbook fills a temporary file beside the target and renames it
 * into place at the end. Failures inside the write travel as WriteError, whose permission flag
 * decides which box the user sees. The sheet names already used, the cell formats and the
 * temporary file belong to a single write, so nothing is shared between two exports.
 */
#include "app/ui/export.h"
#include "app/core/value_kind.h"

#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/core/xlsx_temp.h"
#include "app/ui/table_report.h"
#include "app/services/base/base.h"
#include "app/core/log.h"
#include "app/ui/jobs.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/safe_call.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace app::ui::export_ {

using app::ui::widgets::Column;
using app::ui::widgets::Columns;
using app::ui::widgets::RowMap;

namespace {

using app::core::value_kind::is_number;

// Decides whether value_chars may count digits instead of formatting the value. 2.0 is whole and
// 2.5 is not. Infinity and NaN are refused before the floor test, because infinity equals its own
// floor and would otherwise reach the integer cast.
bool is_whole(const QVariant& v)
{
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return std::isfinite(v.toDouble()) && v.toDouble() == std::floor(v.toDouble());
    // Types other than double and float have no fraction to test here, so they count as whole.
    return true;
}

// The characters a value takes in the width measure.
int value_chars(const QVariant& v)
{
    if (v.isNull())
        return 0;
    if (is_number(v)) {
        // A floating zero takes no width of its own, while an integer zero counts as one
        // character. Column widths start from the header length plus 4, so the cell still has
        // room.
        if ((v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) && v.toDouble() == 0.0)
            return 0;
        if (is_whole(v)) {
            // The length of the grouped amount text ("-1,234,567"), counted
            // without writing it: a large sheet has millions of numbers.
            const qint64 whole = qint64(v.toDouble());
            // The magnitude is taken in unsigned arithmetic because negating the smallest qint64
            // would overflow a signed type.
            quint64 rest = whole < 0 ? quint64(0) - quint64(whole) : quint64(whole);
            int digits = 1;
            while (rest >= 10) {
                rest /= 10;
                ++digits;
            }
            // One separator goes before each full group of three digits after the first digit. For
            // -1234567 that is 7 digits, (7 - 1) / 3 = 2 separators and 1 sign, so 10 characters;
            // for 999 it is 3 + 0 + 0.
            return digits + (digits - 1) / 3 + (whole < 0 ? 1 : 0);
        }
        // Fractions are measured on their real text, since their length can't be worked out from
        // the whole part alone.
        return int(app::ui::widgets::plain_text(v).size());
    }
    return int(v.toString().size());
}

// Builds one framed cell style. The format belongs to the workbook and is freed with it, so
// callers keep plain pointers and must not use them after the close. A number format is set when
// number is true and num is not null; text styles pass null.
lxw_format* make_format(lxw_workbook* wb, bool bold, bool fill, const char* num, uint8_t align, bool number)
{
    lxw_format* f = workbook_add_format(wb);
    format_set_font_name(f, "Tahoma");
    if (bold)
        format_set_bold(f);
    format_set_border(f, LXW_BORDER_THIN);
    format_set_border_color(f, 0xD1D5DB);
    if (fill) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, 0xE5E7EB);
    }
    if (number && num)
        format_set_num_format(f, num);
    format_set_align(f, align);
    return f;
}

// The longest text a cell holds; a longer one is cut and ends with "…".
constexpr qsizetype CELL_TEXT_MAX = 32767;

// Returns UTF-8 for the writer, but the limit is counted in UTF-16 units, the unit of
// QString::size(). A text of 32767 units passes unchanged; one of 32768 is cut to 32766 units plus
// the ellipsis, which makes 32767 again.
QByteArray cell_text(const QString& text)
{
    if (text.size() <= CELL_TEXT_MAX)
        return text.toUtf8();
    qsizetype keep = CELL_TEXT_MAX - 1;
    // If the cut would fall between the two halves of a surrogate pair, the first half goes too.
    // Otherwise the encoder would get a lone surrogate and write a replacement character.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return (text.left(keep) + QChar(0x2026)).toUtf8();
}

// The documents location can be configured without existing on disk, so it is used when it is a
// real folder, and the home folder stands in otherwise.
QString documents_folder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!docs.isEmpty() && QFileInfo(docs).isDir())
        return docs;
    return QDir::homePath();
}

// A workbook being written: every writer call is checked, and a failure drops
// the half-written temporary file.
// The writer's own temporary files go to a folder of this write, removed
// after the workbook is freed or closed, whichever way the write ends.
struct Writer {
    // Members are destroyed after the destructor body has run, so this folder outlives the
    // workbook that keeps its parts there.
    app::core::xlsx_temp::Folder parts;
    lxw_workbook* wb = nullptr;
    QString temp;
    int fd = -1;
    ~Writer()
    {
        // A workbook still held here means the write was abandoned before the close. It is freed
        // without being assembled and its partial file is dropped. write_workbook clears the
        // pointer before closing, so after that point this branch is skipped and the file is left
        // to the code there.
        if (wb) {
            lxw_workbook_free(wb);
            QFile::remove(temp);
        }
        // The descriptor stays open until the Writer goes away, because the path given to the
        // library leads through it.
        if (fd >= 0)
            ::close(fd);
    }
    void check(lxw_error err) const
    {
        if (err != LXW_NO_ERROR)
            throw WriteError(QString::fromUtf8(lxw_strerror(err)), false);
    }
    void text(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const QString& t, lxw_format* f) const
    {
        // The encoded text is a temporary that lives until the whole statement ends, long enough
        // for the library to take its copy.
        check(worksheet_write_string(ws, r, c, cell_text(t).constData(), f));
    }
    // A number that is not finite has no cell value: the cell stays empty.
    void number(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, double v, lxw_format* f) const
    {
        if (std::isfinite(v))
            check(worksheet_write_number(ws, r, c, v, f));
        else
            check(worksheet_write_blank(ws, r, c, f));
    }
};

}  // namespace

bool in_use(const QString& path)
{
    const QFileInfo info(path);
    // For book.xlsx this looks for .~lock.book.xlsx# in the same folder. The test is for presence
    // alone; the lock file's content is not read.
    return QFileInfo::exists(info.absoluteDir().filePath(QStringLiteral(".~lock.") + info.fileName() + QLatin1Char('#')));
}

namespace {

// The longest worksheet name, counted in characters as the writer counts them
// (a character outside the basic plane is one, not two UTF-16 units).
constexpr qsizetype SHEET_NAME_MAX = 31;

// The first `count` characters of `text`, never half of a surrogate pair.
QString first_chars(const QString& text, qsizetype count)
{
    qsizetype end = 0;
    // Each round takes one character: two units for a complete surrogate pair, one for anything
    // else, including a lone surrogate. The loop stops at the end of the text, so a count beyond
    // its length returns all of it.
    for (qsizetype taken = 0; end < text.size() && taken < count; ++taken)
        end += text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate() ? 2 : 1;
    return text.left(end);
}

// Spreadsheet programs refuse a name that starts or ends with an apostrophe.
QString without_end_apostrophes(QString text)
{
    while (text.startsWith(QLatin1Char('\'')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('\'')))
        text.chop(1);
    return text;
}

}  // namespace

// The result is built in a fixed order: cut, strip apostrophes, fill in an empty name, replace
// forbidden characters, then number duplicates. Each step must leave the rules of the earlier ones
// intact. The caller passes the same used list for all sheets of a workbook, or duplicates go
// unnoticed.
QString sheet_name(const QString& name, QStringList& used)
{
    // Cutting comes before stripping because the cut itself can leave an apostrophe as the last
    // character.
    QString base = without_end_apostrophes(first_chars(name, SHEET_NAME_MAX));
    if (base.isEmpty())
        base = QStringLiteral("Sheet");
    // The replacement is one character for one, so the length stays within the limit and no new
    // apostrophe can appear.
    for (QChar bad : QStringLiteral("[]:*?/\\"))
        base.replace(bad, QLatin1Char('-'));
    QString result = base;
    // Spreadsheet programs hold "Sales" and "sales" for one name.
    for (int n = 2; used.contains(result, Qt::CaseInsensitive); ++n) {
        const QString counter = QLatin1Char('-') + QString::number(n);
        // The base is shortened to make room for the counter. With "-2" up to 28 characters are
        // kept, giving at most 30; with "-100" it is min(28, 31 - 4) = 27, giving 31. The cut
        // starts from base and not from the last attempt, so counters don't pile up: a second
        // "Sales" becomes "Sales-2", a third "Sales-3".
        result = first_chars(base, std::min<qsizetype>(28, SHEET_NAME_MAX - counter.size())) + counter;
    }
    used.append(result);
    return result;
}

QString subheading_of(const app::reports::engine::Report& report)
{
    return report.heading_lines.isEmpty() ? report.subtitle : report.heading_lines.join(QStringLiteral(" — "));
}

// Rows count from zero: 0 holds the company, 1 the title and time, 2 the optional subheading, 3
// the headers, and data starts at 4. Row 2 stays empty without a subheading, so the fixed
// positions used for freezing and filtering still hold. Being in the target's folder, the
// temporary file is on the same file system, which the final rename needs.
void write_workbook(const QString& path, const QList<Sheet>& sheets, const QString& title, const QString& company,
                    const QString& subheading)
{
    // Written beside the target and moved over it only when complete, so a
    // failed write never damages the file that was there.
    if (in_use(path))
        throw WriteError(QStringLiteral("the file is open in another program: ") + path, true);
    const QString temp = path + QStringLiteral(".part");
    const QByteArray temp_path = QFile::encodeName(temp);
    // The temporary file is a new one of our own, never a link planted under
    // its name (a stale file or a link standing there is removed first: the
    // name, not what a link points at). The writer opens its output by name,
    // so it is handed this very file through its descriptor.
    ::unlink(temp_path.constData());
    // Declared before anything that can throw once the file exists, so that leaving by an
    // exception still closes the descriptor and frees a started workbook.
    Writer out;
    // O_EXCL makes the open fail if something has taken the name again since the unlink, instead
    // of writing into it. The mode 0666 is narrowed by the process umask.
    out.fd = ::open(temp_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out.fd < 0) {
        // errno is saved first, since building the message may change it.
        const int code = errno;
        throw WriteError(QString::fromLocal8Bit(std::strerror(code)) + QStringLiteral(": ") + temp,
                         code == EACCES || code == EPERM || code == EROFS);
    }
    out.temp = temp;
    // Opening this path reaches the file behind the descriptor even if its name has meanwhile come
    // to point elsewhere. It relies on Linux's /proc.
    const QByteArray own = "/proc/self/fd/" + QByteArray::number(out.fd);
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    options.tmpdir = out.parts.tmpdir();
    out.wb = workbook_new_opt(own.constData(), &options);
    lxw_workbook* wb = out.wb;
    if (!wb)
        throw WriteError(QStringLiteral("cannot start the workbook"), false);

    lxw_format* company_fmt = workbook_add_format(wb);
    format_set_font_name(company_fmt, "Tahoma");
    format_set_bold(company_fmt);
    format_set_font_size(company_fmt, 13);
    lxw_format* heading_fmt = workbook_add_format(wb);
    format_set_font_name(heading_fmt, "Tahoma");
    format_set_font_size(heading_fmt, 10);
    format_set_font_color(heading_fmt, 0x6B7280);
    lxw_format* header_fmt = workbook_add_format(wb);
    format_set_font_name(header_fmt, "Tahoma");
    format_set_bold(header_fmt);
    format_set_font_color(header_fmt, 0xFFFFFF);
    format_set_pattern(header_fmt, LXW_PATTERN_SOLID);
    format_set_bg_color(header_fmt, 0x1E3A8A);
    format_set_align(header_fmt, LXW_ALIGN_CENTER);
    format_set_align(header_fmt, LXW_ALIGN_VERTICAL_CENTER);
    format_set_text_wrap(header_fmt);
    format_set_border(header_fmt, LXW_BORDER_THIN);
    format_set_border_color(header_fmt, 0xD1D5DB);
    // [totals][kind]: kind 0 money number, 1 other number, 2 anything else,
    // 3 a count or weight.
    lxw_format* cell_fmt[2][4];
    for (int t = 0; t < 2; ++t) {
        // The index t serves as both the bold and the fill flag, so row 0 of the array is for
        // plain cells and row 1 for totals. Money shows 1234567 as 1,234,567 and a negative amount
        // in red with a minus.
        cell_fmt[t][0] = make_format(wb, t, t, "#,##0;[Red]-#,##0", LXW_ALIGN_LEFT, true);
        cell_fmt[t][1] = make_format(wb, t, t, "General", LXW_ALIGN_CENTER, true);
        cell_fmt[t][2] = make_format(wb, t, t, nullptr, LXW_ALIGN_RIGHT, false);
        cell_fmt[t][3] = make_format(wb, t, t, "#,##0", LXW_ALIGN_CENTER, true);
    }

    QStringList used;
    // When the list grows it moves the QByteArray handles, not the characters they point to, so
    // pointers taken earlier stay valid.
    QList<QByteArray> keep;  // libxlsxwriter keeps pointers to names until it closes
    for (const Sheet& sheet : sheets) {
        keep.append(sheet_name(sheet.name, used).toUtf8());
        lxw_worksheet* ws = workbook_add_worksheet(wb, keep.last().constData());
        if (!ws)
            throw WriteError(QStringLiteral("cannot add the sheet ") + sheet.name, false);
        worksheet_right_to_left(ws);
        const int ncols = int(sheet.headers.size());
        out.text(ws, 0, 0, company, company_fmt);
        const QString heading = (title.isEmpty() ? sheet.name : title) + QStringLiteral(" — تاریخ تهیه: ")
                                + app::core::jalali::now_str().left(16);
        out.text(ws, 1, 0, heading, heading_fmt);
        if (!subheading.isEmpty())
            out.text(ws, 2, 0, subheading, heading_fmt);
        QList<int> widths;
        for (int c = 0; c < ncols; ++c) {
            out.text(ws, 3, lxw_col_t(c), sheet.headers[c], header_fmt);
            // Header length plus 4 is the least width of a column. The cap of 60 further down
            // applies to cell values, so a long header can still make a wider column.
            widths.append(int(sheet.headers[c].size()) + 4);
        }
        worksheet_set_row(ws, 3, 24, nullptr);
        const int nrows = int(sheet.rows.size());
        for (int i = 0; i < nrows; ++i) {
            const QVariantList& row = sheet.rows[i];
            // With has_totals set, the last entry of rows is itself a totals row and takes the
            // bold, filled styles. This is separate from sheet.totals, the caption and value pairs
            // written further below.
            const bool totals = sheet.has_totals && i == nrows - 1;
            const lxw_row_t r = lxw_row_t(4 + i);
            for (int c = 0; c < ncols; ++c) {
                // The header count fixes the width of the table: a row that is too short is padded
                // with empty cells, and values beyond the last header are not written.
                const QVariant v = c < row.size() ? row[c] : QVariant();
                int chars = 0;
                if (is_number(v)) {
                    // The money style wins if a column is listed as both money and count.
                    const int kind = sheet.money_cols.contains(c) ? 0 : sheet.count_cols.contains(c) ? 3 : 1;
                    lxw_format* f = cell_fmt[totals][kind];
                    out.number(ws, r, lxw_col_t(c), v.toDouble(), f);
                    chars = value_chars(v);
                } else {
                    const QString text = v.isNull() ? QString() : v.toString();
                    // Empty cells are written as formatted blanks so that they keep their border
                    // and fill.
                    if (text.isEmpty())
                        out.check(worksheet_write_blank(ws, r, lxw_col_t(c), cell_fmt[totals][2]));
                    else
                        out.text(ws, r, lxw_col_t(c), text, cell_fmt[totals][2]);
                    chars = int(text.size());
                }
                // A value of 10 characters asks for a width of 13, one of 200 is held at 60, and
                // the column keeps the largest request so far.
                widths[c] = std::max(widths[c], std::min(chars + 3, 60));
            }
        }
        // The totals, under a blank line: the title in the first column, the
        // value beside it.
        for (int t = 0; t < sheet.totals.size(); ++t) {
            // With 5 data rows in rows 4 to 8, row 9 stays blank and the first total lands in row
            // 10.
            const lxw_row_t r = lxw_row_t(4 + nrows + 1 + t);
            const auto& [caption, value] = sheet.totals[t];
            out.text(ws, r, 0, caption, cell_fmt[1][2]);
            if (is_number(value))
                out.number(ws, r, 1, value.toDouble(), cell_fmt[1][0]);
            else if (value.isNull() || value.toString().isEmpty())
                out.check(worksheet_write_blank(ws, r, 1, cell_fmt[1][2]));
            else
                out.text(ws, r, 1, value.toString(), cell_fmt[1][2]);
            // Totals use columns 0 and 1 even if the sheet has fewer headers, but widths has one
            // entry per header, hence the guards here and for the second column.
            if (ncols > 0)
                widths[0] = std::max(widths[0], std::min(int(caption.size()) + 3, 60));
            if (ncols > 1)
                widths[1] = std::max(widths[1], std::min(value_chars(value) + 3, 60));
        }
        // Widths are applied last, when data and totals have both had their say.
        for (int c = 0; c < ncols; ++c)
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
        // The split at row 4 keeps the three heading rows and the header row in view while the
        // data scrolls.
        worksheet_freeze_panes(ws, 4, 0);
        // The filter runs from the header row to the last data row: with 5 rows, from row 3 to row
        // 8. The blank line and the totals below stay outside. A sheet without rows or columns has
        // no such range and gets no filter.
        if (nrows > 0 && ncols > 0)
            worksheet_autofilter(ws, 3, 0, lxw_row_t(3 + nrows), lxw_col_t(ncols - 1));
    }
    // A workbook needs at least one worksheet to open, so an empty list still gives one.
    if (sheets.isEmpty())
        workbook_add_worksheet(wb, "Empty");

    // The pointer must be cleared before the close and not after it: the close frees the workbook
    // even when it fails, and the Writer would then free it a second time.
    out.wb = nullptr;  // closing frees the workbook
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR) {
        // errno is read before the removal below, which can overwrite it.
        const bool permission = errno == EACCES || errno == EPERM;
        QFile::remove(temp);
        throw WriteError(QString::fromUtf8(lxw_strerror(err)), permission);
    }
    // One rename puts the complete file over the old one: at every moment the
    // target is either the old file or the new one, never missing.
    if (std::rename(temp_path.constData(), QFile::encodeName(path).constData()) != 0) {
        const int code = errno;
        QFile::remove(temp);
        throw WriteError(QString::fromLocal8Bit(std::strerror(code)) + QStringLiteral(": ") + path,
                         code == EACCES || code == EPERM || code == EBUSY || code == ETXTBSY);
    }
}

std::optional<QString> _ask_path(QWidget* parent, const QString& name)
{
    const QString answer = app::ui::widgets::save_file_name(parent, QStringLiteral("ذخیره فایل اکسل"),
                                                            QDir(documents_folder()).filePath(name + QStringLiteral(".xlsx")),
                                                            QStringLiteral("فایل اکسل (*.xlsx)"));
    if (answer.isEmpty())
        return std::nullopt;
    // The ending is compared without regard to case, so "Report.XLSX" is kept as typed and
    // "Report" becomes "Report.xlsx".
    return answer.toLower().endsWith(QStringLiteral(".xlsx")) ? answer : answer + QStringLiteral(".xlsx");
}

void export_sheets(QWidget* parent, const QString& name, const QList<Sheet>& sheets,
                   const app::reports::engine::Report* report)
{
    const auto path = _ask_path(parent, name);
    if (!path)
        return;
    // The texts are taken out of the report before the job starts, so the worker doesn't touch the
    // report pointer, which belongs to the caller.
    const QString title = report && !report->title.isEmpty() ? report->title : name;
    const QString company = report ? report->company.value(QStringLiteral("name")).toString() : QString();
    const QString subheading = report ? subheading_of(*report) : QString();
    app::ui::jobs::RunOptions options;
    options.label = QStringLiteral("در حال ساخت فایل اکسل ...");
    const QString target = *path;
    const auto outcome = app::ui::jobs::run(
        parent,
        [target, sheets, title, company, subheading](const app::ui::jobs::Progress&, const app::ui::jobs::Cancelled&) {
            try {
                write_workbook(target, sheets, title, company, subheading);
            } catch (const WriteError& e) {
                // The exception is turned into a map so that its permission flag reaches the
                // calling side along with the text. Success returns an empty map, in which the
                // flag reads as false and the error as an empty text.
                return QVariant(QVariantMap{{QStringLiteral("error"), QString::fromUtf8(e.what())},
                                            {QStringLiteral("permission"), e.permission}});
            }
            return QVariant(QVariantMap{});
        },
        options);
    const QVariantMap result = outcome.result.toMap();
    if (result.value(QStringLiteral("permission")).toBool()) {
        app::ui::widgets::error(parent, QStringLiteral("فایل در حال استفاده است (احتمالا در اکسل باز است). آن را ببندید و دوباره تلاش کنید."));
        return;
    }
    // Stopped too late, the writer goes on: the file may still be made.
    if (outcome.detached) {
        tell_going_on(parent, QStringLiteral("فایل اکسل"), *path);
        return;
    }
    // An error reported by the job runner itself comes before the one the writer put in its
    // result.
    const QString failure = outcome.error.isEmpty() ? result.value(QStringLiteral("error")).toString() : outcome.error;
    if (!failure.isEmpty()) {
        app::ui::widgets::error(parent, QStringLiteral("ساخت فایل اکسل ناموفق بود:\n") + failure);
        return;
    }
    tell_saved(parent, QStringLiteral("فایل اکسل ذخیره شد: "), *path);
}

void tell_saved(QWidget* parent, const QString& lead, const QString& path)
{
    // The notice's button may be pressed after the parent is gone; the guarded pointer then yields
    // null instead of a dangling address.
    QPointer<QWidget> owner(parent);
    app::ui::widgets::toast_action(parent, lead + app::ui::widgets::isolate_ltr(path), QStringLiteral("باز کردن پوشه"),
                                   [owner, path] { open_folder(owner, path); }, 8000, QStringLiteral("success"));
    app::ui::widgets::open_url(QUrl::fromLocalFile(path));
}

void tell_going_on(QWidget* parent, const QString& kind, const QString& path)
{
    app::ui::widgets::info(parent, app::ui::jobs::DETACHED_TEXT + QStringLiteral("\n\nاگر ساختش تمام شود، ") + kind
                                       + QStringLiteral(" اینجا ذخیره می‌شود:\n") + app::ui::widgets::isolate_ltr(path));
}

bool open_folder(QWidget* parent, const QString& path)
{
    // The path is made absolute first, so a relative one also gives a usable folder URL.
    const QString folder = QFileInfo(path).absolutePath();
    if (app::ui::widgets::open_url(QUrl::fromLocalFile(folder)))
        return true;
    app::core::log::get(QStringLiteral("root")).warning(QStringLiteral("no opener for folder ") + folder);
    app::ui::widgets::error(parent, QStringLiteral("پوشه باز نشد: برنامه‌ای برای باز کردن پوشه‌ها روی این رایانه پیدا نشد.\n")
                                        + QStringLiteral("فایل در این مسیر است:\n") + app::ui::widgets::isolate_ltr(path));
    return false;
}

void export_table(QWidget* parent, const QString& title, const Columns& columns, const QList<RowMap>& rows,
                  const QList<app::ui::widgets::TotalItem>& totals_items, app::services::base::Context* ctx,
                  const QString& subtitle)
{
    // If building the report fails, the result is empty and the export ends here. Otherwise report
    // owns the document, and it must live until export_sheets returns because that receives a bare
    // pointer to it.
    const auto report = app::ui::widgets::run_safely(
        parent, [&] { return app::reports::engine::table_report(ctx, title, columns, rows, totals_items, subtitle); });
    if (!report)
        return;
    // The name becomes a file name, where a slash would be read as a folder separator; 1403/05/12
    // turns into 1403-05-12.
    const QString name = title + QLatin1Char(' ') + app::core::jalali::today().replace(QLatin1Char('/'), QLatin1Char('-'));
    export_sheets(parent, name, (*report)->sheets, report->get());
}

}  // namespace app::ui::export_
