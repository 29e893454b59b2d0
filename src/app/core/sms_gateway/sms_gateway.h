#pragma once
// The web SMS panel gateway. Any panel is reached through one stored request
// template (address, method, header lines, body) whose placeholders are filled
// at send time; a few common panels come as ready-made presets. Every call
// runs on its caller's thread, blocks it for one HTTPS exchange and ends in a
// SendResult with a Persian error and hint: nothing here throws to a caller.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>

namespace app::core::sms_gateway {

// Default limit, in seconds, for connecting and for each wait for data.
inline constexpr int TIMEOUT = 20;
// A whole panel call (connecting, sending, every wait and the reply) ends
// after this many times its `timeout`, however slowly the panel answers.
inline constexpr int DEADLINE_FACTOR = 2;

// Prepares the HTTP library once for the whole process; call it at process
// entry before any thread starts. Later calls return the first call's answer:
// empty when the library is ready, its failure text otherwise.
QString global_init();

// One ready-made panel. Absent keys are empty texts (the methods "GET").
struct Preset {
    QString key;
    QString title;
    QString method;
    QString url;
    QString body;
    QString headers;
    QStringList needs;  // drawn from "apikey", "username", "password", "url"
    QString hint;
    QString inbox_url;
    QString inbox_method;
    QString inbox_body;
    QString inbox_headers;
    QString success;
};

// The presets in the order the settings tab lists them: custom, kavenegar,
// melipayamak, raygansms, smsir.
const QList<Preset>& PROVIDERS();
// The preset under `key`, or nullptr.
const Preset* provider_preset(const QString& key);
// Host name (lower case, no "www.") -> preset key.
const QList<QPair<QString, QString>>& PROVIDER_HOSTS();
// The key of the ready-made preset whose host `url` names, or empty text.
QString guess_provider(const QString& url);

struct SmsConfig {
    QString provider = QStringLiteral("custom");
    QString url;
    QString method = QStringLiteral("GET");
    QString username;
    QString password;  // secret: masked in every summary shown to the user
    QString api_key;   // secret, likewise
    QString sender;
    QString body;
    QString headers;
    QString success;
    QString inbox_url;
    QString inbox_method = QStringLiteral("GET");
    QString inbox_body;
    QString inbox_headers;

    // Reads the fourteen sms_* settings through `get(key, default)` and fills
    // empty templates from the chosen preset.
    static SmsConfig from_settings(const std::function<QString(const QString&, const QString&)>& get);
    // The fourteen field names, in declaration order.
    static const QStringList& field_names();
    // Rebuilt from a map of field name -> text; other keys are ignored and
    // absent fields keep their defaults.
    static SmsConfig from_map(const QVariantMap& fields);
    QVariantMap to_map() const;

    // What keeps the configuration from sending, as Persian phrases; empty
    // when it is complete.
    QStringList missing() const;

    bool operator==(const SmsConfig&) const = default;
};

// The result of every gateway call.
struct SendResult {
    bool ok = false;
    QString ref;       // the panel's message id, when the reply gave one
    QString error;     // why it failed; empty when ok
    QString request;   // method, address and body, secrets masked
    QString response;  // the reply as read (or the error body), secrets masked
    QString hint;      // what the user should do
    QVariantMap details;  // judged replies: code (int), panel (text), unknown (bool); HTTP errors: code
    // The request had gone out when the exchange failed (a time-out, an empty
    // reply, a broken connection): the panel may have taken the message.
    bool uncertain = false;
    // When the exchange itself failed, the HTTP library's kind of failure
    // (Timeout, ConnectionError, NameResolutionError, SSLError, InvalidURL,
    // Aborted, Stopped, RequestError); empty otherwise. What to make of a
    // failure is judged from this, never from `error`: those are words for the
    // clerk, with the secrets masked in them.
    QString error_kind;
    // The library's own words of that failure, secrets masked, for the
    // program log; `error` says it in Persian.
    QString detail;
};

// The hint of a send whose request went out and got no answer.
inline const QString UNKNOWN_OUTCOME_HINT = QStringLiteral(
    "درخواست به پنل رفت ولی پاسخش نرسید؛ شاید پیامک فرستاده شده باشد. پیش از ارسال دوباره، «سوابق ارسال» را "
    "ببینید تا پیامک تکراری نرود.");

// Asked while a transfer runs (a few times a second and on every data chunk);
// answering true ends the transfer at once. The call then returns a failed
// result whose `error_kind` is ABORTED_KIND.
using AbortTest = std::function<bool()>;
inline constexpr const char* ABORTED_KIND = "Aborted";

// An Iranian mobile number as 11 digits beginning with "09", or nullopt.
std::optional<QString> normalize_mobile(const QVariant& raw);

// Sends one SMS. `to` is the recipient as typed; `timeout` bounds connecting
// and each wait for data (seconds), DEADLINE_FACTOR times it the whole call.
SendResult send(const SmsConfig& cfg, const QVariant& to, const QString& text, int timeout = TIMEOUT,
                const AbortTest& abort = {});

// One received message.
struct Inbound {
    QString mobile;  // 11 digits beginning with "09"
    QString text;    // trimmed, never empty
    QString ref;
    QString when;
    bool operator==(const Inbound&) const = default;
};

// Reads the panel inbox of the sending line once.
std::pair<QList<Inbound>, SendResult> receive(const SmsConfig& cfg, int timeout = TIMEOUT,
                                              const AbortTest& abort = {});
// The messages found anywhere in a panel's JSON reply, in document order.
QList<Inbound> parse_inbox(const QString& raw);
QList<Inbound> parse_inbox(const QByteArray& utf8);

// The judgement of a reply: ok true (accepted), false (refused), nullopt (not
// recognised), with the panel's own message.
struct Verdict {
    std::optional<bool> ok;
    QString message;
    bool operator==(const Verdict&) const = default;
};
Verdict verdict(const QString& raw, int code, const QString& success_marker = {});

// A formed request: method as configured (upper case), address, headers in
// line order (one entry per name) and body.
struct Request {
    QString method;
    QString url;
    QList<QPair<QString, QString>> headers;
    QString body;
};
using Values = QList<QPair<QString, QString>>;

Request build_request(const SmsConfig& cfg, const QString& to, const QString& text);

// Building blocks, shared by sending and inbox reading.
QString _fill(const QString& templ, const Values& values, bool quote);
Values _auth_values(const SmsConfig& cfg);
QString _mask(const QString& summary, const SmsConfig& cfg);
QString _hint_for(const QString& text);
QString _numeric_hint(qint64 n);
QString _when(const QVariant& raw);

// Test seam: trust only the certificates in `path` (PEM) instead of the
// system's roots; an empty path goes back to the system's roots.
void _set_ca_file(const QString& path);

}  // namespace app::core::sms_gateway

// A reply may list thousands of messages: the list grows by moving bytes.
Q_DECLARE_TYPEINFO(app::core::sms_gateway::Inbound, Q_RELOCATABLE_TYPE);
