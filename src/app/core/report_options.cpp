#include "app/core/report_options.h"

namespace app::core::report_options {

const std::vector<std::pair<QString, double>>& FONT_SCALES()
{
    static const std::vector<std::pair<QString, double>> scales{
        {QStringLiteral("small"), 0.92},
        {QStringLiteral("normal"), 1.0},
        {QStringLiteral("large"), 1.12},
        {QStringLiteral("xlarge"), 1.25},
    };
    return scales;
}

const std::vector<std::pair<QString, QString>>& FONT_SIZE_TITLES()
{
    static const std::vector<std::pair<QString, QString>> titles{
        {QStringLiteral("small"), QStringLiteral("کوچک")},
        {QStringLiteral("normal"), QStringLiteral("متوسط")},
        {QStringLiteral("large"), QStringLiteral("بزرگ")},
        {QStringLiteral("xlarge"), QStringLiteral("خیلی بزرگ")},
    };
    return titles;
}

const std::vector<std::pair<QString, QString>>& SIGN_MODES()
{
    static const std::vector<std::pair<QString, QString>> modes{
        {QStringLiteral("auto"), QStringLiteral("خودکار — اگر جا کم بود فشرده شود")},
        {QStringLiteral("newpage"), QStringLiteral("همیشه با ارتفاع کامل (ممکن است به صفحه بعد برود)")},
        {QStringLiteral("off"), QStringLiteral("بدون مهر و امضا")},
    };
    return modes;
}

}  // namespace app::core::report_options
