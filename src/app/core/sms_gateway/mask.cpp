// Keeping the secrets out of what the clerk and the log are shown: the
// request's summary with its secrets as bullets, and any text masked.
#include "app/core/sms_gateway/internal.h"

namespace app::core::sms_gateway {

using detail::json_escape;
using detail::percent;

namespace {

const QString BULLETS = QStringLiteral("••••");
// Stands for a secret while a summary is built: made only of characters that
// percent-encoding and JSON escaping leave as they are, so it survives both and
// is then replaced by the bullets.
const QString SECRET_TOKEN = QStringLiteral("~~velcurin-hidden-secret~~");

Values hide_secrets(Values values)
{
    for (auto& [key, value] : values)
        if (key == QLatin1String("password") || key == QLatin1String("apikey") || key == QLatin1String("basic"))
            value = SECRET_TOKEN;
    return values;
}

}  // namespace

namespace detail {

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

}  // namespace detail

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

}  // namespace app::core::sms_gateway
