#pragma once
// Checks of the SQLite engine for the environment report.

#include <QString>

namespace app::core::db_probe {

QString sqlite_runtime_version();
QString sqlite_build_version();
// True when the running SQLite library is at least the one the program was built with.
bool sqlite_runtime_matches_build();
// Opens an in-memory database, runs "SELECT 1" and closes it; throws std::runtime_error on failure.
void sqlite_probe();

}  // namespace app::core::db_probe
