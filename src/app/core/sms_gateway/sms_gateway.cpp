#include "app/core/sms_gateway/sms_gateway.h"

#include "app/core/banks.h"
#include "app/core/clock.h"
#include "app/core/http_client.h"
#include "app/core/jalali.h"
#include "app/core/json_tree.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace app::core::sms_gateway {

namespace {

using json_tree::Value;

const QString BULLETS = QStringLiteral("••••");
// Stands for a secret while a summary is built: made only of characters that
// percent-encoding and JSON escaping leave as they are, so it survives both and
// is then replaced by the bullets.
const QString SECRET_TOKEN = QStringLiteral("~~velcurin-hidden-secret~~");

constexpr qsizetype REPLY_BYTES = 4000;
constexpr qsizetype ERROR_BYTES = 2000;
constexpr qsizetype INBOX_BYTES = 400000;

const QString GET = QStringLiteral("GET");
const QString POST_JSON = QStringLiteral("POST_JSON");

Preset make_preset(const QString& key, const QString& title)
{
    Preset p;
    p.key = key;
    p.title = title;
    return p;
}

QList<Preset> build_presets()
{
    QList<Preset> out;
    Preset custom = make_preset(QStringLiteral("custom"), QStringLiteral("سایر پنل‌ها (آدرس دستی)"));
    custom.method = GET;
    custom.needs = {QStringLiteral("url")};
    custom.hint = QStringLiteral("آدرس وب‌سرویس پنل خود را از مستندات آن کپی کنید و به‌جای مقادیر، این کلیدها را بگذارید:\n"
                                 "{username} {password} {apikey} {sender} {to} {text}\n"
                                 "نمونه: https://panel.example.com/api/send?username={username}&password={password}"
                                 "&from={sender}&to={to}&text={text}");
    out << custom;

    Preset kavenegar = make_preset(QStringLiteral("kavenegar"), QStringLiteral("کاوه‌نگار (Kavenegar)"));
    kavenegar.method = GET;
    kavenegar.url = QStringLiteral("https://api.kavenegar.com/v1/{apikey}/sms/send.json?receptor={to}&sender={sender}&message={text}");
    kavenegar.needs = {QStringLiteral("apikey")};
    kavenegar.hint = QStringLiteral("فقط «کلید API» و «شماره خط» را وارد کنید.");
    kavenegar.inbox_url = QStringLiteral("https://api.kavenegar.com/v1/{apikey}/sms/receive.json?linenumber={sender}&isread=0");
    kavenegar.inbox_method = GET;
    out << kavenegar;

    Preset meli = make_preset(QStringLiteral("melipayamak"), QStringLiteral("ملی پیامک / فراپیامک"));
    meli.method = QStringLiteral("POST");
    meli.url = QStringLiteral("https://rest.payamak-panel.com/api/SendSMS/SendSMS");
    meli.body = QStringLiteral("username={username}&password={password}&to={to}&from={sender}&text={text}&isflash=false");
    meli.needs = {QStringLiteral("username"), QStringLiteral("password")};
    meli.hint = QStringLiteral("نام کاربری و کلمه عبور پنل و شماره خط ارسال را وارد کنید.");
    meli.inbox_url = QStringLiteral("https://rest.payamak-panel.com/api/ReceiveSMS/GetMessages");
    meli.inbox_method = QStringLiteral("POST");
    meli.inbox_body = QStringLiteral("username={username}&password={password}&location=1&from={sender}&index=0&count=100");
    out << meli;

    Preset raygan = make_preset(QStringLiteral("raygansms"),
                                QStringLiteral("رایگان اس‌ام‌اس (RayganSMS) و پنل‌های هم‌خانواده (ترز)"));
    raygan.method = GET;
    raygan.url = QStringLiteral("https://raygansms.com/SendMessageWithUrl.ashx?Username={username}&Password={password}"
                                "&PhoneNumber={sender}&MessageBody={text}&RecNumber={to}&Smsclass=1");
    raygan.needs = {QStringLiteral("username"), QStringLiteral("password")};
    raygan.hint = QStringLiteral("نام کاربری و کلمه عبور پنل و شماره خط ارسال را وارد کنید؛ آدرس وب‌سرویس خودش پر می‌شود.\n"
                                 "اگر پاسخ «۸» گرفتید، یعنی امکان وب‌سرویس روی حساب شما فعال نیست؛ با یک تیکت به پشتیبانی پنل، رایگان فعال می‌شود.");
    raygan.inbox_url = QStringLiteral("https://raygansms.com/api/smsAPI/ReceiveMessages");
    raygan.inbox_method = POST_JSON;
    raygan.inbox_body = QStringLiteral(R"({"PhoneNumber":"{sender}","StartDate":{start},"EndDate":{end},"Page":"1"})");
    raygan.inbox_headers = QStringLiteral("Authorization: {basic}\nAccept: application/json");
    out << raygan;

    Preset smsir = make_preset(QStringLiteral("smsir"), QStringLiteral("اس‌ام‌اس‌آی‌آر (sms.ir)"));
    smsir.method = POST_JSON;
    smsir.url = QStringLiteral("https://api.sms.ir/v1/send/bulk");
    smsir.body = QStringLiteral(R"({"lineNumber": "{sender}", "messageText": "{text}", "mobiles": ["{to}"]})");
    smsir.headers = QStringLiteral("x-api-key: {apikey}\nAccept: application/json");
    smsir.needs = {QStringLiteral("apikey")};
    smsir.hint = QStringLiteral("کلید API و شماره خط را وارد کنید.");
    smsir.inbox_url = QStringLiteral("https://api.sms.ir/v1/receive/latest?count=100");
    smsir.inbox_method = GET;
    smsir.inbox_headers = smsir.headers;
    out << smsir;
    return out;
}

// ---- small text helpers

// The integer written by `digits` (decimal digits of any script, nothing
// else), or nullopt when it is not one or does not fit.
std::optional<qint64> decimal_value(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar ch : digits) {
        if (!ch.isDigit())
            return std::nullopt;
        const int d = ch.digitValue();
        if (d < 0 || value > (std::numeric_limits<qint64>::max() - d) / 10)
            return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

bool all_decimal(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar ch : text)
        if (!ch.isDigit() || ch.digitValue() < 0)
            return false;
    return true;
}

QString ascii_digits(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text)
        out += QChar(u'0' + ch.digitValue());
    return out;
}

QString json_escape(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        case u'\b':
            out += QLatin1String("\\b");
            break;
        case u'\f':
            out += QLatin1String("\\f");
            break;
        default:
            if (c < 0x20)
                out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    return out;
}

QString percent(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString decode(const QByteArray& bytes, qsizetype limit)
{
    return QString::fromUtf8(bytes.left(limit));
}

Values escaped_for_json(const Values& values)
{
    Values out;
    out.reserve(values.size());
    for (const auto& [k, v] : values)
        out.append({k, json_escape(v)});
    return out;
}

QString upper_method(const QString& method)
{
    const QString m = method.toUpper();
    return m.isEmpty() ? GET : m;
}

bool sends_body(const QString& method)
{
    return method.startsWith(QLatin1String("POST"));
}

// ---- JSON helpers on the order-keeping tree

QString text_of(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A value as text: a string as it is, an integer in decimal, anything else as
// compact JSON (so never digits alone).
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

QString lower_key(const std::string& key)
{
    bool ascii = true;
    for (const char c : key)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii)
        return text_of(key).toLower();
    QString out(qsizetype(key.size()), Qt::Uninitialized);
    for (std::size_t i = 0; i < key.size(); ++i) {
        char c = key[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        out[qsizetype(i)] = QChar(c);
    }
    return out;
}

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
    case Value::Kind::Bool:
        return v.boolean ? 1 : 0;
    case Value::Kind::Float:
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
        const auto n = decimal_value(t);
        if (!n)
            return std::nullopt;
        return negative ? -*n : *n;
    }
    default:
        return std::nullopt;
    }
}

struct Shape {
    QStringList status;
    qint64 success;
    QStringList message;
};

const std::array<Shape, 3>& shapes()
{
    static const std::array<Shape, 3> table{{
        {{QStringLiteral("return"), QStringLiteral("status")}, 200, {QStringLiteral("return"), QStringLiteral("message")}},
        {{QStringLiteral("status")}, 1, {QStringLiteral("message")}},
        {{QStringLiteral("RetStatus")}, 1, {QStringLiteral("StrRetStatus")}},
    }};
    return table;
}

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
        if (const auto n = whole_number(*status))
            ok = *n == shape.success;
        else
            ok = QStringList{QStringLiteral("ok"), QStringLiteral("true"), QStringLiteral("success")}.contains(
                text_form(*status).trimmed().toLower());
        return Verdict{ok, text};
    }
    return std::nullopt;
}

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
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    const bool zero = digits == QLatin1String("0");
    const QString written = (negative && !zero ? QStringLiteral("-") : QString()) + digits;
    const std::optional<qint64> n = decimal_value(digits);
    const bool positive = !negative && !zero;
    if (positive && (!n || *n > 2000))
        return Verdict{true, {}};
    const QString hint = n ? _numeric_hint(negative ? -*n : *n) : QString();
    return Verdict{false, QStringLiteral("کد پاسخ پنل: ") + written + hint};
}

// ---- headers, summary and the credential checks

struct Formed {
    Request request;
    QString summary;  // masked
};

QList<QPair<QString, QString>> parse_headers(const QString& templ, const Values& values)
{
    QList<QPair<QString, QString>> headers;
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|\\r|\\n"));
    for (const QString& line : templ.split(breaks)) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString name = line.left(colon).trimmed();
        const QString value = _fill(line.mid(colon + 1).trimmed(), values, false);
        bool replaced = false;
        for (auto& header : headers)
            if (header.first == name) {
                header.second = value;
                replaced = true;
            }
        if (!replaced)
            headers.append({name, value});
    }
    return headers;
}

void add_content_type(QList<QPair<QString, QString>>& headers, const QString& type)
{
    for (const auto& header : headers)
        if (header.first == QLatin1String("Content-Type"))
            return;
    headers.append({QStringLiteral("Content-Type"), type});
}

// Which methods carry a form body: a send request only "POST" itself, an inbox
// request any method that begins with "POST".
enum class FormMethods { PostOnly, AnyPost };

bool is_form(const QString& method, FormMethods forms)
{
    return method != POST_JSON
           && (forms == FormMethods::AnyPost ? sends_body(method) : method == QLatin1String("POST"));
}

QString form_body(const QString& method, const QString& templ, const Values& values, FormMethods forms)
{
    if (method == POST_JSON)
        return _fill(templ.isEmpty() ? QStringLiteral("{}") : templ, escaped_for_json(values), false);
    if (is_form(method, forms))
        return templ.isEmpty() ? QString() : _fill(templ, values, true);
    return {};
}

Request form_request(const QString& method_field, const QString& url, const QString& headers_templ,
                     const QString& body_templ, const Values& values, FormMethods forms)
{
    Request r;
    r.method = upper_method(method_field);
    r.url = _fill(url, values, true);
    r.headers = parse_headers(headers_templ, values);
    r.body = form_body(r.method, body_templ, values, forms);
    if (r.method == POST_JSON)
        add_content_type(r.headers, QStringLiteral("application/json"));
    else if (is_form(r.method, forms))
        add_content_type(r.headers, QStringLiteral("application/x-www-form-urlencoded"));
    return r;
}

Values hide_secrets(Values values)
{
    for (auto& [key, value] : values)
        if (key == QLatin1String("password") || key == QLatin1String("apikey") || key == QLatin1String("basic"))
            value = SECRET_TOKEN;
    return values;
}

// The summary the user sees: the request built again with every secret
// placeholder standing for bullets (whatever the secret's length and however
// it would have been encoded), then masked for secrets typed in as they are.
QString summary_of(const QString& method_field, const QString& url, const QString& body_templ,
                   const Values& values, FormMethods forms, const SmsConfig& cfg)
{
    const Values hidden = hide_secrets(values);
    const QString method = upper_method(method_field);
    QString summary = method + QLatin1Char(' ') + _fill(url, hidden, true);
    const QString body = form_body(method, body_templ, hidden, forms);
    if (!body.isEmpty())
        summary += QStringLiteral("\nbody: ") + body;
    summary.replace(SECRET_TOKEN, BULLETS);
    return _mask(summary, cfg);
}

// Credentials go to a panel only over an encrypted connection.
bool credentials_in_clear(const QString& url, const QString& headers, const QString& body, const QString& method)
{
    if (!url.trimmed().startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        return false;
    QString used = url + headers;
    if (sends_body(upper_method(method)))
        used += body;
    for (const char* p : {"{password}", "{apikey}", "{basic}"})
        if (used.contains(QLatin1String(p)))
            return true;
    return false;
}

QString broken_header(const QList<QPair<QString, QString>>& headers)
{
    for (const auto& [name, value] : headers) {
        const QString both = name + value;
        if (both.contains(QLatin1Char('\r')) || both.contains(QLatin1Char('\n')) || both.contains(QChar(0)))
            return name;
    }
    return {};
}

SendResult failed(const QString& error, const QString& request, const QString& hint, const SmsConfig& cfg)
{
    SendResult r;
    r.ok = false;
    r.error = _mask(error, cfg);
    r.request = request;
    r.hint = hint;
    return r;
}

// Refusals made before anything goes out: nullopt when the request may be sent.
std::optional<SendResult> refuse_unsafe(const Request& request, const QString& url_templ, const QString& headers_templ,
                                        const QString& body_templ, const QString& summary, const SmsConfig& cfg)
{
    if (credentials_in_clear(url_templ, headers_templ, body_templ, request.method))
        return failed(QStringLiteral("آدرس پنل باید با https شروع شود تا اطلاعات ورود رمزنگاری‌شده برود."), summary, {}, cfg);
    const QString bad = broken_header(request.headers);
    if (!bad.isNull()) {
        QString shown = bad;
        shown.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QChar(0), QLatin1Char(' '));
        return failed(QStringLiteral("هدر «%1» شکست خط دارد و فرستاده نشد.").arg(shown), summary, {}, cfg);
    }
    return std::nullopt;
}

http_client::Request wire_request(const Request& r, int timeout)
{
    http_client::Request w;
    w.total_timeout = std::max(timeout, 1) * DEADLINE_FACTOR;
    w.url = r.url.toUtf8();
    w.post = sends_body(r.method);
    for (const auto& [name, value] : r.headers)
        w.headers.append({name.toUtf8(), value.toUtf8()});
    if (w.post)
        w.body = r.body.toUtf8();
    return w;
}

// What the clerk reads of an exchange that failed, by the library's kind of
// failure; the library's own words go to the program log.
QString exchange_error(const QString& kind, bool request_sent)
{
    if (kind == QLatin1String("Timeout"))
        return QStringLiteral("پنل پیامک در مهلت تعیین‌شده پاسخ نداد.");
    if (kind == QLatin1String("ConnectionError"))
        return request_sent ? QStringLiteral("اتصال به پنل پیش از رسیدن پاسخ قطع شد.")
                            : QStringLiteral("اتصال به پنل برقرار نشد.");
    if (kind == QLatin1String("NameResolutionError"))
        return QStringLiteral("نشانی پنل پیامک پیدا نشد.");
    if (kind == QLatin1String("SSLError"))
        return QStringLiteral("اتصال امن به پنل پیامک برقرار نشد.");
    if (kind == QLatin1String("InvalidURL"))
        return QStringLiteral("آدرس وب‌سرویس پنل درست نیست.");
    if (kind == QLatin1String("Aborted") || kind == QLatin1String("Stopped"))
        return QStringLiteral("تبادل با پنل پیش از پایان متوقف شد.");
    return QStringLiteral("درخواست به پنل انجام نشد.");
}

// A failure of the library (or of this program) with its kind and words.
SendResult library_failure(const QString& kind, const QString& words, bool request_sent, const QString& summary,
                           const QString& hint, const SmsConfig& cfg)
{
    SendResult r = failed(exchange_error(kind, request_sent), summary, hint, cfg);
    r.error_kind = kind;
    r.detail = _mask(kind + QStringLiteral(": ") + words, cfg);
    return r;
}

// The two failure rows every exchange shares: nullopt when a 2xx reply came.
// Only a send (`sending`) can leave a message whose fate is unknown.
std::optional<SendResult> exchange_failure(const http_client::Reply& reply, const QString& summary,
                                           const SmsConfig& cfg, bool sending)
{
    if (!reply.exchanged) {
        const QString words = reply.error_kind + QStringLiteral(": ") + reply.error_message;
        // Once the request is out, only the panel knows what it did with it.
        const bool uncertain = reply.request_sent && reply.error_kind != QLatin1String("Stopped");
        SendResult r = library_failure(reply.error_kind, reply.error_message, reply.request_sent, summary,
                                       sending && uncertain ? UNKNOWN_OUTCOME_HINT : _hint_for(words), cfg);
        r.uncertain = uncertain;
        return r;
    }
    if (reply.status >= 200 && reply.status <= 299)
        return std::nullopt;
    const QString error = (QStringLiteral("HTTP ") + QString::number(reply.status) + QLatin1Char(' ') + reply.reason).trimmed();
    const QString response = decode(reply.body, ERROR_BYTES);
    SendResult r = failed(error, summary, _hint_for(error + QLatin1Char(' ') + response), cfg);
    r.response = _mask(response, cfg);
    r.details = {{QStringLiteral("code"), reply.status}};
    return r;
}

Values send_values(const SmsConfig& cfg, const QString& to, const QString& text)
{
    return {{QStringLiteral("username"), cfg.username}, {QStringLiteral("password"), cfg.password},
            {QStringLiteral("apikey"), cfg.api_key},     {QStringLiteral("sender"), cfg.sender},
            {QStringLiteral("to"), to},                   {QStringLiteral("text"), text}};
}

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

SendResult judged(const http_client::Reply& reply, const QString& summary, const SmsConfig& cfg)
{
    const QString raw = decode(reply.body, REPLY_BYTES);
    const int code = reply.status;
    const Verdict v = verdict(raw, code, cfg.success);
    bool ok = false;
    bool unknown = false;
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

// ---- inbox

const std::array<const char*, 8> FROM_KEYS{"sender", "from", "number", "mobile", "phone", "msisdn", "originator", "sendernumber"};
const std::array<const char*, 7> TEXT_KEYS{"message", "messagetext", "text", "body", "content", "msg", "msgbody"};
const std::array<const char*, 6> DATE_KEYS{"date", "datetime", "receiveddate", "receivedat", "senddate", "time"};
const std::array<const char*, 5> ID_KEYS{"messageid", "msgid", "id", "recid", "messageids"};

constexpr std::size_t KEY_COUNT = FROM_KEYS.size() + TEXT_KEYS.size() + DATE_KEYS.size() + ID_KEYS.size();

// Which vocabulary slot a member name falls in once lower-cased and rid of
// underscores, or -1.
int slot_of(const std::string& name)
{
    std::string view;
    view.reserve(name.size());
    bool ascii = true;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) {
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
    static const std::unordered_map<std::string_view, int> vocabulary = [] {
        std::unordered_map<std::string_view, int> out;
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

bool present(const Value* v)
{
    return v && !v->is_null() && !(v->is_string() && v->text.empty());
}

// The mobile number that the ASCII digits `d` stand for: "0098" or (from 12
// digits on) "98" in front become "0"; ten digits starting with 9 gain a 0.
std::optional<QString> mobile_from_digits(std::string_view d)
{
    std::string_view rest = d;
    bool zero = false;
    if (d.substr(0, 4) == "0098") {
        zero = true;
        rest = d.substr(4);
    } else if (d.substr(0, 2) == "98" && d.size() >= 12) {
        zero = true;
        rest = d.substr(2);
    } else if (d.size() == 10 && d.front() == '9') {
        zero = true;
    }
    if (rest.size() + (zero ? 1 : 0) != 11)
        return std::nullopt;
    QString out;
    out.reserve(11);
    if (zero)
        out += QLatin1Char('0');
    out += QLatin1String(rest.data(), qsizetype(rest.size()));
    if (!out.startsWith(QLatin1String("09")))
        return std::nullopt;
    return out;
}

// A sender value read straight from its UTF-8 text when it holds Latin,
// Persian or Arabic-Indic digits only besides ASCII; anything else goes the
// general way. Thousands of messages a reply make the difference.
std::optional<QString> sender_of(const Value& v)
{
    if (v.kind == Value::Kind::Integer) {
        // Only the digits count, not the sign.
        const auto magnitude = v.integer < 0 ? 0 - std::uint64_t(v.integer) : std::uint64_t(v.integer);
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
            const auto next = static_cast<unsigned char>(i + 1 < s.size() ? s[i + 1] : 0);
            if (c == 0xDB && next >= 0xB0 && next <= 0xB9)
                d = next - 0xB0;
            else if (c == 0xD9 && next >= 0xA0 && next <= 0xA9)
                d = next - 0xA0;
            else
                return normalize_mobile(text_of(s));
            ++i;
        }
        if (d < 0)
            continue;
        if (count == sizeof digits)
            return std::nullopt;  // far more digits than any mobile number
        digits[count++] = char('0' + d);
    }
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

void walk(const Value& node, QList<Inbound>& out)
{
    if (node.is_array()) {
        for (const Value& item : node.items)
            walk(item, out);
        return;
    }
    if (!node.is_object())
        return;
    std::array<const Value*, KEY_COUNT> view{};
    for (const auto& [name, value] : node.members)
        if (const int slot = slot_of(name); slot >= 0)
            view[std::size_t(slot)] = &value;
    std::size_t base = 0;
    std::optional<QString> mobile;
    for (std::size_t i = 0; i < FROM_KEYS.size(); ++i)
        if (const Value* v = view[base + i]; v && truthy(*v)) {
            mobile = sender_of(*v);
            break;
        }
    base += FROM_KEYS.size();
    QString text;
    for (std::size_t i = 0; i < TEXT_KEYS.size() && text.isEmpty(); ++i)
        if (const Value* v = view[base + i]; v && v->is_string())
            text = text_of(v->text).trimmed();
    base += TEXT_KEYS.size();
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

std::optional<Value> parse_json(const QByteArray& utf8)
{
    return json_tree::parse(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

}  // namespace

// ---- presets and configuration

QString global_init()
{
    return http_client::global_init();
}

void _set_ca_file(const QString& path)
{
    http_client::set_ca_file(path);
}

const QList<Preset>& PROVIDERS()
{
    static const QList<Preset> presets = build_presets();
    return presets;
}

const Preset* provider_preset(const QString& key)
{
    for (const Preset& p : PROVIDERS())
        if (p.key == key)
            return &p;
    return nullptr;
}

const QList<QPair<QString, QString>>& PROVIDER_HOSTS()
{
    static const QList<QPair<QString, QString>> hosts{
        {QStringLiteral("raygansms.com"), QStringLiteral("raygansms")},
        {QStringLiteral("smspanel.trez.ir"), QStringLiteral("raygansms")},
        {QStringLiteral("panel.trez.ir"), QStringLiteral("raygansms")},
        {QStringLiteral("trez.ir"), QStringLiteral("raygansms")},
        {QStringLiteral("api.kavenegar.com"), QStringLiteral("kavenegar")},
        {QStringLiteral("kavenegar.com"), QStringLiteral("kavenegar")},
        {QStringLiteral("rest.payamak-panel.com"), QStringLiteral("melipayamak")},
        {QStringLiteral("payamak-panel.com"), QStringLiteral("melipayamak")},
        {QStringLiteral("api.sms.ir"), QStringLiteral("smsir")},
        {QStringLiteral("sms.ir"), QStringLiteral("smsir")},
    };
    return hosts;
}

QString guess_provider(const QString& url)
{
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    if (!parsed.isValid())
        return {};
    QString host = parsed.host().toLower();
    if (host.startsWith(QLatin1String("www.")))
        host = host.mid(4);
    if (host.isEmpty())
        return {};
    for (const auto& [name, key] : PROVIDER_HOSTS())
        if (name == host)
            return key;
    return {};
}

SmsConfig SmsConfig::from_settings(const std::function<QString(const QString&, const QString&)>& get)
{
    SmsConfig c;
    const auto read = [&get](const char* key) { return get(QString::fromLatin1(key), QString()).trimmed(); };
    QString provider = get(QStringLiteral("sms_provider"), QStringLiteral("custom"));
    if (provider.isEmpty())
        provider = QStringLiteral("custom");
    c.provider = provider.trimmed();
    const Preset* preset = provider_preset(c.provider);
    if (!preset)
        preset = provider_preset(QStringLiteral("custom"));
    const auto pick = [](const QString& saved, const QString& fallback) { return saved.isEmpty() ? fallback : saved; };
    const auto method_of = [](const QString& m) { return m.isEmpty() ? GET : m; };
    c.inbox_url = pick(read("sms_inbox_url"), preset->inbox_url);
    c.inbox_method = pick(read("sms_inbox_method").toUpper(), method_of(preset->inbox_method));
    c.inbox_body = pick(read("sms_inbox_body"), preset->inbox_body);
    c.inbox_headers = pick(read("sms_inbox_headers"), preset->inbox_headers);
    c.url = pick(read("sms_url"), preset->url);
    c.method = pick(read("sms_method").toUpper(), method_of(preset->method));
    c.username = read("sms_username");
    c.password = read("sms_password");
    c.api_key = read("sms_api_key");
    c.sender = read("sms_sender");
    c.body = pick(read("sms_body"), preset->body);
    c.headers = pick(read("sms_headers"), preset->headers);
    c.success = pick(read("sms_success"), preset->success);
    return c;
}

const QStringList& SmsConfig::field_names()
{
    static const QStringList names{
        QStringLiteral("provider"), QStringLiteral("url"),       QStringLiteral("method"),
        QStringLiteral("username"), QStringLiteral("password"),  QStringLiteral("api_key"),
        QStringLiteral("sender"),   QStringLiteral("body"),      QStringLiteral("headers"),
        QStringLiteral("success"),  QStringLiteral("inbox_url"), QStringLiteral("inbox_method"),
        QStringLiteral("inbox_body"), QStringLiteral("inbox_headers")};
    return names;
}

namespace {

std::array<QString SmsConfig::*, 14> field_members()
{
    return {&SmsConfig::provider, &SmsConfig::url,       &SmsConfig::method,       &SmsConfig::username,
            &SmsConfig::password, &SmsConfig::api_key,   &SmsConfig::sender,       &SmsConfig::body,
            &SmsConfig::headers,  &SmsConfig::success,   &SmsConfig::inbox_url,    &SmsConfig::inbox_method,
            &SmsConfig::inbox_body, &SmsConfig::inbox_headers};
}

}  // namespace

SmsConfig SmsConfig::from_map(const QVariantMap& fields)
{
    SmsConfig c;
    const auto members = field_members();
    for (std::size_t i = 0; i < members.size(); ++i) {
        const QString& name = field_names()[qsizetype(i)];
        if (fields.contains(name))
            c.*members[i] = fields.value(name).toString();
    }
    return c;
}

QVariantMap SmsConfig::to_map() const
{
    QVariantMap out;
    const auto members = field_members();
    for (std::size_t i = 0; i < members.size(); ++i)
        out.insert(field_names()[qsizetype(i)], this->*members[i]);
    return out;
}

QStringList SmsConfig::missing() const
{
    QStringList out;
    if (url.isEmpty())
        out << QStringLiteral("آدرس وب‌سرویس پنل");
    const Preset* preset = provider_preset(provider);
    if (!preset)
        preset = provider_preset(QStringLiteral("custom"));
    const QStringList& needs = preset->needs;
    if (needs.contains(QLatin1String("apikey")) && api_key.isEmpty())
        out << QStringLiteral("کلید API");
    if (needs.contains(QLatin1String("username")) && username.isEmpty())
        out << QStringLiteral("نام کاربری");
    if (needs.contains(QLatin1String("password")) && password.isEmpty())
        out << QStringLiteral("کلمه عبور");
    if ((url + body + headers).contains(QLatin1String("{sender}")) && sender.isEmpty())
        out << QStringLiteral("شماره خط ارسال");
    if (!url.isEmpty() && method.toUpper() == GET) {
        if (!url.contains(QLatin1String("{to}")))
            out << QStringLiteral("جای شماره گیرنده در آدرس، یعنی {to}");
        if (!url.contains(QLatin1String("{text}")))
            out << QStringLiteral("جای متن پیامک در آدرس، یعنی {text}");
    }
    return out;
}

// ---- building and sending

std::optional<QString> normalize_mobile(const QVariant& raw)
{
    // Stored numbers are nearly all in the normal form already: take them as
    // they stand without converting digits.
    if (raw.typeId() == QMetaType::QString) {
        const QString text = raw.toString();
        if (text.size() == 11 && text.startsWith(QLatin1String("09")) &&
            std::all_of(text.cbegin(), text.cend(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; }))
            return text;
    }
    return mobile_from_digits(banks::digits(raw.toString()).toLatin1().toStdString());
}

QString _fill(const QString& templ, const Values& values, bool quote)
{
    QString out = templ;
    for (const auto& [key, value] : values) {
        const QString placeholder = QLatin1Char('{') + key + QLatin1Char('}');
        if (!out.contains(placeholder))
            continue;
        out.replace(placeholder, quote ? percent(value) : value);
    }
    return out;
}

Values _auth_values(const SmsConfig& cfg)
{
    const qint64 now = clock::now().toSecsSinceEpoch();
    const QByteArray pair = (cfg.username + QLatin1Char(':') + cfg.password).toUtf8();
    return {{QStringLiteral("basic"), QStringLiteral("Basic ") + QString::fromLatin1(pair.toBase64())},
            {QStringLiteral("start"), QString::number(now - 259200)},
            {QStringLiteral("end"), QString::number(now)},
            {QStringLiteral("now"), QString::number(now)}};
}

QString _mask(const QString& summary, const SmsConfig& cfg)
{
    QString out = summary;
    for (const QString& secret : {cfg.password, cfg.api_key}) {
        const QString value = secret.trimmed();
        if (value.size() < 3)
            continue;
        for (const QString& form : {value, percent(value), json_escape(value)})
            out.replace(form, BULLETS);
    }
    // A panel may echo the Authorization value back.
    if (cfg.password.trimmed().size() >= 3) {
        const QString basic =
            QString::fromLatin1((cfg.username + QLatin1Char(':') + cfg.password).toUtf8().toBase64());
        out.replace(basic, BULLETS);
    }
    return out;
}

Request build_request(const SmsConfig& cfg, const QString& to, const QString& text)
{
    return form_request(cfg.method, cfg.url, cfg.headers, cfg.body, send_values(cfg, to, text), FormMethods::PostOnly);
}

SendResult send(const SmsConfig& cfg, const QVariant& to, const QString& text, int timeout, const AbortTest& abort)
{
    try {
        const std::optional<QString> number = normalize_mobile(to);
        if (!number)
            return failed(QStringLiteral("شماره موبایل نامعتبر: ") + to.toString(), {},
                          QStringLiteral("شماره باید ۱۱ رقم و با ۰۹ شروع شود."), cfg);
        const QStringList missing = cfg.missing();
        if (!missing.isEmpty())
            return failed(QStringLiteral("تنظیمات پیامک کامل نیست: ") + missing.join(QStringLiteral("، ")), {},
                          QStringLiteral("از «پیامک ← تنظیمات» اطلاعات پنل را کامل کنید."), cfg);
        const Values values = send_values(cfg, *number, text);
        const Request request = form_request(cfg.method, cfg.url, cfg.headers, cfg.body, values, FormMethods::PostOnly);
        const QString summary = summary_of(cfg.method, cfg.url, cfg.body, values, FormMethods::PostOnly, cfg);
        if (auto refused = refuse_unsafe(request, cfg.url, cfg.headers, cfg.body, summary, cfg))
            return *refused;
        const http_client::Reply reply = http_client::perform(wire_request(request, timeout), timeout, REPLY_BYTES, abort);
        if (auto failure = exchange_failure(reply, summary, cfg, true))
            return *failure;
        return judged(reply, summary, cfg);
    } catch (const std::exception& e) {
        return library_failure(QStringLiteral("RequestError"), QString::fromUtf8(e.what()), false, {}, {}, cfg);
    }
}

// ---- reply verdict

Verdict verdict(const QString& raw, int code, const QString& success_marker)
{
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

QString _hint_for(const QString& text)
{
    struct Rule {
        QRegularExpression pattern;
        QString hint;
    };
    const auto rule = [](const char* pattern, const QString& hint) {
        return Rule{QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::UseUnicodePropertiesOption), hint};
    };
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

QString _numeric_hint(qint64 n)
{
    if (n == 8)
        return QStringLiteral(" — امکان وب‌سرویس (ارسال از طریق URL) روی حساب شما فعال نیست. با یک تیکت به پشتیبانی پنل، "
                              "رایگان فعال می‌شود.");
    return {};
}

// ---- inbox

QString _when(const QVariant& raw)
{
    if (raw.isNull() || (raw.typeId() == QMetaType::QString && raw.toString().isEmpty()))
        return {};
    const QString t = raw.toString().trimmed();
    if (t.size() < 9 || !all_decimal(t))
        return t;
    const std::optional<qint64> value = decimal_value(t);
    if (!value)
        return t;
    qint64 seconds = *value;
    if (seconds > 1000000000000LL)
        seconds /= 1000;
    // Past the year 9999 the calendar conversion has no answer: keep the text.
    if (seconds > 253402300799LL)
        return t;
    // The C library's conversion to local time: the same answer as QDateTime's,
    // at a fraction of its cost for a reply of thousands of messages.
    const std::time_t moment = std::time_t(seconds);
    std::tm local{};
    if (!localtime_r(&moment, &local) || local.tm_year + 1900 > 9999)
        return t;
    char clock_text[16];
    std::snprintf(clock_text, sizeof clock_text, "%02d:%02d", local.tm_hour, local.tm_min);
    try {
        return jalali::from_gregorian(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)) + QLatin1Char(' ')
               + QLatin1String(clock_text);
    } catch (...) {
        return t;
    }
}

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
        values += _auth_values(cfg);
        const Request request =
            form_request(cfg.inbox_method, cfg.inbox_url, cfg.inbox_headers, cfg.inbox_body, values, FormMethods::AnyPost);
        const QString summary =
            summary_of(cfg.inbox_method, cfg.inbox_url, cfg.inbox_body, values, FormMethods::AnyPost, cfg);
        if (auto refused = refuse_unsafe(request, cfg.inbox_url, cfg.inbox_headers, cfg.inbox_body, summary, cfg))
            return {{}, *refused};
        const http_client::Reply reply = http_client::perform(wire_request(request, timeout), timeout, INBOX_BYTES, abort);
        if (auto failure = exchange_failure(reply, summary, cfg, false))
            return {{}, *failure};
        const QString text = decode(reply.body, INBOX_BYTES);
        QList<Inbound> messages = parse_inbox(text);
        const QString trimmed = text.trimmed();
        SendResult r;
        r.request = summary;
        if (messages.isEmpty() && !trimmed.startsWith(QLatin1Char('{')) && !trimmed.startsWith(QLatin1Char('['))) {
            r.error = QStringLiteral("پاسخ پنل JSON نبود.");
            r.response = _mask(text.left(500), cfg);
            r.hint = QStringLiteral("آدرس صندوق ورودی را از مستندات پنل خودتان بررسی کنید.");
            return {{}, r};
        }
        r.ok = true;
        r.response = _mask(text.left(2000), cfg);
        return {messages, r};
    } catch (const std::exception& e) {
        return {{}, library_failure(QStringLiteral("RequestError"), QString::fromUtf8(e.what()), false, {}, {}, cfg)};
    }
}

}  // namespace app::core::sms_gateway
