/*
 * Keeps a card number and Sheba per plate key in `plate_banks` and decides which numbers a plate's
 * freight is paid into. Numbers enter the table through `save`, which normalises and validates
 * them before it writes, and which joins the caller's transaction when given a connection; `clear`
 * empties them with an update of its own. Both adoption functions pick one driver file per plate
 * and hand its numbers to `save`, `adopt_checked` only after it has validated the files of all
 * plates. `resolve` reads a plate's record through `of_driver` and leaves the choice of numbers to
 * `resolve_numbers`. The functions that write demand `drivers.edit` before they read or change a
 * row.
 */
#include "app/services/plate_banks.h"

#include "app/core/banks.h"
#include "app/core/db/db.h"
#include "app/core/jalali.h"
#include "app/core/sms_gateway/sms_gateway.h"
#include "app/services/base/base.h"
#include "app/services/drivers/drivers.h"

namespace app::services::plate_banks {

namespace drivers = app::services::drivers;
using app::services::base::ServiceError;

namespace {

const QString kTable = QStringLiteral("plate_banks");
const QString kEntity = QStringLiteral("plate_bank");
// Changes to plate records are announced under the drivers topic, so whoever follows that topic
// hears of them too.
const QString kTopic = QStringLiteral("drivers");

QString trimmed(const QVariant& v)
{
    return drivers::_text_of(v).trimmed();
}

// Makes an emptied field reach the database as NULL instead of ''. The queries here wrap the
// number columns in COALESCE(..., ''), so both forms count as no number.
QVariant null_if_empty(const QString& s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

}  // namespace

std::optional<QVariantMap> get(Context& ctx, const QString& key)
{
    const QString k = key.trimmed();
    if (k.isEmpty())
        return std::nullopt;
    return ctx.db.fetchone(QStringLiteral("SELECT * FROM plate_banks WHERE plate_key=:k"), {{QStringLiteral("k"), k}});
}

QString key_of(const QVariantMap& row)
{
    // The stored key wins even when the row also carries plate parts; the parts are read only when
    // the key is missing or blank.
    const QString stored = trimmed(row.value(QStringLiteral("plate_key")));
    if (!stored.isEmpty())
        return stored;
    return drivers::plate_key(row.value(QStringLiteral("plate_two")), row.value(QStringLiteral("plate_letter")),
                              row.value(QStringLiteral("plate_three")), row.value(QStringLiteral("plate_iran")))
        .toString();
}

// A driver with neither a key nor plate parts yields an empty key, for which `get` answers
// nullopt. `resolve` then treats the driver as having no plate record and uses the numbers of the
// driver file.
std::optional<QVariantMap> of_driver(Context& ctx, const QVariantMap& driver)
{
    return get(ctx, key_of(driver));
}

QVariantMap resolve_numbers(const std::optional<QVariantMap>& record, const QList<Fallback>& fallbacks)
{
    QString card;
    QString sheba;
    QString source;
    QString notes;
    // The test is whether a record exists, not whether it holds numbers. With a record that has
    // only an owner name and a driver file that has a card, all four results stay empty and the
    // driver's card is not used.
    if (record) {
        card = trimmed(record->value(QStringLiteral("card_no")));
        sheba = trimmed(record->value(QStringLiteral("sheba")));
        // `source` and `notes` are filled only together with a number, so an empty `source` tells
        // the caller that there is nothing to pay into.
        if (!card.isEmpty() || !sheba.isEmpty()) {
            source = QStringLiteral("plate");
            notes = drivers::_text_of(record->value(QStringLiteral("notes")));
        }
    } else {
        // Both texts are overwritten on each round, so nothing of a skipped place is left over. If
        // the first fallback has only a Sheba and the second only a card, the result is the first
        // one's Sheba with an empty card.
        for (const Fallback& f : fallbacks) {
            card = trimmed(f.card_no);
            sheba = trimmed(f.sheba);
            if (!card.isEmpty() || !sheba.isEmpty()) {
                source = f.source;
                break;
            }
        }
    }
    return {{QStringLiteral("card_no"), card},
            {QStringLiteral("sheba"), sheba},
            {QStringLiteral("source"), source},
            {QStringLiteral("notes"), notes}};
}

QVariantMap resolve(Context& ctx, const QVariantMap& driver)
{
    return resolve_numbers(
        of_driver(ctx, driver),
        {{QStringLiteral("driver"), driver.value(QStringLiteral("card_no")), driver.value(QStringLiteral("sheba"))}});
}

// Collects in `values` just the columns this call should change, then inserts or updates by plate
// key. A field that was not supplied stays out of the map, which is how a partial save leaves it
// as stored.
qint64 save(Context& ctx, const QString& key, const SaveArgs& args, Connection* conn)
{
    ctx.require_write(QStringLiteral("drivers.edit"));
    const QString k = key.trimmed();
    if (k.isEmpty())
        throw ServiceError(QStringLiteral("این ناوگان پلاک ندارد، پس شماره‌ای هم نمی‌شود به پلاک وصل کرد.") +
                           QLatin1Char('\n') + QStringLiteral("اول در پرونده راننده پلاک را کامل کنید."));
    // A number that normalises to nothing becomes empty text. It then skips the validity checks
    // below and reaches `values` only when `keep_empty` is set.
    const QString card = drivers::normalize_card(args.card_no).value_or(QStringLiteral(""));
    const QString sheba = drivers::normalize_sheba(args.sheba).value_or(QStringLiteral(""));
    // Both numbers are checked before the write starts, so an invalid Sheba also keeps a valid
    // card from being stored.
    if (!card.isEmpty() && !drivers::valid_card_no(card))
        throw ServiceError(QStringLiteral("شماره کارت معتبر نیست (۱۶ رقم با رقم کنترلی)."));
    if (!sheba.isEmpty() && !drivers::valid_sheba(sheba))
        throw ServiceError(QStringLiteral("شماره شبا معتبر نیست."));

    // These three go into each save, so a call that changes only the notes still sets `source` and
    // `updated_by`.
    QVariantMap values{{QStringLiteral("plate_key"), k},
                       {QStringLiteral("source"), args.source},
                       {QStringLiteral("updated_by"), ctx.user_id()}};
    // Without plate parts there is no text to build, and the stored one should survive a save that
    // only brings numbers.
    if (!args.plate.isEmpty())
        values[QStringLiteral("plate_text")] = drivers::plate_text(args.plate);
    // With a valid Sheba and no card, `keep_empty` false puts only `sheba` into the map and the
    // stored card remains; with `keep_empty` true, `card_no` goes in as NULL and the stored card
    // is emptied.
    if (!card.isEmpty() || args.keep_empty)
        values[QStringLiteral("card_no")] = null_if_empty(card);
    if (!sheba.isEmpty() || args.keep_empty)
        values[QStringLiteral("sheba")] = null_if_empty(sheba);
    // An invalid QVariant means the field was not given, while a valid but blank one means it
    // should be emptied: `QVariant()` leaves the notes alone, `QVariant("")` stores NULL.
    if (args.notes.isValid())
        values[QStringLiteral("notes")] = null_if_empty(trimmed(args.notes));
    if (args.owner_name.isValid())
        values[QStringLiteral("owner_name")] = null_if_empty(trimmed(args.owner_name));

    // The lookup and the write that depends on it run on the same connection inside one write
    // call, so the choice between insert and update rests on what this transaction sees. The
    // lambda holds `values` by reference and may still add to it.
    const qint64 id = ctx.db.write(conn, [&](app::core::db::Connection& c) -> qint64 {
        const auto existing =
            c.fetchone(QStringLiteral("SELECT id FROM plate_banks WHERE plate_key=:k"), {{QStringLiteral("k"), k}});
        if (!existing) {
            // Only a new row gets an empty plate text by default; doing this on the update path
            // would wipe the text stored earlier.
            if (!values.contains(QStringLiteral("plate_text")))
                values[QStringLiteral("plate_text")] = QStringLiteral("");
            return base::insert_row(ctx, kTable, values, kEntity, &c);
        }
        const qint64 rid = existing->value(QStringLiteral("id")).toLongLong();
        base::update_row(ctx, kTable, rid, values, kEntity, &c);
        return rid;
    });
    // Sent after the row is written and with the caller's connection, because with `conn` the
    // caller's transaction can still be open here, as it is under `adopt_checked`.
    ctx.notify(kTopic, conn);
    return id;
}

// Owner name, notes and plate text are left out of the update. Since the record itself stays,
// `resolve_numbers` gives this plate no number from then on, rather than going back to the driver
// file.
void clear(Context& ctx, const QString& key)
{
    ctx.require_write(QStringLiteral("drivers.edit"));
    const auto rec = get(ctx, key);
    // For a blank or unknown key there is nothing to empty, so the call ends without an error, a
    // write or a notice.
    if (!rec)
        return;
    base::update_row(ctx, kTable, rec->value(QStringLiteral("id")).toLongLong(),
                     {{QStringLiteral("card_no"), QVariant()},
                      {QStringLiteral("sheba"), QVariant()},
                      {QStringLiteral("source"), QStringLiteral("manual")},
                      {QStringLiteral("updated_by"), ctx.user_id()}},
                     kEntity);
    ctx.notify(kTopic);
}

QVariantMap describe(Context& ctx, const QString& key)
{
    // A plate without a record is described as well: its texts come out empty and `ready` is
    // false, but its driver files are still listed.
    const QVariantMap rec = get(ctx, key).value_or(QVariantMap());
    const QString card = trimmed(rec.value(QStringLiteral("card_no")));
    const QString sheba = trimmed(rec.value(QStringLiteral("sheba")));
    QVariantList files;
    // Inactive drivers are included and sorted after the active ones; `plate_retired_on` goes
    // along so the caller can tell them apart.
    for (const QVariantMap& d :
         ctx.db.fetchall(QStringLiteral("SELECT id, full_name, is_active, plate_retired_on FROM drivers "
                                        "WHERE plate_key=:k ORDER BY is_active DESC, full_name"),
                         {{QStringLiteral("k"), key}}))
        files.append(d);
    return {
        {QStringLiteral("key"), key},
        {QStringLiteral("card_no"), card},
        {QStringLiteral("sheba"), sheba},
        {QStringLiteral("owner_name"), trimmed(rec.value(QStringLiteral("owner_name")))},
        {QStringLiteral("card_bank"), card.isEmpty() ? QStringLiteral("") : app::core::banks::card_bank(card)},
        {QStringLiteral("sheba_bank"), sheba.isEmpty() ? QStringLiteral("") : app::core::banks::sheba_bank(sheba)},
        {QStringLiteral("notes"), drivers::_text_of(rec.value(QStringLiteral("notes")))},
        {QStringLiteral("source"), drivers::_text_of(rec.value(QStringLiteral("source")))},
        {QStringLiteral("updated_at"), drivers::_text_of(rec.value(QStringLiteral("updated_at")))},
        {QStringLiteral("drivers"), files},
        {QStringLiteral("ready"), !card.isEmpty() || !sheba.isEmpty()},
    };
}

QString stamp(Context& ctx)
{
    // For each row the change time counts, else the creation time, else ''. With no rows MAX gives
    // NULL, which leads to the fallback of today's date.
    const QString v = drivers::_text_of(
        ctx.db.scalar(QStringLiteral("SELECT MAX(COALESCE(updated_at, created_at, '')) FROM plate_banks")));
    return v.isEmpty() ? app::core::jalali::today() : v;
}

QList<QVariantMap> missing_for_after_receipt(Context& ctx, const QStringList& plate_keys)
{
    ctx.require(QStringLiteral("bills.view"));
    app::core::db::Params params;
    QString key_filter;
    if (!plate_keys.isEmpty()) {
        QStringList holders;
        // Each key is bound under a name of its own, so the keys never become part of the SQL
        // text. Two keys give ` AND d.plate_key IN (:k0,:k1)`; with an empty list the filter stays
        // empty and the query covers all plates.
        for (qsizetype n = 0; n < plate_keys.size(); ++n) {
            const QString name = QStringLiteral("k") + QString::number(n);
            holders.append(QLatin1Char(':') + name);
            params[name] = plate_keys.at(n);
        }
        key_filter = QStringLiteral(" AND d.plate_key IN (") + holders.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    // One row per plate: two drivers sharing a plate are merged and their pending freight is added
    // up. The inner join drops bills without a driver file, while the left join keeps plates
    // without a record. HAVING then asks for both numbers to be empty, so a plate with only a
    // Sheba is not listed. MAX over COALESCE(..., '') prefers a filled text to an empty one. The
    // freight sum relies on there being one `plate_banks` row per key, since a second would count
    // each bill twice.
    const QString sql = QStringLiteral(
        "SELECT d.plate_key AS plate_key, MIN(d.id) AS driver_id, COUNT(DISTINCT b.id) AS bills, "
        "SUM(COALESCE(b.freight_amount, 0)) AS freight, GROUP_CONCAT(DISTINCT d.full_name) AS driver_names, "
        "MAX(COALESCE(d.mobile, d.mobile2, '')) AS mobile, '' AS card_no, '' AS sheba, "
        "MAX(COALESCE(d.card_no, '')) AS drv_card, MAX(COALESCE(d.sheba, '')) AS drv_sheba, "
        "MAX(COALESCE(d.plate_two, '')) AS plate_two, MAX(COALESCE(d.plate_letter, '')) AS plate_letter, "
        "MAX(COALESCE(d.plate_three, '')) AS plate_three, MAX(COALESCE(d.plate_iran, '')) AS plate_iran "
        "FROM bills b JOIN drivers d ON d.id = b.driver_id LEFT JOIN plate_banks pb ON pb.plate_key = d.plate_key "
        "WHERE b.is_after_receipt = 1 AND b.ar_status = 'pending' AND COALESCE(d.plate_key, '') <> ''%1 "
        "GROUP BY d.plate_key "
        "HAVING MAX(COALESCE(pb.card_no, '')) = '' AND MAX(COALESCE(pb.sheba, '')) = '' "
        "ORDER BY SUM(COALESCE(b.freight_amount, 0)) DESC").arg(key_filter);
    QList<QVariantMap> rows = ctx.db.fetchall(sql, params);
    for (QVariantMap& r : rows) {
        // `plate_text` builds the display text from the four plate parts, which is why the query
        // selects them.
        r[QStringLiteral("plate")] = drivers::plate_text(r);
        const QString mobile =
            app::core::sms_gateway::normalize_mobile(r.value(QStringLiteral("mobile")).toString()).value_or(QStringLiteral(""));
        // A mobile that cannot be normalised is replaced by empty text and `valid` turns false, so
        // the raw input is not passed on.
        r[QStringLiteral("mobile")] = mobile;
        r[QStringLiteral("valid")] = !mobile.isEmpty();
        // Tells that some driver file of this plate holds a number, which makes the plate a
        // candidate for the adoption functions below.
        r[QStringLiteral("from_driver")] = !trimmed(r.value(QStringLiteral("drv_card"))).isEmpty() ||
                                           !trimmed(r.value(QStringLiteral("drv_sheba"))).isEmpty();
    }
    return rows;
}

// Each `save` runs without a connection and so stands alone: when one throws for an invalid
// number, the run stops and the plates saved before it stay written. `adopt_checked` avoids that
// by checking first.
int adopt_from_drivers(Context& ctx, const QStringList& plate_keys)
{
    ctx.require_write(QStringLiteral("drivers.edit"));
    int count = 0;
    for (const QString& key : plate_keys) {
        // Among the files that hold a number, an active one comes before an inactive one, and only
        // then does the latest change decide. An inactive file edited yesterday loses to an active
        // one last edited a year ago.
        const auto file = ctx.db.fetchone(
            QStringLiteral("SELECT * FROM drivers WHERE plate_key=:k "
                           "AND (COALESCE(card_no,'')<>'' OR COALESCE(sheba,'')<>'') "
                           "ORDER BY is_active DESC, COALESCE(updated_at, created_at, '') DESC LIMIT 1"),
            {{QStringLiteral("k"), key}});
        if (!file)
            continue;
        // `keep_empty` stays false, so a file that has only a card does not empty a Sheba already
        // stored on the plate.
        SaveArgs args;
        args.card_no = file->value(QStringLiteral("card_no"));
        args.sheba = file->value(QStringLiteral("sheba"));
        args.plate = *file;
        args.source = QStringLiteral("migrate");
        save(ctx, key, args);
        ++count;
    }
    // One audit entry stands for the whole run and carries the number of plates; a run that wrote
    // nothing leaves no entry.
    if (count > 0)
        ctx.audit(QStringLiteral("plate_bank_adopt"), kEntity, QVariant(),
                  QVariantMap{{QStringLiteral("plates"), count}});
    return count;
}

QVariantMap adopt_checked(Context& ctx, const QStringList& plate_keys)
{
    ctx.require_write(QStringLiteral("drivers.edit"));
    // Every driver-file number is checked before anything is written: the good
    // plates go in one transaction, the others are named.
    QList<std::pair<QString, QVariantMap>> good;
    QStringList skipped;
    for (const QString& key : plate_keys) {
        const auto file = ctx.db.fetchone(
            QStringLiteral("SELECT * FROM drivers WHERE plate_key=:k "
                           "AND (COALESCE(card_no,'')<>'' OR COALESCE(sheba,'')<>'') "
                           "ORDER BY is_active DESC, COALESCE(updated_at, created_at, '') DESC LIMIT 1"),
            {{QStringLiteral("k"), key}});
        // A plate with no numbered driver file ends up in neither `written` nor `skipped`.
        if (!file)
            continue;
        // These are the same normalising and checks that `save` applies, so a number that would
        // make it throw is found here. The results serve only the checks; `save` gets the values
        // as stored and normalises them again.
        const QString card = drivers::normalize_card(file->value(QStringLiteral("card_no"))).value_or(QString());
        const QString sheba = drivers::normalize_sheba(file->value(QStringLiteral("sheba"))).value_or(QString());
        // The message has to name the plate, so the key stands in when the file has no plate parts
        // to show.
        QString text = drivers::plate_text(*file);
        if (text.isEmpty())
            text = key;
        if (!card.isEmpty() && !drivers::valid_card_no(card)) {
            skipped << text + QStringLiteral(": شماره کارت معتبر نیست.");
            continue;
        }
        if (!sheba.isEmpty() && !drivers::valid_sheba(sheba)) {
            skipped << text + QStringLiteral(": شماره شبا معتبر نیست.");
            continue;
        }
        // The row itself is kept, so what gets written is what was checked and not the result of a
        // second read.
        good.append({key, *file});
    }
    if (!good.isEmpty()) {
        // Handing `&c` to each `save` and to the audit makes them part of this one transaction;
        // without it each plate would be written separately.
        ctx.db.write([&](app::core::db::Connection& c) {
            for (const auto& [key, file] : good) {
                SaveArgs args;
                args.card_no = file.value(QStringLiteral("card_no"));
                args.sheba = file.value(QStringLiteral("sheba"));
                args.plate = file;
                args.source = QStringLiteral("migrate");
                save(ctx, key, args, &c);
            }
            ctx.audit(QStringLiteral("plate_bank_adopt"), kEntity, QVariant(),
                      QVariantMap{{QStringLiteral("plates"), int(good.size())}}, &c);
        });
    }
    // `written` counts plates, not numbers: a plate that received both a card and a Sheba adds
    // one.
    return {{QStringLiteral("written"), int(good.size())}, {QStringLiteral("skipped"), skipped}};
}

}  // namespace app::services::plate_banks
