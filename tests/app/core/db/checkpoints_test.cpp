// Deferred checkpoints: the raised threshold reaches this thread's transactions
// on the file only, every connection gets its own back however the scope ends,
// and the end leaves the log copied into the file and empty.
#include "app/core/db/checkpoints.h"
#include "app/core/db/db.h"
#include "support/checkpoints.h"
#include "support/temp_env.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <optional>
#include <stdexcept>
#include <thread>

using namespace app::core::db;
using testing_support::TempEnv;
using testing_support::write_threshold;

namespace {

constexpr int PAGE = 4096;
constexpr int RAISED = 5000;
constexpr int FORMER = 2000;  // a threshold of the connection's own, not SQLite's default
constexpr int ROWS = 600;     // about 3000 log pages: well past the default 1000

class CheckpointScopeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.write([](Connection& c) { c.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, data BLOB)")); });
    }

    QList<int> pooled_thresholds() { return testing_support::pooled_thresholds(db); }
    // Rows of 16 KiB, one transaction each: about five log pages a row.
    void add_rows(int n)
    {
        for (int i = 0; i < n; ++i)
            db.write([](Connection& c) {
                c.execute(QStringLiteral("INSERT INTO t (data) VALUES (randomblob(16384))"));
            });
    }
    qint64 wal_pages() const { return QFileInfo(path + QStringLiteral("-wal")).size() / PAGE; }
    qint64 rows() { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toLongLong(); }
    // A setting of the connection a write transaction begun now runs on.
    int write_pragma(const char* name)
    {
        return db.write([name](Connection& c) {
            return c.scalar(QStringLiteral("PRAGMA ") + QLatin1String(name)).toInt();
        });
    }

    TempEnv env;
    QString path = env.root() + QStringLiteral("/company.db");
    Database db {path};
};

TEST_F(CheckpointScopeTest, RaisesOnlyThisThreadsTransactionsOnItsFile)
{
    ASSERT_EQ(db.scalar(QStringLiteral("PRAGMA page_size")).toInt(), PAGE);
    // Without a scope the log is copied back and begun again near 1000 pages.
    add_rows(ROWS);
    EXPECT_LT(wal_pages(), 1500);
    {
        DeferredCheckpoints scope(db, qint64(RAISED) * PAGE);
        EXPECT_EQ(scope.pages(), RAISED);
        EXPECT_EQ(write_threshold(db), RAISED);
        // A run of small transactions keeps its statement journals in memory,
        // and the connection's cache.
        EXPECT_EQ(write_pragma("temp_store"), 2);
        EXPECT_NE(write_pragma("cache_size"), -LONG_WRITE_CACHE_KIB);
        // Reads, another thread's writes and another handle's writes keep theirs.
        EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA wal_autocheckpoint")).toInt(), 1000);
        int other_thread = 0;
        std::thread([&] { other_thread = write_threshold(db); }).join();
        EXPECT_EQ(other_thread, 1000);
        Database other_handle(path);
        EXPECT_EQ(write_threshold(other_handle), 1000);
        {
            // A second scope on the same file and thread does nothing, its end included.
            DeferredCheckpoints inner(db);
            EXPECT_EQ(inner.pages(), 0);
        }
        EXPECT_EQ(write_threshold(db), RAISED);
        add_rows(ROWS);
        EXPECT_GT(wal_pages(), 2500);
        EXPECT_FALSE(pooled_thresholds().contains(RAISED));
    }
    EXPECT_EQ(wal_pages(), 0);
    EXPECT_EQ(write_threshold(db), 1000);
    EXPECT_EQ(write_pragma("temp_store"), 0);
    EXPECT_EQ(rows(), 2 * ROWS);
}

enum class Ending { Normal, ThrowInsideAWrite, ThrowBetweenWrites };

class CheckpointScopeEndings : public CheckpointScopeTest, public ::testing::WithParamInterface<Ending> {};

// However the scope ends, the connection has its former threshold, page cache
// and temporary storage again, every committed row stays, and the log has been
// copied into the file and emptied.
TEST_P(CheckpointScopeEndings, RestoreTheThresholdAndEmptyTheLog)
{
    db.write([](Connection& c) { c.execute(QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(FORMER)); });
    ASSERT_EQ(write_threshold(db), FORMER);
    const int own_cache = write_pragma("cache_size");
    ASSERT_LT(own_cache, 0);
    ASSERT_EQ(write_pragma("temp_store"), 0);
    qint64 seen_inside = 0;
    try {
        DeferredCheckpoints scope(db, qint64(RAISED) * PAGE, DeferredCheckpoints::Transactions::Large);
        add_rows(ROWS);
        seen_inside = wal_pages();
        EXPECT_EQ(write_threshold(db), RAISED);
        EXPECT_EQ(write_pragma("cache_size"), -LONG_WRITE_CACHE_KIB);
        EXPECT_EQ(write_pragma("temp_store"), 2);  // memory
        if (GetParam() == Ending::ThrowInsideAWrite)
            db.write([](Connection& c) {
                c.execute(QStringLiteral("INSERT INTO t (data) VALUES (randomblob(16384))"));
                throw std::runtime_error("row failed");
            });
        if (GetParam() == Ending::ThrowBetweenWrites)
            throw std::runtime_error("run failed");
    } catch (const std::runtime_error&) {
        EXPECT_NE(GetParam(), Ending::Normal);
    }
    EXPECT_GT(seen_inside, 2500);
    EXPECT_EQ(wal_pages(), 0);
    EXPECT_EQ(write_threshold(db), FORMER);
    EXPECT_EQ(write_pragma("cache_size"), own_cache);
    EXPECT_EQ(write_pragma("temp_store"), 0);
    EXPECT_FALSE(pooled_thresholds().contains(RAISED));
    EXPECT_EQ(rows(), ROWS);
}

INSTANTIATE_TEST_SUITE_P(Endings, CheckpointScopeEndings,
                         ::testing::Values(Ending::Normal, Ending::ThrowInsideAWrite, Ending::ThrowBetweenWrites));

// A reader still on the log when the scope ends is neither failed nor held up
// long: the log is copied as far as it can be and emptied by a later checkpoint.
TEST_F(CheckpointScopeTest, AReaderOnTheLogAtTheEndKeepsReading)
{
    std::optional<DeferredCheckpoints> scope;
    scope.emplace(db, qint64(RAISED) * PAGE);
    add_rows(ROWS);
    Lease reader = db.connect();
    qint64 read = 0;
    qint64 end_ms = -1;
    reader->each(QStringLiteral("SELECT id FROM t"), {}, [&](const Row&) {
        if (++read == 1) {
            QElapsedTimer timer;
            timer.start();
            scope.reset();
            end_ms = timer.elapsed();
        }
    });
    EXPECT_EQ(read, ROWS);
    EXPECT_GE(end_ms, 0);
    EXPECT_LT(end_ms, 5000);
    EXPECT_EQ(write_threshold(db), 1000);
    add_rows(1);
    EXPECT_EQ(rows(), ROWS + 1);
}

}  // namespace
