// Account-number requests: the "ask_bank" send rows (one driver per plate),
// recording one open request per asked driver, closing them by replies, and
// the open ones for follow-up.
#include "app/services/sms/inbox.h"

#include "app/core/jalali.h"
#include "app/services/drivers/drivers.h"
#include "app/services/sms/policy.h"

#include <QSet>

namespace app::services::sms {

namespace db = app::core::db;
namespace gw = app::core::sms_gateway;

namespace {

const QString REQUEST_TABLE = QStringLiteral("sms_requests");
const QString REQUEST_ENTITY = QStringLiteral("sms_request");

// The driver's mobile: `mobile`, or `mobile2` only when `mobile` is empty,
// in its normal form; null when that one value is no mobile number.
QVariant driver_mobile(const db::Row& driver)
{
    QString raw = base::text_of(driver.value(QStringLiteral("mobile"))).trimmed();
    // The trim comes before the test, so a `mobile` of blanks only counts as empty and falls
    // through to `mobile2`. A filled but invalid `mobile` does not: it ends as null even when
    // `mobile2` holds a good number.
    if (raw.isEmpty())
        raw = base::text_of(driver.value(QStringLiteral("mobile2"))).trimmed();
    const std::optional<QString> number = gw::normalize_mobile(raw);
    return number ? QVariant(*number) : QVariant();
}

// A driver without a usable mobile still gets a row, with a null `mobile` and `valid` false, so
// the caller can show him. `automatic` is passed in so that a list reads the policy's values once
// and not once per driver.
QVariantMap send_row(const db::Row& driver, const QVariantMap& automatic)
{
    const QVariant mobile = driver_mobile(driver);
    const QString text = sms_policy::build_text_from(
        QStringLiteral("ask_bank"), automatic,
        {{QStringLiteral("driver"), driver.value(QStringLiteral("full_name"))},
         {QStringLiteral("plate"), drivers::plate_text(driver)}});
    return {{QStringLiteral("kind"), QStringLiteral("driver")},
            {QStringLiteral("id"), driver.value(QStringLiteral("id"))},
            {QStringLiteral("name"), driver.value(QStringLiteral("full_name"))},
            {QStringLiteral("mobile"), mobile},
            {QStringLiteral("valid"), !mobile.isNull()},
            {QStringLiteral("text"), text}};
}

// An empty `want` reads as "all"; a key that WANT() does not list gives the empty text, not an
// error.
QString want_title(const QString& want)
{
    const QString key = want.isEmpty() ? QStringLiteral("all") : want;
    for (const auto& [k, title] : WANT())
        if (k == key)
            return title;
    return {};
}

}  // namespace

// Rows follow the order of `plate_keys`, and a key without a driver adds none. Drivers without a
// valid mobile all stay, since only a real number can be shared.
QList<QVariantMap> plate_bank_request_rows(Context& ctx, const QStringList& plate_keys)
{
    ctx.require(QStringLiteral("sms.view"));
    const QVariantMap automatic = sms_policy::auto_values(ctx);
    QList<QVariantMap> rows;
    QSet<qint64> taken;
    QSet<QString> numbers;
    for (const QString& key : plate_keys) {
        // Several drivers may carry one plate key. An active one wins, then one whose plate is not
        // retired (the empty text sorts before any date), then the one changed last, where a row
        // never updated counts by its creation time.
        const std::optional<db::Row> driver = ctx.db.fetchone(
            QStringLiteral("SELECT * FROM drivers WHERE plate_key=:k ORDER BY is_active DESC, "
                           "COALESCE(plate_retired_on,'') ASC, COALESCE(updated_at, created_at) DESC LIMIT 1"),
            {{QStringLiteral("k"), key}});
        if (!driver)
            continue;
        const qint64 id = driver->value(QStringLiteral("id")).toLongLong();
        // Catches a key given twice even when the driver has no valid mobile, a case the test on
        // numbers below lets through.
        if (taken.contains(id))
            continue;
        taken.insert(id);
        // One phone gets one request: the second truck of one owner is asked
        // for once his first answer is in.
        const QVariant mobile = driver_mobile(*driver);
        if (!mobile.isNull()) {
            if (numbers.contains(mobile.toString()))
                continue;
            numbers.insert(mobile.toString());
        }
        rows << send_row(*driver, automatic);
    }
    return rows;
}

// Keeps the order of `driver_ids` and leaves out ids without a driver. Unlike the plate version it
// removes no duplicates: two drivers with one phone give two rows, which ask_bank sorts out after
// the send.
QList<QVariantMap> bank_request_rows(Context& ctx, const QList<qint64>& driver_ids)
{
    ctx.require(QStringLiteral("sms.view"));
    const QVariantMap automatic = sms_policy::auto_values(ctx);
    QList<QVariantMap> rows;
    for (const qint64 id : driver_ids) {
        if (const std::optional<db::Row> driver = drivers::get(ctx, id))
            rows << send_row(*driver, automatic);
    }
    return rows;
}

// Returns how many requests were newly recorded. A driver is passed over when he already has an
// open request, does not exist or has no valid mobile. Each driver has a write of his own, and a
// `return` inside it skips only him, not the rest of the list.
int mark_requested(Context& ctx, const QList<qint64>& driver_ids, const QString& want)
{
    ctx.require_write(QStringLiteral("sms.edit"));
    // Taken once, so the whole list carries one date even when the loop runs past midnight.
    const QString date = app::core::jalali::now_str().left(10);
    int recorded = 0;
    for (const qint64 id : driver_ids) {
        ctx.db.write([&](db::Connection& c) {
            // One open request per driver, tested in the write that records it.
            if (c.fetchone(QStringLiteral("SELECT 1 FROM sms_requests WHERE driver_id=:d AND status='open' LIMIT 1"),
                           {{QStringLiteral("d"), id}}))
                return;
            const std::optional<db::Row> driver =
                c.fetchone(QStringLiteral("SELECT * FROM drivers WHERE id=:d"), {{QStringLiteral("d"), id}});
            if (!driver)
                return;
            // The number is stored with the request because _close_request also matches replies by
            // it, which works when a reply comes with no driver id.
            const QVariant mobile = driver_mobile(*driver);
            if (mobile.isNull())
                return;
            base::insert_row(ctx, REQUEST_TABLE,
                             {{QStringLiteral("date"), date},
                              {QStringLiteral("driver_id"), id},
                              {QStringLiteral("mobile"), mobile},
                              {QStringLiteral("want"), want},
                              {QStringLiteral("status"), QStringLiteral("open")},
                              {QStringLiteral("created_by"), ctx.user_id()}},
                             REQUEST_ENTITY, &c);
            ++recorded;
        });
    }
    ctx.notify(QStringLiteral("sms"));
    return recorded;
}

// Closes every open request that matches the driver or the number, so one reply can settle
// several: if drivers 7 and 9 share a phone and both have an open request, an answer from that
// phone closes both. A null `driver_id` is bound as 0, which leaves the match to the number.
// Without a match nothing changes.
void _close_request(Context& ctx, const QVariant& driver_id, const QString& mobile, qint64 inbox_id,
                    db::Connection* conn)
{
    const qint64 driver = driver_id.isNull() ? 0 : driver_id.toLongLong();
    ctx.db.write(conn, [&](db::Connection& c) {
        const db::Rows open = c.fetchall(
            QStringLiteral("SELECT id FROM sms_requests WHERE status='open' AND (driver_id=:d OR mobile=:m)"),
            {{QStringLiteral("d"), driver}, {QStringLiteral("m"), mobile}});
        for (const db::Row& row : open)
            base::update_row(ctx, REQUEST_TABLE, row.value(QStringLiteral("id")).toLongLong(),
                             {{QStringLiteral("status"), QStringLiteral("answered")},
                              {QStringLiteral("answered_at"), app::core::jalali::now_str()},
                              {QStringLiteral("inbox_id"), inbox_id}},
                             REQUEST_ENTITY, &c);
    });
}

// Oldest first. The left join keeps a request whose driver row is gone; its name and bank columns
// are then null.
db::Rows open_requests(Context& ctx)
{
    ctx.require(QStringLiteral("sms.view"));
    db::Rows rows = ctx.db.fetchall(
        QStringLiteral("SELECT r.*, d.full_name AS driver_name, d.card_no AS card_no, d.sheba AS sheba, "
                       "d.bank_account AS bank_account FROM sms_requests r LEFT JOIN drivers d ON d.id = r.driver_id "
                       "WHERE r.status='open' ORDER BY r.date, r.id"));
    const QString today = app::core::jalali::today();
    for (db::Row& row : rows) {
        row[QStringLiteral("want_title")] = want_title(base::text_of(row.value(QStringLiteral("want"))));
        const QString date = base::text_of(row.value(QStringLiteral("date")));
        qint64 days = 0;
        // A date that cannot be read counts as 0 days, so one bad row does not fail the whole
        // list.
        try {
            if (!date.isEmpty())
                days = app::core::jalali::days_between(date, today);
        } catch (const std::exception&) {
            days = 0;
        }
        row[QStringLiteral("days")] = days;
    }
    return rows;
}

// Returns the summary of send_batch unchanged; the number of requests recorded is not in it.
// Recording comes after the batch, so an exception from the send leaves no request behind. A
// driver with an open request is still sent the text, but mark_requested adds no second one.
QVariantMap ask_bank(Context& ctx, const QList<qint64>& driver_ids, const QString& want, const Progress& progress,
                     const std::function<bool()>& cancelled)
{
    ctx.require_write(QStringLiteral("sms.edit"));
    require_ready(ctx);
    const QList<QVariantMap> rows = bank_request_rows(ctx, driver_ids);
    const QVariantMap summary = send_batch(ctx, rows, QStringLiteral("ask_bank"), progress, cancelled);
    // A request is recorded only for a driver the text went out to: not for a
    // refused send, a row left unsent by a stop, or a blocked number.
    // Nor for a number under review, nor for a driver whose number an
    // earlier row of the list had (that one message went to the other).
    QSet<qint64> unsent;
    for (const char* key : {"failed_rows", "remaining"})
        for (const QVariant& row : summary.value(QLatin1String(key)).toList())
            unsent.insert(row.toMap().value(QStringLiteral("id")).toLongLong());
    // Both sets are read after the batch, so they include numbers added while it ran.
    const QSet<QString> blocked = sms_policy::blocked(ctx);
    const QSet<QString> reviewed = sms_policy::under_review(ctx);
    QSet<QString> numbers;
    QList<qint64> asked;
    for (const QVariantMap& row : rows) {
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        const QString number = sms_policy::_norm(row.value(QStringLiteral("mobile")));
        if (!row.value(QStringLiteral("valid")).toBool() || number.isEmpty() || numbers.contains(number))
            continue;
        // The number is taken before the outcome is looked at, so it belongs to the first row that
        // has it. If drivers 7 and 9 share a phone and 7 is among the failed rows, neither gets a
        // request.
        numbers.insert(number);
        if (!unsent.contains(id) && !blocked.contains(number) && !reviewed.contains(number))
            asked << id;
    }
    mark_requested(ctx, asked, want);
    return summary;
}

// A driver is listed when his own card, sheba and account are all empty and his plate's record
// holds no card or sheba either. A plate without such a record counts as empty through the left
// join. `asked` is the count of his open requests, 0 when none.
db::Rows missing_bank_info(Context& ctx, bool active_only)
{
    ctx.require(QStringLiteral("drivers.view"));
    QString sql = QStringLiteral(
        "SELECT d.*, (SELECT COUNT(*) FROM sms_requests r WHERE r.driver_id=d.id AND r.status='open') AS asked "
        "FROM drivers d LEFT JOIN plate_banks p ON p.plate_key = d.plate_key "
        "WHERE COALESCE(d.card_no,'')='' AND COALESCE(d.sheba,'')='' AND COALESCE(d.bank_account,'')='' "
        "AND COALESCE(p.card_no,'')='' AND COALESCE(p.sheba,'')=''");
    if (active_only)
        sql += QStringLiteral(" AND d.is_active=1");
    sql += QStringLiteral(" ORDER BY d.full_name");
    db::Rows rows = ctx.db.fetchall(sql);
    for (db::Row& row : rows) {
        // Must be read before the next line overwrites `mobile`, the column it is worked out from.
        // Afterwards `mobile` may show the number of `mobile2`, and is the empty text rather than
        // null when there is none, so `valid` is taken from this value and not from the row.
        const QVariant mobile = driver_mobile(row);
        row[QStringLiteral("mobile")] = mobile.isNull() ? QString() : mobile.toString();
        row[QStringLiteral("plate")] = drivers::plate_text(row);
        row[QStringLiteral("valid")] = !mobile.isNull();
    }
    return rows;
}

}  // namespace app::services::sms
