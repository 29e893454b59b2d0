#pragma once
// A long run of write transactions: fewer write-ahead log checkpoints, and
// statement journals and a page cache that suit large transactions.
//
// A connection copies the write-ahead log back into the company file (and
// syncs both) as soon as a commit leaves the log at 1000 pages or more. An
// import that commits every row on its own writes about 18 pages a row (the
// bill, its indexes, the audit entry), so every fiftieth row also pays for a
// checkpoint, and the pages that many rows touch (index pages) are copied
// again at each one. `DeferredCheckpoints` lets such a run checkpoint less
// often and once at its end:
//
// * While it lives, every transaction the creating thread begins on the file
//   (`Database::begin`, `write`) checkpoints only once the log has reached
//   about `wal_bytes` (DEFERRED_WAL_BYTES by default: 10,240 pages of 4 KiB),
//   which also bounds how large the log grows during the run. The connection
//   takes the raised threshold at BEGIN and gets its own back at COMMIT or
//   ROLLBACK, so a pooled connection lent afterwards to other work, and every
//   other thread's transaction on the same file, keep their threshold.
//   A connection whose automatic checkpoints are off or already rarer is left
//   as it is.
// * Those transactions also keep their statement journals (the pages each
//   statement changes, kept so that a failed statement alone can be undone)
//   in memory rather than in a temporary file. A row changes two dozen pages
//   (the row, a dozen index entries, its audit entry): written to a file made
//   and deleted for each transaction, they cost more system calls than the
//   row itself, even for a run of a transaction a row. Made for
//   `Transactions::Large` (a run of few transactions of thousands of rows
//   each), they also take a page cache of LONG_WRITE_CACHE_KIB: thousands of
//   rows in one transaction would otherwise spill their changed pages into
//   the log before the commit and read them back. At COMMIT or ROLLBACK the
//   connection gets its own settings back, which frees what the write held
//   above them. A run of a transaction a row keeps the connection's cache:
//   giving back the larger one at every row would free the pages the next row
//   reads again.
// * Its end, whatever brings it (the last row, a stop, a failure, an
//   exception), checkpoints once and empties the log file. Readers on other
//   connections are never blocked by it; it waits at most
//   END_CHECKPOINT_WAIT_MS for another writer or for a reader still on the
//   log, and when one stays the log is copied as far as it can be and left for
//   the next checkpoint (a failure here is logged, never raised).
// * Each transaction stays what it was: a commit is as durable as before, and
//   a run stopped or failed keeps every row committed before it.
//
// Make it outside any transaction on the file, on the thread that runs the
// writes; a second one for the same file on the same thread does nothing.

#include <QtGlobal>

#include "app/core/db/db.h"

namespace app::core::db {

inline constexpr qint64 DEFERRED_WAL_BYTES = qint64(40) * 1024 * 1024;
inline constexpr int END_CHECKPOINT_WAIT_MS = 250;
inline constexpr int LONG_WRITE_CACHE_KIB = 32 * 1024;

class DeferredCheckpoints {
public:
    // Large: the run's transactions hold thousands of rows each (see above).
    enum class Transactions { Small, Large };
    explicit DeferredCheckpoints(Database& db, qint64 wal_bytes = DEFERRED_WAL_BYTES,
                                 Transactions transactions = Transactions::Small);
    DeferredCheckpoints(const DeferredCheckpoints&) = delete;
    DeferredCheckpoints& operator=(const DeferredCheckpoints&) = delete;
    ~DeferredCheckpoints();

    // The threshold, in log pages, of this scope's transactions (0 when it does nothing).
    int pages() const { return pages_; }

private:
    Database db_;
    int pages_ = 0;
};

namespace detail {
// Called by `Transaction` (database layer only): before its BEGIN, and when it
// has committed or rolled back (or its BEGIN failed).
void defer_checkpoints_of(const Engine* engine, sqlite3* conn);
void restore_checkpoints_of(sqlite3* conn);
}  // namespace detail

}  // namespace app::core::db
