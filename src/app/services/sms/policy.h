#pragma once
// The sending policy every SMS passes: the one text builder (catalogue texts
// with cleaned slot values), the blocked numbers and stop requests, and the
// sending gate (quiet hours, daily cap in SMS parts).

#include "app/core/db/db.h"
#include "app/services/base/base.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>

namespace app::services::sms_policy {

using base::Context;

// No SMS goes out from QUIET_FROM:00 until QUIET_TO:00 by the local clock.
inline constexpr int QUIET_FROM = 22;
inline constexpr int QUIET_TO = 8;
// SMS parts that may be sent per calendar day.
inline constexpr qint64 DAILY_CAP = 500;
// The setting holding the blocked numbers: their normal form, sorted, each
// once, joined by "|".
inline const QString BLOCK_KEY = QStringLiteral("sms_blocked_numbers");
inline const QString DEFAULT_BLOCK_REASON = QStringLiteral("درخواست گیرنده");
inline const QString NOT_ALLOWED_TEXT = QStringLiteral("این متن در فهرست پیام‌های مجاز نیست.");

// The words of a reply that asks to stop, lower case, in their base form.
const QStringList& STOP_WORDS();

// ---- text building

// A slot value as it goes into a text: direction marks, joiners (the zero-width
// non-joiner too), line breaks and tabs become one space; outside `link`,
// address fragments (a scheme, "www.", the endings .ir .com .net, "@") become
// spaces and white space runs one space; then the slot's length limit, counted
// in code points and never splitting a surrogate pair. Never fails.
QString clean_value(const QString& slot, const QVariant& value);
// The final text of the catalogue text `template_key` (trimmed) with its slots
// filled: company name and phone and today's date unless `data` gives them;
// numbers of the money slots written grouped; every value cleaned. A value is
// put in once: slot markers inside it are removed, never filled.
// Raises ServiceError NOT_ALLOWED_TEXT for a key outside the catalogue.
QString build_text(Context& ctx, const QVariant& template_key, const QVariantMap& data = {});
// The values `build_text` starts from: the company's name and phone (one read
// of the company profile) and today's date.
QVariantMap auto_values(Context& ctx);
// `build_text` with its automatic values given, for a caller that builds many
// texts and reads the company profile once.
QString build_text_from(const QVariant& template_key, const QVariantMap& automatic, const QVariantMap& data = {});
// The value a text takes for `slot` from its caller, or nothing when it gives
// none (the automatic value stands).
using SlotData = std::function<std::optional<QVariant>(const QString& slot)>;
// One catalogue text filled for many recipients as `build_text_from` fills it:
// the body cut and the automatic values cleaned once, each text's own values
// asked slot by slot, without a map built for each.
class TextFiller {
public:
    // Raises ServiceError NOT_ALLOWED_TEXT for a key outside the catalogue.
    TextFiller(const QVariant& template_key, const QVariantMap& automatic);
    // The catalogue key of the text.
    const QString& key() const { return key_; }
    QString fill(const SlotData& data) const;

private:
    struct Piece {
        QString literal;
        QString slot;  // empty for the text after the last slot
        bool named = false;  // a slot a caller may fill
        std::optional<QString> automatic;  // the cleaned automatic value
    };
    QString key_;
    QList<Piece> pieces_;
};
// The number of SMS parts of a text (at least 1): a text with a character of the
// Arabic-script block is 1 part up to 70 code points, else parts of 67; any
// other text 1 part up to 160, else parts of 153.
int parts(const QString& text);

// ---- blocked numbers and stop requests

// The normal form of a mobile number ("09" and nine digits), or the empty text.
QString _norm(const QVariant& mobile);
// The blocked numbers, every stored entry in its normal form.
QSet<QString> blocked(Context& ctx);
bool is_blocked(Context& ctx, const QVariant& mobile);
// Adds the number to the blocked list; true when it was added now, false when
// it is no mobile number or was blocked already (nothing written then). Needs
// "sms.edit"; reads, adds and writes in one transaction (the caller's when
// `conn` is given), so blocks from several threads all land; audited as
// "sms_blocked" and announced as "sms" after the commit.
bool block(Context& ctx, const QVariant& mobile, const QString& reason = DEFAULT_BLOCK_REASON,
           app::core::db::Connection* conn = nullptr);
// Numbers kept out of every send until a person decides: a reply of theirs
// waits in the replies inbox as a possible stop request (status "review", kind
// "stop"), in their normal form. The hold ends with the person's answer: the
// number blocked, the reply's card written, or the reply rejected.
QSet<QString> under_review(Context& ctx);
bool is_under_review(Context& ctx, const QVariant& mobile);
// Whether a reply asks to stop: a stop word at a word start of the cleaned
// reply, ending there or, for a Persian one, after one of the endings a reply
// puts on it: the persons, written or spoken («م» «ت» «ش» «مان» «تان» «شان»
// «مون» «تون» «شون»), the verb endings («ید» «ین» «ن», and «ی» after the verbs
// «نفرست» and «ارسال نکن») and a kasra.
bool is_stop_request(const QVariant& text);
// How a reply holding a stop word is taken: Clear when it is a request to
// stop, whatever greetings, thanks and please surround it (the words of the
// request itself, at most one word besides); Unsure when the stop word stands
// in a reply with a subject of its own (a load, a card, something that
// happened), beside a bank number or before a negation («قطع نکنید»), so a
// person decides.
enum class StopRequest { None, Clear, Unsure };
StopRequest stop_request(const QVariant& text);

// ---- sending gate

// Put before the error of a send-log row (status "failed") whose outcome at
// the panel is not known: that message may have gone out.
inline const QString UNKNOWN_MARK = QStringLiteral("نامشخص — ");

// SMS parts used today: today's rows with status "sent", and those whose
// outcome is not known (status "failed", the error after UNKNOWN_MARK).
qint64 used_today(Context& ctx);
// Raises ServiceError in the quiet hours (unless `test`) and when today's parts
// plus `parts_needed` would pass DAILY_CAP (also for a test).
void check_can_send(Context& ctx, qint64 parts_needed = 1, bool test = false);
// (rows that may be sent to, rows whose number is blocked), both in input order.
std::pair<QList<QVariantMap>, QList<QVariantMap>> filter_recipients(Context& ctx, const QList<QVariantMap>& rows);

// Adds `sms_parts(text)` to every database connection: `parts` in SQL.
void register_sql_functions();

}  // namespace app::services::sms_policy
