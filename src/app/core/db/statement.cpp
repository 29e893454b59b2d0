/*
 * Runs SQL text against SQLite and turns its results into Qt values. Most calls on Connection look
 * up or prepare a cached Statement, check it against the connection's right to write, bind the
 * parameters, step it and reset it; each() uses a one-off statement outside the cache instead.
 * Rows leave either as maps by column name, whose short texts go through a TextPool, or as views
 * of one shared ResultBlock. A cached statement must be reset before it is bound again, and the
 * reference prepare() returns lasts only until the cache is emptied.
 */
#include "app/core/db/statement.h"

#include "app/core/value_kind.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <numeric>

namespace app::core::db {

namespace {

std::string errmsg(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

[[noreturn]] void fail(sqlite3* db, const QString& sql)
{
    // The extended code tells apart what the plain one lumps together, such as a unique and a
    // foreign key violation. The SQL is cut to 200 characters to keep the message readable.
    throw DatabaseError(errmsg(db) + " [" + sql.simplified().left(200).toStdString() + "]",
                        sqlite3_extended_errcode(db));
}

// The first keyword of a statement, upper case, after blanks and comments.
QString first_keyword(const QString& sql)
{
    int i = 0;
    const int n = sql.size();
    while (i < n) {
        if (sql[i].isSpace()) {
            ++i;
        } else if (sql.mid(i, 2) == QLatin1String("--")) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (sql.mid(i, 2) == QLatin1String("/*")) {
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed comment runs to the end of the text, which leaves an empty keyword.
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    int j = i;
    while (j < n && sql[j].isLetter())
        ++j;
    return sql.mid(i, j - i).toUpper();
}

// Statements that SQLite calls read-only but that change what a connection is
// inside: a transaction scope owns its BEGIN and COMMIT, and a read connection
// must not start or attach anything.
bool changes_transaction_state(const QString& keyword)
{
    static const QStringList words {QStringLiteral("BEGIN"),    QStringLiteral("COMMIT"),  QStringLiteral("END"),
                                    QStringLiteral("ROLLBACK"), QStringLiteral("SAVEPOINT"), QStringLiteral("RELEASE"),
                                    QStringLiteral("ATTACH"),   QStringLiteral("DETACH"),  QStringLiteral("VACUUM")};
    return words.contains(keyword);
}

// A PRAGMA that only reports (no "=" assignment, and a name among the
// reporting ones); anything else may change the connection or the file.
bool is_reporting_pragma(const QString& sql)
{
    // These take an argument in parentheses that names what to report on.
    static const QStringList with_argument {
        QStringLiteral("table_info"),     QStringLiteral("table_xinfo"),  QStringLiteral("index_list"),
        QStringLiteral("index_info"),     QStringLiteral("index_xinfo"),  QStringLiteral("foreign_key_list"),
        QStringLiteral("foreign_key_check"), QStringLiteral("integrity_check"), QStringLiteral("quick_check"),
    };
    static const QStringList names = with_argument + QStringList {
        QStringLiteral("journal_mode"),   QStringLiteral("foreign_keys"), QStringLiteral("synchronous"),
        QStringLiteral("user_version"),   QStringLiteral("schema_version"), QStringLiteral("page_count"),
        QStringLiteral("page_size"),      QStringLiteral("freelist_count"), QStringLiteral("busy_timeout"),
        QStringLiteral("database_list"),  QStringLiteral("encoding"),     QStringLiteral("data_version"),
        QStringLiteral("cache_size"),     QStringLiteral("wal_autocheckpoint"),
    };
    static const QRegularExpression form(QStringLiteral(R"(^\s*PRAGMA\s+(?:\w+\.)?(\w+)\s*(\(|;|$))"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto match = form.match(sql);
    if (!match.hasMatch())
        return false;
    const QString name = match.captured(1).toLower();
    return match.captured(2) == QLatin1String("(") ? with_argument.contains(name) : names.contains(name);
}

}  // namespace

Statement::Statement(sqlite3* db, const QString& sql, bool persistent, bool for_writing) : db_(db), sql_(sql)
{
    const QString keyword = first_keyword(sql);
    // SQLite applies some pragmas while preparing them, so a read refuses them unprepared.
    if (!for_writing && keyword == QLatin1String("PRAGMA") && !is_reporting_pragma(sql))
        throw DatabaseError("refused: a read may not change the connection [" + sql.simplified().left(200).toStdString() + "]");
    const QByteArray utf8 = sql.toUtf8();
    const char* tail = nullptr;
    // The length includes the closing zero byte, which spares SQLite a copy of the text. The
    // persistent flag tells it that the statement will be kept and reused, as those of the cache
    // are.
    const int rc = sqlite3_prepare_v3(db, utf8.constData(), static_cast<int>(utf8.size()) + 1,
                                      persistent ? SQLITE_PREPARE_PERSISTENT : 0, &stmt_, &tail);
    if (rc != SQLITE_OK)
        fail(db, sql);
    // SQLite reports success but gives no statement when the text holds only blanks or comments.
    if (!stmt_)
        throw DatabaseError("empty statement [" + sql.toStdString() + "]");
    // SQLite prepares just the first statement and points tail at the rest. Blanks and semicolons
    // may follow; a comment after the semicolon counts as more text and is refused.
    if (tail && QString::fromUtf8(tail).trimmed().remove(QLatin1Char(';')).trimmed().size() > 0) {
        // The destructor does not run when a constructor throws, so the handle must be released
        // here; the parameter check below does the same.
        sqlite3_finalize(stmt_);
        throw DatabaseError("one statement at a time [" + sql.simplified().left(200).toStdString() + "]");
    }
    controls_transaction_ = changes_transaction_state(keyword);
    read_only_ = keyword == QLatin1String("PRAGMA") ? is_reporting_pragma(sql)
                                                    : sqlite3_stmt_readonly(stmt_) && !controls_transaction_;
    const int columns = sqlite3_column_count(stmt_);
    names_.reserve(columns);
    for (int i = 0; i < columns; ++i)
        names_.append(QString::fromUtf8(sqlite3_column_name(stmt_, i)));
    // Columns are sorted by name once here, so that row() can fill its map in key order without
    // searching. The sort is stable, so equal names stay in column order and the last of them is
    // the one to keep.
    sorted_columns_.resize(static_cast<size_t>(columns));
    std::iota(sorted_columns_.begin(), sorted_columns_.end(), 0);
    std::stable_sort(sorted_columns_.begin(), sorted_columns_.end(),
                     [this](int a, int b) { return names_[a] < names_[b]; });
    // A repeated column name keeps its last column's value, as map inserts would.
    for (int column : sorted_columns_)
        shape_.emplace_hint(shape_.end(), names_[column], QVariant());
    // The map has fewer entries than there are columns when a name repeats. Columns b, a, a sort
    // to indexes 1, 2, 0; dropping all but the last of each name leaves 2, 0, again one column per
    // map entry, which row() relies on.
    if (shape_.size() != sorted_columns_.size()) {
        std::vector<int> last;
        for (size_t i = 0; i < sorted_columns_.size(); ++i)
            if (i + 1 == sorted_columns_.size() || names_[sorted_columns_[i]] != names_[sorted_columns_[i + 1]])
                last.push_back(sorted_columns_[i]);
        sorted_columns_ = std::move(last);
    }
    index_ = std::make_shared<const ColumnIndex>(names_);
    const int count = sqlite3_bind_parameter_count(stmt_);
    // SQLite counts parameters from 1, and a name used twice in the SQL has a single index, so it
    // is listed and bound once. The check turns away ?, @name and $name.
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(stmt_, i);
        if (!name || name[0] != ':') {
            sqlite3_finalize(stmt_);
            throw DatabaseError("only named parameters (:name) are accepted [" + sql.toStdString() + "]");
        }
        parameters_.append(QString::fromUtf8(name + 1));
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// Each parameter of the statement must be present in the map, while extra entries in the map are
// ignored. SQLite refuses to bind a statement that has been stepped but not reset.
void Statement::bind(const Params& params)
{
    sqlite3_clear_bindings(stmt_);
    for (int i = 0; i < parameters_.size(); ++i) {
        const auto it = params.constFind(parameters_[i]);
        if (it == params.constEnd())
            throw DatabaseError("missing parameter :" + parameters_[i].toStdString() + " [" + sql_.simplified().left(200).toStdString() + "]");
        bind_value(i + 1, *it);
    }
}

void Statement::bind_in_order(const QList<QVariant>& values)
{
    // Checked before anything is bound: a short list would otherwise leave the last parameters
    // NULL without notice.
    if (values.size() != parameters_.size())
        throw DatabaseError("expected " + std::to_string(parameters_.size()) + " values, given "
                            + std::to_string(values.size()) + " [" + sql_.simplified().left(200).toStdString() + "]");
    sqlite3_clear_bindings(stmt_);
    for (int i = 0; i < values.size(); ++i)
        bind_value(i + 1, values[i]);
}

void Statement::bind_value(int index, const QVariant& v)
{
    int rc = SQLITE_OK;
    using value_kind::Kind;
    // Null is tested first, so a null variant is stored as NULL whatever kind it would be given.
    switch (v.isNull() ? Kind::Null : value_kind::of(v)) {
    case Kind::Null:
        rc = sqlite3_bind_null(stmt_, index);
        break;
    case Kind::Bool:
        rc = sqlite3_bind_int64(stmt_, index, v.toBool() ? 1 : 0);
        break;
    case Kind::Integer:
    case Kind::Unsigned:
        rc = sqlite3_bind_int64(stmt_, index, v.toLongLong());
        break;
    case Kind::Real:
        rc = sqlite3_bind_double(stmt_, index, v.toDouble());
        break;
    case Kind::Other:
        if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; the local buffer is
            // gone long before the statement is stepped.
            rc = sqlite3_bind_blob64(stmt_, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        // Any other type without a kind of its own is stored as the text QVariant makes of it.
        [[fallthrough]];
    case Kind::Text: {
        const QByteArray text = v.toString().toUtf8();
        rc = sqlite3_bind_text64(stmt_, index, text.constData(), static_cast<sqlite3_uint64>(text.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
    if (rc != SQLITE_OK)
        fail(db_, sql_);
}

bool Statement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Every other result throws, a busy database included; resetting the statement is left to the
    // caller's ResetOnExit.
    fail(db_, sql_);
}

QVariant Statement::value(int column) const { return value(column, nullptr); }

QVariant Statement::value(int column, TextPool* pool) const
{
    // One call into the statement per value: the column's value object is read
    // for its type and content without taking the statement again each time.
    sqlite3_value* v = sqlite3_column_value(stmt_, column);
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qint64>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(v));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        // The length is asked for after the text, since fetching the text may convert it to UTF-8
        // and so change its size.
        const int bytes = sqlite3_value_bytes(v);
        return QVariant(pool ? pool->text(column, text, bytes) : QString::fromUtf8(text, bytes));
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_value_blob(v));
        return QVariant(QByteArray(bytes, sqlite3_value_bytes(v)));
    }
    default:
        return QVariant();
    }
}

Row Statement::row(TextPool& pool) const
{
    // Map and sorted_columns_ have the same length and order, so the two advance together and each
    // value lands under its own name.
    std::map<QString, QVariant> row(shape_);
    auto it = row.begin();
    for (int column : sorted_columns_)
        (it++)->second = value(column, &pool);
    return Row(std::move(row));
}

// Columns go in by their position in the SELECT, repeated names included, unlike in row(). A NULL
// writes nothing, so the cell keeps the null that add_row() gave it.
void Statement::append_to(ResultBlock& block) const
{
    const int n = int(names_.size());
    const qsizetype row = block.add_row();
    for (int column = 0; column < n; ++column) {
        sqlite3_value* v = sqlite3_column_value(stmt_, column);
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            block.set_integer(row, column, static_cast<qint64>(sqlite3_value_int64(v)));
            break;
        case SQLITE_FLOAT:
            block.set_real(row, column, sqlite3_value_double(v));
            break;
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
            block.set_utf8(row, column, text, sqlite3_value_bytes(v));
            break;
        }
        case SQLITE_BLOB:
            block.set_blob(row, column, static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
            break;
        default:
            break;
        }
    }
}

// Looks first at the column's previous text, then at all texts kept for it, and only then decodes
// the bytes and keeps the result. Every path returns the same text; the pool only decides whether
// its storage is shared.
QString TextPool::text(int column, const char* utf8, int bytes)
{
    // Longer texts are descriptions and notes, which seldom repeat.
    constexpr int LONGEST = 48;
    // After this many new texts a column is judged: pooled on only while most reads hit.
    constexpr int TRIAL = 256;
    constexpr size_t MOST_KEPT = 4096;
    // The limit is in bytes of UTF-8, so Persian text, at two bytes a letter, reaches it after
    // about 24 letters.
    if (bytes > LONGEST)
        return QString::fromUtf8(utf8, bytes);
    if (static_cast<size_t>(column) >= columns_.size())
        columns_.resize(static_cast<size_t>(column) + 1);
    Column& c = columns_[static_cast<size_t>(column)];
    if (c.off)
        return QString::fromUtf8(utf8, bytes);
    const std::string_view key(utf8, static_cast<size_t>(bytes));
    if (!c.last.isNull() && key == c.last_key) {
        ++c.hits;
        return c.last;
    }
    const auto found = c.seen.find(key);
    if (found != c.seen.end()) {
        ++c.hits;
        // The key of a kept text stays where it is; the previous text points at it.
        c.last_key = found->first;
        c.last = found->second;
        return found->second;
    }
    QString text = QString::fromUtf8(utf8, bytes);
    // Judged at each new text from the 256th on: with 255 hits or fewer by then the column is
    // switched off, with 300 hits it stays on until the 301st miss. Switching off lasts for the
    // rest of this pool's life.
    if (++c.misses >= TRIAL && c.misses > c.hits) {
        c.off = true;
        c.seen.clear();
        c.last = QString();
        // The view pointed into a key that clear() has just destroyed.
        c.last_key = {};
        return text;
    }
    if (c.seen.size() < MOST_KEPT) {
        c.last_key = c.seen.emplace(std::string(key), text).first->first;
        c.last = text;
    } else {
        // A full pool no longer keeps new texts. This one cannot serve as the previous text
        // either, because its key would point into SQLite's buffer, which the next step may
        // overwrite.
        c.last = QString();
        c.last_key = {};
    }
    return text;
}

// The bindings stay in place. The return value only repeats the error of the last step, which
// step() has already thrown, so it is not looked at.
void Statement::reset() { sqlite3_reset(stmt_); }

Connection::Connection(sqlite3* db) : db_(db) {}

// The exact SQL text is the key, so a difference in spacing alone makes another entry.
Statement& Connection::prepare(const QString& sql)
{
    if (!cache_)
        cache_ = std::make_unique<StatementCache>();
    if (Statement* cached = cache_->statements.value(sql))
        return *cached;
    // The statement after the 128th empties the whole cache and destroys every statement handed
    // out before. A caller must therefore be done with one statement before it prepares the next.
    if (cache_->statements.size() >= StatementCache::LIMIT) {
        qDeleteAll(cache_->statements);
        cache_->statements.clear();
    }
    // Inserted only once built: if the constructor throws, the cache holds no trace of the refused
    // SQL.
    auto* statement = new Statement(db_, sql, true, writable_);
    cache_->statements.insert(sql, statement);
    return *statement;
}

namespace {

// A read never writes, and a transaction scope owns its BEGIN and COMMIT.
Statement& allowed(Statement& s, bool writable)
{
    // BEGIN on a read connection is caught here too, because read_only_ is already false for it;
    // the second test concerns writable connections alone.
    if (!writable && !s.read_only())
        throw DatabaseError("refused: a read may not change the database [" + s.sql().simplified().left(200).toStdString() + "]");
    if (writable && s.controls_transaction())
        throw DatabaseError("refused inside a transaction scope [" + s.sql().simplified().left(200).toStdString() + "]");
    return s;
}

}  // namespace

Statement& Connection::run_prepared(const QString& sql, const Params& params)
{
    Statement& s = allowed(prepare(sql), writable_);
    s.bind(params);
    return s;
}

// Finalizes every cached statement, as sqlite3_close() needs before it will close the connection.
// The next prepare() starts a new cache.
void Connection::drop_statements() { cache_.reset(); }

int Connection::execute_in_order(const QString& sql, const QList<QVariant>& values)
{
    Statement& s = allowed(prepare(sql), writable_);
    s.bind_in_order(values);
    ResetOnExit reset(s);
    // Steps to the end so that the statement completes; rows from a RETURNING clause are passed
    // over.
    while (s.step()) {
    }
    // For an INSERT, UPDATE or DELETE this counts the rows it changed directly. Rows changed by
    // triggers, such as the change stamp's, are not included.
    return sqlite3_changes(db_);
}

Rows Connection::fetchall(const QString& sql, const Params& params)
{
    Statement& s = run_prepared(sql, params);
    ResetOnExit reset(s);
    Rows rows;
    // One pool per result: its counts and kept texts belong to the columns of this query.
    TextPool pool;
    while (s.step())
        rows.append(s.row(pool));
    return rows;
}

namespace {

// While a large result steps, the pages it reads over and over (the driver row
// of each of tens of thousands of debts, say) stay in a page cache of this many
// KiB instead of being read from the file again; the connection's own size
// comes back when the result is read, which frees what the read held above it.
constexpr int LARGE_READ_CACHE_KIB = 8192;

int cache_size(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    int size = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA cache_size", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        size = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return size;
}

void set_cache_size(sqlite3* db, int size)
{
    const QByteArray sql = QByteArrayLiteral("PRAGMA cache_size=") + QByteArray::number(size);
    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
}

class LargeReadCache {
public:
    explicit LargeReadCache(sqlite3* db) : db_(db), before_(cache_size(db))
    {
        // A negative size counts KiB (SQLite's default); a size set in pages is left alone.
        grown_ = before_ < 0 && -before_ < LARGE_READ_CACHE_KIB;
        if (grown_)
            set_cache_size(db_, -LARGE_READ_CACHE_KIB);
    }
    LargeReadCache(const LargeReadCache&) = delete;
    LargeReadCache& operator=(const LargeReadCache&) = delete;
    ~LargeReadCache()
    {
        if (grown_)
            set_cache_size(db_, before_);
    }

private:
    sqlite3* db_;
    int before_;
    bool grown_ = false;
};

}  // namespace

CompactRows Connection::fetch_compact(const QString& sql, const Params& params, const QStringList& extra)
{
    // Declared first, so it is destroyed last: the statement is reset before the page cache
    // shrinks back.
    const LargeReadCache cache(db_);
    Statement& s = run_prepared(sql, params);
    ResetOnExit reset(s);
    const std::shared_ptr<const ColumnIndex> index = extra.isEmpty() ? s.column_index() : s.column_index()->with(extra);
    // Every row's values go into one block; the rows are views of it.
    auto block = std::make_shared<ResultBlock>(index);
    block->reserve(s.compact_rows_hint());
    while (s.step())
        s.append_to(*block);
    block->seal();
    const qsizetype count = block->rows();
    // Kept on the cached statement, so it helps the next run of the same SQL and is lost when the
    // cache is emptied. The first run reserves for 0 rows.
    s.set_compact_rows_hint(count);
    CompactRows rows;
    rows.reserve(count);
    for (qsizetype r = 0; r < count; ++r)
        rows.emplaceBack(block, r);
    return rows;
}

std::optional<Row> Connection::fetchone(const QString& sql, const Params& params)
{
    // All rows are read and built before the first is taken, so a query that can match many should
    // carry its own LIMIT.
    Rows rows = fetchall(sql, params);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.front();
}

QVariant Connection::scalar(const QString& sql, const Params& params)
{
    Statement& s = run_prepared(sql, params);
    ResetOnExit reset(s);
    // No row and a NULL in the first column both come back as a null variant; the caller cannot
    // tell them apart.
    if (!s.step())
        return QVariant();
    // Read before the next step, which replaces the current row. The remaining rows are still
    // stepped, so an error in a later one throws.
    QVariant first = s.value(0);
    while (s.step()) {
    }
    return first;
}

int Connection::execute(const QString& sql, const Params& params)
{
    Statement& s = run_prepared(sql, params);
    ResetOnExit reset(s);
    while (s.step()) {
    }
    return sqlite3_changes(db_);
}

void Connection::each(const QString& sql, const Params& params, const std::function<void(const Row&)>& row_fn)
{
    // A statement of its own, so the callback may run other queries freely.
    Statement s(db_, sql, false, writable_);
    if (!writable_ && !s.read_only())
        throw DatabaseError("refused: a read may not change the database [" + sql.simplified().left(200).toStdString() + "]");
    s.bind(params);
    TextPool pool;
    // The row is a temporary that ends with the call, so the callback must copy what it wants to
    // keep. If the callback throws, the statement is finalized as the scope unwinds.
    while (s.step())
        row_fn(s.row(pool));
}

// Holds for this connection only, and is 0 until it has inserted a row.
qint64 Connection::last_insert_id() const { return sqlite3_last_insert_rowid(db_); }

}  // namespace app::core::db
