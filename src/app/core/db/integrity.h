#pragma once
// SQLite's integrity check of a whole company file, on a connection of its own.

#include "app/core/db/db.h"

#include <QString>

namespace app::core::db {

// The first line of "PRAGMA integrity_check" ("ok" for an intact file) on a
// new connection to `db`'s file. The check reads every page, most of them
// several times: its page cache is sized to the file (bounded by half the
// memory the system has free), so each page is read from disk once. Raises
// DatabaseError when the file cannot be opened or checked.
QString integrity_check(Database& db);

// The page cache, in KiB, the check uses for a file of `file_bytes` when
// `available_bytes` of memory are free (0: unknown).
qint64 _integrity_cache_kib(qint64 file_bytes, qint64 available_bytes);

}  // namespace app::core::db
