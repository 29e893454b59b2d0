// Legacy xls workbooks read in a child process.
//
// FreeXL over-reads its buffers on crafted BIFF strings, so the program never
// parses an xls file itself: it starts the xls reader child (beside its own
// executable) with the workbook on standard input and nothing else open, and
// reads the workbook's worksheets back as frames (app/core/xls_frames.h). The
// frames are untrusted input: every length is checked and the whole output is
// capped. A child that fails, crashes, hangs or writes a bad frame is one
// reader failure among others. The sheet the import wants is chosen here, by
// its header score.
#include "app/services/bill_import/bill_import.h"

#include "app/core/child_process.h"
#include "app/core/log.h"
#include "app/core/platform.h"
#include "app/core/xls_frames.h"
#include "app/services/base/base.h"

#include <QFile>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>

namespace app::services::bill_import {

namespace {

namespace readers = app::core::readers;
namespace frames = app::core::xls_frames;
using readers::ReaderFailure;

constexpr qsizetype STDERR_KEEP = 4096;
// The dynamic loader's exit when a library the reader needs is missing; the
// reader's own exits are 0, EXIT_UNREADABLE and EXIT_TOO_LARGE.
constexpr int EXIT_LOADER_FAILED = 127;

std::mutex helper_mutex;
QString helper_path;
std::atomic_int timeout_ms{120000};

QString reader_beside_program()
{
    const std::string program = core::platform::executable_path();
    const size_t slash = program.rfind('/');
    if (slash == std::string::npos)
        return {};
    return QFile::decodeName(QByteArray::fromStdString(program.substr(0, slash + 1) + std::string(frames::READER_NAME)));
}

frames::Limits child_limits(const ReadLimits& l)
{
    return {l.max_file_bytes, l.max_unpacked_bytes, l.max_rows, l.max_columns, l.max_cells};
}

class FrameReader {
public:
    FrameReader(const QByteArray& bytes, const ReadLimits& limits) : b_(bytes), limits_(limits) {}

    // One worksheet, up to its end mark.
    Rows sheet()
    {
        Rows out;
        qint64 cells = 0;
        for (;;) {
            const char kind = byte();
            if (kind == frames::SHEET_END)
                break;
            if (kind != frames::ROW)
                bad("row marker");
            if (qint64(out.size()) >= limits_.max_rows)
                bad("more rows than the limits allow");
            const quint32 n = u32();
            if (qint64(n) > limits_.max_columns)
                bad("more columns than the limits allow");
            cells += n;
            if (cells > limits_.max_cells)
                bad("more cells than the limits allow");
            Row row;
            row.reserve(n);
            for (quint32 c = 0; c < n; ++c)
                row.append(cell());
            out.append(std::move(row));
        }
        return out;
    }

    // Every worksheet up to the workbook's end mark, each offered to the chooser.
    void book(readers::SheetChooser& chooser)
    {
        while (peek() != frames::BOOK_END)
            chooser.offer(sheet());
        ++at_;
    }

    void finish() const
    {
        if (at_ != b_.size())
            bad("bytes after the end");
    }

private:
    [[noreturn]] static void bad(const char* what)
    {
        throw ReaderFailure(std::string("xls reader: bad frame (") + what + ")");
    }
    void need(qsizetype n) const
    {
        if (n < 0 || n > b_.size() - at_)
            bad("truncated");
    }
    char byte()
    {
        need(1);
        return b_[at_++];
    }
    char peek() const
    {
        need(1);
        return b_[at_];
    }
    quint32 u32()
    {
        need(4);
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v |= quint32(quint8(b_[at_ + i])) << (8 * i);
        at_ += 4;
        return v;
    }
    QVariant cell()
    {
        switch (byte()) {
        case frames::CELL_NULL: return QVariant();
        case frames::CELL_REAL: {
            need(8);
            quint64 bits = 0;
            for (int i = 0; i < 8; ++i)
                bits |= quint64(quint8(b_[at_ + i])) << (8 * i);
            at_ += 8;
            double d = 0;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        case frames::CELL_TEXT: {
            const quint32 n = u32();
            need(qsizetype(n));
            QString s = utf8_.decode(QByteArrayView(b_.constData() + at_, n));
            if (utf8_.hasError())
                bad("text is not UTF-8");
            at_ += n;
            return s;
        }
        case frames::CELL_FORMULA: return QVariant::fromValue(UnreadFormula());
        default: bad("cell type");
        }
    }

    const QByteArray& b_;
    const ReadLimits& limits_;
    qsizetype at_ = 0;
    QStringDecoder utf8_{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};


// A reader that cannot start is a fault of the installation, not of the file:
// the user reads what to do, and the path and the system's words go to the log.
[[noreturn]] void cannot_start(const QString& detail)
{
    core::log::get(QStringLiteral("app.services.bill_import")).warning(QStringLiteral("xls reader: ") + detail);
    const QString told =
        QStringLiteral("خواندن فایل‌های قدیمی xls به خواننده XLS نیاز دارد که نصب نیست یا اجرا نمی‌شود؛ نصب برنامه را دوباره اجرا کنید.");
    throw ReaderFailure(told.toStdString());
}

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The child's output, or a reader failure naming how it ended.
QByteArray run_child(const QString& helper, const QString& path, const ReadLimits& limits)
{
    namespace cp = core::child_process;
    const Fd file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        throw std::runtime_error("cannot open " + path.toStdString() + ": " + std::strerror(errno));
    cp::SpawnSpec spec;
    spec.program = QFile::encodeName(helper).toStdString();
    spec.args = {std::string(frames::MODE_ARGUMENT), frames::limits_argument(child_limits(limits))};
    spec.env = std::vector<std::string>{"LC_ALL=C.UTF-8"};
    spec.stdin_fd = file.fd;
    std::optional<cp::Child> started;
    try {
        started.emplace(cp::Child::spawn(spec));
    } catch (const cp::SpawnError& e) {
        cannot_start(QStringLiteral("cannot start the helper: ") + QString::fromLocal8Bit(e.what()));
    }
    cp::Child& child = *started;

    const auto deadline = cp::Clock::now() + std::chrono::milliseconds(timeout_ms.load());
    const cp::Collected got = cp::collect(child, deadline, size_t(limits.max_unpacked_bytes), STDERR_KEEP);
    if (!got.failure.empty()) {
        child.kill_and_reap(std::chrono::seconds(5));
        throw ReaderFailure("xls reader: " + got.failure);
    }
    const std::optional<int> ended = child.wait_until(deadline);
    if (!ended) {
        child.kill_and_reap(std::chrono::seconds(5));
        throw ReaderFailure("xls reader: timed out");
    }
    const int status = *ended;
    if (status < 0)
        throw ReaderFailure("xls reader: the helper was lost");
    if (WIFSIGNALED(status))
        throw ReaderFailure("xls reader: ended by signal " + std::to_string(WTERMSIG(status)));
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == frames::EXIT_TOO_LARGE)
        readers::too_large("xls workbook");
    if (code != 0) {
        // The child's one line names the reader's failure as the reader in
        // this process would.
        QString line = QString::fromUtf8(got.err).section(QLatin1Char('\n'), 0, 0).left(300);
        if (code == EXIT_LOADER_FAILED)
            cannot_start(QStringLiteral("the helper %1 did not start (exit %2): %3")
                             .arg(helper, QString::number(code), line));
        const QString prefix = QString::fromLatin1(frames::ERROR_PREFIX.data(), qsizetype(frames::ERROR_PREFIX.size()));
        if (code == frames::EXIT_UNREADABLE && line.startsWith(prefix))
            throw ReaderFailure(line.mid(prefix.size()).toStdString());
        throw ReaderFailure("xls reader: exit " + std::to_string(code) + ": " + line.toStdString());
    }
    return QByteArray::fromStdString(got.out);
}

}  // namespace

void set_xls_helper(const QString& path)
{
    std::lock_guard lock(helper_mutex);
    helper_path = path;
}

QString xls_helper()
{
    std::lock_guard lock(helper_mutex);
    if (helper_path.isEmpty())
        helper_path = reader_beside_program();
    return helper_path;
}

void _set_xls_timeout_ms(int ms) { timeout_ms = ms; }

QString _limits_argument(const ReadLimits& l)
{
    return QString::fromStdString(frames::limits_argument(child_limits(l)));
}

std::optional<ReadLimits> _parse_limits_argument(const QString& text)
{
    const std::optional<frames::Limits> parsed = frames::parse_limits_argument(text.toStdString());
    if (!parsed)
        return std::nullopt;
    ReadLimits l;
    l.max_file_bytes = parsed->max_file_bytes;
    l.max_unpacked_bytes = parsed->max_unpacked_bytes;
    l.max_rows = parsed->max_rows;
    l.max_columns = parsed->max_columns;
    l.max_cells = parsed->max_cells;
    return l;
}

QByteArray _encode_xls_frames(const Rows& rows)
{
    frames::Writer writer;
    for (const Row& row : rows) {
        writer.begin_row(quint32(row.size()));
        for (const QVariant& v : row) {
            if (_is_unread_formula(v))
                writer.unread_formula();
            else if (!v.isValid() || v.isNull())
                writer.null_cell();
            else if (v.typeId() == QMetaType::Double)
                writer.real(v.toDouble());
            else
                writer.text(v.toString().toStdString());
        }
    }
    writer.end_sheet();
    return QByteArray::fromStdString(writer.bytes());
}

Rows _decode_xls_frames(const QByteArray& bytes, const ReadLimits& limits)
{
    if (bytes.size() > limits.max_unpacked_bytes)
        throw ReaderFailure("xls reader: output beyond the limit");
    FrameReader reader(bytes, limits);
    Rows rows = reader.sheet();
    reader.finish();
    return rows;
}

Rows _decode_xls_book(const QByteArray& bytes, const ReadLimits& limits)
{
    if (bytes.size() > limits.max_unpacked_bytes)
        throw ReaderFailure("xls reader: output beyond the limit");
    FrameReader reader(bytes, limits);
    readers::SheetChooser chooser(_sheet_score);
    reader.book(chooser);
    reader.finish();
    return chooser.take();
}

Rows _rows_from_xls_child(const QString& path, const ReadLimits& limits)
{
    const QString helper = xls_helper();
    if (helper.isEmpty())
        cannot_start(QStringLiteral("no helper program beside the executable"));
    const QByteArray output = run_child(helper, path, limits);
    try {
        return _decode_xls_book(output, limits);
    } catch (const ReaderFailure& e) {
        core::log::get(QStringLiteral("app.services.bill_import")).warning(QString::fromUtf8(e.what()));
        throw;
    }
}

}  // namespace app::services::bill_import
