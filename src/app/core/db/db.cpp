/*
 * Runs all access to a company file through a pool of SQLite connections: a Database shares an
 * Engine, which lends connections as Leases and takes them back when the Lease ends. A Transaction
 * is a Lease with an immediate write transaction on it; it rolls back unless commit() is called,
 * and work queued with after_commit runs once the commit stands. The trace, the migration hook and
 * the registered SQL functions are shared by the whole process. Backups, log folding and integrity
 * checks work on raw handles of their own, outside the pool.
 */
#include "app/core/db/db.h"
#include "app/core/db/internal.h"

#include "app/core/db/check.h"
#include "app/core/db/checkpoints.h"
#include "app/core/db/copy.h"
#include "app/core/db/statement.h"
#include "app/core/log.h"
#include "app/core/money.h"
#include "app/core/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace app::core::db {

namespace {

// Limits parked connections, not open ones: any number can be on lease, and a ninth one coming
// back to a full pool is closed.
constexpr size_t MAX_IDLE_CONNECTIONS = 8;

// Databases on which the current thread holds an open write transaction.
thread_local std::vector<const Engine*> open_writes_on_this_thread;

// SQLite leaves the handle null when it cannot even allocate one, hence the fixed text for that
// case.
std::string errmsg(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

void exec_plain(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The text must be copied before sqlite3_free releases it.
        const std::string message = error ? error : errmsg(db);
        sqlite3_free(error);
        throw DatabaseError(std::string(sql) + ": " + message, sqlite3_extended_errcode(db));
    }
}

// "file:" URI of a local path, with every special character escaped.
QByteArray file_uri(const QString& path)
{
    // Escaping matters because open_raw appends "?mode=ro": a file named "a?b.db" would otherwise
    // end at its own question mark. Here it becomes "a%3Fb.db".
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
}

}  // namespace

// Looks only at existence, so an empty log counts too. The -shm file is not consulted.
bool has_side_file(const QString& path)
{
    return QFile::exists(path + QStringLiteral("-wal")) || QFile::exists(path + QStringLiteral("-journal"));
}

namespace {

// The caller owns the returned handle. SQLITE_OPEN_NOMUTEX means SQLite does not serialise calls
// on it, so one thread at a time may use it; the pool keeps to this by lending a connection to a
// single lease.
sqlite3* open_raw(const QString& path, bool read_only)
{
    sqlite3* db = nullptr;
    int rc;
    if (read_only) {
        // With no journal beside the file no connection is writing it, and
        // "immutable" reads the file itself without making -wal/-shm files.
        QByteArray uri = file_uri(path) + "?mode=ro";
        // An immutable open takes no locks and ignores the journal files, so with a log present it
        // would miss the commits that are still only in the log.
        if (!has_side_file(path))
            uri += "&immutable=1";
        rc = sqlite3_open_v2(uri.constData(), &db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                             nullptr);
    } else {
        rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                             nullptr);
    }
    // A failed open usually still yields a handle. It carries the message and has to be closed,
    // and sqlite3_close_v2 accepts null for the case without one.
    if (rc != SQLITE_OK) {
        const std::string message = errmsg(db);
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        throw DatabaseError("cannot open " + path.toStdString() + ": " + message, code);
    }
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
    return db;
}

// Sole owner of a handle outside the pool. Calling close() explicitly reports a failed close to
// the caller at a chosen point; the destructor then finds null and does nothing.
class RawHandle {
public:
    explicit RawHandle(sqlite3* db) : db_(db) {}
    RawHandle(const RawHandle&) = delete;
    RawHandle& operator=(const RawHandle&) = delete;
    ~RawHandle() { close(); }
    sqlite3* get() const { return db_; }
    void close()
    {
        // sqlite3_close refuses while statements are unfinalised. The handle is then given to
        // sqlite3_close_v2, which frees it once the last statement goes, and db_ is cleared before
        // the throw so that it is not closed twice.
        if (db_ && sqlite3_close(db_) != SQLITE_OK) {
            const std::string message = errmsg(db_);
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw DatabaseError("close failed: " + message);
        }
        db_ = nullptr;
    }

private:
    sqlite3* db_;
};


// One slot for the process; an empty function means tracing is off.
std::function<void(const QString&)>& trace_slot()
{
    static std::function<void(const QString&)> trace;
    return trace;
}

int trace_statement(unsigned, void*, void* statement, void*)
{
    if (auto& trace = trace_slot()) {
        // Gives the SQL with bound values filled in. It is null when memory or the length limit
        // runs out, and then the text with its placeholders is traced instead.
        char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
        trace(QString::fromUtf8(sql ? sql : sqlite3_sql(static_cast<sqlite3_stmt*>(statement))));
        sqlite3_free(sql);
    }
    return 0;
}

// The SQL functions services registered, with a version that rises at every
// registration so that a connection knows when it must install them again.
struct SqlFunctionEntry {
    QByteArray name;
    int arg_count;
    SqlFunction fn;            // set for a function of values
    SqlTextFunction text_fn;   // set for a function of one text's bytes
};

// The mutex guards both the entries and the version, so a connection never records a version whose
// entries it has not seen.
struct SqlFunctionRegistry {
    std::mutex mutex;
    std::vector<SqlFunctionEntry> entries;
    quint64 version = 0;
};

SqlFunctionRegistry& sql_functions()
{
    static SqlFunctionRegistry registry;
    return registry;
}

// SQL NULL becomes an invalid QVariant, which set_result turns back into NULL.
QVariant value_of(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(v));
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
    default:
        return {};
    }
}

void set_result(sqlite3_context* context, const QVariant& value)
{
    if (value.isNull()) {
        sqlite3_result_null(context);
        return;
    }
    // Bools and integers share SQLite's one integer type, so true comes back as 1. Types not
    // listed here go out as their string form.
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        sqlite3_result_int64(context, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_result_double(context, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the local byte array
        // dies at the end of this block.
        sqlite3_result_blob64(context, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        sqlite3_result_text64(context, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        return;
    }
    }
}

// Runs a registered function's body; a throw becomes an SQL error of its statement.
template <class Body>
void answer(sqlite3_context* context, Body&& body)
{
    // SQLite calls this from C code, through which no C++ exception may unwind; the catch blocks
    // therefore end the failure here.
    try {
        body();
    } catch (const std::exception& failure) {
        sqlite3_result_error(context, failure.what(), -1);
    } catch (...) {
        sqlite3_result_error(context, "SQL function failed", -1);
    }
}

void call_sql_function(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const auto* fn = static_cast<const SqlFunction*>(sqlite3_user_data(context));
    answer(context, [&] {
        QVariantList args;
        args.reserve(argc);
        for (int i = 0; i < argc; ++i)
            args.append(value_of(argv[i]));
        set_result(context, (*fn)(args));
    });
}

// SQLite calls this when the function is replaced, when the connection closes, and also when the
// registration itself fails, so the object made in install_one is freed on every path.
void drop_sql_function(void* fn) { delete static_cast<SqlFunction*>(fn); }

void call_sql_text_function(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto* fn = static_cast<const SqlTextFunction*>(sqlite3_user_data(context));
    answer(context, [&] {
        // Read before its length: sqlite3_value_text may convert the value.
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        // NULL arrives as an empty view and the function still runs. A number arrives as its text,
        // 12 as the two bytes "12". The view points into SQLite's memory and is valid only during
        // this call.
        const QByteArrayView bytes = text ? QByteArrayView(text, sqlite3_value_bytes(argv[0])) : QByteArrayView();
        sqlite3_result_int64(context, (*fn)(bytes));
    });
}

void drop_sql_text_function(void* fn) { delete static_cast<SqlTextFunction*>(fn); }

int install_one(sqlite3* db, const SqlFunctionEntry& entry)
{
    // SQLITE_DETERMINISTIC promises the same result for the same arguments, letting SQLite reuse a
    // result within a statement. A registered function that reads a clock or changing state would
    // break that promise.
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    if (entry.text_fn)
        return sqlite3_create_function_v2(db, entry.name.constData(), 1, flags, new SqlTextFunction(entry.text_fn),
                                          call_sql_text_function, nullptr, nullptr, drop_sql_text_function);
    return sqlite3_create_function_v2(db, entry.name.constData(), entry.arg_count, flags, new SqlFunction(entry.fn),
                                      call_sql_function, nullptr, nullptr, drop_sql_function);
}

// Installs the registered functions on a connection that does not know the
// latest registrations; each connection holds its own copy of every function.
void install_sql_functions(sqlite3* db, quint64& known_version)
{
    SqlFunctionRegistry& registry = sql_functions();
    std::lock_guard lock(registry.mutex);
    // A connection that knows version 2 while the registry is at 3 gets all entries again;
    // reinstalling one simply replaces it.
    if (known_version == registry.version)
        return;
    for (const SqlFunctionEntry& entry : registry.entries) {
        if (install_one(db, entry) != SQLITE_OK)
            throw DatabaseError("cannot add SQL function " + entry.name.toStdString() + ": " + errmsg(db),
                                sqlite3_extended_errcode(db));
    }
    // Set only after all entries are in, so a failure half-way does not mark the connection as up
    // to date.
    known_version = registry.version;
}

std::function<void(const QString&)>& migration_hook_slot()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

}  // namespace

// Handles are opened with extended result codes, whose low byte is the primary code: a UNIQUE
// violation is 2067, and 2067 & 0xff is 19, SQLITE_CONSTRAINT.
bool DatabaseError::is_constraint() const { return (code_ & 0xff) == SQLITE_CONSTRAINT; }
bool DatabaseError::is_busy() const { return (code_ & 0xff) == SQLITE_BUSY || (code_ & 0xff) == SQLITE_LOCKED; }

// State shared by a Database and its leases through shared_ptr, so a lease keeps the pool alive.
// The mutex guards idle, generation and companions; path and read_only are set before the engine
// is used.
struct Engine {
    QString path;
    bool read_only = false;
    std::mutex mutex;
    std::vector<std::unique_ptr<Connection>> idle;
    // Rises at every dispose(). A connection opened under an older number is closed on return
    // instead of being parked.
    quint64 generation = 1;
    // Objects of any type kept alive as long as the engine. Declared last, they are destroyed
    // before the parked connections.
    std::vector<std::shared_ptr<void>> companions;

    // Reuses the connection parked last, otherwise opens one. Opening happens outside the lock, so
    // a slow open does not hold up other threads.
    std::unique_ptr<Connection> acquire()
    {
        quint64 current;
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                auto conn = std::move(idle.back());
                // Taken out of the pool before the functions are installed: if that throws, the
                // connection is closed, not returned. The pool's mutex is held while the
                // registry's is taken, so no code may lock them in the opposite order.
                idle.pop_back();
                install_sql_functions(conn->db_, conn->functions_version_);
                return conn;
            }
            // Read before the file is opened. If dispose() raises the generation from 1 to 2
            // meanwhile, the new connection still carries 1 and release() will not park it.
            current = generation;
        }
        auto conn = std::unique_ptr<Connection>(new Connection(open_raw(path, read_only)));
        conn->generation_ = current;
        if (trace_slot())
            sqlite3_trace_v2(conn->db_, SQLITE_TRACE_STMT, trace_statement, nullptr);
        if (!read_only) {
            exec_plain(conn->db_, "PRAGMA foreign_keys=ON");
            exec_plain(conn->db_, "PRAGMA journal_mode=WAL");
            // With a write-ahead log, NORMAL syncs at checkpoints rather than at each commit: a
            // power cut may lose the latest commits but does not corrupt the file.
            exec_plain(conn->db_, "PRAGMA synchronous=NORMAL");
        } else {
            exec_plain(conn->db_, "PRAGMA foreign_keys=ON");
        }
        install_sql_functions(conn->db_, conn->functions_version_);
        return conn;
    }

    void release(std::unique_ptr<Connection> conn)
    {
        // Autocommit is off while a transaction is open, so one left behind by the lease is undone
        // before the next user gets the connection. Work still queued for after its commit is
        // dropped, not run.
        if (!sqlite3_get_autocommit(conn->db_))
            sqlite3_exec(conn->db_, "ROLLBACK", nullptr, nullptr, nullptr);
        conn->writable_ = false;
        conn->after_commit_.clear();
        std::lock_guard lock(mutex);
        if (conn->generation_ == generation && idle.size() < MAX_IDLE_CONNECTIONS) {
            // Only the connection parked last keeps its page cache. It is the
            // one the next lease takes, so a run of look-ups and writes on one
            // thread finds the index pages it read a moment ago instead of
            // reading them from the file at every call. The one it now covers
            // lets its cache go: up to eight parked connections would otherwise
            // each hold the pages of the last large read they served, tens of
            // MB that no one reads before the file changes. A parked
            // connection is no one's, so the pool's lock is enough to touch it.
            if (!idle.empty())
                sqlite3_db_release_memory(idle.back()->db_);
            idle.push_back(std::move(conn));
        }
    }

    // The swap keeps the lock short: the parked connections close when the local vector dies,
    // after the lock is gone. Connections on lease keep working and are closed when they return.
    void dispose()
    {
        std::vector<std::unique_ptr<Connection>> closing;
        {
            std::lock_guard lock(mutex);
            ++generation;
            closing.swap(idle);
        }
    }
};

Connection::~Connection()
{
    // Cached statements go first, because they belong to the handle closed next.
    drop_statements();
    sqlite3_close_v2(db_);
}

Lease::Lease(std::shared_ptr<Engine> engine, std::unique_ptr<Connection> conn)
    : engine_(std::move(engine)), conn_(std::move(conn))
{
}

Lease::Lease(Lease&& other) noexcept : engine_(std::move(other.engine_)), conn_(std::move(other.conn_)) {}

Lease::~Lease()
{
    // A moved-from lease holds no connection, so only the last holder returns it.
    if (conn_ && engine_)
        engine_->release(std::move(conn_));
}

// Checkpoints are deferred before BEGIN, so every way out has to restore them: the catch block
// when BEGIN fails, finish() otherwise. The raw engine pointer stays valid because the lease
// shares ownership of the engine.
Transaction::Transaction(Lease lease, const Engine* engine) : lease_(std::move(lease)), engine_(engine)
{
    detail::defer_checkpoints_of(engine_, conn().db_);
    try {
        // IMMEDIATE takes the write lock at once. The wait for another writer happens here, within
        // the busy timeout, instead of surfacing at the first write after some reads.
        exec_plain(conn().db_, "BEGIN IMMEDIATE");
    } catch (...) {
        detail::restore_checkpoints_of(conn().db_);
        throw;
    }
    conn().writable_ = true;
    open_writes_on_this_thread.push_back(engine_);
}

Transaction::Transaction(Transaction&& other) noexcept
    : lease_(std::move(other.lease_)), engine_(other.engine_), open_(other.open_)
{
    // The source must not roll back in its destructor. The thread's list needs no change, since it
    // holds the engine and not the transaction.
    other.open_ = false;
}

Transaction::~Transaction()
{
    if (open_) {
        // An exception leaving a destructor would end the program, so a failed rollback is logged
        // instead.
        try {
            rollback();
        } catch (const std::exception& e) {
            logger().error(QStringLiteral("rollback failed: ") + QString::fromStdString(e.what()));
        }
    }
}

// Shared ending of commit and rollback. It edits the list of the current thread, so a transaction
// has to end on the thread that began it; elsewhere its entry would stay and block later begin()
// calls there.
void Transaction::finish()
{
    open_ = false;
    conn().writable_ = false;
    detail::restore_checkpoints_of(conn().db_);
    auto& list = open_writes_on_this_thread;
    const auto it = std::find(list.begin(), list.end(), engine_);
    if (it != list.end())
        list.erase(it);
}

void Transaction::commit()
{
    if (!open_)
        throw DatabaseError("commit of a transaction that is no longer open");
    sqlite3* db = conn().db_;
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // Message and code are read first, because the ROLLBACK below replaces them.
        const std::string message = errmsg(db);
        const int code = sqlite3_extended_errcode(db);
        // SQLite ends the transaction by itself on some errors and keeps it open on others, for
        // example when the file is busy; ROLLBACK is sent only if one is still open.
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        conn().after_commit_.clear();
        finish();
        throw DatabaseError("COMMIT: " + message, code);
    }
    // The queue is moved out and the transaction finished before anything runs. A callback may
    // therefore begin() a new transaction on this thread, and one that calls after_commit runs its
    // work at once instead of queuing it.
    auto work = std::move(conn().after_commit_);
    conn().after_commit_.clear();
    finish();
    for (auto& fn : work) {
        // The commit already stands, so a callback's failure is logged and the remaining callbacks
        // still run.
        try {
            fn();
        } catch (const std::exception& e) {
            logger().error(QStringLiteral("after-commit work failed: ") + QString::fromStdString(e.what()));
        }
    }
}

void Transaction::rollback()
{
    if (!open_)
        return;
    sqlite3* db = conn().db_;
    conn().after_commit_.clear();
    // Sends nothing if SQLite has already ended the transaction; the state is tidied up by
    // finish() either way.
    const bool failed = !sqlite3_get_autocommit(db) && sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK;
    finish();
    if (failed)
        throw DatabaseError("ROLLBACK: " + errmsg(db), sqlite3_extended_errcode(db));
}

void Connection::after_commit(std::function<void()> fn)
{
    // Outside a transaction there is no commit to wait for, so the work runs immediately.
    if (writable_)
        after_commit_.append(std::move(fn));
    else
        fn();
}

// Only stores the path. The file is opened, and created if missing, by the first connect().
Database::Database(const QString& path) : engine_(std::make_shared<Engine>())
{
    engine_->path = path;
}

Database Database::open_read_only(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw DatabaseError("no such company file: " + path.toStdString(), SQLITE_CANTOPEN);
    auto engine = std::make_shared<Engine>();
    engine->path = path;
    engine->read_only = true;
    return Database(std::move(engine));
}

const QString& Database::path() const { return engine_->path; }
bool Database::is_read_only() const { return engine_->read_only; }

Lease Database::connect() { return Lease(engine_, engine_->acquire()); }

Transaction Database::begin()
{
    if (engine_->read_only)
        throw DatabaseError("write refused: " + path().toStdString() + " is open read-only", SQLITE_READONLY);
    // A nested begin() would use a second connection and wait for a lock its own thread holds
    // until the busy timeout expires. The test compares engines, not paths, and looks at this
    // thread alone.
    auto& list = open_writes_on_this_thread;
    if (std::find(list.begin(), list.end(), engine_.get()) != list.end())
        throw DatabaseError("begin() while this thread holds an open transaction on the same file; "
                            "pass that transaction's connection instead");
    return Transaction(connect(), engine_.get());
}

// The temporary lease lives to the end of the expression, so the connection returns to the pool
// only after the rows are read.
Rows Database::fetchall(const QString& sql, const Params& params) { return connect()->fetchall(sql, params); }
CompactRows Database::fetch_compact(const QString& sql, const Params& params, const QStringList& extra)
{
    return connect()->fetch_compact(sql, params, extra);
}

std::optional<Row> Database::fetchone(const QString& sql, const Params& params)
{
    return connect()->fetchone(sql, params);
}

QVariant Database::scalar(const QString& sql, const Params& params) { return connect()->scalar(sql, params); }

void Database::dispose() { engine_->dispose(); }

void Database::attach(std::shared_ptr<void> companion)
{
    std::lock_guard lock(engine_->mutex);
    engine_->companions.push_back(std::move(companion));
}

// A connection gets its trace callback when it is opened, and only if a trace is set then;
// connections already parked without one stay untraced.
void Database::set_trace(std::function<void(const QString&)> trace) { trace_slot() = std::move(trace); }

void Database::set_migration_hook(std::function<void(const QString&)> hook) { migration_hook_slot() = std::move(hook); }

namespace {

void register_entry(SqlFunctionEntry entry)
{
    SqlFunctionRegistry& registry = sql_functions();
    std::lock_guard lock(registry.mutex);
    // Name without case plus argument count identify a function, as in SQLite. The same name with
    // one and with two arguments makes two entries; registering the same pair again replaces the
    // first.
    auto same = std::find_if(registry.entries.begin(), registry.entries.end(), [&](const SqlFunctionEntry& e) {
        return e.name.compare(entry.name, Qt::CaseInsensitive) == 0 && e.arg_count == entry.arg_count;
    });
    if (same != registry.entries.end())
        *same = std::move(entry);
    else
        registry.entries.push_back(std::move(entry));
    // Rises for replacements too. Connections pick the change up at their next acquire(), so one
    // on lease keeps the old functions until it has been returned.
    ++registry.version;
}

}  // namespace

void register_sql_function(const QString& name, int arg_count, SqlFunction fn)
{
    register_entry({name.toUtf8(), arg_count, std::move(fn), {}});
}

void register_sql_text_function(const QString& name, SqlTextFunction fn)
{
    register_entry({name.toUtf8(), 1, {}, std::move(fn)});
}

namespace detail {
void migration_step(const QString& step)
{
    if (auto& hook = migration_hook_slot())
        hook(step);
}
}  // namespace detail

namespace {

void copy_database(sqlite3* source, sqlite3* dest)
{
    sqlite3_backup* backup = sqlite3_backup_init(dest, "main", source, "main");
    if (!backup)
        throw DatabaseError("backup start: " + errmsg(dest), sqlite3_extended_errcode(dest));
    // -1 copies all pages in a single step. finish has to be called even after a failed step, as
    // it releases the backup object and its locks, so both results are checked afterwards.
    const int step = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE || finish != SQLITE_OK)
        throw DatabaseError("backup copy: " + errmsg(dest), sqlite3_extended_errcode(dest));
}

// A log or journal left by an earlier file of this name would be taken as belonging to the new
// one.
void remove_stale_side_files(const QString& path)
{
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

}  // namespace

void Database::backup_to(const QString& dest)
{
    const QFileInfo target(dest);
    const QString dest_path = target.absoluteFilePath();
    if (!QDir().mkpath(target.absolutePath()))
        throw DatabaseError("cannot create folder " + target.absolutePath().toStdString());

    // The copy goes to a file of our own beside the destination first.
    QString temp_path;
    // Each try uses a new random suffix of eight hex digits. Attempts count from 0 and the error
    // is raised once the count exceeds 5, so seven names are tried.
    for (int attempt = 0; temp_path.isEmpty(); ++attempt) {
        // A copy of a company is for this user alone, like the company itself.
        const QString candidate = dest_path + QStringLiteral(".part-") + new_uid().left(8);
        if (platform::create_private_file(QFile::encodeName(candidate).toStdString()))
            temp_path = candidate;
        else if (attempt > 5)
            throw DatabaseError("cannot create " + candidate.toStdString() + ": " + std::strerror(errno));
    }
    try {
        RawHandle source(open_raw(path(), engine_->read_only));
        {
            RawHandle copy(open_raw(temp_path, false));
            copy_database(source.get(), copy.get());
            // The copied header carries the source's WAL mode. Switching back leaves the copy
            // complete in one file, which the rename below depends on.
            exec_plain(copy.get(), "PRAGMA journal_mode=DELETE");
            copy.close();
        }
        source.close();
        if (!QFileInfo::exists(dest_path)) {
            remove_stale_side_files(dest_path);
            // The temporary file is in the same folder, so the rename stays on one file system and
            // the finished copy appears in one step.
            std::filesystem::rename(std::filesystem::path(QFile::encodeName(temp_path).toStdString()),
                                    std::filesystem::path(QFile::encodeName(dest_path).toStdString()));
            return;
        }
        // An existing file is replaced through SQLite itself, in one transaction
        // on the destination: its journal and locks are honoured, and a failure
        // leaves it as it was.
        RawHandle finished(open_raw(temp_path, true));
        RawHandle target_db(open_raw(dest_path, false));
        copy_database(finished.get(), target_db.get());
        target_db.close();
        finished.close();
        QFile::remove(temp_path);
    } catch (...) {
        // The handles above are closed by unwinding before this runs, so no connection of this
        // function still uses the files being removed.
        QFile::remove(temp_path);
        remove_stale_side_files(temp_path);
        throw;
    }
}

void backup_into(const QString& source_path, const QString& dest, bool read_only_source)
{
    // A writable open creates missing files, so without this test a wrong path would yield a new
    // empty source and a copy of nothing.
    if (!QFileInfo(source_path).isFile())
        throw DatabaseError("no such company file: " + source_path.toStdString(), SQLITE_CANTOPEN);
    RawHandle source(open_raw(source_path, read_only_source));
    RawHandle copy(open_raw(dest, false));
    // The caller syncs the finished file once; syncing each step would only cost.
    exec_plain(copy.get(), "PRAGMA synchronous=OFF");
    copy_database(source.get(), copy.get());
    exec_plain(copy.get(), "PRAGMA journal_mode=DELETE");
    copy.close();
    source.close();
}

bool fold_wal(const QString& path)
{
    const QString wal = path + QStringLiteral("-wal");
    if (!QFileInfo::exists(wal))
        return true;
    {
        RawHandle file(open_raw(path, false));
        // Replaces the timeout set by open_raw, limiting the wait for other users of the file to
        // two seconds.
        sqlite3_busy_timeout(file.get(), 2000);
        int log = 0;
        int moved = 0;
        // TRUNCATE waits for writers and readers, moves the whole log into the file and cuts the
        // log to zero length. If someone still holds the file, the call reports busy and the
        // answer is false.
        const int rc = sqlite3_wal_checkpoint_v2(file.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &moved);
        if (rc != SQLITE_OK)
            return false;
        file.close();
    }
    // Tested after the handle is closed, since closing the last connection is what deletes the
    // log. A log of zero length holds nothing and counts as folded.
    const QFileInfo left(wal);
    return !left.exists() || left.size() == 0;
}

namespace {

// The check runs about this many SQLite steps per page of a company file; the
// progress it reports is estimated from the steps taken so far.
constexpr qint64 CHECK_STEPS_PER_PAGE = 750;
constexpr int CHECK_TICK_STEPS = 20000;

// Carries data between run_integrity_check and the progress callback, which receives it as a bare
// pointer.
struct CheckState {
    const CheckTick* tick = nullptr;
    qint64 page_size = 4096;
    qint64 total = 0;
    qint64 steps = 0;
    bool stopped = false;
    std::exception_ptr failure;
};

int check_tick(void* data)
{
    auto* state = static_cast<CheckState*>(data);
    state->steps += CHECK_TICK_STEPS;
    // With 4096-byte pages one tick stands for 20000 * 4096 / 750 = 109226 bytes. The estimate can
    // overshoot, so it stops at 99 %: for a file of 1000000 bytes the tenth tick works out at
    // 1092266 and reports 990000.
    const qint64 done = std::min(state->steps * state->page_size / CHECK_STEPS_PER_PAGE, state->total * 99 / 100);
    try {
        state->stopped = (*state->tick)(done, state->total);
    } catch (...) {
        // Kept here and rethrown once SQLite has returned, because an exception must not cross its
        // C code. Any nonzero return interrupts the check.
        state->failure = std::current_exception();
    }
    return state->stopped || state->failure ? 1 : 0;
}

}  // namespace

namespace {

enum class CheckMemory { Mapped, Cached, Bounded };

// The three modes differ only in where pages are held while checking: the file mapped whole, a
// cache sized to the file, or a small fixed cache. The result is the first row of the check, "ok"
// for a sound file and otherwise the first problem found.
QString run_integrity_check(const QString& path, CheckMemory memory, const CheckTick& tick)
{
    if (!QFileInfo(path).isFile())
        throw DatabaseError("no such company file: " + path.toStdString(), SQLITE_CANTOPEN);
    RawHandle file(open_raw(path, true));
    const qint64 size = QFileInfo(path).size();
    if (memory == CheckMemory::Mapped) {
        exec_plain(file.get(), ("PRAGMA mmap_size=" + std::to_string(size)).c_str());
    } else if (memory == CheckMemory::Cached) {
        // A file in use may hold part of its content in its log.
        const qint64 held = size + QFileInfo(path + QStringLiteral("-wal")).size();
        // For 100 MiB held this asks for 110 MiB, at most half the available memory and at least
        // 2000 KiB. With 100 MiB available it becomes 50 MiB, written as -51200: a negative
        // cache_size counts KiB, not pages.
        qint64 cache = held + held / 10;
        if (const auto available = platform::available_memory())
            cache = std::min<qint64>(cache, *available / 2);
        cache = std::max<qint64>(cache / 1024, 2000);
        exec_plain(file.get(), ("PRAGMA cache_size=-" + std::to_string(cache)).c_str());
    } else {
        // Pages missed by the small cache come back from the system's file
        // cache, which the process does not pay for.
        exec_plain(file.get(), "PRAGMA mmap_size=0");
        exec_plain(file.get(), ("PRAGMA cache_size=-" + std::to_string(BOUNDED_CHECK_CACHE_KIB)).c_str());
    }
    CheckState state;
    state.tick = &tick;
    state.total = size;
    // Without a callback no progress handler is installed. If the page size cannot be read, the
    // default of 4096 stays.
    if (tick) {
        sqlite3_stmt* page = nullptr;
        if (sqlite3_prepare_v2(file.get(), "PRAGMA page_size", -1, &page, nullptr) == SQLITE_OK
            && sqlite3_step(page) == SQLITE_ROW)
            state.page_size = std::max<qint64>(sqlite3_column_int64(page, 0), 512);
        sqlite3_finalize(page);
        sqlite3_progress_handler(file.get(), CHECK_TICK_STEPS, check_tick, &state);
    }
    sqlite3_stmt* check = nullptr;
    int rc = sqlite3_prepare_v2(file.get(), "PRAGMA integrity_check", -1, &check, nullptr);
    QString first;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(check);
        if (rc == SQLITE_ROW)
            first = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)));
    }
    // Saved before the statement is finalised, while they still describe the check itself.
    const std::string message = errmsg(file.get());
    const int code = sqlite3_extended_errcode(file.get());
    sqlite3_finalize(check);
    // The handler points at the local state, which is destroyed before the file handle, so it is
    // removed here.
    sqlite3_progress_handler(file.get(), 0, nullptr, nullptr);
    // A stopped check also ends without a row. The callback's exception and its stop request are
    // therefore tested before the general error.
    if (state.failure)
        std::rethrow_exception(state.failure);
    if (state.stopped)
        throw CheckStopped();
    if (rc != SQLITE_ROW)
        throw DatabaseError("integrity check of " + path.toStdString() + " failed: " + message, code);
    // The only report of 100 %, made after the check has finished.
    if (tick)
        tick(size, size);
    return first;
}

}  // namespace

QString integrity_check(const QString& path, bool own_file, const CheckTick& tick)
{
    return run_integrity_check(path, own_file ? CheckMemory::Mapped : CheckMemory::Cached, tick);
}

QString bounded_integrity_check(const QString& path, const CheckTick& tick)
{
    return run_integrity_check(path, CheckMemory::Bounded, tick);
}

// A missing key and a stored NULL both give the fallback; any other value comes back as text.
QVariant Database::get_setting(const QString& key, const QVariant& fallback)
{
    const QVariant value = scalar(QStringLiteral("SELECT value FROM settings WHERE key=:k"), {{QStringLiteral("k"), key}});
    if (value.isNull())
        return fallback;
    return value.toString();
}

double Database::get_float(const QString& key, double fallback)
{
    const QVariant value = get_setting(key);
    if (value.isNull())
        return fallback;
    // Text that is not a plain number gives the fallback, just like a missing key.
    return parse_setting_number(value.toString()).value_or(fallback);
}

bool Database::get_bool(const QString& key, bool fallback)
{
    const QVariant value = get_setting(key);
    if (value.isNull())
        return fallback;
    // Only the text "1" is true. Any other stored text, "true" included, is false and does not
    // lead to the fallback.
    return value.toString() == QLatin1String("1");
}

void Database::set_setting(const QString& key, const QVariant& value)
{
    // Stores true as "1", the one spelling get_bool accepts. The look-up and the insert or update
    // then run on the same connection within one write().
    const QString text = setting_text(value);
    write([&](Connection& c) {
        const Params p {{QStringLiteral("k"), key}, {QStringLiteral("v"), text}};
        if (c.scalar(QStringLiteral("SELECT 1 FROM settings WHERE key=:k"), p).isNull())
            c.execute(QStringLiteral("INSERT INTO settings (key, value) VALUES (:k, :v)"), p);
        else
            c.execute(QStringLiteral("UPDATE settings SET value=:v WHERE key=:k"), p);
    });
}

std::optional<Row> Database::company_info() { return fetchone(QStringLiteral("SELECT * FROM company WHERE id=1")); }

QVariant Database::company_uid()
{
    return scalar(QStringLiteral("SELECT value FROM meta WHERE key='company_uid'"));
}

namespace {

// The plain decimal form [+-]digits[.digits][e[+-]digits] ("5", "-1.5", ".5",
// "2.", "1e3"), read by hand: a bill's save reads three rates a row.
bool is_plain_number(QStringView s)
{
    // One index moves through the optional sign, digits, fraction and exponent, and the text is
    // valid only if it ends at the last character. "-1.5" stops at 4 of 4; "1,5" stops at the
    // comma, 1 of 3.
    qsizetype i = 0;
    const qsizetype n = s.size();
    const auto digits = [&] {
        const qsizetype from = i;
        // Accepts ASCII digits only, so Persian digits are refused.
        while (i < n && s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9'))
            ++i;
        return i - from;
    };
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        ++i;
    const qsizetype whole = digits();
    qsizetype fraction = 0;
    if (i < n && s[i] == QLatin1Char('.')) {
        ++i;
        fraction = digits();
    }
    // One side of the point may be empty but not both: ".5" and "2." pass, "." does not.
    if (whole == 0 && fraction == 0)
        return false;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == n;
}

}  // namespace

std::optional<double> parse_setting_number(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (!is_plain_number(trimmed))
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // Catches numbers of valid form but beyond a double's range, such as "1e999".
    if (!ok)
        return std::nullopt;
    return value;
}

QString setting_text(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return money::float_text(value.toDouble());
    default:
        return value.toString();
    }
}

// Id128 gives 32 hex digits without braces or dashes, so the text, or its first eight characters
// in backup_to, fits in a file name.
QString new_uid() { return QUuid::createUuid().toString(QUuid::Id128); }

}  // namespace app::core::db
