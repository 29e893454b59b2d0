// The replies inbox: reading the panel's inbox, storing each reply once,
// stop replies, the driver match and the review rules, the automatic write
// into the driver file and the plate's bank record, and the person's apply,
// reject, typed-in reply and list.
#include "app/services/sms/inbox.h"

#include "app/core/clock.h"
#include "app/core/jalali.h"
#include "app/core/log.h"
#include "app/services/drivers/drivers.h"
#include "app/services/plate_banks.h"
#include "app/services/sms/policy.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <optional>

namespace app::services::sms {

namespace db = app::core::db;
namespace gw = app::core::sms_gateway;

namespace {

const QString INBOX_TABLE = QStringLiteral("sms_inbox");
const QString INBOX_ENTITY = QStringLiteral("sms_inbox");
const QString STOP_DONE_TITLE = QStringLiteral("انجام شد");

app::core::log::Logger inbox_logger() { return app::core::log::get(LOGGER_NAME); }

QString title_in(const Titles& titles, const QString& key)
{
    for (const auto& [k, title] : titles)
        if (k == key)
            return title;
    return {};
}

QString column_of(const QString& kind)
{
    if (kind == QStringLiteral("card"))
        return QStringLiteral("card_no");
    if (kind == QStringLiteral("sheba"))
        return QStringLiteral("sheba");
    return {};
}

// The sender as stored: the normal form of a mobile number, else as received.
QString stored_sender(const QString& mobile)
{
    if (const auto number = gw::normalize_mobile(mobile))
        return *number;
    return mobile.trimmed();
}

QString normalized(const QString& column, const QString& value)
{
    const std::optional<QString> n =
        column == QStringLiteral("card_no") ? drivers::normalize_card(value) : drivers::normalize_sheba(value);
    return n ? *n : value.trimmed();
}

// The panel's reference as stored: one longer than its column is kept as a
// digest of itself, so the same message is still known again.
QString stored_ref(const QString& ref)
{
    constexpr qsizetype REF_WIDTH = 60;
    if (ref.size() <= REF_WIDTH)
        return ref;
    const QByteArray digest = QCryptographicHash::hash(ref.toUtf8(), QCryptographicHash::Sha256).toHex();
    const QString prefix = QStringLiteral("sha256:");
    return prefix + QString::fromLatin1(digest.left(REF_WIDTH - prefix.size()));
}

// A stored number that differs from `value` (blank stored numbers and the same
// number written another way are no conflict).
bool differs(const QString& column, const QVariant& stored, const QString& value)
{
    const QString text = base::text_of(stored).trimmed();
    return !text.isEmpty() && text != value && normalized(column, text) != value;
}

// The review note of a reply whose number would replace another one, in the
// driver file or (`on_plate`) on the plate's bank record.
QString replace_note(const QString& kind, const QVariant& stored, bool on_plate)
{
    const QString title = title_in(INBOX_KINDS(), kind);
    return (on_plate ? QStringLiteral("در حساب بانکی پلاک ") : QStringLiteral("در پرونده ")) + title +
           QStringLiteral(" دیگری ثبت است (") + base::text_of(stored) +
           QStringLiteral(") — جایگزینی نیاز به تایید شما دارد");
}

// The row a reply is stored as, and what follows its insertion.
struct Decision {
    db::Row row;
    bool stop = false;
    QString column;       // set when the number is to be written now
    qint64 driver_id = 0; // the one matched file, 0 when none or several
};

// The moment a message was sent as the panel gives it ("YYYY/MM/DD HH:MM",
// Jalali, or a Gregorian date with "-"), as stored: Jalali date and "HH:MM";
// the moment of reading when the panel gives none that reads as such.
QString stamp_of(const QString& when)
{
    static const QRegularExpression moment(
        QStringLiteral("^(\\d{4})[/-](\\d{1,2})[/-](\\d{1,2})[ T](\\d{1,2}):(\\d{2})"));
    const QRegularExpressionMatch m = moment.match(app::core::jalali::to_latin_digits(when.trimmed()));
    if (m.hasMatch()) {
        const int year = m.captured(1).toInt();
        QString day;
        if (year > 1700) {
            const QDate g(year, m.captured(2).toInt(), m.captured(3).toInt());
            if (g.isValid())
                day = app::core::jalali::from_gregorian(g);
        } else {
            day = app::core::jalali::normalize(m.captured(1) + QLatin1Char('/') + m.captured(2) + QLatin1Char('/')
                                               + m.captured(3));
        }
        const int hour = m.captured(4).toInt();
        const int minute = m.captured(5).toInt();
        if (!day.isEmpty() && hour < 24 && minute < 60)
            return day + QStringLiteral(" %1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
    }
    return app::core::jalali::now_str();
}

// The one driver file of a sender, or nullopt for none or several; `count` gets how many.
std::optional<db::Row> sender_file(Context& ctx, const QString& sender, qsizetype* count = nullptr)
{
    const db::Rows files = _match_driver_by_mobile(ctx, sender);
    if (count)
        *count = files.size();
    if (files.size() == 1)
        return files.first();
    return std::nullopt;
}

Decision decide(Context& ctx, const QString& sender, const QString& text, const QString& ref,
                const QString& when = {})
{
    const QString stamp = stamp_of(when);
    Decision d;
    db::Row& row = d.row;
    row[QStringLiteral("date")] = stamp.left(10);
    row[QStringLiteral("time")] = stamp.mid(11, 5);
    row[QStringLiteral("mobile")] = sender;
    row[QStringLiteral("text")] = text;
    row[QStringLiteral("provider_ref")] = ref.isEmpty() ? QVariant() : QVariant(stored_ref(ref));

    const sms_policy::StopRequest stop = sms_policy::stop_request(text);
    if (stop == sms_policy::StopRequest::Clear) {
        d.stop = true;
        // Named by its driver in the list, like every other reply.
        if (const std::optional<db::Row> file = sender_file(ctx, sender)) {
            row[QStringLiteral("driver_id")] = file->value(QStringLiteral("id"));
            row[QStringLiteral("driver_name")] = file->value(QStringLiteral("full_name"));
        }
        row[QStringLiteral("kind")] = QStringLiteral("stop");
        row[QStringLiteral("status")] = QStringLiteral("done");
        row[QStringLiteral("note")] = STOP_NOTE;
        return d;
    }

    const auto [kind, value] = extract_bank(text);
    row[QStringLiteral("kind")] = kind;
    row[QStringLiteral("value")] = value.isEmpty() ? QVariant() : QVariant(value);
    QString status = QStringLiteral("new");
    QString note;

    qsizetype files = 0;
    const std::optional<db::Row> file = sender_file(ctx, sender, &files);
    if (file) {
        d.driver_id = file->value(QStringLiteral("id")).toLongLong();
        row[QStringLiteral("driver_id")] = d.driver_id;
        row[QStringLiteral("driver_name")] = file->value(QStringLiteral("full_name"));
    } else if (files == 0) {
        status = QStringLiteral("review");
        note = NO_DRIVER_NOTE;
    } else {
        status = QStringLiteral("review");
        note = QString::number(files) + QLatin1Char(' ') + MANY_DRIVERS_NOTE;
    }

    const QString column = column_of(kind);
    if (stop == sms_policy::StopRequest::Unsure) {
        // A person decides; a bank number in it waits with it.
        row[QStringLiteral("kind")] = QStringLiteral("stop");
        status = QStringLiteral("review");
        note = STOP_REVIEW_NOTE;
    } else if (column.isEmpty() || value.isEmpty()) {
        status = QStringLiteral("review");
        if (note.isEmpty())
            note = NO_NUMBER_NOTE;
    } else if (status == QStringLiteral("new")) {
        const QVariant in_file = file->value(column);
        std::optional<QVariantMap> plate;
        const QString key = plate_banks::key_of(*file);
        if (!key.isEmpty())
            plate = plate_banks::get(ctx, key);
        if (kind == QStringLiteral("card") && card_cut_from_longer_group(text, value)) {
            status = QStringLiteral("review");
            note = CUT_CARD_NOTE;
        } else if (differs(column, in_file, value)) {
            status = QStringLiteral("review");
            note = replace_note(kind, in_file, false);
        } else if (plate && differs(column, plate->value(column), value)) {
            // Freight is paid into the plate's record: a number there is
            // replaced only by a person, like one in the file.
            status = QStringLiteral("review");
            note = replace_note(kind, plate->value(column), true);
        } else if (!ctx.db.get_bool(QStringLiteral("sms_inbox_autofill"), true)) {
            status = QStringLiteral("review");
            note = AUTOFILL_OFF_NOTE;
        } else {
            d.column = column;
        }
    }
    row[QStringLiteral("status")] = status;
    row[QStringLiteral("note")] = note.isEmpty() ? QVariant() : QVariant(note);
    return d;
}

void close_requests(Context& ctx, const Decision& d, qint64 id, db::Connection* conn)
{
    _close_request(ctx, d.driver_id ? QVariant(d.driver_id) : QVariant(), d.row.value(QStringLiteral("mobile")).toString(),
                   id, conn);
}

// Whether a reply is stored already: by the panel's reference when it has one,
// else by sender and text, compared as the row would be stored.
template <class Reader>
bool seen_before(Reader& reader, const db::Row& row)
{
    const db::Row cleaned = base::clean(row, INBOX_TABLE);
    const QVariant ref = cleaned.value(QStringLiteral("provider_ref"));
    if (!ref.isNull())
        return reader
            .fetchone(QStringLiteral("SELECT 1 FROM sms_inbox WHERE provider_ref=:r LIMIT 1"),
                      {{QStringLiteral("r"), ref}})
            .has_value();
    return reader
        .fetchone(QStringLiteral("SELECT 1 FROM sms_inbox WHERE mobile=:m AND text=:t LIMIT 1"),
                  {{QStringLiteral("m"), cleaned.value(QStringLiteral("mobile"))},
                   {QStringLiteral("t"), cleaned.value(QStringLiteral("text"))}})
        .has_value();
}

// Inserts the reply (and blocks a stop reply's sender) in the transaction of
// `c`; with `dedupe`, nothing when the reply is stored already.
std::optional<qint64> insert_reply(Context& ctx, const Decision& d, bool dedupe, db::Connection& c)
{
    if (dedupe && seen_before(c, d.row))
        return std::nullopt;
    const qint64 id = base::insert_row(ctx, INBOX_TABLE, d.row, INBOX_ENTITY, &c);
    if (d.stop)
        sms_policy::block(ctx, d.row.value(QStringLiteral("mobile")), STOP_REASON, &c);
    else if (d.column.isEmpty())
        // Nothing to write into a file: the reply answers its requests in the
        // same transaction.
        close_requests(ctx, d, id, &c);
    return id;
}

// What follows a stored reply: the automatic write (a failure leaves the row
// "new" and is logged) and the answered requests. Answers the final status.
QString settle(Context& ctx, qint64 id, const Decision& d)
{
    QString status = d.row.value(QStringLiteral("status")).toString();
    if (d.stop || d.column.isEmpty())
        return status;  // settled in the insert's transaction
    try {
        // Judged again inside the write: another reply may have filled the
        // file or the plate since this one was looked at.
        status = write_number(ctx, id, d.driver_id, d.column, d.row.value(QStringLiteral("value")).toString(), true)
                     ? QStringLiteral("applied")
                     : QStringLiteral("review");
    } catch (const std::exception& e) {
        inbox_logger().warning(QStringLiteral("sms reply %1 stored but not written into driver file %2: %3")
                                   .arg(id)
                                   .arg(d.driver_id)
                                   .arg(QString::fromUtf8(e.what())));
    }
    close_requests(ctx, d, id, nullptr);
    return status;
}

qint64 store(Context& ctx, const QString& mobile, const QString& text, const QString& ref)
{
    const Decision d = decide(ctx, stored_sender(mobile), text.trimmed(), ref.trimmed());
    const qint64 id = *ctx.db.write([&](db::Connection& c) { return insert_reply(ctx, d, false, c); });
    settle(ctx, id, d);
    return id;
}

// What a read stored.
struct Stored {
    int added = 0;
    int applied = 0;
    int review = 0;
};

// Stores the messages of one read that are not stored yet, in the order received.
Stored store_new(Context& ctx, const QList<gw::Inbound>& messages)
{
    // The messages of one read are stored at one moment: the clock is read once
    // for all their rows and audit entries, not a few times a message.
    const app::core::clock::OneMoment stored_at;
    Stored stored;
    for (const gw::Inbound& message : messages) {
        const QString sender = stored_sender(message.mobile);
        const QString text = message.text.trimmed();
        const QString ref = message.ref.trimmed();
        // A message read before costs one indexed look-up, without a write lock.
        const db::Row probe{{QStringLiteral("mobile"), sender},
                            {QStringLiteral("text"), text},
                            {QStringLiteral("provider_ref"), ref.isEmpty() ? QVariant() : QVariant(stored_ref(ref))}};
        std::optional<qint64> id;
        Decision d;
        try {
            if (seen_before(ctx.db, probe))
                continue;
            d = decide(ctx, sender, text, ref, message.when);
            // The duplicate tests and the insert share one write transaction, so
            // a read running at the same time cannot store the message again.
            id = ctx.db.write([&](db::Connection& c) { return insert_reply(ctx, d, true, c); });
        } catch (const std::exception& e) {
            // One message the file will not take must not hold back the rest,
            // nor every later read.
            inbox_logger().warning(QStringLiteral("sms reply from %1 (reference %2) not stored, skipped: %3")
                                       .arg(sender, ref, QString::fromUtf8(e.what())));
            continue;
        }
        if (!id)
            continue;
        ++stored.added;
        const QString status = settle(ctx, *id, d);
        if (status == QStringLiteral("applied"))
            ++stored.applied;
        else if (status == QStringLiteral("review"))
            ++stored.review;
    }
    return stored;
}

}  // namespace

bool inbox_enabled(Context& ctx) { return ctx.db.get_bool(QStringLiteral("sms_inbox_enabled"), false); }

QVariantMap fetch_inbox(Context& ctx, const AbortTest& abort)
{
    ctx.require_write(QStringLiteral("sms.edit"));
    if (!is_enabled(ctx))
        throw base::ServiceError(QStringLiteral("سامانه پیامک فعال نیست."));
    const SmsConfig cfg = config(ctx);
    if (cfg.inbox_url.isEmpty())
        throw base::ServiceError(
            QStringLiteral("آدرس دریافت پیامک تنظیم نشده است.\nدر «پیامک ← تنظیمات پنل ← دریافت پیامک» آن را از "
                           "مستندات پنل خود وارد کنید."));
    const auto [messages, result] = gw::receive(cfg, gw::TIMEOUT, abort);
    if (!result.ok) {
        // The clerk reads the Persian sentence; the library's words are kept here.
        if (!result.detail.isEmpty())
            inbox_logger().warning(QStringLiteral("sms inbox read failed: ") + result.detail);
        QString text = result.error.isEmpty() ? QStringLiteral("خواندن صندوق ورودی انجام نشد.") : result.error;
        if (!result.hint.isEmpty())
            text += QStringLiteral("\n\n") + result.hint;
        throw base::ServiceError(text);
    }

    const Stored stored = store_new(ctx, messages);
    ctx.db.set_setting(QStringLiteral("sms_inbox_last"), app::core::jalali::now_str());
    if (stored.added) {
        ctx.notify(QStringLiteral("sms"));
        ctx.notify(QStringLiteral("drivers"));
    }
    return {{QStringLiteral("read"), int(messages.size())}, {QStringLiteral("added"), stored.added},
            {QStringLiteral("applied"), stored.applied},    {QStringLiteral("review"), stored.review},
            {QStringLiteral("request"), result.request},   {QStringLiteral("response"), result.response}};
}

qint64 _store_inbound(Context& ctx, const QString& mobile, const QString& text, const QString& ref)
{
    return store(ctx, mobile, text, ref);
}

void _apply(Context& ctx, qint64 inbox_id, qint64 driver_id, const QString& column, const QString& value)
{
    write_number(ctx, inbox_id, driver_id, column, value, false);
}

bool write_number(Context& ctx, qint64 inbox_id, qint64 driver_id, const QString& column, const QString& value,
                  bool automatic)
{
    const std::optional<QVariantMap> file = drivers::get(ctx, driver_id);
    if (!file)
        return false;
    const QString number = normalized(column, value);
    const QString kind = column == QStringLiteral("card_no") ? QStringLiteral("card") : QStringLiteral("sheba");
    return ctx.db.write([&](db::Connection& c) -> bool {
        if (automatic) {
            // The same test as when the reply was stored, made again while
            // this write holds the file: a number that arrived meanwhile is
            // never replaced without a person.
            QString note;
            const std::optional<db::Row> now = c.fetchone(
                QStringLiteral("SELECT %1 FROM drivers WHERE id=:i").arg(column), {{QStringLiteral("i"), driver_id}});
            const QString key = plate_banks::key_of(*file);
            const std::optional<db::Row> plate =
                key.isEmpty() ? std::nullopt
                              : c.fetchone(QStringLiteral("SELECT %1 FROM plate_banks WHERE plate_key=:k").arg(column),
                                           {{QStringLiteral("k"), key}});
            if (now && differs(column, now->value(column), value))
                note = replace_note(kind, now->value(column), false);
            else if (plate && differs(column, plate->value(column), value))
                note = replace_note(kind, plate->value(column), true);
            if (!note.isEmpty()) {
                base::update_row(ctx, INBOX_TABLE, inbox_id,
                                 {{QStringLiteral("status"), QStringLiteral("review")}, {QStringLiteral("note"), note}},
                                 INBOX_ENTITY, &c);
                return false;
            }
        }
        drivers::save(ctx, {{column, value}}, driver_id, true, &c);
        const QString key = plate_banks::key_of(*file);
        if (!key.isEmpty()) {
            plate_banks::SaveArgs args;
            if (column == QStringLiteral("card_no"))
                args.card_no = number;
            else
                args.sheba = number;
            args.plate = *file;
            args.source = QStringLiteral("sms");
            try {
                plate_banks::save(ctx, key, args, &c);
            } catch (const base::ServiceError&) {
                // The driver file keeps the number; the plate record stays as it was.
            }
        }
        base::update_row(ctx, INBOX_TABLE, inbox_id,
                         {{QStringLiteral("status"), QStringLiteral("applied")},
                          {QStringLiteral("driver_id"), driver_id},
                          {QStringLiteral("driver_name"), file->value(QStringLiteral("full_name"))},
                          {QStringLiteral("applied_at"), app::core::jalali::now_str()},
                          {QStringLiteral("applied_by"), ctx.user_id()}},
                         INBOX_ENTITY, &c);
        ctx.audit(QStringLiteral("sms_inbox"), QStringLiteral("driver"), driver_id,
                  QVariantMap{{QStringLiteral("field"), column},
                              {QStringLiteral("value"), value},
                              {QStringLiteral("from"), QStringLiteral("sms")}},
                  &c);
        return true;
    });
}

QVariantMap apply_inbound(Context& ctx, qint64 inbox_id, const QVariant& driver_id, const QString& kind,
                          const QString& value)
{
    ctx.require_write(QStringLiteral("drivers.edit"));
    const std::optional<db::Row> row = base::get_row(ctx, INBOX_TABLE, inbox_id);
    if (!row)
        throw base::ServiceError(QStringLiteral("پیامک پیدا نشد."));
    qint64 driver = driver_id.isNull() ? 0 : driver_id.toLongLong();
    if (!driver)
        driver = row->value(QStringLiteral("driver_id")).toLongLong();
    if (!driver)
        throw base::ServiceError(QStringLiteral("ابتدا مشخص کنید این پیامک مال کدام راننده است."));
    const QString used_kind = !kind.isEmpty() ? kind : base::text_of(row->value(QStringLiteral("kind")));
    const QString used_value =
        (!value.trimmed().isEmpty() ? value : base::text_of(row->value(QStringLiteral("value")))).trimmed();
    const QString column = column_of(used_kind);
    if (column.isEmpty() || used_value.isEmpty())
        throw base::ServiceError(QStringLiteral("شماره کارت / شبا / حساب معتبری برای ثبت وجود ندارد."));
    if (used_kind == QStringLiteral("card") && !drivers::valid_card_no(used_value))
        throw base::ServiceError(QStringLiteral("شماره کارت معتبر نیست (۱۶ رقم با رقم کنترلی)."));
    if (used_kind == QStringLiteral("sheba") && !drivers::valid_sheba(used_value))
        throw base::ServiceError(QStringLiteral("شماره شبا معتبر نیست."));
    base::update_row(ctx, INBOX_TABLE, inbox_id,
                     {{QStringLiteral("kind"), used_kind}, {QStringLiteral("value"), used_value}}, INBOX_ENTITY);
    _apply(ctx, inbox_id, driver, column, used_value);
    ctx.notify(QStringLiteral("drivers"));
    ctx.notify(QStringLiteral("sms"));
    return {{QStringLiteral("driver_id"), driver}, {QStringLiteral("field"), column},
            {QStringLiteral("value"), used_value}};
}

void apply_stop(Context& ctx, qint64 inbox_id)
{
    ctx.require_write(QStringLiteral("sms.edit"));
    const std::optional<db::Row> row = base::get_row(ctx, INBOX_TABLE, inbox_id);
    if (!row)
        throw base::ServiceError(QStringLiteral("پیامک پیدا نشد."));
    const QString text = base::text_of(row->value(QStringLiteral("text")));
    const std::pair<QString, QString> bank = extract_bank(text);
    const QString& kind = bank.first;
    const QString& value = bank.second;
    ctx.db.write([&](db::Connection& c) {
        sms_policy::block(ctx, row->value(QStringLiteral("mobile")), STOP_REASON, &c);
        // The number is blocked; a bank number in the same reply still waits
        // for a person.
        const bool number = !column_of(kind).isEmpty() && !value.isEmpty();
        base::update_row(ctx, INBOX_TABLE, inbox_id,
                         number ? db::Row{{QStringLiteral("kind"), kind},
                                          {QStringLiteral("value"), value},
                                          {QStringLiteral("status"), QStringLiteral("review")},
                                          {QStringLiteral("note"), STOP_KEPT_NUMBER_NOTE}}
                                : db::Row{{QStringLiteral("kind"), QStringLiteral("stop")},
                                          {QStringLiteral("status"), QStringLiteral("done")},
                                          {QStringLiteral("note"), STOP_NOTE}},
                         INBOX_ENTITY, &c);
    });
    ctx.notify(QStringLiteral("sms"));
}

void ignore_inbound(Context& ctx, qint64 inbox_id, const QString& note)
{
    ctx.require_write(QStringLiteral("sms.edit"));
    base::update_row(ctx, INBOX_TABLE, inbox_id,
                     {{QStringLiteral("status"), QStringLiteral("ignored")},
                      {QStringLiteral("note"), note.trimmed().isEmpty() ? IGNORED_NOTE : note}},
                     INBOX_ENTITY);
    ctx.notify(QStringLiteral("sms"));
}

qint64 add_inbound_manually(Context& ctx, const QString& mobile, const QString& text)
{
    ctx.require_write(QStringLiteral("sms.edit"));
    if (!gw::normalize_mobile(mobile))
        throw base::ServiceError(QStringLiteral("شماره فرستنده معتبر نیست."));
    if (base::trimmed_text(text).isEmpty())
        throw base::ServiceError(QStringLiteral("متن پیامک خالی است."));
    const qint64 id = store(ctx, mobile, base::trimmed_text(text), {});
    ctx.notify(QStringLiteral("sms"));
    return id;
}

db::Rows inbox(Context& ctx, const QString& status_filter, const QString& q, int limit)
{
    ctx.require(QStringLiteral("sms.view"));
    QString sql = QStringLiteral("SELECT * FROM sms_inbox WHERE 1=1");
    db::Params params;
    if (!status_filter.isEmpty() && status_filter != QStringLiteral("all")) {
        sql += QStringLiteral(" AND status=:s");
        params[QStringLiteral("s")] = status_filter;
    }
    const QString needle = app::core::jalali::to_latin_digits(q).trimmed();
    if (!needle.isEmpty()) {
        // Found literally, as in every search box of the program.
        sql += QStringLiteral(
            " AND (mobile LIKE :q ESCAPE '\\' OR text LIKE :q ESCAPE '\\' OR COALESCE(driver_name,'') LIKE :q "
            "ESCAPE '\\')");
        params[QStringLiteral("q")] = base::like_contains(needle);
    }
    sql += QStringLiteral(" ORDER BY id DESC LIMIT :limit");
    params[QStringLiteral("limit")] = qint64(std::max(0, limit));
    db::Rows rows = ctx.db.fetchall(sql, params);
    for (db::Row& row : rows) {
        const QString kind = base::text_of(row.value(QStringLiteral("kind")));
        const QString title = title_in(INBOX_KINDS(), kind);
        row[QStringLiteral("kind_title")] = title.isEmpty() ? QStringLiteral("—") : title;
        const QString status = base::text_of(row.value(QStringLiteral("status")));
        // A stop reply is carried out when it is stored: "done" reads as such.
        const QString status_title =
            status == QLatin1String("done") ? STOP_DONE_TITLE : title_in(INBOX_STATUS(), status);
        row[QStringLiteral("status_title")] = status_title.isEmpty() ? status : status_title;
    }
    return rows;
}

int inbox_pending(Context& ctx)
{
    return ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM sms_inbox WHERE status IN ('new','review')"))
        .toInt();
}

}  // namespace app::services::sms
