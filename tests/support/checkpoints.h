#pragma once
// What the write-ahead log's automatic checkpoints are set to on a company's
// connections, for the tests of long write runs.
#include "app/core/db/db.h"

#include <QList>

#include <deque>

namespace testing_support {

// The threshold, in log pages, of a write transaction begun now on this thread.
inline int write_threshold(app::core::db::Database& db)
{
    return db.write(
        [](app::core::db::Connection& c) { return c.scalar(QStringLiteral("PRAGMA wal_autocheckpoint")).toInt(); });
}

// The thresholds of every pooled connection (and of new ones, up to eight).
inline QList<int> pooled_thresholds(app::core::db::Database& db)
{
    std::deque<app::core::db::Lease> leases;
    QList<int> out;
    for (int i = 0; i < 8; ++i) {
        leases.push_back(db.connect());
        out << leases.back()->scalar(QStringLiteral("PRAGMA wal_autocheckpoint")).toInt();
    }
    return out;
}

}  // namespace testing_support
