/*
 * Runs SQLite's integrity check on a connection of its own, with a page cache sized from the file
 * and the free memory, and returns the first row of the result. SQLite failures are thrown as
 * DatabaseError.
 */
#include "app/core/db/integrity.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>

namespace app::core::db {

namespace {

// SQLite's own default: 2000 KiB.
constexpr qint64 DEFAULT_CACHE_KIB = 2000;

// MemAvailable of /proc/meminfo in bytes; 0 when it cannot be read.
qint64 available_memory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : meminfo.readAll().split('\n')) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        const QList<QByteArray> parts = line.simplified().split(' ');
        return parts.size() >= 2 ? parts.at(1).toLongLong() * 1024 : 0;
    }
    return 0;
}

class Handle {
public:
    explicit Handle(sqlite3* db) : db_(db) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { sqlite3_close_v2(db_); }
    sqlite3* get() const { return db_; }

private:
    sqlite3* db_;
};

// The message is copied into the exception before unwinding lets Handle close the connection that
// owns it.
[[noreturn]] void fail(sqlite3* db, const char* what)
{
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_ERROR;
    throw DatabaseError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"), code);
}

}  // namespace

// A 160 MiB file asks for 163840 + 10240 + 1024 = 175104 KiB; with 200 MiB available, half of that
// caps it at 102400. Zero available means unknown, so no cap.
qint64 _integrity_cache_kib(qint64 file_bytes, qint64 available_bytes)
{
    // A little above the file, for the check's own bookkeeping pages.
    qint64 wanted = file_bytes / 1024 + file_bytes / 1024 / 16 + 1024;
    if (available_bytes > 0)
        wanted = std::min(wanted, available_bytes / 2 / 1024);
    // The floor is applied last and wins over the memory cap.
    return std::max(wanted, DEFAULT_CACHE_KIB);
}

QString integrity_check(Database& db)
{
    const QString path = db.path();
    sqlite3* raw = nullptr;
    // Without the create flag, a missing file is an error instead of a new empty database.
    const int flags = (db.is_read_only() ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX
                      | SQLITE_OPEN_EXRESCODE;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    // Taken over before the result is tested, since a failed open can still leave a handle to
    // close.
    Handle handle(raw);
    if (rc != SQLITE_OK)
        fail(raw, "cannot open for the integrity check");
    sqlite3_busy_timeout(raw, BUSY_TIMEOUT_MS);
    // Recent pages may still be only in the write-ahead log.
    qint64 bytes = QFileInfo(path).size();
    const QFileInfo wal(path + QStringLiteral("-wal"));
    if (wal.exists())
        bytes += wal.size();
    // A negative cache_size counts KiB, a positive one pages.
    const QByteArray cache =
        "PRAGMA cache_size=-" + QByteArray::number(_integrity_cache_kib(bytes, available_memory()));
    if (sqlite3_exec(raw, cache.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(raw, "cannot size the page cache");
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &stmt, nullptr) != SQLITE_OK)
        fail(raw, "cannot prepare the integrity check");
    const int step = sqlite3_step(stmt);
    QString first;
    if (step == SQLITE_ROW)
        first = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    // Finalized before fail can throw, or the statement would leak.
    sqlite3_finalize(stmt);
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        fail(raw, "integrity check failed");
    return first;
}

}  // namespace app::core::db
