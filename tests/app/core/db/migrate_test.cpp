// Opening a company file: a new file's content, additive migration of older files, the data fixes.
#include "app/config.h"
#include "app/core/db/db.h"
#include "app/core/db/constants.h"
#include "app/core/db/schema.h"
#include "app/core/db/stamp.h"
#include "app/core/db/seeds.h"
#include "support/temp_env.h"

#include <QRegularExpression>

using namespace app::core::db;
using testing_support::TempEnv;

namespace {

// Everything a file holds, as text: tables with their rows, then the index names.
QString dump(Database& db, bool with_meta = true)
{
    QStringList out;
    // The walk follows the program's table definitions, so a table that is in the file but not in
    // metadata() does not show in the text.
    for (const Table& t : metadata()) {
        if (t.name == QLatin1String("meta") && !with_meta)
            continue;
        // Rowid order makes two dumps of an unchanged file equal as text. The cells go through
        // toString(), so NULL and an empty text both print as "name=".
        for (const Row& r : db.fetchall(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(t.name))) {
            QStringList cells;
            for (auto it = r.begin(); it != r.end(); ++it)
                cells << it.key() + QLatin1Char('=') + it.value().toString();
            out << t.name + QLatin1Char(':') + cells.join(QLatin1Char(','));
        }
    }
    // This list also takes in the indexes SQLite makes itself for UNIQUE constraints. Sorting by
    // name keeps the text the same when an index is dropped and made again.
    for (const Row& r : db.fetchall(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' ORDER BY name")))
        out << r.value(QStringLiteral("name")).toString();
    return out.join(QLatin1Char('\n'));
}

// Per table: the column names with declared type and NOT NULL, and its indexes with their columns.
QStringList shape(Database& db)
{
    QStringList out;
    // The tables come from the file itself, not from metadata(), so a table that one file has and
    // the other lacks shows up as a difference.
    for (const Row& t : db.fetchall(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"))) {
        const QString name = t.value(QStringLiteral("name")).toString();
        QStringList columns;
        for (const Row& c : db.fetchall(QStringLiteral("PRAGMA table_info(%1)").arg(name)))
            columns << c.value(QStringLiteral("name")).toString() + QLatin1Char(' ') + c.value(QStringLiteral("type")).toString()
                    + (c.value(QStringLiteral("notnull")).toInt() ? QStringLiteral(" NOT NULL") : QString());
        // Columns are sorted because SQLite adds a new column at the end of a table, while a new
        // file has it at its defined place. Without the sort an upgraded file could never equal a
        // new one.
        columns.sort();
        out << name + QStringLiteral(": ") + columns.join(QStringLiteral(", "));
        QStringList indexes;
        for (const Row& i : db.fetchall(QStringLiteral("PRAGMA index_list(%1)").arg(name))) {
            const QString index = i.value(QStringLiteral("name")).toString();
            // SQLite names these after the table and a running number for UNIQUE and PRIMARY KEY
            // constraints. They are left out, so a constraint that differs does not show here.
            if (index.startsWith(QLatin1String("sqlite_autoindex")))
                continue;
            QStringList cols;
            // The columns of an index stay in the order index_info gives them: an index on (date,
            // amount) is not the same as one on (amount, date).
            for (const Row& ic : db.fetchall(QStringLiteral("PRAGMA index_info(%1)").arg(index)))
                cols << ic.value(QStringLiteral("name")).toString();
            indexes << QStringLiteral("  %1 (%2)").arg(index, cols.join(QLatin1Char(',')));
        }
        // index_list follows the order in which indexes were made, which differs between a new
        // file and an upgraded one.
        indexes.sort();
        out << indexes;
    }
    return out;
}

void run(Database& db, const QStringList& statements)
{
    // The statements run in list order inside one write, so a later one may rely on rows of an
    // earlier one. An exception from a statement reaches the caller.
    db.write([&](Connection& c) {
        for (const QString& s : statements)
            c.execute(s);
    });
}

// A file written by an older program: some columns, one table and one index missing,
// uncoded categories, old debt categories, no branches.
void make_older_file(Database& db)
{
    db.write([](Connection& c) {
        // The old file is today's definitions with pieces cut out of their SQL. A column added to
        // the definitions later is therefore in this "older" file too, unless it is cut out here.
        for (const Table& t : metadata()) {
            if (t.name == QLatin1String("ebl_monthly"))
                continue;
            // The first statement creates the table and the others create its indexes, which is
            // why the first is taken off and edited apart.
            QStringList statements = t.create_statements();
            QString create = statements.takeFirst();
            if (t.name == QLatin1String("bills")) {
                // The text must match the generated SQL to the letter, tab, comma and line end
                // included. QString::remove() does nothing when it finds no match, and the column
                // would then stay in the file and its migration would go untested.
                create.remove(QStringLiteral("\tfixed_fees BIGINT NOT NULL,\n"));
                create.remove(QStringLiteral("\tdriver_name VARCHAR(120),\n"));
                // ix_bills_date is the plain missing index. ix_bills_date_sums has to go as well
                // because it names fixed_fees, and SQLite refuses an index on a column the table
                // does not have.
                statements.removeAll(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_bills_date ON bills (date)"));
                statements.removeAll(QStringLiteral(
                    "CREATE INDEX IF NOT EXISTS ix_bills_date_sums ON bills (date, freight_amount, commission_amount, company_share,"
                    " terminal_share, insurance_amount, fixed_fees, weight, is_after_receipt)"));
            }
            if (t.name == QLatin1String("drivers")) {
                // Without uid the drivers below are stored with no identity, so the opening has to
                // give them one. The index on uid goes with the column.
                create.remove(QStringLiteral("\tuid VARCHAR(32),\n"));
                statements.removeAll(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_drivers_uid ON drivers (uid)"));
            }
            if (t.name == QLatin1String("debts")) {
                // The column is NOT NULL, so the opening has to add it with a value for the debts
                // already stored. Both indexes that use it are taken out with it.
                create.remove(QStringLiteral("\tcategory VARCHAR(15) NOT NULL,\n"));
                statements.removeAll(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_debts_category_source ON debts (category, source)"));
                // The list's index holds every column, the category too.
                statements.removeIf([](const QString& s) { return s.contains(QStringLiteral("ix_debts_unsettled_list")); });
            }
            // The table comes first, since its indexes refer to it.
            c.execute(create);
            for (const QString& s : statements)
                c.execute(s);
        }
        // The file says version 12 and has a company uid of its own, which the opening must keep.
        // There is no app_version row, and the test below expects that none is added.
        c.execute(QStringLiteral("INSERT INTO meta (key, value) VALUES ('schema_version', '12'), "
                                 "('company_uid', 'aaaabbbbccccddddeeeeffff00001111'), ('created_at', '1399/01/01 10:00:00')"));
        // One setting has a value the user chose and one is empty. Neither may be overwritten when
        // the missing defaults are filled in.
        c.execute(QStringLiteral("INSERT INTO settings (key, value) VALUES ('backup_keep_count', '5'), ('insurance_pct', '')"));
        // Two drivers, so that a single uid written to all rows would be noticed. The second has
        // no plate.
        c.execute(QStringLiteral("INSERT INTO drivers (id, full_name, plate_key, is_active) VALUES (1, 'رضا', '74818ع31', 1), (2, 'علی', NULL, 1)"));
        // Bill 1 has a driver and freight, bill 2 has neither, so both ways of splitting the
        // commission and both outcomes for driver_name are met.
        c.execute(QStringLiteral(
            "INSERT INTO bills (id, date, source, driver_id, freight_amount, commission_amount, company_share, terminal_share, "
            "insurance_amount, is_debtor, is_after_receipt, ar_status, ar_paid_amount, ar_offset_amount) VALUES "
            "(1, '1400/01/01', 'manual', 1, 1000000, 180000, 0, 90000, 0, 0, 0, 'pending', 0, 0), "
            "(2, '1400/01/02', 'manual', NULL, 0, 155000, 0, 0, 0, 0, 0, 'pending', 0, 0)"));
        // Debt 1 comes from the daily sheet and has no bill, debt 2 is typed and belongs to bill
        // 1. They lead to different categories and reach their branch by different ways.
        c.execute(QStringLiteral("INSERT INTO debts (id, date, driver_id, debit, credit, status, source, bill_id) VALUES "
                                 "(1, '1400/01/01', 1, 10, 0, 'open', 'daily', NULL), (2, '1400/01/01', 1, 10, 0, 'open', 'manual', 1)"));
        // This category has no code, and the expense in the next statement uses it. That use is
        // what saves it from deletion when the coded tree is seeded.
        c.execute(QStringLiteral("INSERT INTO expense_categories (id, name, in_profit, sort, is_active) VALUES (1, 'قدیمی', 1, 3, 1)"));
        c.execute(QStringLiteral("INSERT INTO expenses (date, category_id, amount, payment_method) VALUES ('1400/01/01', 1, 5, 'cash')"));
    });
}

class MigrateTest : public ::testing::Test {
protected:
    // The hook belongs to the class, not to one object. Left in place, it would make the openings
    // of the following tests throw as well.
    void TearDown() override { Database::set_migration_hook({}); }
    // Declared before the two databases because their paths are built from env.root(). Members are
    // destroyed in reverse, so the databases go before the folder's owner.
    TempEnv env;
    // SetUp does not open either file. A test calls initialize() itself, which lets it first write
    // old content to `old`.
    Database fresh {env.root() + QStringLiteral("/new.db")};
    Database old {env.root() + QStringLiteral("/old.db")};
};

// A new file: 34 tables, the drivers' kept figures and the reports' change stamp, the four meta rows, every
// default setting in order, the coded expense tree, one main branch.
TEST_F(MigrateTest, NewFileContent)
{
    fresh.initialize();
    EXPECT_EQ(fresh.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table'")).toInt(), 36);
    EXPECT_EQ(fresh.scalar(QStringLiteral("SELECT COUNT(*) FROM driver_figures")).toInt(), 0);
    // The stamp is a token of 16 lower-case hexadecimal digits, there from the first opening on,
    // before any row was changed by a user.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$"))
                    .match(fresh.scalar(QStringLiteral("SELECT value FROM data_stamps WHERE name='reports'")).toString())
                    .hasMatch());
    // The values are checked by position, so the order in which the opening inserts the rows
    // matters: version, uid, creation time, program version. A time such as "1399/01/01 10:00:00"
    // has 19 characters.
    const Rows meta = fresh.fetchall(QStringLiteral("SELECT key, value FROM meta ORDER BY rowid"));
    ASSERT_EQ(meta.size(), 4);
    EXPECT_EQ(meta[0]["value"].toString(), QStringLiteral("18"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(meta[1]["value"].toString()).hasMatch());
    EXPECT_EQ(meta[2]["value"].toString().size(), 19);
    EXPECT_EQ(meta[3]["value"].toString(), app::config::APP_VERSION);
    EXPECT_EQ(fresh.company_uid(), meta[1]["value"]);

    const Rows settings = fresh.fetchall(QStringLiteral("SELECT key, value FROM settings ORDER BY rowid"));
    ASSERT_EQ(settings.size(), 61);
    // Row i must equal entry i of DEFAULT_SETTINGS(). A default added to that list has to raise
    // the count 61 here and in the older file's test.
    for (int i = 0; i < 61; ++i) {
        EXPECT_EQ(settings[i]["key"].toString(), DEFAULT_SETTINGS()[i].first);
        EXPECT_EQ(settings[i]["value"].toString(), DEFAULT_SETTINGS()[i].second);
    }
    EXPECT_EQ(fresh.get_setting(QStringLiteral("cloud_backup_keep")), QStringLiteral("20"));
    EXPECT_EQ(fresh.get_setting(QStringLiteral("body_types")).toString().split(QLatin1Char('|')).size(), 15);

    EXPECT_EQ(fresh.scalar(QStringLiteral("SELECT COUNT(*) FROM expense_categories")).toInt(), 33);
    // These two subgroups are the seeded ones that do not count in the profit.
    EXPECT_EQ(fresh.scalar(QStringLiteral("SELECT group_concat(code) FROM expense_categories WHERE in_profit=0")).toString(),
              QStringLiteral("301,304"));
    // 12 of the 33 rows are groups, which leaves 21 subgroups.
    EXPECT_EQ(fresh.scalar(QStringLiteral("SELECT COUNT(*) FROM expense_categories WHERE parent_id IS NULL")).toInt(), 12);
    const auto branch = fresh.fetchone(QStringLiteral("SELECT * FROM branches"));
    ASSERT_TRUE(branch);
    EXPECT_EQ((*branch)["name"].toString(), QStringLiteral("شعبه مرکزی"));
    EXPECT_EQ((*branch)["code"].toString(), QStringLiteral("MAIN"));
    // The main branch is seeded without a creation time, although the table has a column for it.
    EXPECT_TRUE((*branch)["created_at"].isNull());
    // Opening a file does not make a company row, so there is no company information until someone
    // enters it.
    EXPECT_FALSE(fresh.company_info().has_value());
}

// The listed index names of the schema, plus the per-driver and destination ones the services need.
TEST_F(MigrateTest, NewFileIndexNames)
{
    fresh.initialize();
    QStringList names;
    // Indexes that SQLite makes for constraints have names starting with "sqlite_" and are left
    // out, as their number follows the constraints.
    for (const Row& r : fresh.fetchall(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite_%' ORDER BY name")))
        names << r.value(QStringLiteral("name")).toString();
    // The list has to stand in the order of the query, by character code: "ix_bills_date" comes
    // before "ix_bills_date_sums". A new index of the schema is added at its sorted place.
    const QStringList expected {
        "ix_address_aliases_address_key", "ix_audit_ts", "ix_bills_after_receipt", "ix_bills_bank_numbers", "ix_bills_bill_no", "ix_bills_branch_id", "ix_bills_date", "ix_bills_date_sums",
        "ix_bills_destination", "ix_bills_driver_date_destination", "ix_bills_driver_id", "ix_bills_number", "ix_bills_receiver_code_date", "ix_bills_receiver_code_stamp", "ix_bills_receiver_groups", "ix_bills_receiver_national_code", "ix_bills_uid", "ix_contacts_group_name",
        "ix_contacts_mobile", "ix_debt_payments_date", "ix_debt_payments_date_amount", "ix_debt_payments_date_debt_amount", "ix_debt_payments_debt_date_amount", "ix_debt_payments_debt_id", "ix_debt_payments_offset_bill_id",
        "ix_debt_payments_uid", "ix_debts_bill_id", "ix_debts_branch_id", "ix_debts_category_source", "ix_debts_daily_sheet_id", "ix_debts_date", "ix_debts_date_debit", "ix_debts_date_driver_balance", "ix_debts_destination", "ix_debts_driver_balance", "ix_debts_driver_id",
        "ix_debts_due_date", "ix_debts_import_batch_id", "ix_debts_uid", "ix_debts_unsettled_date", "ix_debts_unsettled_driver", "ix_debts_unsettled_list", "ix_drivers_mobile", "ix_drivers_mobile2", "ix_drivers_plate_key", "ix_drivers_uid",
        "ix_expense_categories_code", "ix_expenses_date", "ix_expenses_date_category_amount", "ix_invoices_bill_id", "ix_offset_ledger_debt_id",
        "ix_offset_ledger_driver_id", "ix_offset_ledger_pay_date", "ix_offset_ledger_plate_key",
        "ix_offset_ledger_source_bill_id", "ix_offset_ledger_uid", "ix_other_incomes_date", "ix_plate_banks_plate_key",
        "ix_plate_history_driver_id", "ix_plate_history_plate_key", "ix_sms_group_members_contact_id",
        "ix_sms_group_members_driver_id", "ix_sms_group_members_group_id", "ix_sms_inbox_date", "ix_sms_inbox_mobile",
        "ix_sms_inbox_provider_ref", "ix_sms_inbox_status", "ix_sms_log_date", "ix_sms_log_date_status_parts", "ix_sms_log_failed_day", "ix_sms_requests_date",
        "ix_sms_requests_driver_id", "ix_sms_requests_mobile"};
    EXPECT_EQ(names, expected);
    // A plain-SQL insert gets the one SQL default ("manual") but not the program's amount defaults.
    EXPECT_THROW(run(fresh, {QStringLiteral("INSERT INTO bills (date) VALUES ('1403/01/01')")}), DatabaseError);
}

// The column names of `table` in a file, in their stored order.
QStringList column_order(Database& db, const QString& table)
{
    QStringList names;
    // table_info returns the columns in the order the table stores them, so nothing is sorted
    // here, unlike in shape().
    for (const Row& c : db.fetchall(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        names << c.value(QStringLiteral("name")).toString();
    return names;
}

// In a new file the columns the table layer fills (uid, updated_at, created_at)
// close every table, created_at last; the audit log keeps its own ts up front.
TEST_F(MigrateTest, NewFileEndsEveryTableWithItsCommonColumns)
{
    fresh.initialize();
    for (const Table& t : metadata()) {
        const QStringList names = column_order(fresh, t.name);
        // An assertion that stops the test, because the checks below look up names read from the
        // file in the definition.
        ASSERT_EQ(names, t.column_names()) << t.name.toStdString();
        if (t.name == QLatin1String("audit_log"))
            continue;
        if (names.contains(QStringLiteral("created_at"))) {
            EXPECT_EQ(names.last(), QStringLiteral("created_at")) << t.name.toStdString() << ": "
                                                                  << names.join(QStringLiteral(", ")).toStdString();
        }
        // Finds where the closing run of automatic columns begins, walking back from the end. The
        // condition lowers i before it is used as an index. With 7 columns of which just the last
        // is automatic, i=6 sets first_common to 6, and i=5 ends the loop. With no automatic
        // column at the end it stays 7 and all columns are checked below.
        qsizetype first_common = names.size();
        for (qsizetype i = names.size(); i-- > 0 && t.column(names[i])->automatic != Auto::None;)
            first_common = i;
        // Before that run no column may be automatic, so an automatic column placed among the
        // ordinary ones fails here.
        for (qsizetype i = 0; i < first_common; ++i) {
            EXPECT_EQ(t.column(names[i])->automatic, Auto::None)
                << t.name.toStdString() << ": " << names.join(QStringLiteral(", ")).toStdString();
        }
    }
    // In a new file `printed` stands before the common columns. The next test shows the other
    // order, which upgraded files have.
    EXPECT_EQ(column_order(fresh, QStringLiteral("invoices")),
              (QStringList{"id", "bill_id", "invoice_no", "date", "printed", "created_by", "created_at"}));
}

// A file whose invoices predate the kept print gets the column at its end, its
// rows untouched; a file that already has it at the end keeps that order.
TEST_F(MigrateTest, OlderInvoicesGetThePrintAtTheirEnd)
{
    // Written before the first initialize(), so the file holds this one table and nothing else.
    // The opening has to add the column here and create all the rest.
    old.write([](Connection& c) {
        c.execute(QStringLiteral("CREATE TABLE invoices (id INTEGER NOT NULL PRIMARY KEY, bill_id INTEGER NOT NULL UNIQUE, "
                                 "invoice_no INTEGER NOT NULL UNIQUE, date VARCHAR(10) NOT NULL, created_by INTEGER, "
                                 "created_at VARCHAR(19))"));
        c.execute(QStringLiteral("INSERT INTO invoices (id, bill_id, invoice_no, date, created_at) "
                                 "VALUES (1, 7, 1001, '1402/05/01', '1402/05/01 09:00:00')"));
    });
    old.initialize();
    // SQLite can add a column at the end only, so `printed` comes after created_at. Code that
    // reads invoices must go by column name, not by position, since both orders exist.
    const QStringList upgraded {"id", "bill_id", "invoice_no", "date", "created_by", "created_at", "printed"};
    EXPECT_EQ(column_order(old, QStringLiteral("invoices")), upgraded);
    const auto invoice = old.fetchone(QStringLiteral("SELECT * FROM invoices WHERE id=1"));
    ASSERT_TRUE(invoice);
    EXPECT_EQ((*invoice)["invoice_no"].toLongLong(), 1001);
    EXPECT_EQ((*invoice)["created_at"].toString(), QStringLiteral("1402/05/01 09:00:00"));
    // The old invoice has no kept print, and NULL says so.
    EXPECT_TRUE((*invoice)["printed"].isNull());
    // The opening looks for the column, not for its place, and so does not add or move it a second
    // time.
    old.initialize();
    EXPECT_EQ(column_order(old, QStringLiteral("invoices")), upgraded);
}

// An older file reaches the same tables, columns and indexes as a new file, with its one-off fixes.
TEST_F(MigrateTest, OlderFileReachesTheNewSchema)
{
    fresh.initialize();
    make_older_file(old);
    old.initialize();
    // Joined to one text with line ends, so that a failure prints the differing lines and not two
    // long lists.
    EXPECT_EQ(shape(old).join(QLatin1Char('\n')).toStdString(), shape(fresh).join(QLatin1Char('\n')).toStdString());

    EXPECT_EQ(old.scalar(QStringLiteral("SELECT value FROM meta WHERE key='schema_version'")).toString(), QStringLiteral("18"));
    // The row is written when a file is created and is not added to an older one, so its absence
    // is kept too.
    EXPECT_TRUE(old.scalar(QStringLiteral("SELECT value FROM meta WHERE key='app_version'")).isNull());
    EXPECT_EQ(old.company_uid().toString(), QStringLiteral("aaaabbbbccccddddeeeeffff00001111"));
    EXPECT_EQ(old.get_setting(QStringLiteral("backup_keep_count")), QStringLiteral("5"));
    // The stored value stays empty. The 0.5 used in the fee split below is a fallback for the
    // calculation and is not written back.
    EXPECT_EQ(old.get_setting(QStringLiteral("insurance_pct")), QStringLiteral(""));
    // The file had 2 settings, so the opening added the other 59.
    EXPECT_EQ(old.scalar(QStringLiteral("SELECT COUNT(*) FROM settings")).toInt(), 61);

    // Fee split with the empty insurance setting read as 0.5; driver names filled from the driver file.
    const Rows bills = old.fetchall(QStringLiteral("SELECT * FROM bills ORDER BY id"));
    // Bill 1: freight 1000000 less commission 180000 is 820000. 6 percent of it is 49200 and 0.5
    // percent is 4100. The commission less the terminal's 90000 and these two leaves 36700 as
    // fixed fees.
    EXPECT_EQ(bills[0]["company_share"].toLongLong(), 49200);
    EXPECT_EQ(bills[0]["insurance_amount"].toLongLong(), 4100);
    EXPECT_EQ(bills[0]["fixed_fees"].toLongLong(), 36700);
    EXPECT_EQ(bills[0]["driver_name"].toString(), QStringLiteral("رضا"));
    // Bill 2 has no freight, so its commission 155000 is taken as 15.5 percent (6 + 9 + 0.5) of
    // the base. The base is 1000000, the shares 60000 and 5000, and 90000 remains.
    EXPECT_EQ(bills[1]["fixed_fees"].toLongLong(), 90000);
    // There is no driver to take a name from, so the column stays NULL and is not filled with an
    // empty text.
    EXPECT_TRUE(bills[1]["driver_name"].isNull());

    // Every existing driver got its own uid; the added category column got its default.
    const Rows uids = old.fetchall(QStringLiteral("SELECT DISTINCT uid FROM drivers WHERE length(uid)=32"));
    EXPECT_EQ(uids.size(), 2);
    // The inner query sets the order in which the values are joined. The daily debt becomes
    // "shortage" and the typed one "manual".
    EXPECT_EQ(old.scalar(QStringLiteral("SELECT group_concat(category) FROM (SELECT category FROM debts ORDER BY id)")).toString(),
              QStringLiteral("shortage,manual"));

    // Branch of every bill and debt: the main branch, or the debt's bill's branch.
    const QVariant main = old.scalar(QStringLiteral("SELECT id FROM branches WHERE is_main=1"));
    EXPECT_EQ(old.scalar(QStringLiteral("SELECT COUNT(*) FROM bills WHERE branch_id=:m"), {{"m", main}}).toInt(), 2);
    EXPECT_EQ(old.scalar(QStringLiteral("SELECT COUNT(*) FROM debts WHERE branch_id=:m"), {{"m", main}}).toInt(), 2);

    // The used uncoded category is kept, switched off and moved back; the tree is seeded beside it.
    const auto retired = old.fetchone(QStringLiteral("SELECT * FROM expense_categories WHERE id=1"));
    EXPECT_EQ((*retired)["is_active"].toInt(), 0);
    // The old sort 3 plus 1000, which puts the retired category behind the seeded ones and keeps
    // the order among retired ones.
    EXPECT_EQ((*retired)["sort"].toInt(), 1003);
    // The 33 seeded categories and the one that was kept.
    EXPECT_EQ(old.scalar(QStringLiteral("SELECT COUNT(*) FROM expense_categories")).toInt(), 34);
}

// A second opening changes nothing (the version rows are rewritten with equal values).
TEST_F(MigrateTest, SecondOpeningChangesNothing)
{
    make_older_file(old);
    old.initialize();
    // Taken after the first opening, since that one is meant to change the file. The dump includes
    // meta, so rewritten version rows must have equal values as well.
    const QString before = dump(old);
    old.initialize();
    EXPECT_EQ(dump(old), before);

    // A new file takes another way through its first opening than an old one, so its second
    // opening is checked apart.
    fresh.initialize();
    const QString fresh_before = dump(fresh);
    fresh.initialize();
    EXPECT_EQ(dump(fresh), fresh_before);
}

// An older file gets the reports' change stamp at its opening: the table,
// three triggers per covered table and a token, which a write on a covered
// table draws anew. A trigger that differs from this program's is made again
// at the next opening, with a fresh token; until then no stamp is given.
TEST_F(MigrateTest, OlderFileGetsTheReportStamp)
{
    make_older_file(old);
    old.initialize();
    // A new lease is taken at each call and given back at its end, so the stamp is read from the
    // file as it then is and no connection is held during the writes between.
    const auto stamp_of = [&] {
        Lease lease = old.connect();
        return report_stamp(lease.conn());
    };
    const std::optional<QString> first = stamp_of();
    ASSERT_TRUE(first);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(*first).hasMatch());
    // In LIKE an underscore stands for any character. The escape makes it literal, so that just
    // the names starting with "data_stamp_" are counted.
    EXPECT_EQ(old.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"
                                        " AND name LIKE 'data\\_stamp\\_%' ESCAPE '\\'"))
                  .toInt(),
              REPORT_STAMP_TABLES().size() * 3);
    // `expenses` is a covered table, so its insert trigger must draw a new token. Category 1 is
    // the retired one, which is still in the file.
    run(old, {QStringLiteral("INSERT INTO expenses (date, category_id, amount, payment_method) VALUES ('1400/01/02', 1, 7, 'cash')")});
    const std::optional<QString> second = stamp_of();
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);

    // The replacement has the right name and table but fires on changes of `date` alone. A check
    // by name would accept it, so the trigger's text has to be compared.
    run(old, {QStringLiteral("DROP TRIGGER data_stamp_bills_update"),
              QStringLiteral("CREATE TRIGGER data_stamp_bills_update AFTER UPDATE OF date ON bills BEGIN"
                             " UPDATE data_stamps SET value = 'x' WHERE name = 'reports'; END")});
    // With a differing trigger a write could pass without changing the token. No stamp is given
    // then, so a report kept under an old token is not taken for current.
    EXPECT_FALSE(stamp_of());
    old.initialize();
    const std::optional<QString> remade = stamp_of();
    ASSERT_TRUE(remade);
    // Remaking the trigger is not enough: rows may have changed while it was wrong, so the token
    // has to change too.
    EXPECT_NE(*remade, *second);
    // `weight` is a column the replaced trigger did not watch, so this write shows that the
    // program's own trigger is back.
    run(old, {QStringLiteral("UPDATE bills SET weight = 5 WHERE id = 1")});
    EXPECT_NE(stamp_of().value_or(QString()), *remade);
}

// A failure in the middle of the migration rolls all of it back: no column added, no fix applied.
TEST_F(MigrateTest, FailureMidMigrationLeavesTheFileOld)
{
    make_older_file(old);
    // The opening calls the hook with the name of its step. Throwing at "branches" stops it after
    // some of its work has been done, and the rollback has something to undo.
    Database::set_migration_hook([](const QString& step) {
        if (step == QLatin1String("branches"))
            throw std::runtime_error("injected");
    });
    // The hook's exception reaches the caller with its own type and is not turned into a
    // DatabaseError.
    EXPECT_THROW(old.initialize(), std::runtime_error);
    const QStringList bill_columns = [&] {
        QStringList names;
        for (const Row& r : old.fetchall(QStringLiteral("PRAGMA table_info(bills)")))
            names << r.value(QStringLiteral("name")).toString();
        return names;
    }();
    // The checks cover the different kinds of change: added columns, the version row, the category
    // tidy, the plate bank seed and a created index. All have to be as before the opening.
    EXPECT_FALSE(bill_columns.contains(QStringLiteral("fixed_fees")));
    EXPECT_FALSE(bill_columns.contains(QStringLiteral("driver_name")));
    EXPECT_EQ(old.scalar(QStringLiteral("SELECT value FROM meta WHERE key='schema_version'")).toString(), QStringLiteral("12"));
    EXPECT_EQ(old.scalar(QStringLiteral("SELECT is_active FROM expense_categories WHERE id=1")).toInt(), 1);
    EXPECT_EQ(old.scalar(QStringLiteral("SELECT COUNT(*) FROM plate_banks")).toInt(), 0);
    EXPECT_TRUE(old.scalar(QStringLiteral("SELECT name FROM sqlite_master WHERE name='ix_bills_date'")).isNull());

    // Without the hook the same file must migrate fully, so the failed attempt left nothing that
    // stands in the way. 36700 is the fixed fee worked out for bill 1 above.
    Database::set_migration_hook({});
    old.initialize();
    EXPECT_EQ(old.scalar(QStringLiteral("SELECT fixed_fees FROM bills WHERE id=1")).toLongLong(), 36700);
}

// Rows written through the table definitions take defaults, stamps and uids; updates move updated_at only.
TEST_F(MigrateTest, TableLayerFillsDefaultsAndStamps)
{
    fresh.initialize();
    qint64 id = 0;
    fresh.write([&](Connection& c) {
        // Just the name is given. The table layer fills in is_active, the two times and the uid,
        // and returns the new row's id.
        id = table(QStringLiteral("drivers")).insert(c, {{QStringLiteral("full_name"), QStringLiteral("x")}});
        table(QStringLiteral("drivers")).insert(c, {{QStringLiteral("full_name"), QStringLiteral("y")}});
        table(QStringLiteral("sms_log")).insert(c, {{QStringLiteral("date"), QStringLiteral("1403/01/01")},
                                                     {QStringLiteral("mobile"), QStringLiteral("09120000000")},
                                                     {QStringLiteral("text"), QStringLiteral("t")}});
        // An unknown column is refused. The exception is caught inside the callback, so it does
        // not end the write and the rows inserted above are kept.
        EXPECT_THROW(table(QStringLiteral("drivers")).insert(c, {{QStringLiteral("nope"), 1}}), DatabaseError);
    });
    const Rows drivers = fresh.fetchall(QStringLiteral("SELECT * FROM drivers ORDER BY id"));
    EXPECT_EQ(drivers[0]["is_active"].toInt(), 1);
    EXPECT_EQ(drivers[0]["created_at"].toString().size(), 19);
    // Both columns get the same time at an insert, so a row never changed can be told by their
    // being equal.
    EXPECT_EQ(drivers[0]["updated_at"], drivers[0]["created_at"]);
    EXPECT_NE(drivers[0]["uid"], drivers[1]["uid"]);
    const auto log = fresh.fetchone(QStringLiteral("SELECT kind, parts, status FROM sms_log"));
    EXPECT_EQ((*log)["kind"].toString(), QStringLiteral("bulk"));
    EXPECT_EQ((*log)["parts"].toInt(), 1);
    EXPECT_EQ((*log)["status"].toString(), QStringLiteral("sent"));

    // Plain SQL goes past the table layer, so it can set the stamps back. They count whole
    // seconds, and without this an update in the same second would leave updated_at looking
    // unchanged.
    run(fresh, {QStringLiteral("UPDATE drivers SET created_at='1390/01/01 00:00:00', updated_at='1390/01/01 00:00:00'")});
    fresh.write([&](Connection& c) { table(QStringLiteral("drivers")).update(c, id, {{QStringLiteral("notes"), QStringLiteral("n")}}); });
    const auto updated = fresh.fetchone(QStringLiteral("SELECT * FROM drivers WHERE id=:i"), {{"i", id}});
    EXPECT_EQ((*updated)["created_at"].toString(), QStringLiteral("1390/01/01 00:00:00"));
    EXPECT_NE((*updated)["updated_at"].toString(), QStringLiteral("1390/01/01 00:00:00"));
}

// One row of the table of worked examples. The first four amounts go into split_bill_fees() in
// this order, the next three are what must come out, and the last three are percentages, which a
// case may leave at their defaults.
struct FeeCase {
    const char* name;
    qint64 f, cm, t, ins;
    qint64 company, ins_out, fixed;
    double cp = 6, tp = 9, ip = 0.5;
};

// Empty, because the split is a plain function that needs no file. The class just ties the cases
// to the test.
class BillFeeTest : public ::testing::TestWithParam<FeeCase> {};

// The one-off fee split of older bills: the worked examples and the rounding and fallback edges.
TEST_P(BillFeeTest, Split)
{
    const FeeCase& c = GetParam();
    // The expected figures follow one pattern. The base is freight less commission, and where that
    // is not above zero, commission divided by the sum of the percentages.
    // "freight_equals_commission" gives 500000 / 0.155, about 3225806, of which 6 percent is
    // 193548 and 0.5 percent 16129.
    const BillFeeSplit s = split_bill_fees({c.f, c.cm, c.t, c.ins}, c.cp, c.tp, c.ip);
    // The company's share is cut when the commission cannot bear it. In "negative_fixed" 6 percent
    // of 950000 is 57000, but 50000 - 40000 - 4750 leaves 5250, so that is the share and the fixed
    // fees are 0.
    EXPECT_EQ(s.company_share, c.company);
    // An insurance amount already on the bill is kept and not worked out anew, even when it is
    // above the commission: 90000 against 50000 stays 90000, and the share falls to 0, not below.
    EXPECT_EQ(s.insurance, c.ins_out);
    EXPECT_EQ(s.fixed_fees, c.fixed);
}

// Halves go to the even number: a base of 25 gives 1.5, which becomes 2, and a base of 75 gives
// 4.5, which becomes 4. "zero_percentages" has a base below zero and percentages that add up to 0,
// so there is nothing to divide by: 500 - 20 leaves 480. The names become part of the test names,
// so they must be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Examples, BillFeeTest,
    ::testing::Values(FeeCase {"plain", 1000000, 180000, 0, 0, 49200, 4100, 126700},
                      FeeCase {"with_terminal", 1000000, 180000, 90000, 0, 49200, 4100, 36700},
                      FeeCase {"no_freight", 0, 155000, 0, 0, 60000, 5000, 90000},
                      FeeCase {"freight_equals_commission", 500000, 500000, 0, 0, 193548, 16129, 290323},
                      FeeCase {"negative_fixed", 1000000, 50000, 40000, 0, 5250, 4750, 0},
                      FeeCase {"stored_insurance_kept", 1000000, 50000, 40000, 3000, 7000, 3000, 0},
                      FeeCase {"all_zero", 0, 0, 0, 0, 0, 0, 0},
                      FeeCase {"half_rounds_up_to_even", 125, 100, 0, 1, 2, 1, 97},
                      FeeCase {"half_rounds_down_to_even", 175, 100, 0, 1, 4, 1, 95},
                      FeeCase {"insurance_above_commission", 1000000, 50000, 0, 90000, 0, 90000, 0},
                      FeeCase {"zero_percentages", 100, 500, 20, 0, 0, 0, 480, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The file is opened first and the seeding functions are then called by themselves, so a test can
// prepare rows and see one seeding step without the rest of an opening.
class SeedTest : public ::testing::Test {
protected:
    void SetUp() override { db.initialize(); }
    void seed_plates() { db.write([](Connection& c) { _seed_plate_banks(c); }); }
    void seed_categories() { db.write([](Connection& c) { seed_expense_categories(c); }); }
    TempEnv env;
    Database db {env.root() + QStringLiteral("/c.db")};
};

// Uncoded categories: an unused subgroup is deleted, a used one and its group are switched off;
// a group whose code exists is skipped with its subgroups.
TEST_F(SeedTest, ExpenseCategoryTidyAndSkip)
{
    // The opening has already seeded the tree, so it is cleared first and ids 1 to 4 are free. Row
    // 2 has an empty code and rows 1 and 3 have NULL: both count as uncoded. Row 4 is the user's
    // own category under the code of a seeded group.
    run(db, {QStringLiteral("DELETE FROM expense_categories"),
             QStringLiteral("INSERT INTO expense_categories (id, name, code, in_profit, sort, is_active) VALUES (1, 'g', NULL, 1, 2, 1)"),
             QStringLiteral("INSERT INTO expense_categories (id, name, code, in_profit, parent_id, sort, is_active) VALUES (2, 'used', '', 1, 1, 1, 1)"),
             QStringLiteral("INSERT INTO expense_categories (id, name, code, in_profit, parent_id, sort, is_active) VALUES (3, 'unused', NULL, 1, 1, 2, 1)"),
             QStringLiteral("INSERT INTO expense_categories (id, name, code, in_profit, sort, is_active) VALUES (4, 'mine', '3', 1, 9, 1)"),
             QStringLiteral("INSERT INTO expenses (date, category_id, amount, payment_method) VALUES ('1400/01/01', 2, 5, 'cash')")});
    seed_categories();
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT 1 FROM expense_categories WHERE id=3")).isNull());
    // Old sorts 2 and 1 become 1002 and 1001. Group 1 has no expense of its own but is kept, as
    // its subgroup 2 is used and still points to it.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(x) FROM (SELECT is_active || ':' || sort AS x FROM expense_categories "
                                             "WHERE id IN (1, 2) ORDER BY id)")).toString(),
              QStringLiteral("0:1002,0:1001"));
    // Code "3" is taken by the user's row, so the seeded group 3 is skipped and its subgroups do
    // not end up under a category of another meaning.
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT 1 FROM expense_categories WHERE code='301'")).isNull());
    // 3 kept rows + 11 groups with their 17 subgroups.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM expense_categories")).toInt(), 3 + 11 + 17);
    // By now the codes exist, so a second seeding finds nothing to add and the total stays 31.
    seed_categories();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM expense_categories")).toInt(), 3 + 11 + 17);
}

// Plate bank seed: newest driver file wins, disagreement is noted, spaces do not disagree, an
// existing row is never touched, bills fill only plates still missing.
TEST_F(SeedTest, PlateBanksFromDriversAndBills)
{
    // Each plate is one case. K1: two files with different cards. K2: the same card with and
    // without spaces, at equal times. K3: already in the plate bank. K4: no numbers, so bills have
    // to supply them. K5: empty texts, which count as no numbers. Driver 8 has a card but no plate
    // to store it under.
    run(db, {QStringLiteral("INSERT INTO drivers (id, full_name, plate_key, card_no, sheba, updated_at, is_active) VALUES "
                            "(1, 'a', 'K1', '1111', NULL, '1402/01/01 00:00:00', 1), "
                            "(2, 'b', 'K1', '2222', 'IR1', '1403/01/01 00:00:00', 1), "
                            "(3, 'c', 'K2', ' 3333 ', NULL, '1403/01/01 00:00:00', 1), "
                            "(4, 'd', 'K2', '3333', NULL, '1403/01/01 00:00:00', 1), "
                            "(5, 'e', 'K3', '5555', NULL, NULL, 1), "
                            "(6, 'f', 'K4', NULL, NULL, NULL, 1), "
                            "(7, 'g', 'K5', '', '', NULL, 1), (8, 'h', NULL, '8888', NULL, NULL, 1)"),
             QStringLiteral("INSERT INTO plate_banks (plate_key, card_no, sheba) VALUES ('K3', NULL, NULL)")});
    db.write([](Connection& c) {
        // The bills go in through the table layer because their amount columns are NOT NULL and
        // have no SQL default, so a plain INSERT with these few columns would fail.
        const Table& bills = table(QStringLiteral("bills"));
        // Driver 6 has two bills for K4, the older with a card and the newer with a sheba, to show
        // whether the two are mixed.
        bills.insert(c, {{"date", "1401/01/01"}, {"driver_id", 6}, {"card_no", "6001"}});
        bills.insert(c, {{"date", "1402/01/01"}, {"driver_id", 6}, {"sheba", "IR6"}});
        // This card is for K1, which the driver files already fill, so it must not be used. The
        // last bill belongs to the driver without a plate.
        bills.insert(c, {{"date", "1403/01/01"}, {"driver_id", 1}, {"card_no", "9999"}});
        bills.insert(c, {{"date", "1403/01/01"}, {"driver_id", 8}, {"card_no", "7777"}});
    });
    seed_plates();
    const Rows rows = db.fetchall(QStringLiteral("SELECT plate_key, card_no, sheba, notes, source, plate_text FROM plate_banks ORDER BY plate_key"));
    // K1 to K4. K5 gets no row, as neither its driver file nor a bill has a number for it.
    ASSERT_EQ(rows.size(), 4);
    // Driver 2 was updated in 1403 and driver 1 in 1402, so card 2222 wins. The other file's 1111
    // is not lost silently: the note tells of the disagreement.
    EXPECT_EQ(rows[0]["card_no"].toString(), QStringLiteral("2222"));
    EXPECT_EQ(rows[0]["sheba"].toString(), QStringLiteral("IR1"));
    EXPECT_EQ(rows[0]["notes"].toString(), PLATE_BANK_DISAGREE_NOTE);
    EXPECT_EQ(rows[0]["source"].toString(), QStringLiteral("migrate"));
    EXPECT_EQ(rows[0]["plate_text"].toString(), QString());
    EXPECT_EQ(rows[1]["card_no"].toString(), QStringLiteral("3333"));  // id 4 wins the tie
    // " 3333 " and "3333" are equal once trimmed, so no note is written.
    EXPECT_TRUE(rows[1]["notes"].isNull());
    EXPECT_TRUE(rows[2]["card_no"].isNull());  // K3 existed and stays as it was
    // The newest bill with a number is taken as a whole. The card 6001 of the older bill is not
    // added to it, since the two may belong to different accounts.
    EXPECT_TRUE(rows[3]["card_no"].isNull());
    EXPECT_EQ(rows[3]["sheba"].toString(), QStringLiteral("IR6"));
    EXPECT_EQ(rows[3]["notes"].toString(), PLATE_BANK_FROM_BILLS_NOTE);
    // Now all four plates have a row, and existing rows are left as they are.
    seed_plates();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM plate_banks")).toInt(), 4);
}

}  // namespace

namespace {

// The first initialize() makes an up-to-date file. A test then writes rows in the old form and
// calls initialize() again, and that second opening is the one being tested.
class DataFixTest : public ::testing::Test {
protected:
    void SetUp() override { db.initialize(); }
    TempEnv env;
    Database db {env.root() + QStringLiteral("/c.db")};
};

// Plate keys stored with the Arabic yeh or kaf are unified at the opening, so an import finds the truck's file
// instead of opening a second one; of two plate bank records that meet, the one with numbers stays (the newer
// when both have one), its empty owner name filled from the other. A second opening changes nothing.
TEST_F(DataFixTest, PlateKeysWithArabicLettersAreUnified)
{
    // The Arabic letters are given by code point because on screen they can hardly be told from
    // the Persian ones used in the expected values.
    const QString yeh = QStringLiteral("74818") + QChar(0x064A) + QStringLiteral("31");
    const QString kaf = QStringLiteral("51212") + QChar(0x0643) + QStringLiteral("44");
    const QString both = QStringLiteral("33311") + QChar(0x064A) + QStringLiteral("22");
    // Drivers 1 and 3 have the same plate once the letters are unified. Both files must stay, as
    // drivers are not merged, unlike plate bank records.
    run(db, {QStringLiteral("INSERT INTO drivers (id, full_name, plate_key, is_active) VALUES (1, 'a', '%1', 1), "
                            "(2, 'b', '%2', 1), (3, 'c', '74818ی31', 1)").arg(yeh, kaf),
             QStringLiteral("INSERT INTO plate_history (plate_key, driver_id) VALUES ('%1', 1)").arg(kaf),

             // The stored Persian record holds only the owner: the Arabic one with a card stays.
             QStringLiteral("INSERT INTO plate_banks (id, plate_key, owner_name, updated_at) VALUES "
                            "(1, '74818ی31', 'مالک', '1403/05/01 10:00:00')"),
             QStringLiteral("INSERT INTO plate_banks (id, plate_key, card_no, updated_at) VALUES "
                            "(2, '%1', '6037991122334455', '1402/01/01 10:00:00')").arg(yeh),
             // Both hold numbers: the newer stays.
             QStringLiteral("INSERT INTO plate_banks (id, plate_key, sheba, updated_at) VALUES "
                            "(3, '33311ی22', 'IR01', '1401/01/01 10:00:00'), (4, '%1', 'IR02', '1403/01/01 10:00:00')")
                 .arg(both),
             QStringLiteral("INSERT INTO plate_banks (id, plate_key, card_no) VALUES (5, '%1', '6219')").arg(kaf)});
    db.write([&](Connection& c) {
        // The bill and the debt come before the ledger row that refers to them by id.
        table(QStringLiteral("bills")).insert(c, {{"id", 1}, {"date", "1403/01/01"}, {"driver_id", 1}});
        table(QStringLiteral("debts")).insert(c, {{"id", 1}, {"date", "1403/01/01"}, {"driver_id", 1}, {"debit", 5}});
        table(QStringLiteral("offset_ledger"))
            .insert(c, {{"pay_date", "1403/01/02"}, {"source_bill_id", 1}, {"debt_id", 1}, {"driver_id", 1},
                        {"plate_key", yeh}, {"amount", 5}});
    });
    db.initialize();

    // The Persian key of driver 3 is unchanged, and the other two have had their letter replaced.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(plate_key, ',') FROM (SELECT plate_key FROM drivers ORDER BY id)"))
                  .toString(),
              QStringLiteral("74818ی31,51212ک44,74818ی31"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT plate_key FROM plate_history")).toString(), QStringLiteral("51212ک44"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT plate_key FROM offset_ledger")).toString(), QStringLiteral("74818ی31"));
    const Rows banks = db.fetchall(QStringLiteral("SELECT id, plate_key, card_no, sheba, owner_name FROM plate_banks ORDER BY id"));
    // Five records become three: 1 and 2 meet, 3 and 4 meet, and 5 has no counterpart.
    ASSERT_EQ(banks.size(), 3);
    // Record 2 stays although record 1 is newer (1403 against 1402), because record 1 has no card
    // or sheba. Having numbers counts before the time.
    EXPECT_EQ(banks[0]["id"].toLongLong(), 2);
    EXPECT_EQ(banks[0]["plate_key"].toString(), QStringLiteral("74818ی31"));
    EXPECT_EQ(banks[0]["card_no"].toString(), QStringLiteral("6037991122334455"));
    EXPECT_EQ(banks[0]["owner_name"].toString(), QStringLiteral("مالک"));
    // Both records have a sheba here, so the time decides and the one of 1403 stays.
    EXPECT_EQ(banks[1]["id"].toLongLong(), 4);
    EXPECT_EQ(banks[1]["plate_key"].toString(), QStringLiteral("33311ی22"));
    EXPECT_EQ(banks[1]["sheba"].toString(), QStringLiteral("IR02"));
    // With no record to meet, just the key is rewritten.
    EXPECT_EQ(banks[2]["plate_key"].toString(), QStringLiteral("51212ک44"));

    const QString before = dump(db);
    db.initialize();
    EXPECT_EQ(dump(db), before);
}

// A file from before the payment's mark: the commission debts an after-receipt payment booked are recognised
// by what the payment wrote, so the day's sheet can still take them over; a typed debt is not marked.
TEST_F(DataFixTest, PaymentBookedDebtsMarkedOnce)
{
    run(db, {QStringLiteral("INSERT INTO drivers (id, full_name, is_active) VALUES (1, 'a', 1)")});
    db.write([](Connection& c) {
        const Table& bills = table(QStringLiteral("bills"));
        // The number is stored with spaces around it, while the debt's text has "77". The fix has
        // to trim the number before it builds the text to compare. Bill 2 has no number, and the
        // text then names its id.
        bills.insert(c, {{"id", 1}, {"date", "1403/01/01"}, {"driver_id", 1}, {"bill_no", " 77 "}, {"commission_amount", 400000}});
        bills.insert(c, {{"id", 2}, {"date", "1403/01/02"}, {"driver_id", 1}, {"commission_amount", 300000}});
        const Table& debts = table(QStringLiteral("debts"));
        // All four debts are given the source "manual", so the source cannot tell a booked debt
        // from a typed one.
        const auto debt = [&](int id, const char* date, int debit, int bill, const char* category, const char* text) {
            debts.insert(c, {{"id", id}, {"date", date}, {"driver_id", 1}, {"debit", debit}, {"bill_id", bill},
                             {"category", category}, {"source", "manual"}, {"description", QString::fromUtf8(text)}});
        };
        // Debts 1 and 2 agree with their bill in date, amount, category and text. Debt 3 has the
        // right text but another category, date and amount. Debt 4 differs in its text alone, so
        // the text has to be part of the test.
        debt(1, "1403/01/01", 400000, 1, "commission", "کمیسیون بارنامه 77");
        debt(2, "1403/01/02", 300000, 2, "commission", "کمیسیون بارنامه 2");
        debt(3, "1403/04/20", 70000, 1, "manual", "کمیسیون بارنامه 77");
        debt(4, "1403/01/02", 300000, 2, "commission", "دستی");
        // SQLite refuses to drop a column that an index uses, so the index goes first. The next
        // opening makes both again.
        c.execute(QStringLiteral("DROP INDEX ix_debts_unsettled_list"));
        c.execute(QStringLiteral("ALTER TABLE debts DROP COLUMN booked_by_payment"));
    });
    db.initialize();
    // group_concat leaves out NULL, so "1,1" means that two of the four debts are marked. The next
    // check finds the other two still NULL and not 0.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(booked_by_payment, ',') FROM (SELECT booked_by_payment "
                                       "FROM debts ORDER BY id)")).toString(),
              QStringLiteral("1,1"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM debts WHERE booked_by_payment IS NULL")).toInt(), 2);
    // Debt 2 still fits the pattern, but the column now exists. The marking goes with adding the
    // column, so a mark taken off later is not put back by an opening.
    run(db, {QStringLiteral("UPDATE debts SET booked_by_payment = NULL WHERE id = 2")});
    db.initialize();
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT booked_by_payment FROM debts WHERE id = 2")).isNull());
}

}  // namespace
