#pragma once
// Copies of a company file for backups and data-folder moves, made by SQLite's
// online backup so that they are consistent while the file is in use.
#include <QString>

namespace app::core::db {

// Online copy of the whole file at `source` written straight into `dest` (an
// empty file or none), without syncing: the caller syncs it and moves it into
// place. The copy is left in rollback-journal mode. With `read_only_source` the
// source is only read, its log included, and never checkpointed.
void backup_into(const QString& source, const QString& dest, bool read_only_source = false);

// Moves what stands in the write-ahead log of the file at `path` into the file
// itself and lets the last connection remove the log; true when no log with
// content is left beside it (nobody else holds the file open).
bool fold_wal(const QString& path);

}  // namespace app::core::db
