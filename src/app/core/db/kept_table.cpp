/*
 * Compares the stored SQL of a table and its triggers with the statements the program would run,
 * and rebuilds them on request. Both entry points start from the same by-name snapshot of
 * sqlite_master. The comparison is on exact text, so the statements in a KeptTable must be worded
 * as SQLite stores them.
 */
#include "app/core/db/kept_table.h"

#include "app/core/db/db.h"

#include <QHash>

namespace app::core::db {

namespace {

// The stored statements of the table and of the triggers named with its prefix, by name.
QHash<QString, QString> stored_schema(Connection& c, const KeptTable& kept)
{
    QString pattern = kept.trigger_prefix;
    // The backslash goes first, or the ones added for % and _ would be doubled. Unescaped, the _
    // in a prefix would match any character.
    pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    QHash<QString, QString> out;
    c.each(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE name = :t"
                          " OR (type = 'trigger' AND name LIKE :p ESCAPE '\\')"),
           {{QStringLiteral("t"), kept.table}, {QStringLiteral("p"), pattern + QLatin1Char('%')}},
           [&](const Row& r) {
               out.insert(r.value(QStringLiteral("name")).toString(), r.value(QStringLiteral("sql")).toString());
           });
    return out;
}

}  // namespace

bool kept_as_built(Connection& c, const KeptTable& kept)
{
    const QHash<QString, QString> stored = stored_schema(c, kept);
    if (stored.value(kept.table) != kept.table_sql)
        return false;
    for (const auto& [name, sql] : kept.triggers)
        if (stored.value(name) != sql)
            return false;
    // Catches leftover triggers: with two triggers defined, a fourth stored name means a stale
    // one.
    return stored.size() == kept.triggers.size() + 1;
}

void make_kept(Connection& c, const KeptTable& kept)
{
    const QHash<QString, QString> stored = stored_schema(c, kept);
    // Triggers with the prefix may sit on other tables, so dropping the kept table alone would not
    // remove them.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (it.key() != kept.table)
            c.execute(QStringLiteral("DROP TRIGGER IF EXISTS \"%1\"").arg(QString(it.key()).replace(u'"', QStringLiteral("\"\""))));
    c.execute(QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(kept.table));
    c.execute(kept.table_sql);
    for (const auto& [name, sql] : kept.triggers)
        c.execute(sql);
}

}  // namespace app::core::db
