#pragma once
// Table definitions of a company file, as data.
//
// One `Table` per table of the schema, in `metadata()` in declaration order
// (every table after the tables its foreign keys refer to). The definitions
// drive CREATE TABLE, the additive migration, and the inserts and updates that
// fill column defaults and the automatic columns (`created_at`, `updated_at`,
// `uid`). Table and column names in SQL come only from here, never from input.

#include "app/core/db/db.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace app::core::db {

enum class Type { Integer, BigInt, Varchar, Text, Boolean, Float, Blob };
// Every amount of money: whole rials in a 64-bit integer column.
inline constexpr Type Money = Type::BigInt;

enum class Auto {
    None,
    CreatedAt,  // current time stamp on insert
    UpdatedAt,  // current time stamp on insert and on every update through the definition
    Uid,        // new random identifier on insert
};

struct Column {
    QString name;
    Type type = Type::Integer;
    int width = 0;  // VARCHAR width
    bool nullable = true;
    bool primary_key = false;
    QVariant fixed_default;    // filled on insert when no value is given
    bool sql_default = false;  // the default also stands in CREATE TABLE
    Auto automatic = Auto::None;
    bool indexed = false;  // ix_<table>_<column>
    bool unique = false;
    QString references;  // FOREIGN KEY to <references>.id

    Column not_null() const { Column c = *this; c.nullable = false; return c; }
    Column def(const QVariant& v) const { Column c = *this; c.fixed_default = v; return c; }
    Column def_in_sql() const { Column c = *this; c.sql_default = true; return c; }
    Column index() const { Column c = *this; c.indexed = true; return c; }
    Column unique_key() const { Column c = *this; c.unique = true; return c; }
    Column fk(const QString& table) const { Column c = *this; c.references = table; return c; }

    // The declared type as CREATE TABLE writes it ("VARCHAR(10)", "BIGINT" ...).
    QString type_text() const;
    bool is_text() const { return type == Type::Varchar || type == Type::Text; }
};

struct Index {
    QString name;
    QStringList columns;
    bool unique = false;
    QString where;  // a partial index: only rows meeting this condition
};

struct UniqueConstraint {
    QString name;  // empty: unnamed
    QStringList columns;
};

struct Table {
    QString name;
    QList<Column> columns;
    QList<Index> named_indexes;  // indexes named explicitly (not ix_<table>_<column>)
    QList<UniqueConstraint> unique_constraints;
    // The place of each column by its name, for the tables of `metadata`: every
    // write looks up each of its values' columns.
    QHash<QString, qsizetype> column_places = {};

    const Column* column(const QString& column_name) const;
    bool has_column(const QString& column_name) const { return column(column_name) != nullptr; }
    QStringList column_names() const;
    // Every index of the table: the named ones and one per indexed column.
    QList<Index> indexes() const;
    // CREATE TABLE IF NOT EXISTS followed by its CREATE INDEX IF NOT EXISTS statements.
    QStringList create_statements() const;

    // Inserts a row; columns left out take their default or automatic value.
    // A key that is not a column of the table is refused. Answers the new id
    // (the rowid for tables keyed by text).
    qint64 insert(Connection& c, const Row& values) const;
    // Updates row `id` with the given columns; `updated_at` follows
    // automatically unless given. Answers the number of rows changed.
    int update(Connection& c, qint64 id, const Row& values) const;
};

// Column makers shared by the tables.
Column _ts();   // created_at
Column _uid();  // uid, indexed
Column _upd();  // updated_at

// The 34 tables in declaration order.
const QList<Table>& metadata();
// A table by name; throws DatabaseError for an unknown name.
const Table& table(const QString& name);

}  // namespace app::core::db
