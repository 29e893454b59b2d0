#pragma once
// The company database: one company's SQLite file behind `Database`.
//
// Connection and transaction contract
// -----------------------------------
// * A `Database` owns a pool of SQLite connections on its file. Every
//   connection the pool opens runs "PRAGMA foreign_keys=ON",
//   "PRAGMA journal_mode=WAL" and "PRAGMA synchronous=NORMAL" once, and waits
//   up to BUSY_TIMEOUT_MS for another writer's lock before it fails.
// * Every operation borrows a connection for its own duration only, so no
//   connection is ever used by two threads at once. A `Database` (and its
//   copies, which share the pool) may be used from several threads; a
//   `Connection&` handed to you belongs to your scope and your thread.
// * Writes: `begin()` starts "BEGIN IMMEDIATE" on a connection of its own
//   (the write lock is taken at once, so a reader never fails upgrading to a
//   writer) and yields a `Transaction`. Run every statement of the write on
//   `tx.conn()` and call `tx.commit()`; leaving the scope without commit
//   (an exception, an early return) rolls everything back. `write(fn)` is the
//   same as a call: it commits when `fn` returns and rolls back when it throws.
// * Joining: a helper that must run inside its caller's transaction takes a
//   `Connection* conn` argument (null: none) and calls `db.write(conn, fn)`,
//   which runs `fn` on the caller's connection without committing, or in a
//   transaction of its own when `conn` is null. Never call `begin()` while the
//   same thread holds an open transaction on the same file: it would wait on
//   itself, so it is refused at once with a `DatabaseError`.
// * Work that must follow a successful commit (topic notifications, caches)
//   is registered with `conn.after_commit(fn)`: it runs once after the
//   outermost commit and is dropped on rollback (outside a transaction it
//   runs at once). Failures of that work are logged, not raised.
// * `set_setting` commits in a transaction of its own; inside a write, update
//   the `settings` row on the write's connection instead.
// * Reads: `fetchall`, `fetchone` and `scalar` of `Database` (and a
//   `connect()` scope for several reads on one connection) run on a
//   connection of their own, outside any transaction: they see committed rows
//   only, never the changes of an open `begin` scope. Reads never commit: a
//   statement that would write is refused with a `DatabaseError` before it
//   runs.
// * SQL is text with named parameters (":name"), bound from a name→value map.
//   Values: null ↔ invalid QVariant, INTEGER ↔ qint64 (bool binds as 1/0),
//   FLOAT ↔ double, TEXT ↔ QString, BLOB ↔ QByteArray. Rows are maps from
//   the result column's name to its value; `fetch_compact` answers the same
//   rows in the compact form (db_compact.h) for large lists.
// * SQLite failures raise `DatabaseError` (English text for the log; never
//   shown to a user).
// * `dispose()` closes the idle connections at once and the busy ones when
//   they come back; the handle stays usable and opens new connections later.
// * `Database::open_read_only` opens another company file for reading only:
//   nothing is written to it and no "-wal" or "-shm" file is created beside it.

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QByteArrayView>

#include "app/core/db/compact.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

struct sqlite3;

namespace app::core::db {

using Row = QVariantMap;
using Rows = QList<QVariantMap>;
using Params = QVariantMap;

inline constexpr int BUSY_TIMEOUT_MS = 10000;

class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& message, int sqlite_code = 0)
        : std::runtime_error(message), code_(sqlite_code) {}
    // The extended SQLite result code, 0 when the failure is not SQLite's.
    int code() const { return code_; }
    bool is_constraint() const;
    bool is_busy() const;

private:
    int code_;
};

// A company file written by a newer program (its schema version is above ours):
// it is neither migrated nor written.
class NewerFileError : public DatabaseError {
public:
    NewerFileError(const std::string& message, int file_version)
        : DatabaseError(message), file_version_(file_version) {}
    int file_version() const { return file_version_; }

private:
    int file_version_;
};

// The Persian sentence shown to a user for a database failure: what happened
// and what to do, by SQLite's result code (disk full, read-only, cannot open,
// damaged, busy or locked, a broken rule). The English detail is for the log.
QString user_message(const DatabaseError& failure);
// The sentence for a file from a newer program.
QString newer_file_message();

class Statement;
class DeferredCheckpoints;
struct Table;
struct Engine;
struct StatementCache;

// One open SQLite connection. Obtained only through `Database`.
class Connection {
public:
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    Rows fetchall(const QString& sql, const Params& params = {});
    // The rows of `fetchall` in the compact form: one shared column index. The
    // names of `extra` not among the result's columns are added after them,
    // null, for the values a caller fills in afterwards.
    CompactRows fetch_compact(const QString& sql, const Params& params = {}, const QStringList& extra = {});
    std::optional<Row> fetchone(const QString& sql, const Params& params = {});
    // First column of the first row; null when there is no row.
    QVariant scalar(const QString& sql, const Params& params = {});
    // Runs a statement and answers the number of rows it changed. Writes are
    // accepted only inside a transaction scope.
    int execute(const QString& sql, const Params& params = {});
    // Calls `row_fn` for each row without keeping the rows (large reads).
    void each(const QString& sql, const Params& params, const std::function<void(const Row&)>& row_fn);
    qint64 last_insert_id() const;

    bool in_transaction() const { return writable_; }
    void after_commit(std::function<void()> fn);

private:
    friend struct Engine;
    friend class Transaction;
    friend class Database;
    friend class DeferredCheckpoints;
    friend struct Table;
    explicit Connection(sqlite3* db);
    Statement& prepare(const QString& sql);
    Statement& run_prepared(const QString& sql, const Params& params);
    // `execute` of a write whose parameters each stand once, `values` in their
    // order: the rows a table definition writes, bound without a name map.
    int execute_in_order(const QString& sql, const QList<QVariant>& values);
    void drop_statements();

    sqlite3* db_;
    bool writable_ = false;
    quint64 generation_ = 0;
    quint64 functions_version_ = 0;  // the registered SQL functions it knows
    std::unique_ptr<StatementCache> cache_;
    QList<std::function<void()>> after_commit_;
};

// A pooled connection for the length of a scope (read use).
class Lease {
public:
    Lease(std::shared_ptr<Engine> engine, std::unique_ptr<Connection> conn);
    Lease(Lease&&) noexcept;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    Connection& conn() { return *conn_; }
    Connection* operator->() { return conn_.get(); }

private:
    std::shared_ptr<Engine> engine_;
    std::unique_ptr<Connection> conn_;
};

// An open write transaction; rolls back on destruction unless committed.
class Transaction {
public:
    Transaction(Transaction&&) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();
    Connection& conn() { return lease_.conn(); }
    // Commits, then runs the after-commit work. A failed COMMIT rolls back and throws.
    void commit();
    void rollback();

private:
    friend class Database;
    Transaction(Lease lease, const Engine* engine);
    void finish();
    Lease lease_;
    const Engine* engine_;
    bool open_ = true;
};

class Database {
public:
    explicit Database(const QString& path);
    // Another company file, read only (see the contract above).
    static Database open_read_only(const QString& path);

    const QString& path() const;
    bool is_read_only() const;

    Transaction begin();
    Lease connect();

    template <class F>
    auto write(F&& fn)
    {
        Transaction tx = begin();
        if constexpr (std::is_void_v<std::invoke_result_t<F, Connection&>>) {
            fn(tx.conn());
            tx.commit();
        } else {
            auto result = fn(tx.conn());
            tx.commit();
            return result;
        }
    }
    // Joins the caller's transaction when `joined` is given; otherwise writes alone.
    template <class F>
    auto write(Connection* joined, F&& fn)
    {
        if (joined)
            return fn(*joined);
        return write(std::forward<F>(fn));
    }

    Rows fetchall(const QString& sql, const Params& params = {});
    CompactRows fetch_compact(const QString& sql, const Params& params = {}, const QStringList& extra = {});
    std::optional<Row> fetchone(const QString& sql, const Params& params = {});
    QVariant scalar(const QString& sql, const Params& params = {});

    void dispose();
    // Keeps `companion` (a lock on the file) alive as long as any copy of this
    // handle lives.
    void attach(std::shared_ptr<void> companion);
    // Online copy of the whole file into `dest`, written beside it first and
    // moved into place only after a complete copy; a failure leaves `dest` as it was.
    void backup_to(const QString& dest);

    // Settings and company profile.
    QVariant get_setting(const QString& key, const QVariant& fallback = {});
    double get_float(const QString& key, double fallback = 0.0);
    bool get_bool(const QString& key, bool fallback = false);
    void set_setting(const QString& key, const QVariant& value);
    std::optional<Row> company_info();
    QVariant company_uid();

    // Opening procedure: missing tables, identity rows, default settings,
    // seeds, then the additive migration. Safe to repeat.
    void initialize();

    // Test seam: called with each step name of the migration before it runs.
    static void set_migration_hook(std::function<void(const QString& step)> hook);
    // Benchmark seam: receives the text (parameters filled in) of every statement
    // run on connections opened after it is set. Empty to stop.
    static void set_trace(std::function<void(const QString& sql)> trace);

private:
    friend class DeferredCheckpoints;
    explicit Database(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}
    void migrate();
    std::shared_ptr<Engine> engine_;
};

// A scalar SQL function a service adds to the database layer, so that SQL can
// apply the service's own rule (`sms_parts(text)` counts SMS parts as the sending
// policy does). Every connection of every company file knows the registered
// functions from its next use on, whether it was opened before or after the
// registration; registering a name again replaces it. The function must be
// deterministic and thread safe: it runs on whichever connection calls it. It
// receives the arguments as values (null, qint64, double, QString, QByteArray)
// and answers one value; a throw becomes an SQL error of the statement.
using SqlFunction = std::function<QVariant(const QVariantList& args)>;
void register_sql_function(const QString& name, int arg_count, SqlFunction fn);
// The same for a function of one argument that answers a whole number from its
// text: it reads the argument's UTF-8 bytes where SQLite holds them (a number
// or blob argument as its text form, null as no bytes), so a function summed
// over tens of thousands of rows makes no value objects per row. The bytes are
// not checked: they may be malformed UTF-8. Registering a name again replaces it.
using SqlTextFunction = std::function<qint64(QByteArrayView utf8)>;
void register_sql_text_function(const QString& name, SqlTextFunction fn);

// Text of a setting value as stored: booleans "1"/"0", floats in their
// shortest round-trip form with a fraction kept ("6.0"), anything else its text.
QString setting_text(const QVariant& value);
// Reads a setting text as a number; nullopt when it is not one.
std::optional<double> parse_setting_number(const QString& text);

// The "schema_version" of a company file, read without changing it; 0 when the
// file is empty or has none. Raises DatabaseError when it cannot be read.
int file_schema_version(const QString& path);

// A new random identifier: 32 lower-case hexadecimal digits.
QString new_uid();

}  // namespace app::core::db
