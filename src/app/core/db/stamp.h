#pragma once
// The change stamp of the data the manager reports read.
//
// Triggers on each table of REPORT_STAMP_TABLES() draw a new random token into
// `data_stamps` (row "reports") after every insert, update and delete, inside
// the writing transaction: equal tokens mean that none of those rows changed in
// between. A token rather than a count, so that a file put back from an older
// copy never meets the stamp of another state by chance.

#include <QString>
#include <QStringList>

#include <optional>

namespace app::core::db {

class Connection;

// The tables whose rows the manager reports read, in name order.
const QStringList& REPORT_STAMP_TABLES();

// Creates the stamp's table and triggers when they are missing or differ from
// this program's, and then draws a fresh token; otherwise leaves them as they
// are (a row gone missing is drawn anew). Runs inside the opening migration.
void _keep_report_stamp(Connection& c);

// The current token, or nullopt when the file lacks the table, its row or any
// trigger as this program makes them (a file opened read only, or written by
// a program that does not keep it).
std::optional<QString> report_stamp(Connection& c);

}  // namespace app::core::db
