// The SMS vocabulary, the panel settings (read and saved) and readiness.
#include "app/services/sms/sms.h"

#include "app/core/secretbox.h"
#include "app/services/admin/admin.h"
#include "app/services/sms/policy.h"

#include <QMap>

namespace app::services::sms {

namespace db = app::core::db;
namespace gateway = app::core::sms_gateway;
namespace secretbox = app::core::secretbox;
using base::ServiceError;

const Titles& KINDS()
{
    static const Titles kinds{
        {QStringLiteral("debt"), QStringLiteral("یادآوری بدهی")},
        {QStringLiteral("payment"), QStringLiteral("اطلاع واریز کرایه")},
        {QStringLiteral("bulk"), QStringLiteral("ارسال گروهی")},
        {QStringLiteral("portal"), QStringLiteral("لینک گزارش مشتری")},
        {QStringLiteral("ask_bank"), QStringLiteral("درخواست شماره حساب")},
        {QStringLiteral("test"), QStringLiteral("پیامک آزمایشی")},
    };
    return kinds;
}

QString kind_title(const QString& kind)
{
    for (const auto& [key, title] : KINDS()) {
        if (key == kind)
            return title;
    }
    return kind;
}

const Titles& INBOX_KINDS()
{
    static const Titles kinds{
        {QStringLiteral("card"), QStringLiteral("شماره کارت")},
        {QStringLiteral("sheba"), QStringLiteral("شماره شبا")},
        {QStringLiteral("unknown"), QStringLiteral("نامشخص")},
    };
    return kinds;
}

const Titles& INBOX_STATUS()
{
    static const Titles states{
        {QStringLiteral("new"), QStringLiteral("تازه")},
        {QStringLiteral("applied"), QStringLiteral("ثبت شد")},
        {QStringLiteral("review"), QStringLiteral("نیاز به بررسی")},
        {QStringLiteral("ignored"), QStringLiteral("رد شد")},
    };
    return states;
}

const Titles& WANT()
{
    static const Titles wants{
        {QStringLiteral("card"), QStringLiteral("شماره کارت")},
        {QStringLiteral("sheba"), QStringLiteral("شماره شبا")},
        {QStringLiteral("all"), QStringLiteral("شماره شبا یا کارت")},
    };
    return wants;
}

int parts(const QString& text) { return sms_policy::parts(text); }

const QStringList& SETTING_KEYS()
{
    static const QStringList keys{
        QStringLiteral("sms_enabled"),       QStringLiteral("sms_confirm"),      QStringLiteral("sms_provider"),
        QStringLiteral("sms_url"),           QStringLiteral("sms_method"),       QStringLiteral("sms_username"),
        QStringLiteral("sms_password"),      QStringLiteral("sms_api_key"),      QStringLiteral("sms_sender"),
        QStringLiteral("sms_body"),          QStringLiteral("sms_headers"),      QStringLiteral("sms_success"),
        QStringLiteral("sms_rate_per_min"),  QStringLiteral("sms_inbox_enabled"), QStringLiteral("sms_inbox_autofill"),
        QStringLiteral("sms_inbox_url"),     QStringLiteral("sms_inbox_method"), QStringLiteral("sms_inbox_body"),
        QStringLiteral("sms_inbox_headers"), QStringLiteral("sms_inbox_minutes"),
    };
    return keys;
}

const QStringList& SECRET_KEYS()
{
    static const QStringList keys{QStringLiteral("sms_password"), QStringLiteral("sms_api_key")};
    return keys;
}

SmsConfig config(Context& ctx)
{
    return SmsConfig::from_settings([&ctx](const QString& key, const QString& fallback) {
        const QVariant stored = ctx.db.get_setting(key, fallback);
        const QString text = stored.isNull() ? QString() : stored.toString();
        if (SECRET_KEYS().contains(key))
            return secretbox::decrypt(text);
        return text;
    });
}

bool is_enabled(Context& ctx) { return ctx.db.get_bool(QStringLiteral("sms_enabled"), false); }

bool needs_confirm(Context& ctx) { return ctx.db.get_bool(QStringLiteral("sms_confirm"), true); }

QVariantMap status(Context& ctx)
{
    const SmsConfig cfg = config(ctx);
    const QStringList missing = cfg.missing();
    const bool enabled = is_enabled(ctx);
    const gateway::Preset* preset = gateway::provider_preset(cfg.provider);
    QVariantMap report;
    report.insert(QStringLiteral("enabled"), enabled);
    report.insert(QStringLiteral("provider"), cfg.provider);
    report.insert(QStringLiteral("provider_title"), preset ? preset->title : cfg.provider);
    report.insert(QStringLiteral("ready"), enabled && missing.isEmpty());
    report.insert(QStringLiteral("missing"), missing);
    return report;
}

SmsConfig require_ready(Context& ctx)
{
    if (!is_enabled(ctx))
        throw ServiceError(DISABLED_TEXT);
    SmsConfig cfg = config(ctx);
    const QStringList missing = cfg.missing();
    if (!missing.isEmpty())
        throw ServiceError(INCOMPLETE_PREFIX + missing.join(QStringLiteral("، ")));
    return cfg;
}

QStringList save_settings(Context& ctx, const QVariantMap& values)
{
    ctx.require_write(QStringLiteral("sms.edit"));
    // Every value checked before anything is sealed or written.
    QMap<QString, QString> texts;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!SETTING_KEYS().contains(it.key()))
            throw ServiceError(QStringLiteral("تنظیم ناشناخته: %1").arg(it.key()));
        texts.insert(it.key(), admin::_checked_by_rule(it.key(), it.value()));
    }
    // Sealed outside the transaction: an unusable key file refuses the whole save.
    QMap<QString, QString> sealed;
    for (const QString& key : SECRET_KEYS()) {
        if (texts.contains(key))
            sealed.insert(key, secretbox::encrypt(texts.value(key)));
    }
    return ctx.db.write([&](db::Connection& c) {
        for (auto it = sealed.cbegin(); it != sealed.cend(); ++it) {
            // A secret typed again unchanged keeps its stored form: a fresh
            // nonce would otherwise count as a change at every save.
            const QVariant stored =
                c.scalar(QStringLiteral("SELECT value FROM settings WHERE key = :k"), {{QStringLiteral("k"), it.key()}});
            const QString stored_text = stored.isNull() ? QString() : stored.toString();
            const bool same = secretbox::is_encrypted(stored_text) &&
                              secretbox::decrypt(stored_text) == texts.value(it.key());
            texts.insert(it.key(), same ? stored_text : it.value());
        }
        return admin::write_settings(ctx, texts, c);
    });
}

}  // namespace app::services::sms
