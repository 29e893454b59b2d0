// Company database connection: queries, transactions, read-only reads, settings, backup copy.
#include "app/core/db/db.h"
#include "app/core/db/schema.h"
#include "support/temp_env.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace app::core::db;
using testing_support::TempEnv;

namespace {

class DbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.write([](Connection& c) {
            c.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, amount BIGINT, ratio FLOAT, data BLOB)"));
            c.execute(QStringLiteral("CREATE TABLE settings (key VARCHAR(64) PRIMARY KEY, value TEXT)"));
            c.execute(QStringLiteral("CREATE TABLE parent (id INTEGER PRIMARY KEY)"));
            c.execute(QStringLiteral("CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER REFERENCES parent (id))"));
        });
    }
    qint64 count() { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toLongLong(); }

    TempEnv env;
    QString path = env.root() + QStringLiteral("/company.db");
    Database db {path};
};

// A row goes into the table it is inserted into, when copies of definitions
// come and go at one place in memory: the insert texts a thread keeps are
// known by the table, not by where its definition lies.
TEST_F(DbTest, InsertGoesToItsOwnTableWhateverCopyOfTheDefinition)
{
    for (const QString& name : {QStringLiteral("first_copy"), QStringLiteral("second_copy")}) {
        Table copy = table(QStringLiteral("settings"));
        copy.name = name;
        db.write([&](Connection& c) {
            for (const QString& statement : copy.create_statements())
                c.execute(statement);
            copy.insert(c, {{QStringLiteral("key"), QStringLiteral("k")}, {QStringLiteral("value"), name}});
        });
    }
    for (const QString& name : {QStringLiteral("first_copy"), QStringLiteral("second_copy")})
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(value) FROM ") + name).toString(), name);
}

// Rows come back as name→value maps with SQLite's types, null as a null QVariant.
TEST_F(DbTest, RowsAreNameValueMaps)
{
    db.write([](Connection& c) {
        c.execute(QStringLiteral("INSERT INTO t (name, amount, ratio, data) VALUES (:n, :a, :r, :d)"),
                  {{QStringLiteral("n"), QStringLiteral("بارنامه")},
                   {QStringLiteral("a"), qint64(12345678901234567)},
                   {QStringLiteral("r"), 0.5},
                   {QStringLiteral("d"), QByteArray("\x00\x01", 2)}});
        c.execute(QStringLiteral("INSERT INTO t (name) VALUES (NULL)"));
    });
    const Rows rows = db.fetchall(QStringLiteral("SELECT id, name, amount AS total, ratio, data FROM t ORDER BY id"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].keys(), (QStringList {"data", "id", "name", "ratio", "total"}));
    EXPECT_EQ(rows[0]["name"].toString(), QStringLiteral("بارنامه"));
    EXPECT_EQ(rows[0]["total"].toLongLong(), 12345678901234567);
    EXPECT_EQ(rows[0]["ratio"].toDouble(), 0.5);
    EXPECT_EQ(rows[0]["data"].toByteArray(), QByteArray("\x00\x01", 2));
    EXPECT_TRUE(rows[1]["name"].isNull());
    EXPECT_TRUE(rows[1]["total"].isNull());
}

// Texts shared between rows come back exactly as stored, whether they repeat, stop
// repeating, are long, empty or null; a repeated column name keeps the last column.
TEST_F(DbTest, RepeatedTextsAndColumnNamesReadAsStored)
{
    QStringList expected;
    db.write([&](Connection& c) {
        for (int i = 0; i < 700; ++i) {
            QVariant name;
            if (i % 97 == 5)
                name = QStringLiteral("");
            else if (i % 89 != 3)
                name = i < 300 ? QStringLiteral("مقصد %1").arg(i % 3) : QStringLiteral("یکتا %1").arg(i);
            if (i == 42)
                name = QStringLiteral("شرح بلند ").repeated(20);
            c.execute(QStringLiteral("INSERT INTO t (id, name) VALUES (:i, :n)"), {{QStringLiteral("i"), i + 1}, {QStringLiteral("n"), name}});
            expected << (name.isNull() ? QStringLiteral("<null>") : name.toString());
        }
    });
    Rows rows = db.fetchall(QStringLiteral("SELECT name, id AS x, name AS x FROM t ORDER BY id"));
    ASSERT_EQ(rows.size(), expected.size());
    for (int i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].keys(), (QStringList {"name", "x"}));
        const QVariant name = rows[i]["name"];
        EXPECT_EQ(name.isNull() ? QStringLiteral("<null>") : name.toString(), expected[i]) << i;
        EXPECT_EQ(rows[i]["x"], rows[i]["name"]) << i;
        EXPECT_EQ(name.isNull(), expected[i] == QStringLiteral("<null>")) << i;
    }
    rows[0]["name"] = QStringLiteral("changed");
    EXPECT_EQ(rows[6]["name"].toString(), expected[6]);
    EXPECT_FALSE(rows[5]["name"].toString().isNull());
}

// No rows: an empty list, and null from fetchone and scalar; a null first column reads as null too.
TEST_F(DbTest, EmptyResults)
{
    EXPECT_TRUE(db.fetchall(QStringLiteral("SELECT * FROM t")).isEmpty());
    EXPECT_FALSE(db.fetchone(QStringLiteral("SELECT * FROM t")).has_value());
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT name FROM t")).isNull());
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT NULL")).isNull());
}

// A missing named parameter is an error, not a silent null.
TEST_F(DbTest, MissingParameterIsRefused)
{
    EXPECT_THROW(db.fetchall(QStringLiteral("SELECT * FROM t WHERE id=:i")), DatabaseError);
    EXPECT_THROW(db.fetchall(QStringLiteral("SELECT * FROM t WHERE id=?"), {{"i", 1}}), DatabaseError);
}

// An exception inside a write scope rolls everything back and reaches the caller unchanged.
TEST_F(DbTest, ExceptionInsideWriteRollsBack)
{
    db.write([](Connection& c) { c.execute(QStringLiteral("INSERT INTO t (name) VALUES ('kept')")); });
    struct Boom : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    EXPECT_THROW(db.write([](Connection& c) {
        c.execute(QStringLiteral("INSERT INTO t (name) VALUES ('lost')"));
        c.execute(QStringLiteral("UPDATE t SET name='changed'"));
        throw Boom("boom");
    }),
                 Boom);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT name FROM t")).toString(), QStringLiteral("kept"));
}

// A transaction left without commit rolls back; its after-commit work never runs.
TEST_F(DbTest, UncommittedTransactionRollsBackAndDropsAfterCommitWork)
{
    bool ran = false;
    {
        Transaction tx = db.begin();
        tx.conn().execute(QStringLiteral("INSERT INTO t (name) VALUES ('x')"));
        tx.conn().after_commit([&] { ran = true; });
    }
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(ran);
}

// After-commit work runs once, after the commit, when the row is visible to other connections.
TEST_F(DbTest, AfterCommitWorkSeesCommittedRows)
{
    qint64 seen = -1;
    db.write([&](Connection& c) {
        c.execute(QStringLiteral("INSERT INTO t (name) VALUES ('x')"));
        c.after_commit([&] { seen = count(); });
        EXPECT_EQ(seen, -1);
    });
    EXPECT_EQ(seen, 1);
}

// Reads on their own connection see committed rows only.
TEST_F(DbTest, ReadsDuringAWriteSeeCommittedRowsOnly)
{
    db.write([&](Connection& c) {
        c.execute(QStringLiteral("INSERT INTO t (name) VALUES ('x')"));
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toLongLong(), 1);
        EXPECT_FALSE(db.fetchone(QStringLiteral("SELECT * FROM t")).has_value());
    });
    EXPECT_TRUE(db.fetchone(QStringLiteral("SELECT * FROM t")).has_value());
}

// A helper given the caller's connection joins its transaction: nothing is committed on its own.
TEST_F(DbTest, JoinedHelperSharesTheCallersTransaction)
{
    auto helper = [&](Connection* conn) {
        db.write(conn, [](Connection& c) { c.execute(QStringLiteral("INSERT INTO t (name) VALUES ('helper')")); });
    };
    EXPECT_THROW(db.write([&](Connection& c) {
        helper(&c);
        throw std::runtime_error("caller fails after the helper");
    }),
                 std::runtime_error);
    EXPECT_EQ(count(), 0);
    helper(nullptr);
    EXPECT_EQ(count(), 1);
}

// A second begin on the same thread would wait on itself: it is refused at once.
TEST_F(DbTest, NestedBeginOnTheSameThreadIsRefused)
{
    Transaction outer = db.begin();
    EXPECT_THROW(db.begin(), DatabaseError);
    EXPECT_THROW(db.set_setting(QStringLiteral("k"), 1), DatabaseError);
    outer.rollback();
    EXPECT_NO_THROW(db.begin().commit());
}

// Reads never write: a write statement given to a read call is refused and changes nothing.
TEST_F(DbTest, WriteThroughReadCallsIsRefused)
{
    const QStringList writes {
        QStringLiteral("INSERT INTO t (name) VALUES ('x')"), QStringLiteral("DELETE FROM t"),
        QStringLiteral("CREATE TABLE u (a)"),                QStringLiteral("BEGIN"),
        QStringLiteral("  /* c */ commit"),                  QStringLiteral("ATTACH ':memory:' AS m"),
        QStringLiteral("PRAGMA foreign_keys=OFF"),  QStringLiteral("PRAGMA foreign_keys(0)"),
        QStringLiteral("PRAGMA optimize"),           QStringLiteral("INSERT INTO t (name) VALUES ('x') RETURNING id"),
    };
    db.write([](Connection& c) { c.execute(QStringLiteral("INSERT INTO t (name) VALUES ('a')")); });
    for (const QString& sql : writes) {
        EXPECT_THROW(db.fetchall(sql), DatabaseError) << sql.toStdString();
        EXPECT_THROW(db.fetchone(sql), DatabaseError) << sql.toStdString();
        EXPECT_THROW(db.scalar(sql), DatabaseError) << sql.toStdString();
        EXPECT_THROW(db.connect()->execute(sql), DatabaseError) << sql.toStdString();
    }
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA foreign_keys")).toLongLong(), 1);
}

// A write scope owns its transaction: statements that would end it early are refused.
TEST_F(DbTest, TransactionControlInsideAScopeIsRefused)
{
    EXPECT_THROW(db.write([](Connection& c) {
        c.execute(QStringLiteral("INSERT INTO t (name) VALUES ('x')"));
        c.execute(QStringLiteral("COMMIT"));
    }),
                 DatabaseError);
    EXPECT_EQ(count(), 0);
}

// Every pooled connection enforces foreign keys, also new ones after dispose; the file is in WAL mode.
TEST_F(DbTest, ConnectionRulesHoldAfterDispose)
{
    db.dispose();
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA foreign_keys")).toLongLong(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    EXPECT_THROW(db.write([](Connection& c) { c.execute(QStringLiteral("INSERT INTO child (parent_id) VALUES (7)")); }),
                 DatabaseError);
    Database other(path);
    EXPECT_EQ(other.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
}

// A connection held when dispose runs is closed when it comes back, not reused.
TEST_F(DbTest, DisposeDropsConnectionsStillInUse)
{
    {
        Lease held = db.connect();
        db.dispose();
        EXPECT_EQ(held->scalar(QStringLiteral("SELECT 1")).toInt(), 1);
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT 2")).toInt(), 2);
}

// The pool's parked connections hold at most one page cache between them:
// three connections that each read a table larger than a cache and are handed
// back keep less than half of what they held while in use.
TEST_F(DbTest, ParkedConnectionsKeepAtMostOnePageCache)
{
    db.write([](Connection& c) {
        c.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
                  "INSERT INTO t (name, data) SELECT 'row', randomblob(200) FROM n"));
    });
    const auto scan = [](Lease& lease) {
        return lease->scalar(QStringLiteral("SELECT SUM(length(data)) FROM t")).toLongLong();
    };
    // Three fresh connections, so that none starts with the pages the insert left.
    db.dispose();
    qint64 baseline = 0;
    qint64 in_use = 0;
    {
        std::vector<Lease> leases;
        for (int i = 0; i < 3; ++i)
            leases.push_back(db.connect());
        for (Lease& lease : leases)
            lease->scalar(QStringLiteral("SELECT COUNT(*) FROM settings"));
        baseline = sqlite3_memory_used();
        for (Lease& lease : leases)
            ASSERT_EQ(scan(lease), 30000 * 200);
        in_use = sqlite3_memory_used() - baseline;
    }
    const qint64 parked = sqlite3_memory_used() - baseline;
    EXPECT_GT(in_use, 4 * 1024 * 1024);
    EXPECT_LT(parked, in_use / 2);
}

// Writers on several threads each get their own connection; every write lands.
TEST_F(DbTest, ConcurrentWritersFromThreads)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures {0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                try {
                    db.write([](Connection& c) { c.execute(QStringLiteral("INSERT INTO t (name) VALUES ('x')")); });
                    db.scalar(QStringLiteral("SELECT COUNT(*) FROM t"));
                } catch (...) {
                    ++failures;
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(count(), 100);
}

// A connection handed back by one thread and lent to another passes through
// the pool alone: the reader sees every row the writer committed, and each
// write's after-commit work runs once, on the writer's thread. It runs after a
// child process was started, as the tests of the host and of the SMS panel
// start theirs: under ThreadSanitizer the pool's hand-over must stay in view
// from then on too (a report fails the test program).
TEST_F(DbTest, PoolHandsConnectionsOverBetweenThreadsAfterAChildProcess)
{
    QProcess child;
    child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")});
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitCode(), 3);
    constexpr int rows = 20;
    Database copy = db;
    qint64 seen = 0;
    std::thread reader([copy, &seen]() mutable {
        // It waits on the database alone, so that only the pool orders the two threads.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (copy.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toLongLong() < rows
               && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        seen = copy.fetchall(QStringLiteral("SELECT id, name FROM t WHERE name=:n"), {{QStringLiteral("n"), QStringLiteral("x")}}).size();
    });
    int after_commit = 0;
    const auto writer = std::this_thread::get_id();
    for (int i = 0; i < rows; ++i)
        db.write([&](Connection& c) {
            c.execute(QStringLiteral("INSERT INTO t (name) VALUES (:n)"), {{QStringLiteral("n"), QStringLiteral("x")}});
            c.after_commit([&] { after_commit += std::this_thread::get_id() == writer ? 1 : 100; });
        });
    reader.join();
    EXPECT_EQ(seen, rows);
    EXPECT_EQ(after_commit, rows);
}

struct SettingCase {
    const char* name;
    QVariant stored;  // null: no row
    QVariant text;
    double as_float;  // with fallback 7.5
    bool as_bool_true_fallback;
    bool as_bool_false_fallback;
};

class SettingsTest : public DbTest, public ::testing::WithParamInterface<SettingCase> {};

// Typed getters over odd stored values: only "1" is true, a non-number reads as the fallback.
TEST_P(SettingsTest, TypedGetters)
{
    const SettingCase& s = GetParam();
    if (s.stored.isValid())
        db.write([&](Connection& c) {
            c.execute(QStringLiteral("INSERT INTO settings (key, value) VALUES ('k', :v)"), {{QStringLiteral("v"), s.stored}});
        });
    EXPECT_EQ(db.get_setting(QStringLiteral("k"), QStringLiteral("fb")), s.text);
    EXPECT_EQ(db.get_float(QStringLiteral("k"), 7.5), s.as_float);
    EXPECT_EQ(db.get_bool(QStringLiteral("k"), true), s.as_bool_true_fallback);
    EXPECT_EQ(db.get_bool(QStringLiteral("k"), false), s.as_bool_false_fallback);
}

const QVariant no_row;
const QVariant null_value = QVariant::fromValue(nullptr);

INSTANTIATE_TEST_SUITE_P(
    Values, SettingsTest,
    ::testing::Values(SettingCase {"missing", no_row, QStringLiteral("fb"), 7.5, true, false},
                      SettingCase {"null_value", null_value, QStringLiteral("fb"), 7.5, true, false},
                      SettingCase {"empty", QStringLiteral(""), QStringLiteral(""), 7.5, false, false},
                      SettingCase {"one", QStringLiteral("1"), QStringLiteral("1"), 1.0, true, true},
                      SettingCase {"zero", QStringLiteral("0"), QStringLiteral("0"), 0.0, false, false},
                      SettingCase {"word_true", QStringLiteral("true"), QStringLiteral("true"), 7.5, false, false},
                      SettingCase {"one_with_blanks", QStringLiteral(" 1 "), QStringLiteral(" 1 "), 1.0, false, false},
                      SettingCase {"decimal", QStringLiteral("0.5"), QStringLiteral("0.5"), 0.5, false, false},
                      SettingCase {"exponent", QStringLiteral("-1.5e2"), QStringLiteral("-1.5e2"), -150.0, false, false},
                      SettingCase {"percent_sign", QStringLiteral("6%"), QStringLiteral("6%"), 7.5, false, false},
                      SettingCase {"letters", QStringLiteral("abc"), QStringLiteral("abc"), 7.5, false, false},
                      SettingCase {"persian_digits", QStringLiteral("۶"), QStringLiteral("۶"), 7.5, false, false},
                      SettingCase {"leading_point", QStringLiteral(".5"), QStringLiteral(".5"), 0.5, false, false},
                      SettingCase {"trailing_point", QStringLiteral("+2."), QStringLiteral("+2."), 2.0, false, false},
                      SettingCase {"point_alone", QStringLiteral("."), QStringLiteral("."), 7.5, false, false},
                      SettingCase {"sign_alone", QStringLiteral("-"), QStringLiteral("-"), 7.5, false, false},
                      SettingCase {"exponent_without_digits", QStringLiteral("1e"), QStringLiteral("1e"), 7.5, false, false},
                      SettingCase {"exponent_alone", QStringLiteral("e3"), QStringLiteral("e3"), 7.5, false, false},
                      SettingCase {"two_points", QStringLiteral("1.2.3"), QStringLiteral("1.2.3"), 7.5, false, false},
                      SettingCase {"hexadecimal", QStringLiteral("0x10"), QStringLiteral("0x10"), 7.5, false, false},
                      SettingCase {"infinity", QStringLiteral("inf"), QStringLiteral("inf"), 7.5, false, false},
                      SettingCase {"inner_blank", QStringLiteral("1 5"), QStringLiteral("1 5"), 7.5, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// set_setting stores booleans as "1"/"0", floats keeping their fraction, and keeps one row per key.
TEST_F(DbTest, SetSettingStoredForms)
{
    db.set_setting(QStringLiteral("b"), true);
    EXPECT_EQ(db.get_setting(QStringLiteral("b")), QStringLiteral("1"));
    db.set_setting(QStringLiteral("b"), false);
    EXPECT_EQ(db.get_setting(QStringLiteral("b")), QStringLiteral("0"));
    db.set_setting(QStringLiteral("f"), 6.0);
    EXPECT_EQ(db.get_setting(QStringLiteral("f")), QStringLiteral("6.0"));
    EXPECT_EQ(db.get_float(QStringLiteral("f")), 6.0);
    db.set_setting(QStringLiteral("n"), 42);
    EXPECT_EQ(db.get_setting(QStringLiteral("n")), QStringLiteral("42"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM settings WHERE key='b'")).toInt(), 1);
}

// A copy taken while another connection keeps writing is complete and consistent.
TEST_F(DbTest, BackupDuringConcurrentWritesPassesIntegrityCheck)
{
    db.write([](Connection& c) {
        for (int i = 0; i < 2000; ++i)
            c.execute(QStringLiteral("INSERT INTO t (name, data) VALUES ('x', zeroblob(500))"));
    });
    std::atomic<bool> stop {false};
    std::thread writer([&] {
        while (!stop)
            db.write([](Connection& c) { c.execute(QStringLiteral("INSERT INTO t (name, data) VALUES ('y', zeroblob(500))")); });
    });
    const QString dest = env.root() + QStringLiteral("/a/b/copy.db");
    for (int i = 0; i < 3; ++i)
        db.backup_to(dest);
    stop = true;
    writer.join();
    Database copy = Database::open_read_only(dest);
    EXPECT_EQ(copy.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_GE(copy.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toLongLong(), 2000);
    EXPECT_FALSE(QFile::exists(dest + QStringLiteral("-wal")));
    const QStringList leftovers = QDir(env.root() + QStringLiteral("/a/b")).entryList(QDir::Files);
    EXPECT_EQ(leftovers, QStringList {QStringLiteral("copy.db")});
}

// A failed copy leaves the destination exactly as it was and no partial file beside it.
TEST_F(DbTest, FailedBackupLeavesDestinationUntouched)
{
    const QString dest = env.root() + QStringLiteral("/old.db");
    ASSERT_TRUE(testing_support::write_text(dest, "previous content"));
    QFile::resize(path, 1000);  // the source is no longer a database
    db.dispose();
    EXPECT_THROW(db.backup_to(dest), DatabaseError);
    EXPECT_EQ(testing_support::read_bytes(dest), QByteArray("previous content"));
    EXPECT_EQ(QDir(env.root()).entryList({QStringLiteral("old.db*")}, QDir::Files), QStringList {QStringLiteral("old.db")});
}

// Copying onto an existing company file replaces its content.
TEST_F(DbTest, BackupReplacesAnExistingDatabase)
{
    const QString dest = env.root() + QStringLiteral("/other.db");
    {
        Database other(dest);
        other.write([](Connection& c) { c.execute(QStringLiteral("CREATE TABLE z (a)")); });
    }
    db.write([](Connection& c) { c.execute(QStringLiteral("INSERT INTO t (name) VALUES ('copied')")); });
    db.backup_to(dest);
    Database copy(dest);
    EXPECT_EQ(copy.scalar(QStringLiteral("SELECT name FROM t")).toString(), QStringLiteral("copied"));
    EXPECT_TRUE(copy.scalar(QStringLiteral("SELECT name FROM sqlite_master WHERE name='z'")).isNull());
}

// Another company file opened read-only is never written and gets no -wal/-shm beside it.
TEST_F(DbTest, ReadOnlyOpeningLeavesNoSideFiles)
{
    db.write([](Connection& c) { c.execute(QStringLiteral("INSERT INTO t (name) VALUES ('x')")); });
    db.dispose();
    ASSERT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    Database other = Database::open_read_only(path);
    EXPECT_EQ(other.scalar(QStringLiteral("SELECT name FROM t")).toString(), QStringLiteral("x"));
    EXPECT_THROW(other.begin(), DatabaseError);
    other.dispose();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-shm")));
}

}  // namespace
