#pragma once
// A table this program keeps through triggers of its own (the drivers'
// figures, the reports' change stamp): the opening makes the table and its
// triggers again whenever what the file holds differs from what this program
// makes, so a file written by another version never keeps a stale trigger.
#include <QList>
#include <QPair>
#include <QString>

namespace app::core::db {

class Connection;

struct KeptTable {
    QString table;           // its name
    QString table_sql;       // its CREATE TABLE statement
    QString trigger_prefix;  // every trigger's name begins with it
    QList<QPair<QString, QString>> triggers;  // name, CREATE TRIGGER statement
};

// Whether the file holds the table and exactly its triggers, as `kept` makes them.
bool kept_as_built(Connection& c, const KeptTable& kept);
// Drops the table and every trigger named with its prefix, and makes them anew
// (the table empty).
void make_kept(Connection& c, const KeptTable& kept);

}  // namespace app::core::db
