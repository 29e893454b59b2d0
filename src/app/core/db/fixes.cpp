/*
 * Mends old rows and builds the per-driver totals through SQL on the caller's connection, relying
 * on the caller's transaction. Plate keys are unified in two ways: plate bank records one at a
 * time, because two of them may fall on one key, the other tables by a bulk update with the same
 * letter mapping. The driver totals have two sources that must agree: a query that computes them
 * from scratch, and triggers that adjust them as debts and bills change.
 */
#include "app/core/db/fixes.h"
#include "app/core/db/internal.h"

#include "app/core/db/db.h"
#include "app/core/db/kept_table.h"
#include "app/core/log.h"
#include "app/core/secretbox.h"

#include <QHash>

#include <utility>

namespace app::core::db {

namespace {


// The Arabic and Persian forms look nearly alike on screen but are different code points, so SQL
// equality treats two keys that read the same as different plates.
const QString kArabicYeh = QString(QChar(0x064A));
const QString kArabicKaf = QString(QChar(0x0643));
const QString kPersianYeh = QString(QChar(0x06CC));
const QString kPersianKaf = QString(QChar(0x06A9));

// The names must match the placeholders in kUnified and kNeedsFix; renaming one there means
// renaming it here.
Params letters()
{
    return {{QStringLiteral("ay"), kArabicYeh},
            {QStringLiteral("py"), kPersianYeh},
            {QStringLiteral("ak"), kArabicKaf},
            {QStringLiteral("pk"), kPersianKaf}};
}

// The SQL of the unified key of a column, and the condition of keys to mend.
const QString kUnified = QStringLiteral("replace(replace(plate_key, :ay, :py), :ak, :pk)");
// instr gives 0 when the letter is absent and NULL for a NULL key, so rows without a key are never
// selected.
const QString kNeedsFix = QStringLiteral("(instr(plate_key, :ay) > 0 OR instr(plate_key, :ak) > 0)");

// The C++ twin of kUnified. Both must map the same letters, or a plate bank key would stop
// matching the same plate in the other tables.
QString unified(QString key)
{
    return key.replace(kArabicYeh, kPersianYeh).replace(kArabicKaf, kPersianKaf);
}

// A NULL or a value of spaces alone counts as no number.
bool holds_number(const Row& r)
{
    return !r.value(QStringLiteral("card_no")).toString().trimmed().isEmpty()
           || !r.value(QStringLiteral("sheba")).toString().trimmed().isEmpty();
}

// The record that stays when two fall on one key: the one holding a number,
// the newer when both or neither do.
bool first_stays(const Row& a, const Row& b)
{
    if (holds_number(a) != holds_number(b))
        return holds_number(a);
    // Dates are compared as text, so their order holds only while they share one sortable format.
    // A row with neither date has '' and loses to a dated one.
    const auto fresh = [](const Row& r) {
        return r.value(QStringLiteral("fresh")).toString();
    };
    if (fresh(a) != fresh(b))
        return fresh(a) > fresh(b);
    // The larger id settles equal dates, so the choice does not depend on which row is passed
    // first.
    return a.value(QStringLiteral("id")).toLongLong() > b.value(QStringLiteral("id")).toLongLong();
}

void unify_plate_banks(Connection& c)
{
    // The whole list is read before anything changes. A row still waiting in it has an Arabic
    // letter in its key, so it cannot match the unified key looked up below and is not deleted
    // before its turn.
    const Rows wrong = c.fetchall(
        QStringLiteral("SELECT *, COALESCE(updated_at, created_at, '') AS fresh FROM plate_banks WHERE %1 ORDER BY id")
            .arg(kNeedsFix),
        letters());
    for (const Row& record : wrong) {
        const QString key = unified(record.value(QStringLiteral("plate_key")).toString());
        // Looked up afresh for each record, because an earlier turn may have created the match: if
        // records 3 and 7 both unify to one key, 3 finds nobody and takes the key, then 7 finds 3
        // and is merged with it.
        const std::optional<Row> other = c.fetchone(
            QStringLiteral("SELECT *, COALESCE(updated_at, created_at, '') AS fresh FROM plate_banks WHERE plate_key = :k"),
            {{QStringLiteral("k"), key}});
        const qint64 id = record.value(QStringLiteral("id")).toLongLong();
        if (!other) {
            c.execute(QStringLiteral("UPDATE plate_banks SET plate_key = :k WHERE id = :i"),
                      {{QStringLiteral("k"), key}, {QStringLiteral("i"), id}});
            continue;
        }
        const bool mine = first_stays(record, *other);
        const Row& kept = mine ? record : *other;
        const Row& dropped = mine ? *other : record;
        const qint64 kept_id = kept.value(QStringLiteral("id")).toLongLong();
        const qint64 dropped_id = dropped.value(QStringLiteral("id")).toLongLong();
        // The delete comes before the update because the kept row may be the one still under the
        // Arabic key; the other order would leave two rows with the same key for a moment, which a
        // unique index would refuse.
        c.execute(QStringLiteral("DELETE FROM plate_banks WHERE id = :i"), {{QStringLiteral("i"), dropped_id}});
        // NULLIF turns an empty text into NULL so that COALESCE falls through to the dropped row's
        // value; a filled field keeps its own. The card number and sheba are not carried over.
        c.execute(QStringLiteral("UPDATE plate_banks SET plate_key = :k,"
                                 " owner_name = COALESCE(NULLIF(owner_name, ''), :owner),"
                                 " notes = COALESCE(NULLIF(notes, ''), :notes),"
                                 " plate_text = COALESCE(NULLIF(plate_text, ''), :text) WHERE id = :i"),
                  {{QStringLiteral("k"), key},
                   {QStringLiteral("owner"), dropped.value(QStringLiteral("owner_name"))},
                   {QStringLiteral("notes"), dropped.value(QStringLiteral("notes"))},
                   {QStringLiteral("text"), dropped.value(QStringLiteral("plate_text"))},
                   {QStringLiteral("i"), kept_id}});
        logger().warning(QStringLiteral("plate bank records %1 and %2 share the plate key %3 once its Arabic letters "
                                        "are unified: kept record %4 (%5), removed record %6 (%7)")
                             .arg(id)
                             .arg(other->value(QStringLiteral("id")).toLongLong())
                             .arg(key)
                             .arg(kept_id)
                             .arg(holds_number(kept) ? QStringLiteral("with numbers") : QStringLiteral("without numbers"))
                             .arg(dropped_id)
                             .arg(holds_number(dropped) ? QStringLiteral("with numbers")
                                                        : QStringLiteral("without numbers")));
    }
}

}  // namespace

void _unify_plate_keys(Connection& c)
{
    unify_plate_banks(c);
    // No merging here: rows whose keys become equal all stay. The table name is put into the SQL
    // text because a placeholder cannot stand for an identifier.
    for (const char* name : {"drivers", "plate_history", "offset_ledger"}) {
        const int changed = c.execute(
            QStringLiteral("UPDATE %1 SET plate_key = %2 WHERE %3").arg(QLatin1String(name), kUnified, kNeedsFix),
            letters());
        if (changed > 0)
            logger().info(QStringLiteral("unified the Arabic letters of %1 plate keys in %2")
                              .arg(changed)
                              .arg(QLatin1String(name)));
    }
}

void _mark_payment_booked_debts(Connection& c)
{
    // The description must match to the character, including the space that ends the prefix. A
    // bill with id 57 and number ' 1204 ' is looked for as the prefix plus 1204, and with a blank
    // number as the prefix plus 57. A debt whose date or amount no longer equals the bill's stays
    // unmarked. Marked rows are simply set to 1 again.
    c.execute(QStringLiteral(
                  "UPDATE debts SET booked_by_payment = 1 WHERE daily_sheet_id IS NULL AND bill_id IS NOT NULL"
                  " AND source = 'manual' AND category = 'commission' AND EXISTS (SELECT 1 FROM bills b"
                  " WHERE b.id = debts.bill_id AND b.date = debts.date AND b.commission_amount = debts.debit"
                  " AND debts.description = :prefix || COALESCE(NULLIF(TRIM(b.bill_no), ''), CAST(b.id AS TEXT)))"),
              {{QStringLiteral("prefix"), QStringLiteral("کمیسیون بارنامه ")}});
}

void _seal_sms_secrets(Connection& c)
{
    for (const char* name : {"sms_password", "sms_api_key"}) {
        const Params key{{QStringLiteral("k"), QString::fromLatin1(name)}};
        const QVariant stored = c.scalar(QStringLiteral("SELECT value FROM settings WHERE key = :k"), key);
        const QString text = stored.isNull() ? QString() : stored.toString();
        // A missing setting, a NULL and an empty text all end here. The sealed test keeps a later
        // run from sealing a value twice.
        if (text.isEmpty() || secretbox::is_encrypted(text))
            continue;
        QString sealed;
        // Only the secret box's own error is caught, so an unusable key skips this setting without
        // stopping the migration; a database error still goes up to the caller.
        try {
            sealed = secretbox::encrypt(text);
        } catch (const secretbox::SecretBoxError&) {
            logger().warning(QStringLiteral("setting %1 left as stored: the secret key file cannot be used")
                                 .arg(QLatin1String(name)));
            continue;
        }
        Params params = key;
        params.insert(QStringLiteral("v"), sealed);
        c.execute(QStringLiteral("UPDATE settings SET value = :v WHERE key = :k"), params);
        // The log names the setting and must not include its value.
        logger().info(QStringLiteral("setting %1 now stored through the secret box").arg(QLatin1String(name)));
    }
}

// ---- driver figures ----

namespace {

// The triggers keeping `driver_figures`, by name. A debt adds its debit -
// credit to its driver's balance, a bill one to its driver's count; updates
// take the old row's share off and add the new row's.
const std::pair<const char*, const char*> kFigureTriggers[] = {
    {"driver_figures_debt_insert",
     "CREATE TRIGGER driver_figures_debt_insert AFTER INSERT ON debts WHEN NEW.driver_id IS NOT NULL BEGIN"
     " INSERT INTO driver_figures (driver_id, balance, bills_count)"
     " VALUES (NEW.driver_id, COALESCE(NEW.debit - NEW.credit, 0), 0)"
     " ON CONFLICT (driver_id) DO UPDATE SET balance = balance + excluded.balance; END"},
    {"driver_figures_debt_delete",
     "CREATE TRIGGER driver_figures_debt_delete AFTER DELETE ON debts WHEN OLD.driver_id IS NOT NULL BEGIN"
     " UPDATE driver_figures SET balance = balance - COALESCE(OLD.debit - OLD.credit, 0)"
     " WHERE driver_id = OLD.driver_id; END"},
    {"driver_figures_debt_update",
     "CREATE TRIGGER driver_figures_debt_update AFTER UPDATE OF driver_id, debit, credit ON debts BEGIN"
     " UPDATE driver_figures SET balance = balance - COALESCE(OLD.debit - OLD.credit, 0)"
     " WHERE driver_id = OLD.driver_id;"
     " INSERT INTO driver_figures (driver_id, balance, bills_count)"
     " SELECT NEW.driver_id, COALESCE(NEW.debit - NEW.credit, 0), 0 WHERE NEW.driver_id IS NOT NULL"
     " ON CONFLICT (driver_id) DO UPDATE SET balance = balance + excluded.balance; END"},
    {"driver_figures_bill_insert",
     "CREATE TRIGGER driver_figures_bill_insert AFTER INSERT ON bills WHEN NEW.driver_id IS NOT NULL BEGIN"
     " INSERT INTO driver_figures (driver_id, balance, bills_count) VALUES (NEW.driver_id, 0, 1)"
     " ON CONFLICT (driver_id) DO UPDATE SET bills_count = bills_count + 1; END"},
    {"driver_figures_bill_delete",
     "CREATE TRIGGER driver_figures_bill_delete AFTER DELETE ON bills WHEN OLD.driver_id IS NOT NULL BEGIN"
     " UPDATE driver_figures SET bills_count = bills_count - 1 WHERE driver_id = OLD.driver_id; END"},
    {"driver_figures_bill_update",
     "CREATE TRIGGER driver_figures_bill_update AFTER UPDATE OF driver_id ON bills"
     " WHEN OLD.driver_id IS NOT NEW.driver_id BEGIN"
     " UPDATE driver_figures SET bills_count = bills_count - 1 WHERE driver_id = OLD.driver_id;"
     " INSERT INTO driver_figures (driver_id, balance, bills_count)"
     " SELECT NEW.driver_id, 0, 1 WHERE NEW.driver_id IS NOT NULL"
     " ON CONFLICT (driver_id) DO UPDATE SET bills_count = bills_count + 1; END"},
};

// Built on the first call and shared afterwards. Every trigger name starts with the third value,
// and a new trigger must too. In the update triggers, a debt of 500 debit and 200 credit moved
// from driver 4 to driver 9 takes 300 off 4 and adds 300 to 9, creating 9's row if needed. Their
// WHERE before ON CONFLICT also lets SQLite parse an upsert fed by a SELECT.
const KeptTable& figures_table()
{
    static const KeptTable kept = [] {
        KeptTable k{QStringLiteral("driver_figures"),
                    QStringLiteral("CREATE TABLE driver_figures (driver_id INTEGER PRIMARY KEY,"
                                   " balance INTEGER NOT NULL DEFAULT 0, bills_count INTEGER NOT NULL DEFAULT 0)"),
                    QStringLiteral("driver_figures_"),
                    {}};
        for (const auto& [name, sql] : kFigureTriggers)
            k.triggers.append({QLatin1String(name), QLatin1String(sql)});
        return k;
    }();
    return kept;
}

}  // namespace

// Debts and bills are grouped separately and then added up, because joining them would multiply
// rows: 2 debts and 3 bills would give 6. A driver with neither gets no row. The column order must
// stay that of the INSERT in _keep_driver_figures.
const char* const DRIVER_FIGURES_COMPUTED_SQL =
    "SELECT driver_id, SUM(balance) AS balance, SUM(bills_count) AS bills_count FROM ("
    " SELECT driver_id, SUM(debit - credit) AS balance, 0 AS bills_count FROM debts"
    " WHERE driver_id IS NOT NULL GROUP BY driver_id"
    " UNION ALL SELECT driver_id, 0, COUNT(*) FROM bills WHERE driver_id IS NOT NULL GROUP BY driver_id)"
    " GROUP BY driver_id";

bool driver_figures_kept(Connection& c) { return kept_as_built(c, figures_table()); }

void _keep_driver_figures(Connection& c)
{
    // Existing figures are not recounted here; from then on their accuracy rests on the triggers
    // alone.
    if (kept_as_built(c, figures_table()))
        return;
    make_kept(c, figures_table());
    // Needs the table just made. The triggers watch debts and bills, not this table, so filling it
    // does not set them off and nothing is counted twice.
    const qint64 filled = c.execute(QStringLiteral("INSERT INTO driver_figures (driver_id, balance, bills_count) ")
                                    + QLatin1String(DRIVER_FIGURES_COMPUTED_SQL));
    logger().info(QStringLiteral("filled the figures of %1 drivers").arg(filled));
}

}  // namespace app::core::db
