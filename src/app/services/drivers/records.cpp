// Driver files: validation, saving with one current holder per plate and the
// copy of the bank numbers onto the plate, deletion, lists and pickers.
#include "app/services/drivers/drivers.h"

#include "app/core/db/db.h"
#include "app/core/db/fixes.h"
#include "app/core/jalali.h"
#include "app/services/base/base.h"
#include "app/services/plate_banks.h"

#include <QRegularExpression>

#include <cmath>
#include <string>

namespace app::services::drivers {

using app::core::jalali::to_latin_digits;
using app::services::base::ServiceError;

namespace {

const QString kTable = QStringLiteral("drivers");
const QString kEntity = QStringLiteral("driver");

QString latin_trimmed(const QVariant& v)
{
    return to_latin_digits(_text_of(v)).trimmed();
}

bool only_latin_digits(const QString& s, int length)
{
    if (s.size() != length)
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

QVariant nullable_text(const QVariant& v)
{
    const QString t = _text_of(v).trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

}  // namespace

QVariantMap validate(const QVariantMap& data)
{
    QVariantMap d = data;
    d[QStringLiteral("full_name")] =
        base::require_text(data.value(QStringLiteral("full_name")), QStringLiteral("نام و نام خانوادگی"));

    const auto mobile = normalize_mobile(data.value(QStringLiteral("mobile")));
    d[QStringLiteral("mobile")] = _opt(mobile);
    d[QStringLiteral("mobile2")] = _opt(normalize_mobile(data.value(QStringLiteral("mobile2"))));
    static const QRegularExpression kMobile(QStringLiteral("^09[0-9]{9}$"));
    if (mobile && !kMobile.match(*mobile).hasMatch())
        throw ServiceError(QStringLiteral("شماره موبایل باید ۱۱ رقم و با ۰۹ شروع شود."));

    const QString code = latin_trimmed(data.value(QStringLiteral("national_code")));
    if (!code.isEmpty() && !valid_national_code(code))
        throw ServiceError(QStringLiteral("کد ملی وارد شده معتبر نیست."));
    d[QStringLiteral("national_code")] = code.isEmpty() ? QVariant() : QVariant(code);

    const std::pair<const char*, int> parts[] = {{"plate_two", 2}, {"plate_three", 3}, {"plate_iran", 2}};
    for (const auto& [key, length] : parts) {
        const QString v = latin_trimmed(data.value(QLatin1String(key)));
        if (!v.isEmpty() && !only_latin_digits(v, length))
            throw ServiceError(QStringLiteral(
                "شماره پلاک ناقص یا نامعتبر است (قالب: ۲ رقم، حرف، ۳ رقم، کد ایران ۲ رقم)."));
        d[QLatin1String(key)] = v.isEmpty() ? QVariant() : QVariant(v);
    }
    d[QStringLiteral("plate_key")] =
        plate_key(d.value(QStringLiteral("plate_two")), d.value(QStringLiteral("plate_letter")),
                  d.value(QStringLiteral("plate_three")), d.value(QStringLiteral("plate_iran")));

    if (data.contains(QStringLiteral("card_no"))) {
        const auto card = normalize_card(data.value(QStringLiteral("card_no")));
        if (card && !valid_card_no(*card))
            throw ServiceError(QStringLiteral("شماره کارت بانکی معتبر نیست (۱۶ رقم)."));
        d[QStringLiteral("card_no")] = _opt(card);
    }
    if (data.contains(QStringLiteral("sheba"))) {
        const auto sheba = normalize_sheba(data.value(QStringLiteral("sheba")));
        if (sheba && !valid_sheba(*sheba))
            throw ServiceError(QStringLiteral("شماره شبا معتبر نیست (IR و ۲۴ رقم)."));
        d[QStringLiteral("sheba")] = _opt(sheba);
    }
    if (data.contains(QStringLiteral("capacity_ton"))) {
        QString text = latin_trimmed(data.value(QStringLiteral("capacity_ton")));
        if (text.isEmpty())
            text = QStringLiteral("0");
        bool ok = false;
        const double tons = text.toDouble(&ok);
        if (!ok || !std::isfinite(tons))
            throw ServiceError(QStringLiteral("ظرفیت بارگیری باید عدد باشد (مثلا ۲۴)."));
        if (tons < 0 || tons > 120)
            throw ServiceError(QStringLiteral("ظرفیت بارگیری باید بین ۰ تا ۱۲۰ تن باشد."));
        d[QStringLiteral("capacity_ton")] = tons == 0 ? QVariant() : QVariant(tons);
    }
    for (const char* key : {"body_type", "cargo_kinds"})
        if (data.contains(QLatin1String(key)))
            d[QLatin1String(key)] = nullable_text(data.value(QLatin1String(key)));
    return d;
}

namespace {

QString holder_message(const QString& holder)
{
    return QStringLiteral("این پلاک قبلا برای «") + holder + QStringLiteral("» ثبت شده است.") + QLatin1Char('\n') +
           QStringLiteral("اگر ناوگان دست راننده دیگری افتاده، از دکمه «تحویل ناوگان» در پرونده «") + holder +
           QStringLiteral("» استفاده کنید تا سابقه و بدهی او سر جایش بماند.");
}

void check_single_holder(Connection& c, const QString& key, qint64 rid)
{
    const auto holder = c.fetchone(QStringLiteral("SELECT id, full_name FROM drivers WHERE plate_key=:k AND id<>:r "
                                                  "AND COALESCE(plate_retired_on,'')='' LIMIT 1"),
                                   {{QStringLiteral("k"), key}, {QStringLiteral("r"), rid}});
    if (holder)
        throw ServiceError(holder_message(holder->value(QStringLiteral("full_name")).toString()));
}

// The columns an update writes: those the caller gave, and the plate key when
// the caller touched the plate.
QVariantMap update_values(const QVariantMap& data, const QVariantMap& validated)
{
    QVariantMap out;
    for (auto it = validated.cbegin(); it != validated.cend(); ++it)
        if (data.contains(it.key()))
            out.insert(it.key(), it.value());
    for (const char* key : {"plate_two", "plate_letter", "plate_three", "plate_iran", "plate_key"})
        if (data.contains(QLatin1String(key)))
            out[QStringLiteral("plate_key")] = validated.value(QStringLiteral("plate_key"));
    return out;
}

}  // namespace

qint64 save(Context& ctx, const QVariantMap& data, qint64 rid, bool shared_plate, Connection* conn)
{
    ctx.require_write(QStringLiteral("drivers.edit"));
    QVariantMap d;
    QVariantMap write;
    QString held_key;  // the plate this file holds now, empty when none
    if (rid) {
        // An update validates the file as it will stand, and writes only what was given.
        const auto stored = base::get_row(ctx, kTable, rid);
        if (!stored)
            throw ServiceError(QStringLiteral("رکورد مورد نظر یافت نشد (ممکن است حذف شده باشد)."));
        if (_text_of(stored->value(QStringLiteral("plate_retired_on"))).trimmed().isEmpty())
            held_key = _text_of(stored->value(QStringLiteral("plate_key")));
        QVariantMap merged = *stored;
        for (auto it = data.cbegin(); it != data.cend(); ++it)
            merged.insert(it.key(), it.value());
        d = validate(merged);
        write = update_values(data, d);
    } else {
        d = validate(data);
        write = d;
    }
    const QString key = d.value(QStringLiteral("plate_key")).toString();
    // Handed over as the file will stand after this save: the stored date, or
    // the one the caller gives, an emptied date making the file a holder again.
    const bool retired = !_text_of(d.value(QStringLiteral("plate_retired_on"))).trimmed().isEmpty();
    // Only a save that makes the file a holder of a plate it did not hold (a new
    // file, a changed plate, a cleared handover date) meets the one-holder rule:
    // a handed-over file holds nothing, and an edit keeping the plate is no new
    // holding, so the files of a handover or a shared plate stay editable.
    const bool new_holding = !key.isEmpty() && !retired && key != held_key;
    const qint64 id = ctx.db.write(conn, [&](Connection& c) -> qint64 {
        if (new_holding && !shared_plate)
            check_single_holder(c, key, rid);
        qint64 out = rid;
        if (rid)
            base::update_row(ctx, kTable, rid, write, kEntity, &c);
        else
            out = base::insert_row(ctx, kTable, write, kEntity, &c);
        // Only numbers the caller gave reach the plate: a stored copy never
        // refills a plate whose numbers were cleared.
        QVariantMap mirror = d;
        for (const char* key : {"card_no", "sheba"})
            if (!write.contains(QLatin1String(key)))
                mirror.remove(QLatin1String(key));
        _mirror_bank_to_plate(ctx, mirror, &c);
        return out;
    });
    ctx.notify(QStringLiteral("drivers"), conn);
    return id;
}

void _mirror_bank_to_plate(Context& ctx, const QVariantMap& d, Connection* conn)
{
    const QString card = _text_of(d.value(QStringLiteral("card_no"))).trimmed();
    const QString sheba = _text_of(d.value(QStringLiteral("sheba"))).trimmed();
    if (card.isEmpty() && sheba.isEmpty())
        return;
    const QString key = _text_of(d.value(QStringLiteral("plate_key"))).trimmed();
    if (key.isEmpty())
        return;
    plate_banks::SaveArgs args;
    args.card_no = card.isEmpty() ? QVariant() : QVariant(card);
    args.sheba = sheba.isEmpty() ? QVariant() : QVariant(sheba);
    args.plate = d;
    args.source = QStringLiteral("driver");
    try {
        plate_banks::save(ctx, key, args, conn);
    } catch (const ServiceError&) {
        // The driver file stands without the copy; the plate keeps its numbers.
    }
}

QString delete_(Context& ctx, qint64 rid)
{
    ctx.require_write(QStringLiteral("drivers.delete"));
    const QString outcome = ctx.db.write([&](Connection& c) {
        // An id that no file has (one deleted meanwhile) has no history either:
        // it ends "deleted", and nothing is written.
        const QVariantMap p{{QStringLiteral("r"), rid}};
        const qint64 history =
            c.scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM debts WHERE driver_id=:r) + "
                                    "(SELECT COUNT(*) FROM bills WHERE driver_id=:r)"),
                     p)
                .toLongLong();
        if (history > 0) {
            base::update_row(ctx, kTable, rid, {{QStringLiteral("is_active"), 0}}, kEntity, &c);
            return QStringLiteral("deactivated");
        }
        base::delete_row(ctx, kTable, rid, kEntity, &c);
        return QStringLiteral("deleted");
    });
    ctx.notify(QStringLiteral("drivers"));
    return outcome;
}

std::optional<QVariantMap> get(Context& ctx, qint64 rid)
{
    return base::get_row(ctx, kTable, rid);
}

const QStringList PAGE_COLUMNS = {
    QStringLiteral("id"),           QStringLiteral("full_name"),   QStringLiteral("mobile"),
    QStringLiteral("plate_two"),    QStringLiteral("plate_letter"), QStringLiteral("plate_three"),
    QStringLiteral("plate_iran"),   QStringLiteral("plate_key"),   QStringLiteral("plate_retired_on"),
    QStringLiteral("vehicle_type"), QStringLiteral("body_type"),   QStringLiteral("capacity_ton"),
    QStringLiteral("cargo_kinds"),  QStringLiteral("is_active"),
};

CompactRows list_drivers(Context& ctx, const ListFilter& filter)
{
    app::core::db::Lease lease = ctx.db.connect();
    Connection& conn = lease.conn();
    // The balances and bill counts come from the figures the debts' and bills'
    // triggers keep; a file without them (opened read-only from an older
    // program) has them computed.
    const bool kept = app::core::db::driver_figures_kept(conn);
    // The page's columns need no bank numbers: without the plate's bank record
    // (one at most per plate) the rows and their order stay the same.
    QString sql;
    if (filter.page_columns)
        sql = QStringLiteral("SELECT d.") + PAGE_COLUMNS.join(QStringLiteral(", d.")) + QStringLiteral(", ");
    else
        sql = QStringLiteral(
            "SELECT d.*, COALESCE(NULLIF(pb.card_no,''), d.card_no) AS card_no, "
            "COALESCE(NULLIF(pb.sheba,''), d.sheba) AS sheba, "
            "COALESCE(NULLIF(pb.card_no,''), NULLIF(pb.sheba,'')) IS NOT NULL AS bank_on_plate, ");
    if (kept)
        sql += QStringLiteral("COALESCE(f.balance, 0) AS balance, COALESCE(f.bills_count, 0) AS bills_count "
                              "FROM drivers d ");
    else
        sql += QStringLiteral(
            "COALESCE((SELECT SUM(x.debit - x.credit) FROM debts x WHERE x.driver_id = d.id), 0) AS balance, "
            "(SELECT COUNT(*) FROM bills b WHERE b.driver_id = d.id) AS bills_count "
            "FROM drivers d ");
    if (!filter.page_columns)
        sql += QStringLiteral("LEFT JOIN plate_banks pb ON pb.plate_key = d.plate_key ");
    if (kept)
        sql += QStringLiteral("LEFT JOIN driver_figures f ON f.driver_id = d.id ");
    sql += QStringLiteral("WHERE 1=1");
    app::core::db::Params params;
    if (filter.active) {
        sql += QStringLiteral(" AND d.is_active = :active");
        params[QStringLiteral("active")] = *filter.active ? 1 : 0;
    }
    if (!filter.plate.isEmpty()) {
        bool any = false;
        for (const char* column : {"plate_two", "plate_three", "plate_iran"}) {
            const QString v = latin_trimmed(filter.plate.value(QLatin1String(column)));
            if (v.isEmpty())
                continue;
            any = true;
            sql += QStringLiteral(" AND COALESCE(d.%1,'') LIKE :%1 ESCAPE '\\'").arg(QLatin1String(column));
            params[QLatin1String(column)] = base::like_contains(v);
        }
        const QString letter = _text_of(filter.plate.value(QStringLiteral("plate_letter"))).trimmed();
        if (any && !letter.isEmpty()) {
            sql += QStringLiteral(" AND COALESCE(d.plate_letter,'') = :pl_letter");
            params[QStringLiteral("pl_letter")] = letter;
        }
    }
    const QString q = to_latin_digits(filter.q).trimmed();
    if (!q.isEmpty()) {
        QString digits;
        for (QChar c : q)
            if (c >= u'0' && c <= u'9')
                digits += c;
        sql += QStringLiteral(
            " AND (d.full_name LIKE :q ESCAPE '\\' OR d.mobile LIKE :q ESCAPE '\\'"
            " OR d.national_code LIKE :q ESCAPE '\\' "
            "OR REPLACE(d.plate_key,' ','') LIKE :q ESCAPE '\\' "
            "OR (COALESCE(d.plate_three,'')||COALESCE(d.plate_two,'')) LIKE :qd ESCAPE '\\' "
            "OR (COALESCE(d.plate_two,'')||COALESCE(d.plate_three,'')) LIKE :qd ESCAPE '\\')");
        params[QStringLiteral("q")] = base::like_contains(q);
        params[QStringLiteral("qd")] = base::like_contains(digits.isEmpty() ? q : digits);
    }
    sql += QStringLiteral(" ORDER BY d.is_active DESC, d.full_name");
    const QString plate_key = QStringLiteral("plate");
    CompactRows rows = conn.fetch_compact(sql, params, {plate_key});
    if (rows.isEmpty())
        return rows;
    const auto& columns = *rows.first().columns();
    const int plate_at = columns.position(plate_key);
    const int retired_at = columns.position(QStringLiteral("plate_retired_on"));
    const int two_at = columns.position(QStringLiteral("plate_two"));
    const int letter_at = columns.position(QStringLiteral("plate_letter"));
    const int three_at = columns.position(QStringLiteral("plate_three"));
    const int iran_at = columns.position(QStringLiteral("plate_iran"));
    app::core::db::RowsWriter write(rows);
    for (CompactRow& r : rows) {
        QString plate = plate_text(r.at(two_at), r.at(letter_at), r.at(three_at), r.at(iran_at));
        const QString retired = retired_at < 0 ? QString() : _text_of(r.at(retired_at)).trimmed();
        if (!plate.isEmpty() && !retired.isEmpty())
            plate += QStringLiteral("  (تحویل ") + retired + QLatin1Char(')');
        write.set(r, plate_at, plate);
    }
    return rows;
}

namespace {

// The pickers' read of the drivers: `columns` of every driver (or the active
// ones), in the pickers' order.
QString choices_sql(const QString& columns, bool include_inactive)
{
    QString sql = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM drivers d");
    if (!include_inactive)
        sql += QStringLiteral(" WHERE d.is_active = 1");
    return sql + QStringLiteral(" ORDER BY d.is_active DESC, d.full_name");
}

// A plate as the pickers show it: with the day it was handed over, when it was.
QString shown_plate(QString plate, const QVariant& retired)
{
    if (!plate.isEmpty() && !retired.isNull()) {
        const QString on = _text_of(retired).trimmed();
        if (!on.isEmpty())
            plate += QStringLiteral("  (تحویل ") + on + QLatin1Char(')');
    }
    return plate;
}

// A picker's label: the name, then the shown plate.
QString choice_label(const QString& name, const QString& plate)
{
    if (plate.isEmpty())
        return name;
    static const QString BAR = QStringLiteral("  |  ");
    QString label;
    label.reserve(name.size() + BAR.size() + plate.size());
    label.append(name).append(BAR).append(plate);
    return label;
}

}  // namespace

CompactRows choices(Context& ctx, bool include_inactive)
{
    // The pickers show names and plates: one plain read of the drivers table,
    // without the balances, bill counts and bank numbers of the list.
    const QString sql = choices_sql(QStringLiteral("d.id, d.full_name, d.mobile, d.is_active, d.plate_key, d.plate_two,"
                                                   " d.plate_letter, d.plate_three, d.plate_iran, d.plate_retired_on"),
                                    include_inactive);
    static const QString PLATE = QStringLiteral("plate"), LABEL = QStringLiteral("label");
    CompactRows rows = ctx.db.fetch_compact(sql, {}, {PLATE, LABEL});
    if (rows.isEmpty())
        return rows;
    const int plate_at = rows.first().columns()->position(PLATE);
    const int label_at = rows.first().columns()->position(LABEL);
    app::core::db::RowsWriter write(rows);
    using app::core::db::ResultBlock;
    std::string buffer;
    for (CompactRow& r : rows) {
        // Text parts are joined as read, without a text of their own each.
        const ResultBlock* block = r.block();
        const qsizetype row = r.block_row();
        bool texts = block != nullptr;
        for (int at = 5; texts && at <= 8; ++at)
            texts = block->kind(row, at) == ResultBlock::Kind::Text;
        const QString parts = texts ? plate_text(block->utf8(row, 5), block->utf8(row, 6), block->utf8(row, 7),
                                                 block->utf8(row, 8), buffer)
                                    : plate_text(r.at(5), r.at(6), r.at(7), r.at(8));
        const QString plate = shown_plate(parts, r.at(9));
        write.set(r, label_at, choice_label(r.at(1).toString(), plate));
        write.set(r, plate_at, plate);
    }
    return rows;
}

qint64 set_mobile(Context& ctx, qint64 rid, const QVariant& mobile)
{
    ctx.require_write(QStringLiteral("drivers.edit"));
    const std::optional<QString> number = normalize_mobile(mobile);
    static const QRegularExpression mobile_form(QStringLiteral("^09\\d{9}$"));
    if (number && !number->isEmpty() && !mobile_form.match(*number).hasMatch())
        throw ServiceError(QStringLiteral("شماره موبایل باید ۱۱ رقم و با ۰۹ شروع شود."));
    ctx.db.write([&](Connection& c) {
        if (!c.fetchone(QStringLiteral("SELECT id FROM drivers WHERE id = :id"), {{QStringLiteral("id"), rid}}))
            throw ServiceError(QStringLiteral("پرونده راننده پیدا نشد."));
        base::update_row(ctx, QStringLiteral("drivers"), rid,
                         {{QStringLiteral("mobile"), number && !number->isEmpty() ? QVariant(*number) : QVariant()}},
                         QStringLiteral("driver"), &c);
    });
    ctx.notify(QStringLiteral("drivers"));
    return rid;
}

QList<QPair<QString, qint64>> choice_labels(Context& ctx, bool include_inactive)
{
    // The rows and order of `choices`, without the columns no label shows.
    const CompactRows rows = ctx.db.fetch_compact(choices_sql(
        QStringLiteral("d.id, d.full_name, d.plate_two, d.plate_letter, d.plate_three, d.plate_iran, d.plate_retired_on"),
        include_inactive));
    QList<QPair<QString, qint64>> out;
    out.reserve(rows.size());
    for (const CompactRow& r : rows) {
        const QString plate = shown_plate(plate_text(r.at(2), r.at(3), r.at(4), r.at(5)), r.at(6));
        out.append({choice_label(r.at(1).toString(), plate), r.at(0).toLongLong()});
    }
    return out;
}

}  // namespace app::services::drivers
