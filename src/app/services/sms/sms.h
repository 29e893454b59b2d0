#pragma once
// The SMS service the pages call: the panel settings and readiness, sending one
// message under the whole gate, the send log (`sms_log`, written only by
// `_log`), the plain-language diagnosis of a test send, the send history with
// its totals, and the in-process batch sender.
//
// Standing rules: no message leaves without passing the gate (permission
// "sms.edit", the sending policy, the stop list, readiness) and every message
// handed to the panel leaves a send-log row, sent or failed. The panel password
// and API key are kept through the secret box and never logged or shown.
//
// The recipient rows, option lists and the send preview live beside this file
// (recipients.h, preview.h) and share this namespace.

#include "app/core/db/db.h"
#include "app/core/sms_gateway/sms_gateway.h"
#include "app/services/base/base.h"
#include "app/services/sms/policy.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>

namespace app::services::sms {

using base::Context;
using app::core::sms_gateway::SendResult;
using app::core::sms_gateway::SmsConfig;

// ---- vocabulary

using Titles = QList<std::pair<QString, QString>>;

// Send kinds (the `kind` column of sms_log) → Persian title, in display order:
// debt, payment, bulk, ask_bank, test.
const Titles& KINDS();
// The title of a kind; the kind itself when it is none of KINDS.
QString kind_title(const QString& kind);
// What a stored inbox reply holds: card, sheba, unknown.
const Titles& INBOX_KINDS();
// The state of a stored inbox reply: new, applied, review, ignored.
const Titles& INBOX_STATUS();
// Which number an account-number request asks for: card, sheba, all.
const Titles& WANT();

// Seconds one message may take inside this process before it is given up.
inline constexpr double SEND_HARD_CAP = 45.0;
// The newest rows the send history lists.
inline constexpr int HISTORY_LIMIT = 2000;

inline const QString LOGGER_NAME = QStringLiteral("app.services.sms");
// What `_log` writes in place of a `pass` slot value inside a logged text.
inline const QString PASS_MASK = QStringLiteral("••••");

inline const QString DISABLED_TEXT =
    QStringLiteral("سامانه پیامک فعال نیست. از «پیامک ← تنظیمات» آن را روشن کنید.");
inline const QString INCOMPLETE_PREFIX = QStringLiteral("تنظیمات پیامک کامل نیست: ");
inline const QString BLOCKED_TEXT = QStringLiteral("این شماره درخواست کرده دیگر پیامکی دریافت نکند.");
inline const QString UNDER_REVIEW_TEXT = QStringLiteral(
    "پاسخ این شماره شاید درخواست لغو باشد؛ تا آن را در «پیامک ← پاسخ راننده‌ها» بررسی نکنید، پیامکی به آن فرستاده "
    "نمی‌شود.");
inline const QString TIMEOUT_ERROR = QStringLiteral("پنل پیامک در زمان معقول پاسخ نداد (مهلت ارسال تمام شد).");
inline const QString TIMEOUT_HINT = QStringLiteral(
    "اینترنت یا در دسترس بودن پنل را بررسی کنید. نتیجه این گیرنده نامشخص است؛ پیش از ارسال دوباره، «سوابق ارسال» را "
    "ببینید تا پیامک تکراری نرود.");
inline const QString UNKNOWN_OUTCOME = QStringLiteral("نتیجه ارسال نامشخص است.");
// Put before the error of a send-log row whose outcome at the panel is not
// known; such rows count toward the day's cap.
using sms_policy::UNKNOWN_MARK;
// The note of a send-log row taken as sent from a success status whose reply
// was not understood.
inline const QString UNREAD_NOTE =
    QStringLiteral("پاسخ پنل شناخته نشد؛ رسیدن پیامک را از گیرنده بپرسید.");
// Raised when a message went out but its send-log row could not be written.
inline const QString LOG_FAILED_TEXT =
    QStringLiteral("پیامک فرستاده شد ولی در «سوابق ارسال» ثبت نشد؛ آن را دوباره نفرستید.");
// Shown under a history list that was cut at HISTORY_LIMIT rows.
inline const QString HISTORY_CUT_TEXT =
    QStringLiteral("فقط ۲۰۰۰ ردیف آخر نمایش داده شده است؛ جمع‌ها همه ردیف‌ها را می‌شمارند.");

// The SMS parts of a text: the sending policy's one rule, under this name.
int parts(const QString& text);

// ---- settings and readiness

// The twenty panel settings the settings tab saves, in the order it writes them.
const QStringList& SETTING_KEYS();
// The two of them kept through the secret box.
const QStringList& SECRET_KEYS();

// The panel configuration from the company settings, the password and API key
// opened with the secret box (one that cannot be opened reads empty).
SmsConfig config(Context& ctx);
// The setting `sms_enabled` is exactly "1".
bool is_enabled(Context& ctx);
// The setting `sms_confirm` is "1" (true when there is no row).
bool needs_confirm(Context& ctx);
// {enabled, provider, provider_title, ready, missing}.
QVariantMap status(Context& ctx);
// The configuration to send with; ServiceError DISABLED_TEXT when SMS is off,
// INCOMPLETE_PREFIX + the missing labels joined by "، " when incomplete.
SmsConfig require_ready(Context& ctx);

// Saves the panel settings the tab collected: needs "sms.edit"; every value
// checked by its rule first (one refused value stores nothing); password and API
// key trimmed and stored through the secret box (an empty text stays empty);
// one transaction with one "settings" audit entry (secrets masked). Keys of
// `values` outside SETTING_KEYS are refused. Answers the changed keys.
QStringList save_settings(Context& ctx, const QVariantMap& values);

// ---- sending one message and the send log

// Writes one send-log row (the entry of twelve keys: kind, mobile, name,
// driver_id, contact_id, text, template, parts, status, provider, provider_ref,
// error), `date` and `time` taken from the clock unless the entry gives them;
// audited as "create" of entity "sms" in the same transaction (the caller's
// when `conn` is given). A `pass` value of the text's catalogue entry, given as
// `row["pass"]`, is written as PASS_MASK in the stored text and the audit.
// Answers the new row's id.
qint64 _log(Context& ctx, const QVariantMap& row, app::core::db::Connection* conn = nullptr);
// Settles the row `id` of a send whose outcome was not known when it was
// written: `fields` (status, provider_ref, error) replace its own, audited as
// an "update" of entity "sms" (in the caller's transaction when `conn` is given).
void _settle_log(Context& ctx, qint64 id, const QVariantMap& fields, app::core::db::Connection* conn = nullptr);
// The `error` of a failed send's log row: UNKNOWN_MARK before the error when
// the outcome at the panel is not known; null for an empty error otherwise.
QVariant logged_error(const SendResult& res);

struct SendOptions {
    QString kind = QStringLiteral("bulk");
    QString name;
    QVariant driver_id;
    QVariant contact_id;
    QString template_key;
    bool test = false;
    // The `pass` slot value inside `text`, masked in the log row.
    QString pass;
};

// Sends one built text with the whole gate, in this order: permission
// "sms.edit", the policy's hours and daily cap, the stop list (BLOCKED_TEXT),
// the numbers under review as possible stop requests (UNDER_REVIEW_TEXT), readiness.
// A refusal raises ServiceError with nothing sent or logged. The attempt is
// logged (sent or failed); a log write failing after an accepted send raises
// ServiceError LOG_FAILED_TEXT. Result map: ok, error, hint, ref, request,
// response, code, panel, unknown.
QVariantMap send_one(Context& ctx, const QVariant& mobile, const QString& text, const SendOptions& options = {});

// Sends under a hard cap on a thread of its own, asking `cancelled` while it
// waits; the gateway call is handed the same abort test, so a cap or a stop
// ends the transfer itself. Answers (result, abandoned): abandoned only for a
// stop with no result after the short grace wait (result empty then).
std::pair<std::optional<SendResult>, bool> _send_one_hard(const SmsConfig& cfg, const QVariant& mobile,
                                                          const QString& text,
                                                          const std::function<bool()>& cancelled = {},
                                                          double cap = SEND_HARD_CAP);

// Sends of `_send_one_hard` still running (a given-up one ends within
// a moment through the gateway's abort test).
int _live_sends();

// The internal test text to `mobile` through `send_one` (kind "test", name
// "تست", quiet hours set aside); the result gains `diagnosis`.
QVariantMap send_test(Context& ctx, const QVariant& mobile);

// ---- diagnosis

// A plain-language report of one send result (lines joined by "\n"), without
// any credential.
QString diagnose(Context& ctx, const QVariantMap& result);

// ---- history and statistics

struct HistoryFilter {
    QString date_from;
    QString date_to;
    QString kind;
    QString status;
    QString q;
};

// The newest HISTORY_LIMIT matching send-log rows, newest first, each with
// `kind_label` and `status_label` and `parts` recounted from its text. Needs
// "sms.view".
app::core::db::Rows history(Context& ctx, const HistoryFilter& filter = {});
// Figures over every row the filter matches (not only the listed ones), summed
// in SQL: {total, sent, failed, parts} (parts recounted, of the sent rows).
// Needs "sms.view".
QVariantMap totals(Context& ctx, const HistoryFilter& filter = {});
// `totals` of a period with no other condition.
QVariantMap stats(Context& ctx, const QString& date_from = {}, const QString& date_to = {});

// ---- the allowed texts

// The allowed texts of a category (all listed texts for an empty one), in
// catalogue order, as maps with the keys key, title, body, category,
// category_title, audience, note, preview and parts (of the preview). Needs
// "sms.view".
QList<QVariantMap> templates(Context& ctx, const QString& category = {});
// The text of `key` as one map with the keys of `templates` but `parts`, the
// internal test text included; nullopt for a key not in the catalogue. Needs
// "sms.view".
std::optional<QVariantMap> get_template(Context& ctx, const QVariant& key);

// ---- batches

struct Prepared {
    QList<QVariantMap> targets;
    int skipped = 0;  // rows not sent to: invalid, repeated, blocked or under review
    int blocked = 0;
    // Rows whose number has a reply waiting for review as a possible stop request.
    int under_review = 0;
    // Rows whose number (in its normal form) an earlier row of the list has.
    int repeated = 0;
    SmsConfig config;
    double gap = 0.0;  // seconds between the starts of two sends
    // SMS parts the day's cap still allowed when the batch was judged; negative: no cap.
    qint64 parts_left = -1;
};

// The guards of every bulk send: permission, valid rows with a mobile, one row
// per number in its normal form (the first wins), the stop list, the numbers
// under review as possible stop requests, the policy over the whole batch's
// parts, readiness, the rate setting.
Prepared prepare_targets(Context& ctx, const QList<QVariantMap>& rows);

using Progress = std::function<void(int position, int count, const QVariantMap& row)>;

// Sends a prepared list on the caller's thread, spaced by the rate from the
// starts of sends, one log row per attempt, one audit entry, the "sms" topic.
// Summary: sent, failed, skipped, errors, total, stopped, failed_rows, blocked,
// under_review, remaining.
QVariantMap send_batch(Context& ctx, const QList<QVariantMap>& rows, const QString& kind = QStringLiteral("bulk"),
                       const Progress& progress = {}, const std::function<bool()>& cancelled = {});

}  // namespace app::services::sms
