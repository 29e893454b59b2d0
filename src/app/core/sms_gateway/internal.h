#pragma once
// What the parts of the panel gateway share: the byte caps, the method names,
// text and JSON helpers, request forming and summaries, and the exchange's
// failure rows that a send and an inbox read have in common.

#include "app/core/http_client.h"
#include "app/core/json_tree.h"
#include "app/core/sms_gateway/sms_gateway.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <string_view>

namespace app::core::sms_gateway::detail {

using json_tree::Value;

inline constexpr qsizetype REPLY_BYTES = 4000;

inline const QString GET = QStringLiteral("GET");
inline const QString POST_JSON = QStringLiteral("POST_JSON");

// ---- text

// The integer written by `digits` (decimal digits of any script, nothing
// else), or nullopt when it is not one or does not fit.
std::optional<qint64> decimal_value(QStringView digits);
bool all_decimal(QStringView text);
QString ascii_digits(QStringView text);
QString json_escape(const QString& text);
QString percent(const QString& text);

inline QString decode(const QByteArray& bytes, qsizetype limit)
{
    return QString::fromUtf8(bytes.left(limit));
}

QString upper_method(const QString& method);
bool sends_body(const QString& method);

// The ASCII digits `d` as a mobile number: "0098" or (from 12 digits on) "98"
// in front become "0"; ten digits starting with 9 gain a 0.
std::optional<QString> mobile_from_digits(std::string_view d);

// ---- JSON on the order-keeping tree

inline QString text_of(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A value as text: a string as it is, an integer in decimal, anything else as
// compact JSON (so never digits alone).
QString text_form(const Value& v);

inline std::optional<Value> parse_json(const QByteArray& utf8)
{
    return json_tree::parse(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

// ---- forming a request

// Which methods carry a form body: a send request only "POST" itself, an inbox
// request any method that begins with "POST".
enum class FormMethods { PostOnly, AnyPost };

QString form_body(const QString& method, const QString& templ, const Values& values, FormMethods forms);
Request form_request(const QString& method_field, const QString& url, const QString& headers_templ,
                     const QString& body_templ, const Values& values, FormMethods forms);
Values send_values(const SmsConfig& cfg, const QString& to, const QString& text);

// The summary the user sees: the request built again with every secret
// placeholder standing for bullets (whatever the secret's length and however
// it would have been encoded), then masked for secrets typed in as they are.
QString summary_of(const QString& method_field, const QString& url, const QString& body_templ,
                   const Values& values, FormMethods forms, const SmsConfig& cfg);

// ---- the exchange

SendResult failed(const QString& error, const QString& request, const QString& hint, const SmsConfig& cfg);
// Refusals made before anything goes out: nullopt when the request may be sent.
std::optional<SendResult> refuse_unsafe(const Request& request, const QString& url_templ, const QString& headers_templ,
                                        const QString& body_templ, const QString& summary, const SmsConfig& cfg);
http_client::Request wire_request(const Request& r, int timeout);
// A failure of the library (or of this program) with its kind and words.
SendResult library_failure(const QString& kind, const QString& words, bool request_sent, const QString& summary,
                           const QString& hint, const SmsConfig& cfg);
// The two failure rows every exchange shares: nullopt when a 2xx reply came.
// Only a send (`sending`) can leave a message whose fate is unknown.
std::optional<SendResult> exchange_failure(const http_client::Reply& reply, const QString& summary,
                                           const SmsConfig& cfg, bool sending);
// The result of a send whose reply came: judged by its verdict.
SendResult judged(const http_client::Reply& reply, const QString& summary, const SmsConfig& cfg);

}  // namespace app::core::sms_gateway::detail
