// Legacy xls workbooks read in a child process.
//
// FreeXL over-reads its buffers on crafted BIFF strings, so the program never
// parses an xls file itself: it starts its own executable as
// `--read-xls <limits>` with the workbook on standard input and nothing else
// open, under memory, CPU and file-size limits, and reads the chosen sheet back
// as frames. The frames are untrusted input: every length is checked and the
// whole output is capped. A child that fails, crashes, hangs or writes a bad
// frame is one reader failure among others.
//
// Frames: a row is 'R' and its cell count (u32, little endian), then per cell a
// type byte: 0 null, 1 real (8 bytes, IEEE little endian), 2 text (u32 length and
// UTF-8), 3 a formula cell the reader cannot give. 'E' ends the sheet.
#include "app/services/bill_import/bill_import.h"

#include "app/core/child_process.h"
#include "app/core/log.h"
#include "app/services/base/base.h"

#include <QFile>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

namespace app::services::bill_import {

namespace {

namespace readers = app::core::readers;
using readers::ReaderFailure;

enum : char { CELL_NULL = 0, CELL_REAL = 1, CELL_TEXT = 2, CELL_FORMULA = 3 };
constexpr int EXIT_UNREADABLE = 2;
constexpr int EXIT_TOO_LARGE = 3;
constexpr qsizetype STDERR_KEEP = 4096;

std::mutex helper_mutex;
QString helper_path;
std::atomic_int timeout_ms{120000};

QString own_executable()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? QString::fromLocal8Bit(buffer, n) : QString();
}

void put_u32(QByteArray& out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

class FrameReader {
public:
    FrameReader(const QByteArray& bytes, const ReadLimits& limits) : b_(bytes), limits_(limits) {}

    Rows rows()
    {
        Rows out;
        qint64 cells = 0;
        for (;;) {
            const char kind = byte();
            if (kind == 'E')
                break;
            if (kind != 'R')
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
        if (at_ != b_.size())
            bad("bytes after the end");
        return out;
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
        case CELL_NULL: return QVariant();
        case CELL_REAL: {
            need(8);
            quint64 bits = 0;
            for (int i = 0; i < 8; ++i)
                bits |= quint64(quint8(b_[at_ + i])) << (8 * i);
            at_ += 8;
            double d = 0;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        case CELL_TEXT: {
            const quint32 n = u32();
            need(qsizetype(n));
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString s = utf8.decode(QByteArrayView(b_.constData() + at_, n));
            if (utf8.hasError())
                bad("text is not UTF-8");
            at_ += n;
            return s;
        }
        case CELL_FORMULA: return QVariant::fromValue(UnreadFormula());
        default: bad("cell type");
        }
    }

    const QByteArray& b_;
    const ReadLimits& limits_;
    qsizetype at_ = 0;
};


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
    spec.args = {"--read-xls", _limits_argument(limits).toStdString()};
    spec.env = std::vector<std::string>{"LC_ALL=C.UTF-8"};
    spec.stdin_fd = file.fd;
    std::optional<cp::Child> started;
    try {
        started.emplace(cp::Child::spawn(spec));
    } catch (const cp::SpawnError& e) {
        throw ReaderFailure(std::string("xls reader: cannot start the helper: ") + e.what());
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
    if (code == EXIT_TOO_LARGE)
        readers::too_large("xls workbook");
    if (code != 0) {
        // The child's one line names the reader's failure as the reader in
        // this process would.
        QString line = QString::fromUtf8(got.err).section(QLatin1Char('\n'), 0, 0).left(300);
        if (code == EXIT_UNREADABLE && line.startsWith(QLatin1String("read-xls: ")))
            throw ReaderFailure(line.mid(10).toStdString());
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
        helper_path = own_executable();
    return helper_path;
}

void _set_xls_timeout_ms(int ms) { timeout_ms = ms; }

QString _limits_argument(const ReadLimits& l)
{
    return QStringList{QString::number(l.max_file_bytes), QString::number(l.max_unpacked_bytes),
                       QString::number(l.max_rows), QString::number(l.max_columns), QString::number(l.max_cells)}
        .join(QLatin1Char(','));
}

std::optional<ReadLimits> _parse_limits_argument(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 5)
        return std::nullopt;
    qint64 values[5];
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        values[i] = parts[i].toLongLong(&ok);
        if (!ok || values[i] <= 0)
            return std::nullopt;
    }
    ReadLimits l;
    l.max_file_bytes = values[0];
    l.max_unpacked_bytes = values[1];
    l.max_rows = values[2];
    l.max_columns = values[3];
    l.max_cells = values[4];
    return l;
}

QByteArray _encode_xls_frames(const Rows& rows)
{
    QByteArray out;
    for (const Row& row : rows) {
        out.append('R');
        put_u32(out, quint32(row.size()));
        for (const QVariant& v : row) {
            if (_is_unread_formula(v)) {
                out.append(char(CELL_FORMULA));
            } else if (!v.isValid() || v.isNull()) {
                out.append(char(CELL_NULL));
            } else if (v.typeId() == QMetaType::Double) {
                out.append(char(CELL_REAL));
                const double d = v.toDouble();
                quint64 bits = 0;
                std::memcpy(&bits, &d, sizeof d);
                for (int i = 0; i < 8; ++i)
                    out.append(char((bits >> (8 * i)) & 0xFF));
            } else {
                const QByteArray text = v.toString().toUtf8();
                out.append(char(CELL_TEXT));
                put_u32(out, quint32(text.size()));
                out.append(text);
            }
        }
    }
    out.append('E');
    return out;
}

Rows _decode_xls_frames(const QByteArray& bytes, const ReadLimits& limits)
{
    if (bytes.size() > limits.max_unpacked_bytes)
        throw ReaderFailure("xls reader: output beyond the limit");
    return FrameReader(bytes, limits).rows();
}

Rows _rows_from_xls_child(const QString& path, const ReadLimits& limits)
{
    const QString helper = xls_helper();
    if (helper.isEmpty())
        throw ReaderFailure("xls reader: no helper program");
    const QByteArray output = run_child(helper, path, limits);
    try {
        return _decode_xls_frames(output, limits);
    } catch (const ReaderFailure& e) {
        core::log::get(QStringLiteral("app.services.bill_import")).warning(QString::fromUtf8(e.what()));
        throw;
    }
}

int _read_xls_child(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    // Output to a regular file fails instead of ending the child.
    std::signal(SIGXFSZ, SIG_IGN);
    namespace cp = core::child_process;
    cp::set_limit(RLIMIT_AS, rlim_t(2) * 1024 * 1024 * 1024);
    cp::set_limit(RLIMIT_CPU, 60);
    cp::set_limit(RLIMIT_CORE, 0);
    cp::set_limit(RLIMIT_FSIZE, 0);
    const std::optional<ReadLimits> limits = argc >= 3 ? _parse_limits_argument(QString::fromLatin1(argv[2]))
                                                       : std::nullopt;
    if (!limits) {
        std::fputs("read-xls: bad limits argument\n", stderr);
        return EXIT_UNREADABLE;
    }
    try {
        const Rows rows = _sheet_rows_from_xls(QStringLiteral("/proc/self/fd/0"), *limits);
        const QByteArray frames = _encode_xls_frames(rows);
        return app::core::child_process::write_fully(1, {frames.constData(), size_t(frames.size())}) ? 0 : EXIT_UNREADABLE;
    } catch (const base::ServiceError&) {
        std::fputs("read-xls: workbook beyond the limits\n", stderr);
        return EXIT_TOO_LARGE;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "read-xls: %s\n", e.what());
        return EXIT_UNREADABLE;
    } catch (...) {
        std::fputs("read-xls: unknown failure\n", stderr);
        return EXIT_UNREADABLE;
    }
}

}  // namespace app::services::bill_import
