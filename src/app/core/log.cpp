/*
 * Appends log records to one file shared by all loggers, rotating it by size and moving to a
 * fallback file when the disk refuses. The destination is a single Sink, and its fields are read
 * and changed under its mutex. Logger methods drop low levels, take the mutex and pass the record
 * to write_locked, which formats it, rotates if needed, then writes and flushes. The set-up
 * functions replace the open file; while there is none, records are dropped.
 */
#include "app/core/log.h"

#include "app/core/platform.h"

#include <QDateTime>
#include <QFile>
#include <mutex>
#include <stdexcept>

namespace app::core::log {

namespace {

struct Sink {
    // Timed so that write_within can give up waiting. It is not recursive: code that runs while it
    // is held must not log or call functions such as current_path, or the thread would block on
    // itself.
    std::timed_mutex mutex;
    // Null means that no log is set up; path may still hold the last name used.
    std::unique_ptr<QFile> file;
    QString path;
    qint64 max_bytes = 0;
    int backups = 0;
    // Permission for one move to the fallback file, used up by the first attempt.
    bool may_fall_back = false;
};

// Created at the first call, which the language makes thread-safe, so logging works even from the
// initialisation of other static objects.
Sink& sink()
{
    static Sink s;
    return s;
}

const char* level_name(Level level)
{
    switch (level) {
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warning: return "WARNING";
    case Level::Error: return "ERROR";
    case Level::Critical: return "CRITICAL";
    }
    return "INFO";
}

// Caller holds the mutex.
void rotate(Sink& s)
{
    s.file->close();
    QFile::remove(s.path + QLatin1Char('.') + QString::number(s.backups));
    // Goes from the highest number down because QFile::rename does not replace an existing file.
    // With 5 backups, .5 has been deleted, then .4 becomes .5 and so on to .1 becoming .2, which
    // leaves .1 free for the current file.
    for (int i = s.backups - 1; i >= 1; --i) {
        const QString from = s.path + QLatin1Char('.') + QString::number(i);
        if (QFile::exists(from))
            QFile::rename(from, s.path + QLatin1Char('.') + QString::number(i + 1));
    }
    if (s.backups > 0)
        QFile::rename(s.path, s.path + QStringLiteral(".1"));
    else
        QFile::remove(s.path);
    s.file->setFileName(s.path);
    // If the file cannot be opened again the log counts as not set up, and records are dropped
    // until the next set-up.
    if (!s.file->open(QIODevice::Append | QIODevice::WriteOnly))
        s.file.reset();
}

}  // namespace

// Uses local time with milliseconds, for example "2024-03-20 08:15:00,042 INFO name: message".
QString format_line(Level level, const QString& logger, const QString& message)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz"));
    return stamp + QLatin1Char(' ') + QLatin1String(level_name(level)) + QLatin1Char(' ') + logger
        + QStringLiteral(": ") + message;
}

void Logger::exception(const QString& message, const QString& trace) const
{
    write(Level::Error, message, trace);
}

namespace {

// Caller holds the mutex. Answers whether the record was written.
bool write_locked(Sink& s, Level level, const QString& logger, const QString& message, const QString& trace)
{
    if (!s.file)
        return false;
    QString text = format_line(level, logger, message);
    if (!trace.isEmpty()) {
        // One line end is taken off the trace, since the record gets its own below and a blank
        // line would follow otherwise.
        text += QLatin1Char('\n') + trace;
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
    }
    text += QLatin1Char('\n');
    const QByteArray bytes = text.toUtf8();
    // Counts UTF-8 bytes, not characters. With a limit of 2000000 and 1999900 bytes in the file, a
    // record of 100 bytes rotates first. A limit of 0 turns rotation off.
    if (s.max_bytes > 0 && s.file->size() + bytes.size() >= s.max_bytes) {
        rotate(s);
        if (!s.file)
            return false;
    }
    // QFile buffers, so a full disk may show only at the flush; both results are needed.
    if (s.file->write(bytes) == bytes.size() && s.file->flush())
        return true;
    // The disk refuses (full, read-only, gone): the record and the ones after it
    // go to the private temporary folder, so that "details were written" stays true.
    const QString fallback = fallback_path();
    if (!s.may_fall_back || fallback.isEmpty() || fallback == s.path)
        return false;
    // Cleared before the fallback is opened, so a failed attempt is not repeated for each later
    // record.
    s.may_fall_back = false;
    auto moved = std::make_unique<QFile>(fallback);
    if (!moved->open(QIODevice::Append | QIODevice::WriteOnly))
        return false;
    // Built before the sink is switched, because it reads the old path and the old file's error
    // text.
    const QByteArray note = format_line(Level::Warning, QStringLiteral("log"),
                                        QStringLiteral("cannot write ") + s.path + QStringLiteral(" (")
                                            + s.file->errorString() + QStringLiteral("); the log continues here"))
                                .toUtf8()
                            + '\n';
    s.file = std::move(moved);
    s.path = fallback;
    s.file->write(note);
    s.file->write(bytes);
    return s.file->flush();
}

}  // namespace

void Logger::write(Level level, const QString& message, const QString& trace) const
{
    if (level < Level::Info)
        return;
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    write_locked(s, level, name_, message, trace);
}

// The wait covers just getting the mutex; once held, the write takes as long as the disk does.
bool Logger::write_within(Level level, const QString& message, std::chrono::milliseconds wait) const
{
    if (level < Level::Info)
        return false;
    Sink& s = sink();
    std::unique_lock lock(s.mutex, wait);
    return lock.owns_lock() && write_locked(s, level, name_, message, {});
}

void setup_file(const QString& path, qint64 max_bytes, int backups)
{
    // Opened before the sink is touched, so a failure throws and leaves the current log in use.
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::Append | QIODevice::WriteOnly))
        throw std::runtime_error("cannot open log file " + path.toStdString() + ": " + file->errorString().toStdString());
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    // Replacing the pointer destroys the previous QFile, which closes it.
    s.file = std::move(file);
    s.path = path;
    s.max_bytes = max_bytes;
    s.backups = backups;
    s.may_fall_back = false;
}

QString fallback_path()
{
    const std::string folder = app::core::platform::private_temp_dir();
    return folder.empty() ? QString() : QString::fromStdString(folder) + QStringLiteral("/app.log");
}

QString current_path()
{
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    return s.file ? s.path : QString();
}

QString setup_with_fallback(const QString& path)
{
    try {
        if (!path.isEmpty()) {
            setup_file(path);
            // Must follow setup_file, which clears the flag, and must lock only now, because
            // setup_file takes the same mutex.
            Sink& s = sink();
            std::lock_guard lock(s.mutex);
            s.may_fall_back = true;
            return path;
        }
    } catch (const std::runtime_error&) {
    }
    const QString fallback = fallback_path();
    if (fallback.isEmpty())
        throw std::runtime_error("no folder takes the program log");
    // Outside the try block, so a failure here reaches the caller. The flag stays false, as there
    // is nowhere further to move.
    setup_file(fallback);
    return fallback;
}

void shutdown()
{
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    s.file.reset();
}

bool is_set_up()
{
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    return s.file != nullptr;
}

}  // namespace app::core::log
