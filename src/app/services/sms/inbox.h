#pragma once
// The road back from the drivers: bank numbers read out of replies, the
// replies inbox (`sms_inbox`: read from the panel, typed in, applied, rejected,
// listed) and the account-number requests (`sms_requests`) those replies close.
//
// Standing rules:
// * A reply is stored once. Each message of a panel read is tested for a
//   duplicate (by the panel's reference, else by sender and text) and inserted
//   in one write transaction, so two reads running at once store it once.
// * A number taken from a reply is written at once only when the driver file
//   and the bank record of its plate are both empty or already hold that
//   number and automatic filling is on, judged again inside the write; anything
//   else waits for a person.
// * A reply that is a request to stop blocks its sender, whatever greetings
//   surround it; a stop word in a reply with a subject of its own, or beside
//   a bank number, waits for a person, and its number is held out of every
//   send (`sms_policy::under_review`) until the person decides.
// * A panel reference longer than its column is stored as a digest; a message
//   that cannot be stored is logged and skipped, the rest of the read kept.
// * A reply whose automatic write fails stays stored as "new" (pending) and
//   the read goes on with the next message.

#include "app/core/db/db.h"
#include "app/core/sms_gateway/sms_gateway.h"
#include "app/services/base/base.h"
#include "app/services/sms/sms.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <utility>

namespace app::services::sms {

using app::core::sms_gateway::AbortTest;

// ---- bank numbers in replies

// (kind, value): ("card", 16 digits), ("sheba", "IR" + 24 digits) or
// ("unknown", ""). Only values that pass their check digits come back.
std::pair<QString, QString> extract_bank(const QVariant& text);
// Whether the card number found in `text` was cut out of a longer typed digit
// group (its 16 digits start or end inside one), so a person must look at it.
bool card_cut_from_longer_group(const QVariant& text, const QString& card);
// Every driver file whose mobile or second mobile is the sender's number in its
// normal form, active files first, then by id; empty (no query) when the
// sender is no mobile number.
app::core::db::Rows _match_driver_by_mobile(Context& ctx, const QVariant& mobile);

// ---- the replies inbox

inline const QString STOP_NOTE = QStringLiteral("درخواست لغو — این شماره دیگر پیامک دریافت نمی‌کند");
inline const QString NO_DRIVER_NOTE = QStringLiteral("این شماره در پرونده هیچ راننده‌ای نیست");
inline const QString MANY_DRIVERS_NOTE = QStringLiteral("راننده با این شماره موبایل وجود دارد؛ باید دستی مشخص شود");
inline const QString NO_NUMBER_NOTE = QStringLiteral("شماره کارت یا شبای معتبری در متن پیدا نشد");
inline const QString AUTOFILL_OFF_NOTE = QStringLiteral("ثبت خودکار خاموش است");
inline const QString CUT_CARD_NOTE =
    QStringLiteral("شماره کارت از میان رقم‌های بیشتری جدا شد؛ پیش از ثبت بررسی کنید.");
inline const QString IGNORED_NOTE = QStringLiteral("دستی رد شد");
inline const QString STOP_REVIEW_NOTE = QStringLiteral(
    "شاید درخواست لغو باشد؛ تا بررسی نشود به این شماره پیامکی فرستاده نمی‌شود. با «ثبت در پرونده راننده» "
    "شماره کارت یا شبای آن را ثبت کنید یا آن را درخواست لغو بشمارید.");
inline const QString STOP_KEPT_NUMBER_NOTE =
    QStringLiteral("درخواست لغو ثبت شد؛ شماره کارت یا شبای این پیامک هنوز بررسی نشده است.");
inline const QString STOP_REASON = QStringLiteral("پاسخ لغو گیرنده");
inline constexpr int INBOX_LIMIT = 500;

// The setting `sms_inbox_enabled`.
bool inbox_enabled(Context& ctx);

// Reads the panel inbox once and stores what is new. Needs "sms.edit".
// Answers {read, added, applied, review, request, response}. `abort` is handed
// to the transfer (a stop of the poller ends it at once).
QVariantMap fetch_inbox(Context& ctx, const AbortTest& abort = {});
// Stores one reply (stop handling, driver match, review rules, automatic write,
// answered requests); answers the new row's id.
qint64 _store_inbound(Context& ctx, const QString& mobile, const QString& text, const QString& ref = {});
// Writes `value` into the driver file and onto its plate's bank record and marks
// the reply applied. `column` is "card_no" or "sheba".
void _apply(Context& ctx, qint64 inbox_id, qint64 driver_id, const QString& column, const QString& value);
// `_apply`; when `automatic`, only while the file and the plate's record still
// hold no other number, tested inside the write (else the reply goes to review
// with the conflict's note). True when written.
bool write_number(Context& ctx, qint64 inbox_id, qint64 driver_id, const QString& column, const QString& value,
                  bool automatic);
// A person's write of a reply into a driver file. Needs "drivers.edit".
// Answers {driver_id, field, value}.
QVariantMap apply_inbound(Context& ctx, qint64 inbox_id, const QVariant& driver_id = {}, const QString& kind = {},
                          const QString& value = {});
// A person's yes to a reply held as a possible stop request: the sender is
// blocked; a bank number in the reply stays for review, unwritten. Needs "sms.edit".
void apply_stop(Context& ctx, qint64 inbox_id);
// Marks a reply rejected (note IGNORED_NOTE when empty). Needs "sms.edit".
void ignore_inbound(Context& ctx, qint64 inbox_id, const QString& note = {});
// A reply typed in from the phone; same road as a panel reply, no duplicate
// test. Needs "sms.edit".
qint64 add_inbound_manually(Context& ctx, const QString& mobile, const QString& text);
// The newest `limit` replies, each with `kind_title` and `status_title`.
// `status_filter` empty or "all": every status. Needs "sms.view".
app::core::db::Rows inbox(Context& ctx, const QString& status_filter = {}, const QString& q = {},
                          int limit = INBOX_LIMIT);
// Replies that are "new" or "review".
int inbox_pending(Context& ctx);

// ---- account-number requests

// One "ask_bank" send row per plate's driver, in the order of the keys, one
// row per driver and one per mobile number (a driver whose number an earlier
// row has gives none; drivers without a number are all kept). Needs "sms.view".
QList<QVariantMap> plate_bank_request_rows(Context& ctx, const QStringList& plate_keys);
// The same rows from driver ids (repeated ids give repeated rows). Needs "sms.view".
QList<QVariantMap> bank_request_rows(Context& ctx, const QList<qint64>& driver_ids);
// Records one open request per driver that has none and has a usable mobile;
// answers how many were recorded. Needs "sms.edit".
int mark_requested(Context& ctx, const QList<qint64>& driver_ids, const QString& want = QStringLiteral("all"));
// Marks answered every open request of the driver (when given) or of the
// mobile, linking it to the reply; in the transaction of `conn` when given.
void _close_request(Context& ctx, const QVariant& driver_id, const QString& mobile, qint64 inbox_id,
                    app::core::db::Connection* conn = nullptr);
// Open requests with the driver's name and numbers, oldest first, each with
// `want_title` and `days`. Needs "sms.view".
app::core::db::Rows open_requests(Context& ctx);
// Sends the request text to the drivers and records the requests of the valid
// rows. Needs "sms.edit"; answers the batch summary.
QVariantMap ask_bank(Context& ctx, const QList<qint64>& driver_ids, const QString& want = QStringLiteral("all"),
                     const Progress& progress = {}, const std::function<bool()>& cancelled = {});
// Drivers with no number in their file nor on their plate's record, with
// `asked`, `plate` and `valid`. Needs "drivers.view".
app::core::db::Rows missing_bank_info(Context& ctx, bool active_only = true);

}  // namespace app::services::sms
