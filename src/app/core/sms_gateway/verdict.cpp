// Reading a panel's reply to a send: accepted, refused or not recognised,
// with the panel's message, the message's reference and a hint for the clerk.
#include "app/core/sms_gateway/internal.h"

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <limits>

namespace app::core::sms_gateway {

using detail::REPLY_BYTES;
using detail::Value;
using detail::all_decimal;
using detail::ascii_digits;
using detail::decimal_value;
using detail::decode;
using detail::parse_json;
using detail::text_form;
using detail::text_of;

namespace {

// Lower-cases a member name for dig's comparison. Pure ASCII names, the usual case, are folded
// byte by byte; one byte of 0x80 or above sends the whole name through text_of and Qt's Unicode
// lower-casing.
QString lower_key(const std::string& key)
{
    bool ascii = true;
    for (const char c : key)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii)
        return text_of(key).toLower();
    // The string starts with undefined contents, so the loop must write each position; one byte is
    // one character here only because the name is known to be ASCII.
    QString out(qsizetype(key.size()), Qt::Uninitialized);
    for (std::size_t i = 0; i < key.size(); ++i) {
        char c = key[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        out[qsizetype(i)] = QChar(c);
    }
    return out;
}

// Follows `path` down nested objects, ignoring case in names. Returns nullptr when a name is
// absent or a step is not an object. The result points into `data`, so it must not outlive that
// tree.
const Value* dig(const Value& data, const QStringList& path)
{
    const Value* current = &data;
    for (const QString& key : path) {
        if (!current->is_object())
            return nullptr;
        const Value* found = nullptr;
        const QString wanted = key.toLower();
        for (const auto& [name, value] : current->members)
            if (lower_key(name) == wanted)
                found = &value;  // the later of two same names wins
        if (!found)
            return nullptr;
        current = found;
    }
    return current;
}

// The whole-number reading of a shape's status, or nullopt.
std::optional<qint64> whole_number(const Value& v)
{
    switch (v.kind) {
    case Value::Kind::Integer:
        return v.integer;
    // A JSON true counts as 1, which meets the shapes whose success value is 1.
    case Value::Kind::Bool:
        return v.boolean ? 1 : 0;
    case Value::Kind::Float:
        // Converting a double outside the qint64 range is undefined, so the bound stays just under
        // the limit of about 9.223e18. Fractions are cut off: 1.9 reads as 1.
        if (std::isfinite(v.number) && std::fabs(v.number) < 9.2e18)
            return qint64(std::trunc(v.number));
        return std::nullopt;
    case Value::Kind::String: {
        QString t = text_of(v.text).trimmed();
        bool negative = false;
        if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
            negative = t.startsWith(QLatin1Char('-'));
            t = t.mid(1);
        }
        // Only one sign was removed, so "-5" gives -5 while "--5", an empty text or a number too
        // large for qint64 gives nullopt.
        const auto n = decimal_value(t);
        if (!n)
            return std::nullopt;
        return negative ? -*n : *n;
    }
    default:
        return std::nullopt;
    }
}

// One known reply layout: the path to its status, the number that means accepted, and the path to
// the panel's message.
struct Shape {
    QStringList status;
    qint64 success;
    QStringList message;
};

const std::array<Shape, 3>& shapes()
{
    // The order matters, since the first shape with a non-null status decides. A reply holding
    // both return.status and a top-level status is judged by the nested one, against 200.
    static const std::array<Shape, 3> table{{
        {{QStringLiteral("return"), QStringLiteral("status")}, 200, {QStringLiteral("return"), QStringLiteral("message")}},
        {{QStringLiteral("status")}, 1, {QStringLiteral("message")}},
        {{QStringLiteral("RetStatus")}, 1, {QStringLiteral("StrRetStatus")}},
    }};
    return table;
}

// Judges a parsed reply by the first shape that fits. For example, {"RetStatus": 1} is accepted
// and {"RetStatus": 0, "StrRetStatus": "x"} is refused with the message "x". Returns nullopt when
// no shape has a status, so that verdict can try its other readings.
std::optional<Verdict> verdict_of_shape(const Value& root)
{
    for (const Shape& shape : shapes()) {
        const Value* status = dig(root, shape.status);
        if (!status || status->is_null())
            continue;
        const Value* message = dig(root, shape.message);
        QString text;
        if (message && !message->is_null())
            text = text_form(*message);
        bool ok = false;
        // A status with a whole-number reading is compared only as a number; the words are tried
        // only when there is none.
        if (const auto n = whole_number(*status))
            ok = *n == shape.success;
        else
            ok = QStringList{QStringLiteral("ok"), QStringLiteral("true"), QStringLiteral("success")}.contains(
                text_form(*status).trimmed().toLower());
        return Verdict{ok, text};
    }
    return std::nullopt;
}

// Judges a reply that is nothing but a number. Positive values above 2000 are accepted as message
// references; zero, negatives and 1 to 2000 are refused as panel codes. So "2001" is accepted
// while "2000" and "-5" are refused.
std::optional<Verdict> verdict_of_number(const QString& raw)
{
    QString t = raw.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-'))) {
        negative = true;
        t = t.mid(1);
    }
    if (!all_decimal(t))
        return std::nullopt;
    QString digits = ascii_digits(t);
    // Leading zeros go but the last digit stays: "0008" becomes "8" and "000" becomes "0", which
    // the zero test relies on.
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    const bool zero = digits == QLatin1String("0");
    const QString written = (negative && !zero ? QStringLiteral("-") : QString()) + digits;
    const std::optional<qint64> n = decimal_value(digits);
    const bool positive = !negative && !zero;
    // An absent `n` means the digits overflowed qint64, because all_decimal has already passed;
    // such a long positive number is surely above 2000.
    if (positive && (!n || *n > 2000))
        return Verdict{true, {}};
    const QString hint = n ? _numeric_hint(negative ? -*n : *n) : QString();
    return Verdict{false, QStringLiteral("کد پاسخ پنل: ") + written + hint};
}

// Finds the message's reference by searching the raw text, so the reply need not be valid JSON.
// The first quoted key from the list that is followed by a word value wins: {"id": "57"} gives
// "57". Failing that, a reply made only of digits is itself the reference.
QString reference_in(const QString& raw)
{
    static const QRegularExpression key(
        QStringLiteral(R"re("(messageid|messageId|msgid|id|recId|messageIds?)"\s*:\s*"?(\w+))re"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = key.match(raw);
    if (m.hasMatch())
        return m.captured(2);
    const QString trimmed = raw.trimmed();
    bool digits = !trimmed.isEmpty();
    for (const QChar ch : trimmed)
        digits = digits && ch.isDigit();
    return digits ? trimmed : QString();
}

}  // namespace

namespace detail {

// Reads unsigned decimal digits of any script. Empty text, other characters and overflow give
// nullopt. Results are never negative, so callers can negate them without overflow.
std::optional<qint64> decimal_value(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar ch : digits) {
        if (!ch.isDigit())
            return std::nullopt;
        const int d = ch.digitValue();
        // Tested before multiplying, because signed overflow is undefined. At 922337203685477580 a
        // next digit of 7 still fits, while 8 is rejected.
        if (d < 0 || value > (std::numeric_limits<qint64>::max() - d) / 10)
            return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

// Has no size limit, unlike decimal_value, which lets verdict_of_number tell a number that is too
// long from text that is not a number.
bool all_decimal(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar ch : text)
        if (!ch.isDigit() || ch.digitValue() < 0)
            return false;
    return true;
}

// Call it only on text that passed all_decimal: a non-digit has the digit value -1 and would come
// out as "/".
QString ascii_digits(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text)
        out += QChar(u'0' + ch.digitValue());
    return out;
}

// Strings come back without JSON quotes, so status words and messages can be compared and shown
// directly; kinds without their own case are written as JSON.
QString text_form(const Value& v)
{
    switch (v.kind) {
    case Value::Kind::String:
        return text_of(v.text);
    case Value::Kind::Integer:
        return QString::number(v.integer);
    case Value::Kind::Unsigned:
        return QString::number(v.unsigned_integer);
    default:
        return text_of(json_tree::dump(v));
    }
}

// Turns a completed HTTP exchange into a SendResult, using verdict for the decision and _hint_for
// for the advice. `summary` is stored as given, so its secrets must already be masked.
SendResult judged(const http_client::Reply& reply, const QString& summary, const SmsConfig& cfg)
{
    const QString raw = decode(reply.body, REPLY_BYTES);
    const int code = reply.status;
    const Verdict v = verdict(raw, code, cfg.success);
    bool ok = false;
    bool unknown = false;
    // An unrecognised reply counts as sent only with a 2xx code and none of these words anywhere
    // in it. It is then flagged unknown, and the hint asks the clerk to check the recipient's
    // phone.
    if (!v.ok.has_value()) {
        const QString lower = raw.toLower();
        bool bad = false;
        for (const QString& word : {QStringLiteral("error"), QStringLiteral("خطا"), QStringLiteral("invalid"),
                                    QStringLiteral("failed"), QStringLiteral("unauthor")})
            bad = bad || lower.contains(word);
        ok = code >= 200 && code <= 299 && !bad;
        unknown = ok;
    } else {
        ok = *v.ok;
    }
    SendResult r;
    r.ok = ok;
    // A refusal's number (a bare "8") is a code, not the message's reference.
    r.ref = ok ? reference_in(raw) : QString();
    if (!ok) {
        if (!v.message.isEmpty())
            r.error = v.message;
        else if (!raw.trimmed().isEmpty())
            r.error = raw.trimmed().left(300);
        else
            r.error = QStringLiteral("HTTP ") + QString::number(code);
        // The message is searched along with the body because it may hold the only clue: an empty
        // reply with code 401 yields "HTTP 401", which matches the first hint rule.
        r.hint = _hint_for(v.message + QLatin1Char(' ') + raw);
    } else if (unknown) {
        r.hint = QStringLiteral("پنل با کد موفق پاسخ داد ولی شکل پاسخش برای برنامه شناخته نشد. گوشی گیرنده را بررسی کنید؛ "
                                "اگر پیامک نرسید، پاسخ خام پنل را برای پشتیبانی بفرستید.");
    }
    r.error = _mask(r.error, cfg);
    r.request = summary;
    r.response = _mask(raw, cfg);
    r.details = {{QStringLiteral("code"), code}, {QStringLiteral("panel"), v.message}, {QStringLiteral("unknown"), unknown}};
    return r;
}

}  // namespace detail

// Tries the readings from most to least specific: the configured marker, a known JSON shape, a
// bare number, then the HTTP code. The panel's own status therefore outranks the HTTP code, and
// only a 2xx reply that nothing recognises ends as nullopt.
Verdict verdict(const QString& raw, int code, const QString& success_marker)
{
    // A configured marker settles the matter alone. The match is case-sensitive, and its absence
    // means refusal with an empty message.
    if (!success_marker.isEmpty())
        return Verdict{raw.contains(success_marker), {}};
    if (const std::optional<Value> root = parse_json(raw.toUtf8()); root && root->is_object())
        if (auto v = verdict_of_shape(*root))
            return *v;
    if (auto v = verdict_of_number(raw))
        return *v;
    if (code < 200 || code >= 300)
        return Verdict{false, QStringLiteral("HTTP ") + QString::number(code)};
    return Verdict{std::nullopt, {}};
}

// Returns the hint of the first matching rule, or empty text, so the order of the rules is their
// priority.
QString _hint_for(const QString& text)
{
    struct Rule {
        QRegularExpression pattern;
        QString hint;
    };
    const auto rule = [](const char* pattern, const QString& hint) {
        return Rule{QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::UseUnicodePropertiesOption), hint};
    };
    // Compiled once, on the first call. The text is lower-cased before matching, so patterns must
    // be written in lower case. The \b marks keep a code from matching inside a longer number,
    // such as 401 in 14012.
    static const std::array<Rule, 6> rules{
        rule(R"(\b401\b|unauthor|invalid.?(api|token|key)|نامعتبر)", QStringLiteral("کلید API یا نام کاربری/کلمه عبور درست نیست.")),
        rule(R"(\b402\b|credit|اعتبار|شارژ)", QStringLiteral("اعتبار پنل پیامک شما کافی نیست.")),
        rule(R"(\b403\b|forbidden|دسترسی)", QStringLiteral("پنل اجازه ارسال نداد (خط ارسال یا IP مجاز نیست).")),
        rule(R"(\b404\b|not found)", QStringLiteral("آدرس وب‌سرویس درست نیست؛ آن را از مستندات پنل دوباره بررسی کنید.")),
        rule(R"(timed out|timeout|getaddrinfo|name or service|connection)",
             QStringLiteral("اتصال به پنل برقرار نشد (اینترنت یا فیلتر شبکه).")),
        rule(R"(certificate|ssl)", QStringLiteral("گواهی امنیتی سایت پنل تایید نشد.")),
    };
    const QString lower = text.toLower();
    for (const Rule& r : rules)
        if (r.pattern.match(lower).hasMatch())
            return r.hint;
    return {};
}

// The hint starts with its own dash separator because verdict_of_number appends it directly to the
// code.
QString _numeric_hint(qint64 n)
{
    if (n == 8)
        return QStringLiteral(" — امکان وب‌سرویس (ارسال از طریق URL) روی حساب شما فعال نیست. با یک تیکت به پشتیبانی پنل، "
                              "رایگان فعال می‌شود.");
    return {};
}

}  // namespace app::core::sms_gateway
