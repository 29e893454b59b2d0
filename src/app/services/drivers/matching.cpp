// Cautious matching of a plate and a name to a driver file, plate handover and
// history, and find-or-create for imports.
#include "app/services/drivers/drivers.h"

#include "app/core/db/db.h"
#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/services/drivers/index.h"

#include <algorithm>

namespace app::services::drivers {

using app::core::jalali::to_latin_digits;
using app::services::base::ServiceError;
namespace base = app::services::base;

namespace {

// Keys of the map that match_driver returns. find_or_create reads the same keys as plain literals,
// so a change here has to be made there too.
const QString kConfidence = QStringLiteral("confidence");
const QString kDriver = QStringLiteral("driver");
const QString kCandidates = QStringLiteral("candidates");
const QString kNote = QStringLiteral("note");

// Stored letters compared the way keys compare them.
const QString kStoredLoose = QStringLiteral(
    "(COALESCE(plate_three,'')||REPLACE(REPLACE(COALESCE(plate_letter,''),'\u064A','\u06CC'),'\u0643','\u06A9')"
    "||COALESCE(plate_two,''))");

QString name_of(const QVariantMap& row)
{
    return _text_of(row.value(QStringLiteral("full_name")));
}

bool retired(const QVariantMap& row)
{
    return !_text_of(row.value(QStringLiteral("plate_retired_on"))).isEmpty();
}

qint64 id_of(const QVariantMap& row)
{
    return row.value(QStringLiteral("id")).toLongLong();
}


QString label(const QVariantMap& row)
{
    return name_of(row) + QStringLiteral(" (") + plate_text(row) + QLatin1Char(')');
}

// Names at most three rows, to keep the note short however many files share the number.
QString first_labels(const QList<QVariantMap>& rows)
{
    QStringList out;
    for (qsizetype i = 0; i < rows.size() && i < 3; ++i)
        out.append(label(rows.at(i)));
    return out.join(QStringLiteral("، "));
}

QString changed_hands(const QString& names, const QString& want)
{
    return QStringLiteral("این پلاک به نام «") + names + QStringLiteral("» ثبت شده ولی نام این بارنامه «") + want +
           QStringLiteral("» است — ناوگان دست راننده دیگری افتاده است");
}

// Puts the current holder first: unretired files before retired ones, and the higher id first
// within each group. With 3 and 9 retired and 5 and 7 not, the order is 7, 5, 9, 3. Callers that
// take first() depend on it.
void sort_holders(QList<QVariantMap>& rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap& a, const QVariantMap& b) {
        if (retired(a) != retired(b))
            return !retired(a);
        return id_of(a) > id_of(b);
    });
}

}  // namespace

// Both are defined here because index_ owns a DriverIndex, and destroying it needs the complete
// type from index.h.
FindCache::FindCache() = default;
FindCache::~FindCache() = default;

// Reads the whole drivers table on the first call and reuses the result afterwards. Later writes
// are not picked up, so whoever saves a driver during the run must call add or refresh on the
// index, as find_or_create does.
DriverIndex& FindCache::index(Context& ctx)
{
    if (!index_)
        index_ = std::make_unique<DriverIndex>(
            ctx.db.fetch_compact(QStringLiteral("SELECT * FROM drivers ORDER BY id")));
    return *index_;
}

// ---- matching ----

QList<QVariantMap> plate_holders(Context& ctx, const QVariantMap& plate, const DriverIndex* index)
{
    // A plate that yields no key has no holders, and the early return also keeps an empty key from
    // being looked up.
    const QString key = plate_key_of(plate).toString();
    if (key.isEmpty())
        return {};
    QList<QVariantMap> rows =
        index ? index->by_key(key)
              : ctx.db.fetchall(QStringLiteral("SELECT * FROM drivers WHERE plate_key=:k ORDER BY id"),
                                {{QStringLiteral("k"), key}});
    // Both sources give ascending ids, so the sort is needed to bring the current holder to the
    // front. Retired files stay in the list.
    sort_holders(rows);
    return rows;
}

// Falls back to the newest retired file when no file on the plate is unretired; nullopt means that
// no file has this plate key.
std::optional<QVariantMap> current_holder(Context& ctx, const QVariantMap& plate)
{
    const QList<QVariantMap> rows = plate_holders(ctx, plate);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// Withdraws a plate match whose file carries another person's name. It changes res in place: the
// driver is cleared, the confidence becomes "handover" and the file becomes the only candidate,
// which is the one find_or_create takes under "keep".
QVariantMap& _name_guard(QVariantMap& res, const QString& name)
{
    const QString want = name.trimmed();
    const QVariant driver = res.value(kDriver);
    // With no name to compare, or no driver chosen, there is nothing to doubt and the result
    // stands, notes and candidates included.
    if (want.isEmpty() || !driver.isValid())
        return res;
    const QVariantMap row = driver.toMap();
    if (same_person(name_of(row), want))
        return res;
    res[kDriver] = QVariant();
    res[kConfidence] = QStringLiteral("handover");
    res[kCandidates] = QVariantList{row};
    res[kNote] = changed_hands(name_of(row), want);
    return res;
}

// Works from the strongest evidence down: the name alone when there is no plate, then the full
// plate key, then the plate without its Iran code. "driver" is set only when one file can be
// chosen; otherwise the confidence, candidates and note tell the caller why not. Passing an index
// replaces the table queries by lookups in memory.
QVariantMap match_driver(Context& ctx, const QVariantMap& plate, const QString& name, const DriverIndex* index)
{
    QVariantMap res{{kDriver, QVariant()},
                    {kConfidence, QStringLiteral("none")},
                    {kCandidates, QVariantList()},
                    {kNote, QStringLiteral("")}};
    const QString want = name.trimmed();

    if (plate.isEmpty()) {
        if (want.isEmpty())
            return res;
        const QList<QVariantMap> rows =
            index ? index->by_name(want)
                  : ctx.db.fetchall(QStringLiteral("SELECT * FROM drivers WHERE full_name=:n ORDER BY id"),
                                    {{QStringLiteral("n"), want}});
        // A name alone is thin evidence, so even a single hit is only "weak". Several hits choose
        // nobody and return all of them as candidates; no hit leaves "none".
        if (rows.size() == 1) {
            res[kDriver] = rows.first();
            res[kConfidence] = QStringLiteral("weak");
            res[kNote] = QStringLiteral("تطبیق بر اساس نام (بدون پلاک)");
        } else if (rows.size() > 1) {
            res[kConfidence] = QStringLiteral("ambiguous");
            res[kCandidates] = base::as_list(rows);
            res[kNote] = QString::number(rows.size()) + QStringLiteral(" راننده با نام «") + want +
                         QStringLiteral("» وجود دارد");
        }
        return res;
    }

    const QString iran = to_latin_digits(_text_of(plate.value(QStringLiteral("plate_iran")))).trimmed();
    const QVariant two = plate.value(QStringLiteral("plate_two"));
    const QVariant letter = plate.value(QStringLiteral("plate_letter"));
    const QVariant three = plate.value(QStringLiteral("plate_three"));
    const QString key = plate_key(two, letter, three, iran).toString();
    const QString loose = plate_loose_key(two, letter, three);

    // When the full plate is on file the answer is settled in this block, and the looser search
    // below is not reached.
    const QList<QVariantMap> holders = key.isEmpty() ? QList<QVariantMap>() : plate_holders(ctx, plate, index);
    if (!holders.isEmpty()) {
        // Without a name the first holder is taken, which sort_holders makes the newest unretired
        // file if there is one.
        if (want.isEmpty()) {
            res[kDriver] = holders.first();
            res[kConfidence] = QStringLiteral("exact");
            res[kNote] = QStringLiteral("پلاک کامل یکسان");
            return res;
        }
        // Retired holders are compared too, so a row of an earlier driver still finds that
        // driver's own file. If two holders count as the same person, the unretired one is met
        // first.
        for (const QVariantMap& h : holders) {
            if (same_person(name_of(h), want)) {
                res[kDriver] = h;
                res[kConfidence] = QStringLiteral("exact");
                res[kNote] = QStringLiteral("پلاک کامل یکسان");
                return res;
            }
        }
        QStringList names;
        for (qsizetype i = 0; i < holders.size() && i < 3; ++i)
            names.append(name_of(holders.at(i)));
        // The plate is known but under other names. No driver is set, and the candidates keep the
        // holder order, so the first is the current holder.
        res[kConfidence] = QStringLiteral("handover");
        res[kCandidates] = base::as_list(holders);
        res[kNote] = changed_hands(names.join(QStringLiteral("، ")), want);
        return res;
    }
    if (loose.isEmpty())
        return res;

    const QList<QVariantMap> cands =
        index ? index->by_loose(loose)
              : ctx.db.fetchall(QStringLiteral("SELECT * FROM drivers WHERE ") + kStoredLoose +
                                    QStringLiteral("=:l ORDER BY id"),
                                {{QStringLiteral("l"), loose}});
    // Set before the cases are told apart, so "none" and "ambiguous" results below also show the
    // similar files. Only _name_guard replaces the list.
    res[kCandidates] = base::as_list(cands);
    if (cands.isEmpty())
        return res;
    QList<QVariantMap> blank;
    QList<QVariantMap> other;
    // Files without an Iran code may be the same vehicle recorded incompletely; files with one did
    // not match the full key and count as different plates.
    for (const QVariantMap& c : cands)
        (_text_of(c.value(QStringLiteral("plate_iran"))).trimmed().isEmpty() ? blank : other).append(c);

    // Completion needs exactly one file without a code and no file with another code. Take an
    // incoming code of 22: one blank file alone is completed; one blank file beside one with 11
    // stays "none", as the blank could belong to either plate; two blank files are "ambiguous",
    // with or without the other.
    if (!iran.isEmpty()) {
        if (!other.isEmpty()) {
            res[kConfidence] = QStringLiteral("none");
            res[kNote] = QStringLiteral("پلاک مشابه ولی کد ایران متفاوت است؛ راننده جدا در نظر گرفته شد. مشابه: ") +
                         first_labels(other);
            if (blank.isEmpty())
                return res;
        }
        if (blank.size() == 1 && other.isEmpty()) {
            res[kDriver] = blank.first();
            res[kConfidence] = QStringLiteral("completion");
            res[kNote] = QStringLiteral("راننده «") + name_of(blank.first()) +
                         QStringLiteral("» بدون کد ایران ثبت شده بود؛ کد ایران ") + iran +
                         QStringLiteral(" از بارنامه تکمیل می‌شود");
        } else if (blank.size() > 1) {
            res[kConfidence] = QStringLiteral("ambiguous");
            res[kNote] = QString::number(blank.size()) +
                         QStringLiteral(" راننده با همین پلاک و بدون کد ایران وجود دارد؛ باید دستی مشخص شود");
        }
        // A completion still has to pass the name test, or the Iran code would be written into
        // another person's file. Results without a driver pass through unchanged.
        return _name_guard(res, name);
    }
    // The incoming plate lacks its Iran code, so a single file with this number is accepted only
    // as "weak", whatever code it has itself.
    if (cands.size() == 1) {
        res[kDriver] = cands.first();
        res[kConfidence] = QStringLiteral("weak");
        res[kNote] = QStringLiteral("پلاک بدون کد ایران بود و فقط یک راننده با این شماره وجود دارد");
    } else {
        res[kConfidence] = QStringLiteral("ambiguous");
        res[kNote] = QStringLiteral("پلاک بدون کد ایران است و ") + QString::number(cands.size()) +
                     QStringLiteral(" راننده با همین شماره وجود دارد: ") + first_labels(cands);
    }
    // A lone file under another name turns from "weak" into "handover" here.
    return _name_guard(res, name);
}

// ---- plate history and handover ----

void log_plate(Context& ctx, const QVariantMap& plate, const QVariant& driver_id, const QVariant& driver_name,
               const LogArgs& args, Connection* conn)
{
    try {
        // Entries are found again by plate key, so a plate too incomplete to give one is not
        // logged.
        const QString key = plate_key_of(plate).toString();
        if (key.isEmpty())
            return;
        const QVariantMap row{
            {QStringLiteral("plate_key"), key},
            {QStringLiteral("plate_text"), plate_text(plate)},
            {QStringLiteral("driver_id"), driver_id},
            {QStringLiteral("driver_name"), driver_name},
            {QStringLiteral("from_date"), args.from_date},
            {QStringLiteral("to_date"), args.to_date},
            {QStringLiteral("source"), args.source},
            {QStringLiteral("notes"), args.notes.isEmpty() ? QVariant() : QVariant(args.notes)},
            {QStringLiteral("created_by"), ctx.user_id()},
        };
        base::insert_row(ctx, QStringLiteral("plate_history"), row, QStringLiteral("plate_history"), conn);
    } catch (...) {
        // History is best effort: it never fails the work that records it.
    }
}

// Each filter applies only when it is given: an empty plate or a driver id of null or 0 drops its
// condition. With neither, the whole history is returned, newest entry first.
QList<QVariantMap> plate_log(Context& ctx, const QVariantMap& plate, const QVariant& driver_id)
{
    ctx.require(QStringLiteral("drivers.view"));
    QString sql = QStringLiteral("SELECT * FROM plate_history WHERE 1=1");
    app::core::db::Params params;
    const QString key = plate_key_of(plate).toString();
    if (!key.isEmpty()) {
        sql += QStringLiteral(" AND plate_key=:k");
        params[QStringLiteral("k")] = key;
    }
    if (driver_id.toLongLong() != 0) {
        sql += QStringLiteral(" AND driver_id=:d");
        params[QStringLiteral("d")] = driver_id.toLongLong();
    }
    return ctx.db.fetchall(sql + QStringLiteral(" ORDER BY id DESC"), params);
}

namespace {

// Copies the four parts without plate_key or plate_retired_on, so a new holder does not inherit
// the earlier file's retirement.
QVariantMap plate_parts(const QVariantMap& row)
{
    QVariantMap out;
    for (const char* key : {"plate_two", "plate_letter", "plate_three", "plate_iran"})
        out.insert(QLatin1String(key), row.value(QLatin1String(key)));
    return out;
}

}  // namespace

// Opens a new file for the new holder on the same plate and retires the earlier file, which keeps
// its own name and data. Every refusal comes before the first write. Returns the id of the new
// file.
qint64 handover(Context& ctx, qint64 old_driver_id, const QString& new_name, const QString& date,
                const QVariant& mobile, bool keep_vehicle_specs)
{
    ctx.require_write(QStringLiteral("drivers.edit"));
    const auto old = base::get_row(ctx, QStringLiteral("drivers"), old_driver_id);
    if (!old)
        throw ServiceError(QStringLiteral("پرونده راننده قبلی پیدا نشد."));
    if (_text_of(old->value(QStringLiteral("plate_key"))).isEmpty())
        throw ServiceError(QStringLiteral("برای این راننده پلاکی ثبت نشده است."));
    const QString name = base::require_text(new_name, QStringLiteral("نام راننده جدید"));
    const QString old_name = name_of(*old);
    // The same person under a corrected spelling is not a handover; a second file would split one
    // driver's record in two.
    if (same_person(old_name, name))
        throw ServiceError(QStringLiteral("نام «") + name + QStringLiteral("» با نام فعلی پرونده («") + old_name +
                           QStringLiteral("») یکی است.") + QLatin1Char('\n') +
                           QStringLiteral("اگر فقط می‌خواهید نام را اصلاح کنید، پرونده را ویرایش کنید — "
                                          "بارنامه‌های گذشته نامشان عوض نمی‌شود."));
    // A blank date means today. The one value then serves as retirement date, audit date and both
    // history dates, so the two periods meet on the same day.
    const QString when = date.trimmed().isEmpty()
                             ? app::core::jalali::today()
                             : base::require_date(date, QStringLiteral("تاریخ تحویل"));
    const QVariantMap plate = plate_parts(*old);

    // Starts from the plate alone. Vehicle details are added on request, while the earlier
    // holder's national code, card, Sheba and account are not carried over.
    QVariantMap data = plate;
    data[QStringLiteral("full_name")] = name;
    data[QStringLiteral("mobile")] = _opt(normalize_mobile(mobile));
    if (keep_vehicle_specs)
        for (const char* key : {"vehicle_type", "body_type", "capacity_ton", "cargo_kinds", "vehicle_model"})
            data.insert(QLatin1String(key), old->value(QLatin1String(key)));
    // Either the new holder exists and the earlier one is retired, or neither.
    const qint64 new_id = ctx.db.write([&](Connection& c) {
        // Save, update and audit all receive &c, which is what ties them to one transaction; a
        // call without it would fall outside.
        const qint64 id = save(ctx, data, 0, true, &c);
        base::update_row(ctx, QStringLiteral("drivers"), old_driver_id, {{QStringLiteral("plate_retired_on"), when}},
                         QStringLiteral("driver"), &c);
        ctx.audit(QStringLiteral("handover"), QStringLiteral("driver"), old_driver_id,
                  QVariantMap{{QStringLiteral("plate"), plate_text(plate)},
                              {QStringLiteral("from"), old_name},
                              {QStringLiteral("to"), name},
                              {QStringLiteral("date"), when}},
                  &c);
        return id;
    });
    // History is written after the transaction has returned: the new id is known by then, and a
    // failed entry cannot undo the handover. One entry closes the old holding with to_date, the
    // other opens the new one with from_date.
    LogArgs left;
    left.to_date = when;
    left.notes = QStringLiteral("ناوگان به «") + name + QStringLiteral("» تحویل داده شد");
    log_plate(ctx, plate, old_driver_id, old_name, left);
    LogArgs taken;
    taken.from_date = when;
    taken.notes = QStringLiteral("ناوگان از «") + old_name + QStringLiteral("» تحویل گرفته شد");
    log_plate(ctx, plate, new_id, name, taken);
    return new_id;
}

// Makes a retired file the holder of its plate again, but only while no other file holds that
// plate unretired. This keeps two files from being current on one plate.
void take_back_plate(Context& ctx, qint64 driver_id)
{
    ctx.require_write(QStringLiteral("drivers.edit"));
    const auto row = base::get_row(ctx, QStringLiteral("drivers"), driver_id);
    if (!row)
        throw ServiceError(QStringLiteral("پرونده راننده پیدا نشد."));
    for (const QVariantMap& h : plate_holders(ctx, *row)) {
        // The file itself is among the holders and is passed over by id, so calling this for a
        // file that is not retired does not make it block itself.
        if (id_of(h) != driver_id && _text_of(h.value(QStringLiteral("plate_retired_on"))).trimmed().isEmpty())
            throw ServiceError(QStringLiteral("این پلاک الان به نام «") + name_of(h) +
                               QStringLiteral("» است. ابتدا تکلیف آن پرونده را روشن کنید."));
    }
    // Null clears the mark, and retired() then counts the file as current.
    base::update_row(ctx, QStringLiteral("drivers"), driver_id, {{QStringLiteral("plate_retired_on"), QVariant()}},
                     QStringLiteral("driver"));
    ctx.notify(QStringLiteral("drivers"));
}

}  // namespace app::services::drivers
