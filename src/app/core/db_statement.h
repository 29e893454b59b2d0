#pragma once
// Prepared statements of a `Connection`: binding named parameters, turning
// result rows into name→value maps, and the per-connection statement cache.
// Internal to the database layer.

#include "app/core/db.h"

#include <QHash>

#include <vector>

struct sqlite3_stmt;

namespace app::core::db {

class Statement {
public:
    Statement(sqlite3* db, const QString& sql, bool persistent, bool for_writing);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    void bind(const Params& params);
    // Steps once: true with a row ready, false when done; throws on failure.
    bool step();
    Row row() const;
    QVariant value(int column) const;
    void reset();
    bool read_only() const { return read_only_; }
    bool controls_transaction() const { return controls_transaction_; }
    const QString& sql() const { return sql_; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    QString sql_;
    QList<QString> names_;
    std::vector<int> sorted_columns_;  // column indexes in key order, for fast map building
    QList<QString> parameters_;        // parameter names without the colon, by index - 1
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
