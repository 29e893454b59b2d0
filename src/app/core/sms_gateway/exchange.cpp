// One exchange with the panel: the refusals made before anything goes out,
// the HTTP call under its deadline, its failures in the clerk's words, and a send.
#include "app/core/sms_gateway/internal.h"

#include <algorithm>

namespace app::core::sms_gateway {

using detail::FormMethods;
using detail::REPLY_BYTES;
using detail::decode;
using detail::exchange_failure;
using detail::failed;
using detail::form_request;
using detail::judged;
using detail::library_failure;
using detail::refuse_unsafe;
using detail::send_values;
using detail::sends_body;
using detail::summary_of;
using detail::upper_method;
using detail::wire_request;

namespace {

// Carries one text message to the panel and turns what happens into a SendResult. A send checks
// the number and the settings, fills the request templates, builds a masked summary, lets
// refuse_unsafe stop it before anything leaves, and then performs the HTTP call. exchange_failure
// ends the exchange when no reply came or the status is outside 2xx; other replies go on to
// judged. The inbox read uses the same helpers in the same order, so a change to them reaches
// both.
constexpr qsizetype ERROR_BYTES = 2000;

// Credentials go to a panel only over an encrypted connection.
bool credentials_in_clear(const QString& url, const QString& headers, const QString& body, const QString& method)
{
    if (!url.trimmed().startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        return false;
    // The unfilled templates are searched, because once the values are filled in the placeholder
    // names are gone.
    QString used = url + headers;
    // A body template that the method will not send cannot leak anything, so it counts only for
    // methods with a body.
    if (sends_body(upper_method(method)))
        used += body;
    for (const char* p : {"{password}", "{apikey}", "{basic}"})
        if (used.contains(QLatin1String(p)))
            return true;
    return false;
}

// Gives the name of the first header whose name or value holds a CR, LF or NUL, and a null string
// when there is none. A line break inside a value would end the header early and let the rest be
// read as another header.
QString broken_header(const QList<QPair<QString, QString>>& headers)
{
    for (const auto& [name, value] : headers) {
        const QString both = name + value;
        if (both.contains(QLatin1Char('\r')) || both.contains(QLatin1Char('\n')) || both.contains(QChar(0)))
            return name;
    }
    return {};
}

// What the clerk reads of an exchange that failed, by the library's kind of
// failure; the library's own words go to the program log.
QString exchange_error(const QString& kind, bool request_sent)
{
    if (kind == QLatin1String("Timeout"))
        return QStringLiteral("پنل پیامک در مهلت تعیین‌شده پاسخ نداد.");
    // The same kind of failure gets two wordings: a connection lost after the request went out,
    // and one that was never made.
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
    // Kinds not listed above end here, among them the "RequestError" that send and receive use for
    // a caught exception.
    return QStringLiteral("درخواست به پنل انجام نشد.");
}

}  // namespace

namespace detail {

// Masks the error text only. The request summary and the hint are stored as given, so a caller
// must pass a summary that is already masked, as summary_of returns it.
SendResult failed(const QString& error, const QString& request, const QString& hint, const SmsConfig& cfg)
{
    SendResult r;
    r.ok = false;
    r.error = _mask(error, cfg);
    r.request = request;
    r.hint = hint;
    return r;
}

std::optional<SendResult> refuse_unsafe(const Request& request, const QString& url_templ, const QString& headers_templ,
                                        const QString& body_templ, const QString& summary, const SmsConfig& cfg)
{
    if (credentials_in_clear(url_templ, headers_templ, body_templ, request.method))
        return failed(QStringLiteral("آدرس پنل باید با https شروع شود تا اطلاعات ورود رمزنگاری‌شده برود."), summary, {}, cfg);
    const QString bad = broken_header(request.headers);
    // Null, not empty, means that no header is broken; a broken header with an empty but non-null
    // name is still refused.
    if (!bad.isNull()) {
        QString shown = bad;
        // The name itself may hold the break, so each such character becomes a space and the
        // message stays on one line.
        shown.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QChar(0), QLatin1Char(' '));
        return failed(QStringLiteral("هدر «%1» شکست خط دارد و فرستاده نشد.").arg(shown), summary, {}, cfg);
    }
    return std::nullopt;
}

// Turns the filled request into the HTTP layer's form, with text as UTF-8 bytes. The body is
// copied only for a method that sends one.
http_client::Request wire_request(const Request& r, int timeout)
{
    http_client::Request w;
    // A timeout of zero or less counts as 1, so the overall deadline is never built from a zero or
    // negative setting.
    w.total_timeout = std::max(timeout, 1) * DEADLINE_FACTOR;
    w.url = r.url.toUtf8();
    w.post = sends_body(r.method);
    for (const auto& [name, value] : r.headers)
        w.headers.append({name.toUtf8(), value.toUtf8()});
    if (w.post)
        w.body = r.body.toUtf8();
    return w;
}

// Keeps two accounts of one failure: error holds the clerk's sentence, while detail holds the kind
// and the library's own words, as in "Timeout: ...", masked because those words may quote the URL.
SendResult library_failure(const QString& kind, const QString& words, bool request_sent, const QString& summary,
                           const QString& hint, const SmsConfig& cfg)
{
    SendResult r = failed(exchange_error(kind, request_sent), summary, hint, cfg);
    r.error_kind = kind;
    r.detail = _mask(kind + QStringLiteral(": ") + words, cfg);
    return r;
}

std::optional<SendResult> exchange_failure(const http_client::Reply& reply, const QString& summary,
                                           const SmsConfig& cfg, bool sending)
{
    if (!reply.exchanged) {
        // The kind is put before the words so that the hint lookup can match on either.
        const QString words = reply.error_kind + QStringLiteral(": ") + reply.error_message;
        // Once the request is out, only the panel knows what it did with it.
        const bool uncertain = reply.request_sent && reply.error_kind != QLatin1String("Stopped");
        // A send that may have reached the panel gets the unknown-outcome hint in place of one
        // about the cause, since sending again could deliver the message twice.
        SendResult r = library_failure(reply.error_kind, reply.error_message, reply.request_sent, summary,
                                       sending && uncertain ? UNKNOWN_OUTCOME_HINT : _hint_for(words), cfg);
        // The flag follows request_sent for an inbox read as well; only the choice of hint depends
        // on sending.
        r.uncertain = uncertain;
        return r;
    }
    // Redirects that arrive here are failures too: 204 passes, 302 does not.
    if (reply.status >= 200 && reply.status <= 299)
        return std::nullopt;
    // Trimming drops the space left by an empty reason, giving "HTTP 404" and not "HTTP 404 ".
    const QString error = (QStringLiteral("HTTP ") + QString::number(reply.status) + QLatin1Char(' ') + reply.reason).trimmed();
    // The cap counts bytes, so a multi-byte letter cut at the limit decodes to a replacement
    // character.
    const QString response = decode(reply.body, ERROR_BYTES);
    // The panel's own text is searched along with the status line, because the useful clue may be
    // in either.
    SendResult r = failed(error, summary, _hint_for(error + QLatin1Char(' ') + response), cfg);
    r.response = _mask(response, cfg);
    r.details = {{QStringLiteral("code"), reply.status}};
    return r;
}

}  // namespace detail

QString global_init()
{
    return http_client::global_init();
}

void _set_ca_file(const QString& path)
{
    http_client::set_ca_file(path);
}

// Reports bad input, refusals, network failures and standard exceptions through the returned
// result, so a caller looks at the result and need not catch std::exception.
SendResult send(const SmsConfig& cfg, const QVariant& to, const QString& text, int timeout, const AbortTest& abort)
{
    try {
        const std::optional<QString> number = normalize_mobile(to);
        if (!number)
            return failed(QStringLiteral("شماره موبایل نامعتبر: ") + to.toString(), {},
                          QStringLiteral("شماره باید ۱۱ رقم و با ۰۹ شروع شود."), cfg);
        // Checked before any template is filled, so incomplete settings are named to the clerk and
        // do not go out as a malformed request.
        const QStringList missing = cfg.missing();
        if (!missing.isEmpty())
            return failed(QStringLiteral("تنظیمات پیامک کامل نیست: ") + missing.join(QStringLiteral("، ")), {},
                          QStringLiteral("از «پیامک ← تنظیمات» اطلاعات پنل را کامل کنید."), cfg);
        const Values values = send_values(cfg, *number, text);
        const Request request = form_request(cfg.method, cfg.url, cfg.headers, cfg.body, values, FormMethods::PostOnly);
        // Built from the templates and not from the finished request, so that secrets can be
        // hidden before they are encoded.
        const QString summary = summary_of(cfg.method, cfg.url, cfg.body, values, FormMethods::PostOnly, cfg);
        if (auto refused = refuse_unsafe(request, cfg.url, cfg.headers, cfg.body, summary, cfg))
            return *refused;
        // The timeout is used twice: wire_request derives the deadline for the whole exchange from
        // it, and perform also receives it as it is.
        const http_client::Reply reply = http_client::perform(wire_request(request, timeout), timeout, REPLY_BYTES, abort);
        if (auto failure = exchange_failure(reply, summary, cfg, true))
            return *failure;
        // A 2xx status says only that the panel answered; whether it took the message is decided
        // from the reply.
        return judged(reply, summary, cfg);
    } catch (const std::exception& e) {
        // The summary is local to the try block and may not exist yet, so the result carries none.
        return library_failure(QStringLiteral("RequestError"), QString::fromUtf8(e.what()), false, {}, {}, cfg);
    }
}

}  // namespace app::core::sms_gateway
