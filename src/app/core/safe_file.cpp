#include "app/core/safe_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app::core::safe_file {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

std::runtime_error failure(const QString& what, const QString& path)
{
    return std::runtime_error((what + QStringLiteral(" ") + path + QStringLiteral(": ") + last_error()).toStdString());
}

}  // namespace

QString last_error() { return QString::fromLocal8Bit(std::strerror(errno)); }

Held::Held(const QString& path) : path_(path)
{
    fd_ = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throw failure(QStringLiteral("cannot create"), path);
    // Exactly owner-only, whatever the umask would have left.
    if (::fchmod(fd_, 0600) != 0) {
        const auto error = failure(QStringLiteral("cannot restrict"), path);
        ::unlink(native(path).constData());
        ::close(fd_);
        fd_ = -1;
        throw error;
    }
    // Only this process could have the new file; the lock cannot be refused.
    ::flock(fd_, LOCK_EX | LOCK_NB);
}

Held::~Held()
{
    if (!keep_ && !path_.isEmpty())
        ::unlink(native(path_).constData());
    if (fd_ >= 0)
        ::close(fd_);
}

void Held::write(const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t done = ::write(fd_, data, size_t(size));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            throw failure(QStringLiteral("cannot write"), path_);
        }
        data += done;
        size -= done;
        written_ += done;
    }
}

void Held::write_behind()
{
    if (written_ <= behind_)
        return;
    ::sync_file_range(fd_, behind_, written_ - behind_, SYNC_FILE_RANGE_WRITE);
    behind_ = written_;
}

void Held::sync()
{
    if (::fsync(fd_) != 0)
        throw failure(QStringLiteral("cannot sync"), path_);
}

void Held::sync_data()
{
    if (::fdatasync(fd_) != 0)
        throw failure(QStringLiteral("cannot sync"), path_);
}

void Held::commit_as(const QString& final_path)
{
    if (::rename(native(path_).constData(), native(final_path).constData()) != 0)
        throw failure(QStringLiteral("cannot rename to ") + final_path, path_);
    keep_ = true;
    sync_dir(QFileInfo(final_path).absolutePath());
}

bool sync_dir(const QString& folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool sync_file(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool set_mtime(const QString& path, const QDateTime& when)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    timespec time{};
    time.tv_sec = time_t(ms / 1000);
    time.tv_nsec = long(ms % 1000) * 1000000L;
    const timespec times[2] = {time, time};
    return ::utimensat(AT_FDCWD, native(path).constData(), times, 0) == 0;
}

void remove_companions(const QString& path)
{
    for (const char* side : {"-wal", "-shm", "-journal"})
        ::unlink(native(path + QLatin1String(side)).constData());
}

bool remove_if_unheld(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) {
            remove_companions(path);  // companions whose file is already gone
            return false;
        }
        return false;
    }
    bool removed = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        removed = ::unlink(native(path).constData()) == 0;
        remove_companions(path);
    }
    ::close(fd);
    return removed;
}

}  // namespace app::core::safe_file
