// The plain-language report of a test send.
#include "app/services/sms/sms.h"

namespace app::services::sms {

namespace gateway = app::core::sms_gateway;

// Builds the report from two sources: the outcome comes from result, but the panel and the sending
// line come from the configuration as it is at this moment. Call it before the settings change, or
// the report will name a different panel from the one tested.
QString diagnose(Context& ctx, const QVariantMap& result)
{
    const SmsConfig cfg = config(ctx);
    // A missing or non-numeric code reads as 0, which is reported below as no answer received.
    const int code = result.value(QStringLiteral("code")).toInt();
    const QString panel = result.value(QStringLiteral("panel")).toString().trimmed();
    const QString response = result.value(QStringLiteral("response")).toString().trimmed();
    const bool ok = result.value(QStringLiteral("ok")).toBool();
    const bool unknown = result.value(QStringLiteral("unknown")).toBool();
    const QString hint = result.value(QStringLiteral("hint")).toString();

    // A provider without a preset is shown by its raw key.
    const gateway::Preset* preset = gateway::provider_preset(cfg.provider);
    QStringList lines;
    lines << QStringLiteral("پنل انتخابی: ") + (preset ? preset->title : cfg.provider);
    lines << QStringLiteral("شماره خط ارسال: ") + (cfg.sender.isEmpty() ? QStringLiteral("— خالی —") : cfg.sender);
    lines << QStringLiteral("کد پاسخ شبکه: ") +
                 (code == 0 ? QStringLiteral("— پاسخی نرسید —") : QString::number(code));
    if (!panel.isEmpty())
        lines << QStringLiteral("پیام خودِ پنل: ") + panel;
    if (response.isEmpty()) {
        lines << QStringLiteral("پاسخ خام: — چیزی برنگشت —");
    } else {
        // 400 characters, never half of a surrogate pair.
        QString shown;
        int count = 0;
        // The count goes up once per pass, while the iterator may move two units, so a surrogate
        // pair counts as one character: 400 emoji outside the basic plane are copied as 800 units.
        // The test against cend() keeps a high surrogate at the very end from reading past the
        // text.
        for (auto it = response.cbegin(); it != response.cend() && count < 400; ++count) {
            shown += *it;
            if (it->isHighSurrogate() && it + 1 != response.cend())
                shown += *++it;
            ++it;
        }
        lines << QStringLiteral("پاسخ خام: ") + shown;
    }
    lines << QString();
    // The unrecognised answer must be tested first, since ok is also set there and the next branch
    // would report it as an explicit acceptance.
    if (ok && unknown) {
        lines << QStringLiteral(
            "نتیجه: پنل با کد موفق جواب داد ولی شکل پاسخش شناخته نشد. اگر پیامک به گوشی نرسید، یعنی پنل آن را "
            "نپذیرفته — «پاسخ خام» بالا را برای پشتیبانی پنل یا سازنده بفرستید.");
    } else if (ok) {
        lines << QStringLiteral(
            "نتیجه: پنل ارسال را صریحا پذیرفت. اگر پیامک نرسید، تأخیر اپراتور یا مسدود بودن شماره گیرنده است، نه "
            "تنظیمات.");
    } else {
        lines << QStringLiteral("نتیجه: پنل ارسال را نپذیرفت.");
        if (!hint.isEmpty())
            lines << QStringLiteral("احتمال اول: ") + hint;
        // These notes add up: an empty line number and an empty custom address can both follow the
        // hint.
        if (cfg.sender.isEmpty())
            lines << QStringLiteral("شماره خط ارسال خالی است — بیشتر پنل‌ها بدون آن ارسال نمی‌کنند.");
        if (cfg.provider == QLatin1String("custom") && cfg.url.isEmpty())
            lines << QStringLiteral("آدرس وب‌سرویس خالی است. از مستندات پنل خودتان کپی کنید.");
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace app::services::sms
