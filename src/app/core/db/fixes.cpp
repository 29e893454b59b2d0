#include "app/core/db/fixes.h"
#include "app/core/db/internal.h"

#include "app/core/db/db.h"
#include "app/core/log.h"
#include "app/core/secretbox.h"

namespace app::core::db {

namespace {


const QString kArabicYeh = QString(QChar(0x064A));
const QString kArabicKaf = QString(QChar(0x0643));
const QString kPersianYeh = QString(QChar(0x06CC));
const QString kPersianKaf = QString(QChar(0x06A9));

Params letters()
{
    return {{QStringLiteral("ay"), kArabicYeh},
            {QStringLiteral("py"), kPersianYeh},
            {QStringLiteral("ak"), kArabicKaf},
            {QStringLiteral("pk"), kPersianKaf}};
}

// The SQL of the unified key of a column, and the condition of keys to mend.
const QString kUnified = QStringLiteral("replace(replace(plate_key, :ay, :py), :ak, :pk)");
const QString kNeedsFix = QStringLiteral("(instr(plate_key, :ay) > 0 OR instr(plate_key, :ak) > 0)");

QString unified(QString key)
{
    return key.replace(kArabicYeh, kPersianYeh).replace(kArabicKaf, kPersianKaf);
}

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
    const auto fresh = [](const Row& r) {
        return r.value(QStringLiteral("fresh")).toString();
    };
    if (fresh(a) != fresh(b))
        return fresh(a) > fresh(b);
    return a.value(QStringLiteral("id")).toLongLong() > b.value(QStringLiteral("id")).toLongLong();
}

void unify_plate_banks(Connection& c)
{
    const Rows wrong = c.fetchall(
        QStringLiteral("SELECT *, COALESCE(updated_at, created_at, '') AS fresh FROM plate_banks WHERE %1 ORDER BY id")
            .arg(kNeedsFix),
        letters());
    for (const Row& record : wrong) {
        const QString key = unified(record.value(QStringLiteral("plate_key")).toString());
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
        c.execute(QStringLiteral("DELETE FROM plate_banks WHERE id = :i"), {{QStringLiteral("i"), dropped_id}});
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
        if (text.isEmpty() || secretbox::is_encrypted(text))
            continue;
        QString sealed;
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
        logger().info(QStringLiteral("setting %1 now stored through the secret box").arg(QLatin1String(name)));
    }
}

}  // namespace app::core::db
