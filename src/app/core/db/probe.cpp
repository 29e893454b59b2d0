/*
 * Reports the versions of the linked SQLite library and of the header compiled against, and tries
 * the engine on a throwaway in-memory database.
 */
#include "app/core/db/probe.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace app::core::db_probe {

QString sqlite_runtime_version() { return QString::fromLatin1(sqlite3_libversion()); }

QString sqlite_build_version() { return QStringLiteral(SQLITE_VERSION); }

// Compares numbers, not text: 3.45.1 is 3045001, so 3.9 ranks below 3.10.
bool sqlite_runtime_matches_build() { return sqlite3_libversion_number() >= SQLITE_VERSION_NUMBER; }

void sqlite_probe()
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle, which holds the message and must be closed; the
        // text is copied before that.
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("sqlite open failed: " + message);
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(db, "SELECT 1", nullptr, nullptr, &error);
    // Copied before the buffer is freed; error stays null on success.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("sqlite SELECT 1 failed: " + message);
}

}  // namespace app::core::db_probe
