// Opening a company file: missing tables, identity rows, default settings and
// seeds, then the additive migration with its data fixes.
#include "app/config.h"
#include "app/core/db/db.h"
#include "app/core/db/internal.h"
#include "app/core/db/constants.h"
#include "app/core/db/fixes.h"
#include "app/core/db/schema.h"
#include "app/core/db/seeds.h"
#include "app/core/db/stamp.h"
#include "app/core/db/statement.h"
#include "app/core/jalali.h"
#include "app/core/log.h"

#include <QFileInfo>
#include <QSet>

#include <vector>

namespace app::core::db {

namespace {


// Names of one sqlite_master type ("table" or "index"), as a snapshot: what is created afterwards
// does not appear in it.
QSet<QString> existing(Connection& c, const QString& type)
{
    QSet<QString> names;
    c.each(QStringLiteral("SELECT name FROM sqlite_master WHERE type=:t"), {{QStringLiteral("t"), type}},
           [&](const Row& r) { names.insert(r.value(QStringLiteral("name")).toString()); });
    return names;
}

QSet<QString> file_columns(Connection& c, const QString& table_name)
{
    QSet<QString> names;
    // Table names come from the definitions only.
    c.each(QStringLiteral("PRAGMA table_info(%1)").arg(table_name), {},
           [&](const Row& r) { names.insert(r.value(QStringLiteral("name")).toString()); });
    return names;
}

// The DEFAULT for a column added to a table that may already hold rows. A fixed default comes
// first: "open" gives DEFAULT 'open', with single quotes doubled. Unlike a CREATE TABLE statement,
// it is written even when sql_default is not set.
QString default_clause(const Column& column)
{
    if (column.fixed_default.isValid()) {
        const QVariant& v = column.fixed_default;
        if (v.typeId() == QMetaType::QString)
            return QStringLiteral(" DEFAULT '%1'").arg(v.toString().replace(QLatin1Char('\''), QStringLiteral("''")));
        if (v.typeId() == QMetaType::Bool)
            return v.toBool() ? QStringLiteral(" DEFAULT 1") : QStringLiteral(" DEFAULT 0");
        return QStringLiteral(" DEFAULT ") + v.toString();
    }
    // SQLite refuses to add a NOT NULL column without a non-null default, so one without a fixed
    // default gets '' or 0.
    if (!column.nullable)
        return column.is_text() ? QStringLiteral(" DEFAULT ''") : QStringLiteral(" DEFAULT 0");
    return {};
}

// Gives each row a uid of its own, which a column default could not do. The ids are gathered
// first, so the table is not being read while its rows are updated.
void give_new_uids(Connection& c, const QString& table_name)
{
    std::vector<qint64> ids;
    c.each(QStringLiteral("SELECT id FROM %1").arg(table_name), {},
           [&](const Row& r) { ids.push_back(r.value(QStringLiteral("id")).toLongLong()); });
    const QString update = QStringLiteral("UPDATE %1 SET uid=:u WHERE id=:i").arg(table_name);
    for (const qint64 id : ids)
        c.execute(update, {{QStringLiteral("u"), new_uid()}, {QStringLiteral("i"), id}});
}

// Adds the columns a table of the file lacks, with their follow-up fixes;
// answers the names of the columns it added.
QSet<QString> add_missing_columns(Connection& c, const Table& table)
{
    QSet<QString> added;
    const QSet<QString> present = file_columns(c, table.name);
    // No columns means no table, and ALTER TABLE would fail on it.
    if (present.isEmpty())
        return added;
    for (const Column& column : table.columns) {
        if (present.contains(column.name))
            continue;
        // Existing rows take the default at once, or null for a nullable column without one. The
        // fixes below therefore run right after the column appears, and only in the opening that
        // adds it.
        c.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3%4%5")
                      .arg(table.name, column.name, column.type_text(),
                           column.nullable ? QString() : QStringLiteral(" NOT NULL"), default_clause(column)));
        added.insert(column.name);
        logger().info(QStringLiteral("added column %1.%2").arg(table.name, column.name));
        if (table.name == QLatin1String("bills") && column.name == QLatin1String("fixed_fees"))
            _recompute_bill_fees(c);
        // The new column is null in old bills; the name is copied from the driver file. Bills
        // without a driver stay null.
        if (table.name == QLatin1String("bills") && column.name == QLatin1String("driver_name"))
            c.execute(QStringLiteral("UPDATE bills SET driver_name = (SELECT d.full_name FROM drivers d "
                                     "WHERE d.id = bills.driver_id) WHERE driver_id IS NOT NULL"));
        if (table.name == QLatin1String("debts") && column.name == QLatin1String("booked_by_payment"))
            _mark_payment_booked_debts(c);
        if (column.name == QLatin1String("uid"))
            give_new_uids(c, table.name);
        // Builds the same name as Table::indexes(), such as ix_drivers_uid, so add_missing_indexes
        // does not make a second one. It is an ordinary index even for a unique column.
        if (column.indexed)
            c.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1_%2 ON %1 (%2)").arg(table.name, column.name));
    }
    return added;
}

// Creates the indexes of the definitions that the file lacks. A unique index
// that the file's rows would break is made as an ordinary one, so that a file
// with duplicates still opens.
void add_missing_indexes(Connection& c, const Table& table, const QSet<QString>& added_columns,
                         const QSet<QString>& present_indexes)
{
    for (const Index& index : table.indexes()) {
        // Only the name is compared: an index whose definition changes under its old name is not
        // rebuilt in existing files.
        if (present_indexes.contains(index.name))
            continue;
        // The parentheses of the templates below close around this text. Column driver_id with the
        // condition x becomes "driver_id) WHERE (x", and so "(driver_id) WHERE (x)" in the
        // statement.
        const QString columns = index.columns.join(QStringLiteral(", "))
            + (index.where.isEmpty() ? QString() : QStringLiteral(") WHERE (") + index.where);
        const QString plain = QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)").arg(index.name, table.name, columns);
        bool unique = index.unique;
        // Old rows may all hold the same default in a column just added, so an index over such a
        // column is not attempted as unique.
        for (const QString& column : index.columns)
            unique = unique && !added_columns.contains(column);
        if (!unique) {
            c.execute(plain);
            continue;
        }
        try {
            c.execute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON %2 (%3)").arg(index.name, table.name, columns));
        } catch (const DatabaseError& e) {
            // Only duplicate rows justify the ordinary index; any other error goes on to the
            // caller.
            if (!e.is_constraint())
                throw;
            logger().warning(QStringLiteral("rows of %1 break the unique index %2; made it an ordinary index")
                                 .arg(table.name, index.name));
            c.execute(plain);
        }
    }
}

// The order matters: the main branch must exist before its id is read, and bills need their branch
// before debts copy it. A debt of a bill in branch 2 gets 2; a debt still without a branch after
// that gets the main one.
void ensure_main_branch_and_branch_ids(Connection& c)
{
    detail::migration_step(QStringLiteral("branches"));
    if (c.scalar(QStringLiteral("SELECT 1 FROM branches WHERE is_main=1")).isNull())
        c.execute(QStringLiteral(
            "INSERT INTO branches (name, code, is_main, is_active) VALUES ('شعبه مرکزی', 'MAIN', 1, 1)"));
    const Params main {{QStringLiteral("m"), c.scalar(QStringLiteral("SELECT id FROM branches WHERE is_main=1"))}};
    c.execute(QStringLiteral("UPDATE bills SET branch_id=:m WHERE branch_id IS NULL"), main);
    c.execute(QStringLiteral("UPDATE debts SET branch_id=(SELECT b.branch_id FROM bills b WHERE b.id=debts.bill_id) "
                             "WHERE branch_id IS NULL AND bill_id IS NOT NULL"));
    c.execute(QStringLiteral("UPDATE debts SET branch_id=:m WHERE branch_id IS NULL"), main);
}

}  // namespace

// Reads the version through a read-only connection, so asking does not change the file. The answer
// is 0 when the file is missing or empty, or has no meta table or no version row.
int file_schema_version(const QString& path)
{
    if (QFileInfo(path).size() == 0)
        return 0;
    Database file = Database::open_read_only(path);
    // The inner block gives the lease back before dispose() is called on the database.
    int version = 0;
    {
        Lease lease = file.connect();
        Connection& c = lease.conn();
        // Selecting from a missing meta table would raise an error, so its presence is checked
        // first.
        if (!c.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name='meta'")).isNull())
            version = c.scalar(QStringLiteral("SELECT value FROM meta WHERE key='schema_version'")).toInt();
    }
    file.dispose();
    return version;
}

// Runs in a fixed order: the version check before any write, then missing tables, then the rows
// that need those tables, then migrate() for tables that were already there.
void Database::initialize()
{
    // A newer program's file is left exactly as it is: its tables may have a
    // shape this program does not know, so it is neither migrated nor written
    // (not even the journal mode of a connection of ours).
    if (!is_read_only() && QFileInfo::exists(path())) {
        const int version = file_schema_version(path());
        if (version > config::SCHEMA_VERSION)
            throw NewerFileError("company file " + path().toStdString() + " has schema version "
                                     + std::to_string(version) + ", newer than this program's "
                                     + std::to_string(config::SCHEMA_VERSION),
                                 version);
    }
    // Absent tables are made whole, with their indexes. Tables already in the file are passed over
    // here, even when they lack columns.
    write([](Connection& c) {
        const QSet<QString> tables = existing(c, QStringLiteral("table"));
        for (const Table& table : metadata()) {
            if (tables.contains(table.name))
                continue;
            for (const QString& statement : table.create_statements())
                c.execute(statement);
        }
    });

    write([](Connection& c) {
        // Written once, together with the first version row, so company_uid and created_at stay
        // the same in later openings; migrate() renews only the two versions.
        if (c.scalar(QStringLiteral("SELECT value FROM meta WHERE key='schema_version'")).isNull()) {
            c.execute(QStringLiteral("INSERT INTO meta (key, value) VALUES ('schema_version', :v), "
                                     "('company_uid', :u), ('created_at', :t), ('app_version', :a)"),
                      {{QStringLiteral("v"), QString::number(config::SCHEMA_VERSION)},
                       {QStringLiteral("u"), new_uid()},
                       {QStringLiteral("t"), jalali::now_str()},
                       {QStringLiteral("a"), config::APP_VERSION}});
        }
        // Only absent keys are inserted, so a setting already stored keeps its value, even an
        // empty one.
        QSet<QString> present;
        c.each(QStringLiteral("SELECT key FROM settings"), {},
               [&](const Row& r) { present.insert(r.value(QStringLiteral("key")).toString()); });
        QStringList rows;
        Params params;
        for (const auto& [key, text] : DEFAULT_SETTINGS()) {
            if (present.contains(key))
                continue;
            // Numbers the placeholders from the rows so far: two missing keys give "(:k0, :v0),
            // (:k1, :v1)" in a single INSERT.
            const QString n = QString::number(rows.size());
            rows << QStringLiteral("(:k%1, :v%1)").arg(n);
            params.insert(QStringLiteral("k") + n, key);
            params.insert(QStringLiteral("v") + n, text);
        }
        // With nothing missing, VALUES would have no rows and the statement would not parse.
        if (!rows.isEmpty())
            c.execute(QStringLiteral("INSERT INTO settings (key, value) VALUES ") + rows.join(QStringLiteral(", ")), params);
        if (c.scalar(QStringLiteral("SELECT 1 FROM expense_categories LIMIT 1")).isNull())
            seed_expense_categories(c);
    });

    migrate();
}

// Runs at every opening whatever version is stored, so a step added here must do no harm when
// repeated. Columns come first because the later steps read and write them.
void Database::migrate()
{
    write([](Connection& c) {
        detail::migration_step(QStringLiteral("columns"));
        // Read once before the loop; indexes made during it are covered by IF NOT EXISTS.
        const QSet<QString> indexes = existing(c, QStringLiteral("index"));
        for (const Table& table : metadata()) {
            const QSet<QString> added = add_missing_columns(c, table);
            add_missing_indexes(c, table, added, indexes);
        }

        detail::migration_step(QStringLiteral("expense_categories"));
        // Also true for a table that has categories but none with a code, which the empty-table
        // test in initialize() does not catch.
        if (c.scalar(QStringLiteral("SELECT 1 FROM expense_categories WHERE code IS NOT NULL AND code<>''")).isNull())
            seed_expense_categories(c);

        detail::migration_step(QStringLiteral("debt_categories"));
        // Changed rows no longer match the condition, so the next opening finds only new ones.
        c.execute(QStringLiteral("UPDATE debts SET category='shortage' WHERE category='manual' AND source='daily'"));
        // This index is not among the table definitions, so new files also get it here.
        c.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_bills_bill_no ON bills (bill_no)"));

        detail::migration_step(QStringLiteral("plate_keys"));
        _unify_plate_keys(c);

        detail::migration_step(QStringLiteral("plate_banks"));
        _seed_plate_banks(c);

        detail::migration_step(QStringLiteral("half_spaces"));
        _restore_half_spaces(c);

        detail::migration_step(QStringLiteral("sms_secrets"));
        _seal_sms_secrets(c);

        ensure_main_branch_and_branch_ids(c);

        detail::migration_step(QStringLiteral("driver_figures"));
        _keep_driver_figures(c);

        detail::migration_step(QStringLiteral("report_stamp"));
        _keep_report_stamp(c);

        detail::migration_step(QStringLiteral("versions"));
        // Stays last: if a step above throws, this line is not reached and the new version is not
        // recorded. These are updates only, relying on the rows initialize() inserted.
        c.execute(QStringLiteral("UPDATE meta SET value=:v WHERE key='schema_version'"),
                  {{QStringLiteral("v"), QString::number(config::SCHEMA_VERSION)}});
        c.execute(QStringLiteral("UPDATE meta SET value=:v WHERE key='app_version'"),
                  {{QStringLiteral("v"), config::APP_VERSION}});
    });
}

}  // namespace app::core::db
