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

#include "app/core/log.h"
#include "app/services/base/base.h"

#include <QFile>
#include <QStringDecoder>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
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
#include <thread>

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

bool write_all(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

void limit(decltype(RLIMIT_AS) resource, rlim_t value)
{
    const rlimit r{value, value};
    ::setrlimit(resource, &r);
}

struct Pipe {
    int read = -1, write = -1;
    Pipe()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("xls reader: cannot make a pipe");
        read = fds[0];
        write = fds[1];
    }
    ~Pipe()
    {
        close_read();
        close_write();
    }
    void close_read()
    {
        if (read >= 0)
            ::close(read);
        read = -1;
    }
    void close_write()
    {
        if (write >= 0)
            ::close(write);
        write = -1;
    }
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
    const Fd file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        throw std::runtime_error("cannot open " + path.toStdString() + ": " + std::strerror(errno));
    Pipe out, err;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, file.fd, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    const QByteArray program = QFile::encodeName(helper);
    const QByteArray limits_text = _limits_argument(limits).toLatin1();
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>("--read-xls"),
                    const_cast<char*>(limits_text.constData()), nullptr};
    char* envp[] = {const_cast<char*>("LC_ALL=C.UTF-8"), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        throw ReaderFailure(std::string("xls reader: cannot start the helper: ") + std::strerror(spawned));
    out.close_write();
    err.close_write();

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms.load());
    const qint64 cap = limits.max_unpacked_bytes;
    QByteArray output, errors;
    std::string failure;
    char buffer[65536];
    while ((out.read >= 0 || err.read >= 0) && failure.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            failure = "xls reader: timed out";
            break;
        }
        pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
        const int ready = ::poll(fds, 2, int(std::min<qint64>(left, 1000)));
        if (ready < 0 && errno != EINTR) {
            failure = "xls reader: poll failed";
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                (i == 0 ? out : err).close_read();
                continue;
            }
            if (i == 0) {
                if (output.size() + n > cap) {
                    failure = "xls reader: output beyond the limit";
                    break;
                }
                output.append(buffer, n);
            } else if (errors.size() < STDERR_KEEP) {
                errors.append(buffer, std::min<qsizetype>(n, STDERR_KEEP - errors.size()));
            }
        }
    }
    out.close_read();
    err.close_read();

    int status = 0;
    const auto reap = [&] {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    };
    if (!failure.empty()) {
        ::kill(pid, SIGKILL);
        reap();
        throw ReaderFailure(failure);
    }
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR)
            throw ReaderFailure("xls reader: the helper was lost");
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            reap();
            throw ReaderFailure("xls reader: timed out");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFSIGNALED(status))
        throw ReaderFailure("xls reader: ended by signal " + std::to_string(WTERMSIG(status)));
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == EXIT_TOO_LARGE)
        readers::too_large("xls workbook");
    if (code != 0) {
        // The child's one line names the reader's failure as the reader in
        // this process would.
        QString line = QString::fromUtf8(errors).section(QLatin1Char('\n'), 0, 0).left(300);
        if (code == EXIT_UNREADABLE && line.startsWith(QLatin1String("read-xls: ")))
            throw ReaderFailure(line.mid(10).toStdString());
        throw ReaderFailure("xls reader: exit " + std::to_string(code) + ": " + line.toStdString());
    }
    return output;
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
    limit(RLIMIT_AS, rlim_t(2) * 1024 * 1024 * 1024);
    limit(RLIMIT_CPU, 60);
    limit(RLIMIT_CORE, 0);
    limit(RLIMIT_FSIZE, 0);
    const std::optional<ReadLimits> limits = argc >= 3 ? _parse_limits_argument(QString::fromLatin1(argv[2]))
                                                       : std::nullopt;
    if (!limits) {
        std::fputs("read-xls: bad limits argument\n", stderr);
        return EXIT_UNREADABLE;
    }
    try {
        const Rows rows = _sheet_rows_from_xls(QStringLiteral("/proc/self/fd/0"), *limits);
        return write_all(1, _encode_xls_frames(rows)) ? 0 : EXIT_UNREADABLE;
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
