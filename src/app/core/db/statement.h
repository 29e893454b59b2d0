#pragma once
// Prepared statements of a `Connection`: binding named parameters, turning
// result rows into name→value maps, and the per-connection statement cache.
// Internal to the database layer.

#include "app/core/db/db.h"

#include <QHash>

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3_stmt;

namespace app::core::db {

// Short texts that repeat down a column (dates, codes, names) read once per
// result and shared by its rows, which saves an allocation and a free per
// value. A column whose texts seldom repeat stops being pooled.
class TextPool {
public:
    QString text(int column, const char* utf8, int bytes);

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view> {}(s); }
    };
    struct Column {
        // The column's previous text first: sorted lists repeat it row after row.
        // Its key is the one kept in `seen` (nodes stay put until cleared).
        std::string_view last_key;
        QString last;
        std::unordered_map<std::string, QString, Hash, std::equal_to<>> seen;
        int hits = 0;
        int misses = 0;
        bool off = false;
    };
    std::vector<Column> columns_;
};

class Statement {
public:
    Statement(sqlite3* db, const QString& sql, bool persistent, bool for_writing);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    void bind(const Params& params);
    // Binds the parameters by position: `values` holds one value per parameter.
    void bind_in_order(const QList<QVariant>& values);
    // Steps once: true with a row ready, false when done; throws on failure.
    bool step();
    // The row with its texts taken from (and added to) `pool`; one pool serves
    // the rows of one result.
    Row row(TextPool& pool) const;
    // Adds the row to `block`, whose index starts with this statement's
    // columns; the columns past them are left null.
    void append_to(ResultBlock& block) const;
    const std::shared_ptr<const ColumnIndex>& column_index() const { return index_; }
    QVariant value(int column) const;
    void reset();
    bool read_only() const { return read_only_; }
    bool controls_transaction() const { return controls_transaction_; }
    const QString& sql() const { return sql_; }
    qsizetype compact_rows_hint() const { return compact_rows_hint_; }
    void set_compact_rows_hint(qsizetype rows) { compact_rows_hint_ = rows; }

private:
    QVariant value(int column, TextPool* pool) const;
    void bind_value(int index, const QVariant& v);

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    QString sql_;
    QList<QString> names_;
    std::vector<int> sorted_columns_;  // column indexes in key order, for fast map building
    // Every column name with a null value: each row copies this tree (no key
    // comparisons, no rebalancing) and then fills the values in key order.
    std::map<QString, QVariant> shape_;
    std::shared_ptr<const ColumnIndex> index_;
    QList<QString> parameters_;        // parameter names without the colon, by index - 1
    // Rows of this statement's previous compact read: the next one reserves
    // that many, so a large block is not copied over as it grows.
    qsizetype compact_rows_hint_ = 0;
    bool read_only_ = false;
    bool controls_transaction_ = false;
};

struct StatementCache {
    static constexpr int LIMIT = 128;
    QHash<QString, Statement*> statements;
    ~StatementCache() { qDeleteAll(statements); }
};

// Resets a statement when the scope ends, so its read lock is released.
class ResetOnExit {
public:
    explicit ResetOnExit(Statement& s) : s_(s) {}
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;
    ~ResetOnExit() { s_.reset(); }

private:
    Statement& s_;
};

namespace detail {
void migration_step(const QString& step);
}

}  // namespace app::core::db
