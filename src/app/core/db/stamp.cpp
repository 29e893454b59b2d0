#include "app/core/db/stamp.h"

#include "app/core/db/db.h"
#include "app/core/db/internal.h"

#include <QHash>

namespace app::core::db {

namespace {

const char* const kStampTable = "CREATE TABLE data_stamps (name TEXT PRIMARY KEY, value TEXT NOT NULL)";
const QString kStampRow = QStringLiteral("reports");

struct StampTrigger {
    QString name;
    QString sql;
};

// Three triggers per table, named data_stamp_<table>_<insert|update|delete>.
const QList<StampTrigger>& stamp_triggers()
{
    static const QList<StampTrigger> triggers = [] {
        QList<StampTrigger> out;
        for (const QString& table : REPORT_STAMP_TABLES())
            for (const char* op : {"insert", "update", "delete"}) {
                const QString name = QStringLiteral("data_stamp_%1_%2").arg(table, QLatin1String(op));
                out.append({name, QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 BEGIN"
                                                 " UPDATE data_stamps SET value = lower(hex(randomblob(8)))"
                                                 " WHERE name = 'reports'; END")
                                      .arg(name, QString::fromLatin1(op).toUpper(), table)});
            }
        return out;
    }();
    return triggers;
}

// The stored statements of the stamp's table and triggers, by name.
QHash<QString, QString> stored_stamp_schema(Connection& c)
{
    QHash<QString, QString> out;
    c.each(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE name = 'data_stamps'"
                          " OR (type = 'trigger' AND name LIKE 'data\\_stamp\\_%' ESCAPE '\\')"),
           {}, [&](const Row& r) {
               out.insert(r.value(QStringLiteral("name")).toString(), r.value(QStringLiteral("sql")).toString());
           });
    return out;
}

bool stamp_as_built(const QHash<QString, QString>& stored)
{
    if (stored.value(QStringLiteral("data_stamps")) != QLatin1String(kStampTable))
        return false;
    for (const StampTrigger& t : stamp_triggers())
        if (stored.value(t.name) != t.sql)
            return false;
    return stored.size() == stamp_triggers().size() + 1;
}

}  // namespace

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
    const QHash<QString, QString> stored = stored_stamp_schema(c);
    if (stamp_as_built(stored)) {
        if (c.scalar(QStringLiteral("SELECT 1 FROM data_stamps WHERE name = :n"), {{QStringLiteral("n"), kStampRow}})
                .isNull())
            c.execute(QStringLiteral("INSERT INTO data_stamps (name, value) VALUES (:n, lower(hex(randomblob(8))))"),
                      {{QStringLiteral("n"), kStampRow}});
        return;
    }
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (it.key() != QLatin1String("data_stamps"))
            c.execute(QStringLiteral("DROP TRIGGER IF EXISTS \"%1\"").arg(it.key()));
    c.execute(QStringLiteral("DROP TABLE IF EXISTS data_stamps"));
    c.execute(QLatin1String(kStampTable));
    for (const StampTrigger& t : stamp_triggers())
        c.execute(t.sql);
    c.execute(QStringLiteral("INSERT INTO data_stamps (name, value) VALUES (:n, lower(hex(randomblob(8))))"),
              {{QStringLiteral("n"), kStampRow}});
    logger().info(QStringLiteral("made the change stamp of %1 tables").arg(REPORT_STAMP_TABLES().size()));
}

std::optional<QString> report_stamp(Connection& c)
{
    if (!stamp_as_built(stored_stamp_schema(c)))
        return std::nullopt;
    const QVariant value =
        c.scalar(QStringLiteral("SELECT value FROM data_stamps WHERE name = :n"), {{QStringLiteral("n"), kStampRow}});
    if (value.isNull() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

}  // namespace app::core::db
