/*
 * Turns the table list into one description of a token table and 42 triggers (3 for each of 14
 * tables), used both to create and to check them, so the two cannot drift apart.
 * _keep_report_stamp() needs write access and makes what is wanting; report_stamp() only reads,
 * and gives a token only after the same check passes. In between, the triggers change the token
 * inside SQLite, with no call from here.
 */
#include "app/core/db/stamp.h"

#include "app/core/db/db.h"
#include "app/core/db/internal.h"
#include "app/core/db/kept_table.h"

namespace app::core::db {

namespace {

// The trigger bodies spell this name out as 'reports', since a trigger cannot take bound
// parameters. Change both together, or the triggers update a row that is not there.
const QString kStampRow = QStringLiteral("reports");

// The stamp's table and its three triggers a table, named
// data_stamp_<table>_<insert|update|delete>.
const KeptTable& stamp_table()
{
    static const KeptTable kept = [] {
        KeptTable k{QStringLiteral("data_stamps"),
                    QStringLiteral("CREATE TABLE data_stamps (name TEXT PRIMARY KEY, value TEXT NOT NULL)"),
                    QStringLiteral("data_stamp_"),
                    {}};
        for (const QString& table : REPORT_STAMP_TABLES())
            for (const char* op : {"insert", "update", "delete"}) {
                const QString name = QStringLiteral("data_stamp_%1_%2").arg(table, QLatin1String(op));
                // For bills and update this gives CREATE TRIGGER data_stamp_bills_update AFTER
                // UPDATE ON bills. SQLite fires it once per changed row, so a statement that
                // touches no row leaves the token alone.
                k.triggers.append({name, QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 BEGIN"
                                                        " UPDATE data_stamps SET value = lower(hex(randomblob(8)))"
                                                        " WHERE name = 'reports'; END")
                                             .arg(name, QString::fromLatin1(op).toUpper(), table)});
            }
        return k;
    }();
    return kept;
}

}  // namespace

// The names go unquoted into the trigger SQL, and each table must exist before
// _keep_report_stamp() runs, or creating its trigger fails.
const QStringList& REPORT_STAMP_TABLES()
{
    // What the builders of the manager reports read, the settings and the
    // file's identity rows excepted: those are written by every publish and
    // every opening, so the reports' settings join their cache key by value.
    static const QStringList tables{
        QStringLiteral("bills"),         QStringLiteral("company"),  QStringLiteral("daily_sheets"),
        QStringLiteral("debt_payments"), QStringLiteral("debts"),    QStringLiteral("drivers"),
        QStringLiteral("employees"),     QStringLiteral("expense_categories"), QStringLiteral("expenses"),
        QStringLiteral("invoices"),      QStringLiteral("offset_ledger"), QStringLiteral("other_incomes"),
        QStringLiteral("partners"),      QStringLiteral("payroll"),
    };
    return tables;
}

void _keep_report_stamp(Connection& c)
{
    if (kept_as_built(c, stamp_table())) {
        if (c.scalar(QStringLiteral("SELECT 1 FROM data_stamps WHERE name = :n"), {{QStringLiteral("n"), kStampRow}})
                .isNull())
            c.execute(QStringLiteral("INSERT INTO data_stamps (name, value) VALUES (:n, lower(hex(randomblob(8))))"),
                      {{QStringLiteral("n"), kStampRow}});
        // The old token stays, so whatever was cached under it remains valid across openings.
        return;
    }
    make_kept(c, stamp_table());
    // Rows may have changed while triggers were missing, so an earlier token would prove nothing.
    c.execute(QStringLiteral("INSERT INTO data_stamps (name, value) VALUES (:n, lower(hex(randomblob(8))))"),
              {{QStringLiteral("n"), kStampRow}});
    logger().info(QStringLiteral("made the change stamp of %1 tables").arg(REPORT_STAMP_TABLES().size()));
}

std::optional<QString> report_stamp(Connection& c)
{
    // Checked before the query: without the table the SELECT would throw, and without a trigger an
    // unchanged token could hide a changed row.
    if (!kept_as_built(c, stamp_table()))
        return std::nullopt;
    const QVariant value =
        c.scalar(QStringLiteral("SELECT value FROM data_stamps WHERE name = :n"), {{QStringLiteral("n"), kStampRow}});
    if (value.isNull() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

}  // namespace app::core::db
