#include "app/core/db/checkpoints.h"
#include "app/core/db/internal.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace app::core::db {

namespace {

struct CheckpointDeferral {
    const Engine* engine;
    int pages;
    bool large;
};

// What a connection of a long run had of its own before its BEGIN.
struct LongWriteSettings {
    sqlite3* conn;
    int threshold;   // 0: not raised
    int cache;       // 0: not grown
    int temp_store;  // -1: not changed
};

// The files on which this thread's transactions checkpoint less often, and the
// connections of its open transactions that took the raised threshold.
thread_local std::vector<CheckpointDeferral> deferrals_on_this_thread;
thread_local std::vector<LongWriteSettings> raised_on_this_thread;

int pragma_value(sqlite3* conn, const char* pragma)
{
    sqlite3_stmt* stmt = nullptr;
    int value = 0;
    if (sqlite3_prepare_v2(conn, pragma, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
}

void set_pragma(sqlite3* conn, const char* pragma, int value)
{
    const std::string sql = std::string("PRAGMA ") + pragma + "=" + std::to_string(value);
    sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, nullptr);
}

// SQLite's values of PRAGMA temp_store.
constexpr int TEMP_STORE_MEMORY = 2;

}  // namespace

namespace detail {

void defer_checkpoints_of(const Engine* engine, sqlite3* conn)
{
    if (deferrals_on_this_thread.empty())
        return;
    const auto it = std::find_if(deferrals_on_this_thread.begin(), deferrals_on_this_thread.end(),
                                 [engine](const CheckpointDeferral& d) { return d.engine == engine; });
    if (it == deferrals_on_this_thread.end())
        return;
    LongWriteSettings own{conn, 0, 0, -1};
    const int threshold = pragma_value(conn, "PRAGMA wal_autocheckpoint");
    if (threshold > 0 && threshold < it->pages) {
        sqlite3_wal_autocheckpoint(conn, it->pages);
        own.threshold = threshold;
    }
    if (it->large) {
        // A negative size counts KiB (SQLite's default); a size set in pages is left alone.
        const int cache = pragma_value(conn, "PRAGMA cache_size");
        if (cache < 0 && -cache < LONG_WRITE_CACHE_KIB) {
            set_pragma(conn, "cache_size", -LONG_WRITE_CACHE_KIB);
            own.cache = cache;
        }
    }
    const int temp_store = pragma_value(conn, "PRAGMA temp_store");
    if (temp_store != TEMP_STORE_MEMORY) {
        // Taken by the BEGIN that follows, for the whole transaction.
        set_pragma(conn, "temp_store", TEMP_STORE_MEMORY);
        own.temp_store = temp_store;
    }
    if (!own.threshold && !own.cache && own.temp_store < 0)
        return;
    raised_on_this_thread.push_back(own);
}

void restore_checkpoints_of(sqlite3* conn)
{
    const auto it = std::find_if(raised_on_this_thread.begin(), raised_on_this_thread.end(),
                                 [conn](const LongWriteSettings& r) { return r.conn == conn; });
    if (it == raised_on_this_thread.end())
        return;
    if (it->threshold)
        sqlite3_wal_autocheckpoint(conn, it->threshold);
    // The smaller size frees the pages the write held above it.
    if (it->cache)
        set_pragma(conn, "cache_size", it->cache);
    if (it->temp_store >= 0)
        set_pragma(conn, "temp_store", it->temp_store);
    raised_on_this_thread.erase(it);
}

}  // namespace detail

DeferredCheckpoints::DeferredCheckpoints(Database& db, qint64 wal_bytes, Transactions transactions) : db_(db)
{
    if (db_.is_read_only())
        return;
    const Engine* engine = db_.engine_.get();
    if (std::any_of(deferrals_on_this_thread.begin(), deferrals_on_this_thread.end(),
                    [engine](const CheckpointDeferral& d) { return d.engine == engine; }))
        return;
    const qint64 page_size = db_.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
    pages_ = int(std::clamp<qint64>(wal_bytes / std::max<qint64>(page_size, 512), 1, 1 << 20));
    deferrals_on_this_thread.push_back({engine, pages_, transactions == Transactions::Large});
}

DeferredCheckpoints::~DeferredCheckpoints()
{
    if (pages_ == 0)
        return;
    const Engine* engine = db_.engine_.get();
    std::erase_if(deferrals_on_this_thread, [engine](const CheckpointDeferral& d) { return d.engine == engine; });
    try {
        Lease lease = db_.connect();
        sqlite3* conn = lease.conn().db_;
        // TRUNCATE copies the log and empties its file; unlike the automatic
        // checkpoint it takes the write lock, briefly, and waits at most a moment
        // for it and for readers still on the log (a reader is never blocked).
        sqlite3_busy_timeout(conn, END_CHECKPOINT_WAIT_MS);
        int log_pages = -1, copied = -1;
        const int rc = sqlite3_wal_checkpoint_v2(conn, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log_pages, &copied);
        sqlite3_busy_timeout(conn, BUSY_TIMEOUT_MS);
        if ((rc & 0xff) == SQLITE_BUSY)
            logger().info(QStringLiteral("write-ahead log left at %1 pages (%2 copied): the file is in use")
                              .arg(log_pages)
                              .arg(copied));
        else if (rc != SQLITE_OK)
            logger().warning(QStringLiteral("checkpoint after a long write run failed: ")
                             + QString::fromUtf8(sqlite3_errmsg(conn)));
    } catch (const std::exception& e) {
        logger().warning(QStringLiteral("checkpoint after a long write run failed: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace app::core::db
