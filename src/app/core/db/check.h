#pragma once
// The full integrity check of a company file.
#include <QString>

#include "app/core/db/db.h"

#include <functional>

namespace app::core::db {

// Told now and then how far the check has come, as an estimate of the bytes of
// the file gone through and the file's size (the estimate stays below the size
// until the check ends); answering true stops the check.
using CheckTick = std::function<bool(qint64 done, qint64 total)>;

// A check stopped by its tick.
class CheckStopped : public DatabaseError {
public:
    CheckStopped() : DatabaseError("integrity check stopped") {}
};

// SQLite's full integrity check of the file at `path`, opened read-only: every
// page, every table, every index against its table. Answers "ok" or the first
// finding. The check visits each index in its table's order, which thrashes a
// small page cache: the file is read through a memory map when `own_file` says
// that nobody else writes or shortens it under us (a file this process made
// and holds, a finished backup), and through a page cache sized to the file
// (bounded by the memory available) otherwise.
QString integrity_check(const QString& path, bool own_file, const CheckTick& tick = {});
// The same check in bounded memory whatever the file's size: no memory map and
// a page cache of BOUNDED_CHECK_CACHE_KIB, on a connection of its own (the
// health page's check of the open company, which may be very large).
inline constexpr int BOUNDED_CHECK_CACHE_KIB = 32 * 1024;
QString bounded_integrity_check(const QString& path, const CheckTick& tick = {});
// Whether a write-ahead log or rollback journal lies beside the file: a
// program may still be writing it.
bool has_side_file(const QString& path);

}  // namespace app::core::db
