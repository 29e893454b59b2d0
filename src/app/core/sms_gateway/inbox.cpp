// Reading the panel's inbox: the request, and the received messages found
// anywhere in its JSON reply.
#include "app/core/sms_gateway/internal.h"

#include "app/core/jalali.h"

#include <QDate>

#include <array>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <unordered_map>

namespace app::core::sms_gateway {

using detail::FormMethods;
using detail::Value;
using detail::all_decimal;
using detail::decimal_value;
using detail::decode;
using detail::exchange_failure;
using detail::failed;
using detail::form_request;
using detail::library_failure;
using detail::mobile_from_digits;
using detail::parse_json;
using detail::refuse_unsafe;
using detail::send_values;
using detail::summary_of;
using detail::text_form;
using detail::text_of;
using detail::wire_request;

namespace {

// Fetches the panel's inbox and picks the received messages out of its JSON, whatever the layout
// around them. receive forms and performs the request with the helpers a send uses, then hands the
// decoded reply to parse_inbox, which walks the whole tree. An object counts as a message when it
// yields both a mobile number and a text; otherwise its members are searched in turn. Member names
// are matched through one fixed table of slots, whose order slot_of and walk must share.
constexpr qsizetype INBOX_BYTES = 400000;

// Order is priority in these four lists: the walk tries a list from its front. Entries must be
// lower-case and without underscores, since names are brought to that form before the lookup.
const std::array<const char*, 8> FROM_KEYS{"sender", "from", "number", "mobile", "phone", "msisdn", "originator", "sendernumber"};
const std::array<const char*, 7> TEXT_KEYS{"message", "messagetext", "text", "body", "content", "msg", "msgbody"};
const std::array<const char*, 6> DATE_KEYS{"date", "datetime", "receiveddate", "receivedat", "senddate", "time"};
const std::array<const char*, 5> ID_KEYS{"messageid", "msgid", "id", "recid", "messageids"};

// 8 + 7 + 6 + 5 = 26 slots: senders take 0 to 7, texts 8 to 14, dates 15 to 20 and ids 21 to 25.
constexpr std::size_t KEY_COUNT = FROM_KEYS.size() + TEXT_KEYS.size() + DATE_KEYS.size() + ID_KEYS.size();

// Which vocabulary slot a member name falls in once lower-cased and rid of
// underscores, or -1.
int slot_of(const std::string& name)
{
    // Plain ASCII names are folded byte by byte, which avoids a QString for each member of a large
    // reply. "Message_Text" becomes "messagetext" and gets slot 9.
    std::string view;
    view.reserve(name.size());
    bool ascii = true;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            // What has been folded so far is dropped; the slower path below starts again from the
            // whole name.
            ascii = false;
            break;
        }
        if (c == '_')
            continue;
        view += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    if (!ascii) {
        // Lower-casing letters of other scripts can still give a Latin name.
        QString wide = text_of(name).toLower();
        wide.remove(QLatin1Char('_'));
        for (const QChar ch : wide)
            if (ch.unicode() >= 0x80)
                return -1;
        view = wide.toStdString();
    }
    // Built once, on first use. The keys are views of string literals, which live as long as the
    // program, so they cannot dangle.
    static const std::unordered_map<std::string_view, int> vocabulary = [] {
        std::unordered_map<std::string_view, int> out;
        // The index runs on across the four lists, so their order here must match the order in
        // which walk advances its base.
        int index = 0;
        for (const char* name : FROM_KEYS)
            out.emplace(name, index++);
        for (const char* name : TEXT_KEYS)
            out.emplace(name, index++);
        for (const char* name : DATE_KEYS)
            out.emplace(name, index++);
        for (const char* name : ID_KEYS)
            out.emplace(name, index++);
        return out;
    }();
    const auto found = vocabulary.find(view);
    return found == vocabulary.end() ? -1 : found->second;
}

// Decides whether a sender member is worth reading: null, false, 0, an empty string and an empty
// container are passed over for the next key. The string "0" counts as filled.
bool truthy(const Value& v)
{
    switch (v.kind) {
    case Value::Kind::Null:
        return false;
    case Value::Kind::Bool:
        return v.boolean;
    case Value::Kind::Integer:
        return v.integer != 0;
    case Value::Kind::Unsigned:
        return true;
    case Value::Kind::Float:
        return v.number != 0;
    case Value::Kind::String:
        return !v.text.empty();
    case Value::Kind::Array:
        return !v.items.empty();
    case Value::Kind::Object:
        return !v.members.empty();
    }
    return false;
}

// Looser than truthy, for dates and ids: only a missing member, null or an empty string is passed
// over, so an id of 0 is kept.
bool present(const Value* v)
{
    return v && !v->is_null() && !(v->is_string() && v->text.empty());
}

// A sender value read straight from its UTF-8 text when it holds Latin,
// Persian or Arabic-Indic digits only besides ASCII; anything else goes the
// general way. Thousands of messages a reply make the difference.
std::optional<QString> sender_of(const Value& v)
{
    if (v.kind == Value::Kind::Integer) {
        // Only the digits count, not the sign.
        const auto magnitude = v.integer < 0 ? 0 - std::uint64_t(v.integer) : std::uint64_t(v.integer);
        // A JSON number cannot keep a leading zero; mobile_from_digits puts it back for ten digits
        // starting with 9.
        return mobile_from_digits(std::to_string(magnitude));
    }
    if (v.kind != Value::Kind::String)
        return normalize_mobile(text_form(v));
    const std::string& s = v.text;
    char digits[24];
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        int d = -1;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 0x80) {
            // At the end of the string the missing second byte reads as 0, which matches neither
            // digit range and leads to the general way.
            const auto next = static_cast<unsigned char>(i + 1 < s.size() ? s[i + 1] : 0);
            // Persian digits are the bytes DB B0 to DB B9 and Arabic-Indic ones D9 A0 to D9 A9, so
            // DB B5 gives 5.
            if (c == 0xDB && next >= 0xB0 && next <= 0xB9)
                d = next - 0xB0;
            else if (c == 0xD9 && next >= 0xA0 && next <= 0xA9)
                d = next - 0xA0;
            else
                return normalize_mobile(text_of(s));
            // Steps over the second byte of the pair just read.
            ++i;
        }
        // Plus signs, spaces, dashes and ASCII letters are skipped, so "+98 912..." is read as
        // "98912...".
        if (d < 0)
            continue;
        if (count == sizeof digits)
            return std::nullopt;  // far more digits than any mobile number
        digits[count++] = char('0' + d);
    }
    // A sender made of letters alone, such as a brand name, has no number to answer to.
    if (count == 0)
        return std::nullopt;
    return mobile_from_digits(std::string_view(digits, count));
}

QVariant when_input(const Value& v)
{
    if (v.kind == Value::Kind::Integer)
        return QVariant(qlonglong(v.integer));
    return text_form(v);
}

// Goes depth first and appends messages in the order the reply holds them. Below an object taken
// as a message nothing more is searched.
void walk(const Value& node, QList<Inbound>& out)
{
    if (node.is_array()) {
        for (const Value& item : node.items)
            walk(item, out);
        return;
    }
    if (!node.is_object())
        return;
    // The slots point into the tree being walked, so nothing is copied until a message is certain;
    // the tree must outlive the call.
    std::array<const Value*, KEY_COUNT> view{};
    // When two names fold to the same slot, such as "msg_id" and "msgid", the later member wins.
    for (const auto& [name, value] : node.members)
        if (const int slot = slot_of(name); slot >= 0)
            view[std::size_t(slot)] = &value;
    std::size_t base = 0;
    std::optional<QString> mobile;
    for (std::size_t i = 0; i < FROM_KEYS.size(); ++i)
        if (const Value* v = view[base + i]; v && truthy(*v)) {
            mobile = sender_of(*v);
            // The first filled sender key decides, even when it gives no mobile number; later keys
            // are not tried after it.
            break;
        }
    base += FROM_KEYS.size();
    QString text;
    // Texts differ from senders: a blank or non-string value falls through to the next key.
    for (std::size_t i = 0; i < TEXT_KEYS.size() && text.isEmpty(); ++i)
        if (const Value* v = view[base + i]; v && v->is_string())
            text = text_of(v->text).trimmed();
    base += TEXT_KEYS.size();
    // Wrappers end up here: in {"message": "ok", "data": [...]} there is a text but no sender, so
    // the search goes on inside the members.
    if (!mobile || text.isEmpty()) {
        for (const auto& member : node.members)
            walk(member.value, out);
        return;
    }
    Inbound message{*mobile, text, {}, {}};
    for (std::size_t i = 0; i < DATE_KEYS.size(); ++i)
        if (const Value* v = view[base + i]; present(v)) {
            message.when = _when(when_input(*v));
            break;
        }
    base += DATE_KEYS.size();
    for (std::size_t i = 0; i < ID_KEYS.size(); ++i)
        if (const Value* v = view[base + i]; present(v)) {
            message.ref = text_form(*v);
            break;
        }
    out.append(std::move(message));
}

}  // namespace

// Turns a Unix time in seconds or milliseconds into a Jalali date with local clock time. Anything
// it cannot read that way comes back as trimmed text, so the panel's own date is still shown.
QString _when(const QVariant& raw)
{
    if (raw.isNull() || (raw.typeId() == QMetaType::QString && raw.toString().isEmpty()))
        return {};
    const QString t = raw.toString().trimmed();
    // Formatted dates and short numbers stay as they are: "20240501" has eight digits and is a
    // compact date, not a moment.
    if (t.size() < 9 || !all_decimal(t))
        return t;
    const std::optional<qint64> value = decimal_value(t);
    // Digits too many for 64 bits are kept as text.
    if (!value)
        return t;
    qint64 seconds = *value;
    // Larger values are taken as milliseconds: 1700000000000 becomes 1700000000, a moment in
    // November 2023.
    if (seconds > 1000000000000LL)
        seconds /= 1000;
    // Past the year 9999 the calendar conversion has no answer: keep the text.
    if (seconds > 253402300799LL)
        return t;
    // The C library's conversion to local time: the same answer as QDateTime's,
    // at a fraction of its cost for a reply of thousands of messages.
    const std::time_t moment = std::time_t(seconds);
    // The limit above is in UTC; a zone ahead of it can still push the last hours of 9999 into the
    // next year, hence the second check.
    std::tm local{};
    if (!localtime_r(&moment, &local) || local.tm_year + 1900 > 9999)
        return t;
    char clock_text[16];
    std::snprintf(clock_text, sizeof clock_text, "%02d:%02d", local.tm_hour, local.tm_min);
    try {
        // The C structure counts years from 1900 and months from 0, so 123 and 10 mean November
        // 2023.
        return jalali::from_gregorian(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)) + QLatin1Char(' ')
               + QLatin1String(clock_text);
    } catch (...) {
        return t;
    }
}

// Text that is not JSON gives an empty list, the same as JSON without messages; a caller that must
// tell them apart has to look at the text.
QList<Inbound> parse_inbox(const QString& raw)
{
    QList<Inbound> out;
    if (const std::optional<Value> root = parse_json(raw.toUtf8()))
        walk(*root, out);
    return out;
}

QList<Inbound> parse_inbox(const QByteArray& utf8)
{
    // The JSON reader refuses invalid UTF-8, so a reply it accepts reads the
    // same as its decoded text; any other is read again with every invalid
    // sequence replaced by U+FFFD, as the reply text is.
    QList<Inbound> out;
    if (const std::optional<Value> root = parse_json(utf8))
        walk(*root, out);
    else
        out = parse_inbox(QString::fromUtf8(utf8));
    return out;
}

std::pair<QList<Inbound>, SendResult> receive(const SmsConfig& cfg, int timeout, const AbortTest& abort)
{
    try {
        if (cfg.inbox_url.isEmpty())
            return {{}, failed(QStringLiteral("آدرس دریافت پیامک تنظیم نشده است."), {},
                               QStringLiteral("در «پیامک ← تنظیمات پنل ← دریافت پیامک» آدرس صندوق ورودی پنل را بگذارید."), cfg)};
        Values values = send_values(cfg, {}, {});
        // An inbox template may use login placeholders beyond those of a send, so these values are
        // added before both the request and the summary are formed.
        values += _auth_values(cfg);
        const Request request =
            form_request(cfg.inbox_method, cfg.inbox_url, cfg.inbox_headers, cfg.inbox_body, values, FormMethods::AnyPost);
        const QString summary =
            summary_of(cfg.inbox_method, cfg.inbox_url, cfg.inbox_body, values, FormMethods::AnyPost, cfg);
        if (auto refused = refuse_unsafe(request, cfg.inbox_url, cfg.inbox_headers, cfg.inbox_body, summary, cfg))
            return {{}, *refused};
        const http_client::Reply reply = http_client::perform(wire_request(request, timeout), timeout, INBOX_BYTES, abort);
        // Reading the inbox sends no message, so a lost reply gets a hint about its cause and not
        // the unknown-outcome one.
        if (auto failure = exchange_failure(reply, summary, cfg, false))
            return {{}, *failure};
        const QString text = decode(reply.body, INBOX_BYTES);
        QList<Inbound> messages = parse_inbox(text);
        const QString trimmed = text.trimmed();
        SendResult r;
        r.request = summary;
        // An empty inbox is a success: "[]" or an object without messages passes, while an HTML
        // page or an empty reply is reported as not JSON.
        if (messages.isEmpty() && !trimmed.startsWith(QLatin1Char('{')) && !trimmed.startsWith(QLatin1Char('['))) {
            r.error = QStringLiteral("پاسخ پنل JSON نبود.");
            r.response = _mask(text.left(500), cfg);
            r.hint = QStringLiteral("آدرس صندوق ورودی را از مستندات پنل خودتان بررسی کنید.");
            return {{}, r};
        }
        r.ok = true;
        // Only the start of the reply is kept for display, counted in characters of the decoded
        // text; the messages were read from all of it.
        r.response = _mask(text.left(2000), cfg);
        return {messages, r};
    } catch (const std::exception& e) {
        // As in a send, a standard exception becomes a failed result, here beside an empty list.
        return {{}, library_failure(QStringLiteral("RequestError"), QString::fromUtf8(e.what()), false, {}, {}, cfg)};
    }
}

}  // namespace app::core::sms_gateway
