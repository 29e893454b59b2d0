// Find or create the driver file of an imported row.
#include "app/services/drivers/drivers.h"

#include "app/core/db/db.h"
#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/services/drivers/index.h"

#include <QRegularExpression>

namespace app::services::drivers {

namespace {

// Joins plate key and name, so one plate under two names gives two entries and the second name is
// not answered with the first one's id. The "k" and "n" prefixes keep plate entries apart from
// name-only ones. With neither part the key is empty, which find_or_create takes as "do not
// cache".
QString cache_key(const QString& key, const QString& name)
{
    if (!key.isEmpty())
        return QStringLiteral("k\x1f") + key + QChar(0x1f) + name;
    if (!name.isEmpty())
        return QStringLiteral("n\x1f") + name;
    return {};
}

// A field left as an invalid QVariant means that nothing usable came in; find_or_create relies on
// this when it picks the blanks to fill.
struct Supplement {
    QVariant mobile, national_code, card_no, sheba, bank_account;
};

// Values that fail their test are dropped, never an error.
Supplement clean(const FindArgs& args)
{
    // normalize_mobile only reshapes its input, so the full pattern is still needed here. Being
    // static, it is built once and not for each row.
    static const QRegularExpression kMobile(QStringLiteral("^09[0-9]{9}$"));
    Supplement s;
    if (const auto m = normalize_mobile(args.mobile); m && kMobile.match(*m).hasMatch())
        s.mobile = *m;
    // The digits are made Latin before the test, so the code that is stored is the same text that
    // was checked.
    const QString code = app::core::jalali::to_latin_digits(_text_of(args.national_code)).trimmed();
    if (!code.isEmpty() && valid_national_code(code))
        s.national_code = code;
    if (const auto card = normalize_card(args.card_no); card && valid_card_no(*card))
        s.card_no = *card;
    if (const auto sheba = normalize_sheba(args.sheba); sheba && valid_sheba(*sheba))
        s.sheba = *sheba;
    const QString account = _text_of(args.account_no);
    if (!account.isEmpty())
        s.bank_account = account;
    return s;
}

QVariant part_or_null(const QVariantMap& plate, const char* key)
{
    const QString v = _text_of(plate.value(QLatin1String(key)));
    return v.isEmpty() ? QVariant() : QVariant(v);
}

const char* const kFieldLabels[][2] = {
    {"mobile", "موبایل"},
    {"national_code", "کد ملی"},
    {"card_no", "شماره کارت"},
    {"sheba", "شبا"},
    {"bank_account", "شماره حساب"},
    {"plate_iran", "کد ایران"},
};

// Walks the table and not the map, so labels come in table order and a change without a label is
// left out: plate_iran with plate_key gives only the label of plate_iran.
QString field_labels(const QVariantMap& changes)
{
    QStringList out;
    for (const auto& [key, label] : kFieldLabels)
        if (changes.contains(QLatin1String(key)))
            out.append(QString::fromUtf8(label));
    return out.join(QStringLiteral("، "));
}

// The file as stored, read inside the caller's transaction when there is one.
std::optional<QVariantMap> stored_file(Context& ctx, qint64 id, Connection* conn)
{
    // A row written on conn but not yet committed has to be read through that same connection.
    if (!conn)
        return get(ctx, id);
    return conn->fetchone(QStringLiteral("SELECT * FROM drivers WHERE id = :id"), {{QStringLiteral("id"), id}});
}

}  // namespace

// Tries the cache, then match_driver, then either saves a new file or fills blanks in the matched
// one. Returns the id and whether the file was created. Only a valid "driver" in the match counts
// as found, so "none", "ambiguous" and a handover that is not kept all end in a new file.
std::pair<qint64, bool> find_or_create(Context& ctx, const QString& name_in, const QVariantMap& plate,
                                       const FindArgs& args)
{
    const QString name = name_in.trimmed();
    FindCache own;
    // Without a shared cache the local one starts empty, so the lookup below misses and the entry
    // added at the end goes away with the call.
    FindCache& cache = args.cache ? *args.cache : own;

    const QString key = plate.isEmpty() ? QString() : plate_key_of(plate).toString();
    const QString ck = cache_key(key, name);
    if (!ck.isEmpty()) {
        // A hit returns before matching, so a repeated plate and name adds no report entry and
        // fills no field.
        if (const auto hit = cache.ids.constFind(ck); hit != cache.ids.constEnd())
            return {*hit, false};
    }

    // A run of one row reads through the database; a shared run keeps an index.
    DriverIndex* index = args.cache ? &cache.index(ctx) : nullptr;
    QVariantMap res = match_driver(ctx, plate, name, index);
    const QString confidence = res.value(QStringLiteral("confidence")).toString();
    const QVariantList candidates = res.value(QStringLiteral("candidates")).toList();
    // With "keep" the row goes to the existing file. The first candidate is the preferred one,
    // because match_driver lists plate holders with unretired files first and the newest id ahead.
    // The confidence stays "handover", so the note is still reported.
    if (confidence == QLatin1String("handover") && args.on_handover == QLatin1String("keep") && !candidates.isEmpty())
        res[QStringLiteral("driver")] = candidates.first();
    const QVariant driver = res.value(QStringLiteral("driver"));
    const QString note = res.value(QStringLiteral("note")).toString();

    auto report = [&](const QString& entry_note, const QVariant& matched) {
        args.report->append({{QStringLiteral("plate"), plate_text(plate)},
                             {QStringLiteral("name"), name},
                             {QStringLiteral("confidence"), confidence},
                             {QStringLiteral("note"), entry_note},
                             {QStringLiteral("matched"), matched}});
    };
    if (args.report && !note.isEmpty() && confidence != QLatin1String("exact"))
        report(note, driver.isValid() ? QVariant(driver.toMap().value(QStringLiteral("full_name"))) : QVariant());

    const Supplement sup = clean(args);
    qint64 id = 0;
    bool created = false;
    if (!driver.isValid()) {
        QVariantMap data{{QStringLiteral("full_name"), name.isEmpty() ? QStringLiteral("راننده بدون نام") : name},
                         {QStringLiteral("mobile"), sup.mobile},
                         {QStringLiteral("national_code"), sup.national_code},
                         {QStringLiteral("card_no"), sup.card_no},
                         {QStringLiteral("sheba"), sup.sheba},
                         {QStringLiteral("bank_account"), sup.bank_account}};
        if (!plate.isEmpty())
            for (const char* part : {"plate_two", "plate_letter", "plate_three", "plate_iran"})
                data[QLatin1String(part)] = part_or_null(plate, part);
        // True only when the earlier holder was not kept. The flag is passed on to save in the
        // place where handover() passes true, and the new holding is logged from args.date.
        const bool handed = confidence == QLatin1String("handover");
        id = save(ctx, data, 0, handed, args.conn);
        created = true;
        if (handed) {
            LogArgs log;
            log.from_date = args.date;
            log.source = QStringLiteral("import");
            log.notes = QStringLiteral("پرونده تازه بر اثر تغییر راننده ناوگان هنگام ورود اطلاعات");
            log_plate(ctx, plate, id, data.value(QStringLiteral("full_name")), log, args.conn);
        }
        // The index does not see database writes by itself. Without this step a later row of the
        // run with the same plate and another name would miss the new file. The row is read back
        // so that the index holds what was stored, not what was sent.
        if (index)
            if (const auto row = stored_file(ctx, id, args.conn))
                index->add(*row);
    } else {
        const QVariantMap row = driver.toMap();
        id = row.value(QStringLiteral("id")).toLongLong();
        QVariantMap changes;
        const std::pair<const char*, QVariant> fills[] = {{"mobile", sup.mobile},
                                                          {"national_code", sup.national_code},
                                                          {"card_no", sup.card_no},
                                                          {"sheba", sup.sheba},
                                                          {"bank_account", sup.bank_account}};
        // Only blanks are filled. If the file has a Sheba but no mobile and the row brings both,
        // the mobile is written and the stored Sheba stays.
        for (const auto& [field, value] : fills)
            if (value.isValid() && _text_of(row.value(QLatin1String(field))).isEmpty())
                changes.insert(QLatin1String(field), value);
        const QString iran = _text_of(plate.value(QStringLiteral("plate_iran")));
        if (confidence == QLatin1String("completion") && !plate.isEmpty() && !iran.isEmpty() &&
            _text_of(row.value(QStringLiteral("plate_iran"))).isEmpty()) {
            // The key is built from all four parts, so it must change together with the Iran code;
            // otherwise exact lookups would go on missing this file.
            changes[QStringLiteral("plate_iran")] = iran;
            changes[QStringLiteral("plate_key")] =
                plate_key(row.value(QStringLiteral("plate_two")), row.value(QStringLiteral("plate_letter")),
                          row.value(QStringLiteral("plate_three")), iran);
        }
        if (!changes.isEmpty()) {
            if (ctx.can(QStringLiteral("drivers.edit"))) {
                base::update_row(ctx, QStringLiteral("drivers"), id, changes, QStringLiteral("driver"), args.conn);
                // A completion changes the plate key, and refresh then moves the row to its new
                // key in the index.
                if (index)
                    if (const auto fresh = stored_file(ctx, id, args.conn))
                        index->refresh(*fresh);
            } else if (args.report) {
                // Without the right to edit driver files the import only tells what it would fill.
                report(QStringLiteral("اطلاعات تازه این ردیف (") + field_labels(changes) +
                           QStringLiteral(") در پرونده «") + row.value(QStringLiteral("full_name")).toString() +
                           QStringLiteral("» نوشته نشد؛ برای تکمیل پرونده راننده مجوز ویرایش رانندگان لازم است"),
                       row.value(QStringLiteral("full_name")));
            }
        }
    }
    // Created and matched files are both remembered, so the next row with this plate and name
    // takes the short way out.
    if (!ck.isEmpty())
        cache.ids.insert(ck, id);
    return {id, created};
}

}  // namespace app::services::drivers
