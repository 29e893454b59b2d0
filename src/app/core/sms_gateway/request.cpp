// Forming a panel request from its template: placeholders filled and
// encoded, header lines, the form or JSON body, and the recipient's number.
#include "app/core/sms_gateway/internal.h"

#include "app/core/unicode_text.h"
#include "app/core/clock.h"
#include "app/core/json.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace app::core::sms_gateway {

using detail::FormMethods;
using detail::GET;
using detail::POST_JSON;
using detail::form_request;
using detail::json_escape;
using detail::mobile_from_digits;
using detail::percent;
using detail::send_values;
using detail::sends_body;

namespace {

Values escaped_for_json(const Values& values)
{
    Values out;
    out.reserve(values.size());
    for (const auto& [k, v] : values)
        out.append({k, json_escape(v)});
    return out;
}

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

bool is_form(const QString& method, FormMethods forms)
{
    return method != POST_JSON
           && (forms == FormMethods::AnyPost ? sends_body(method) : method == QLatin1String("POST"));
}

}  // namespace

namespace detail {

QString json_escape(const QString& text)
{
    // A JSON string's content, without its quotes: the value goes inside the
    // quotes the template already holds.
    const QString quoted = json::quote(text);
    return quoted.mid(1, quoted.size() - 2);
}

QString percent(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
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

Values send_values(const SmsConfig& cfg, const QString& to, const QString& text)
{
    return {{QStringLiteral("username"), cfg.username}, {QStringLiteral("password"), cfg.password},
            {QStringLiteral("apikey"), cfg.api_key},     {QStringLiteral("sender"), cfg.sender},
            {QStringLiteral("to"), to},                   {QStringLiteral("text"), text}};
}

}  // namespace detail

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
    return mobile_from_digits(app::core::unicode_text::latin_digits(raw.toString()).toLatin1().toStdString());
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

Request build_request(const SmsConfig& cfg, const QString& to, const QString& text)
{
    return form_request(cfg.method, cfg.url, cfg.headers, cfg.body, send_values(cfg, to, text), FormMethods::PostOnly);
}

}  // namespace app::core::sms_gateway
