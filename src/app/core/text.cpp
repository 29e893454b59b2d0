#include "app/core/text.h"

#include "app/core/search_fold.h"

namespace app::core::text {

namespace {

bool dropped(char16_t c)
{
    return c == 0x200C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)
           || c == 0x0640;  // tatweel stretches a word and says nothing
}

}  // namespace

QString fold_for_search(const QString& text)
{
    // The shown texts carry direction marks and isolates around numbers: drop
    // them (and the stretching tatweel), then fold as every search box does.
    QString kept;
    kept.reserve(text.size());
    for (const QChar ch : text)
        if (!dropped(ch.unicode()))
            kept.append(ch);
    return app::core::search_fold::fold(kept);
}

bool has_rtl_letter(const QString& text)
{
    for (const QChar ch : text) {
        switch (ch.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
            if (ch.isLetter())
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

QString ltr(const QString& value)
{
    if (value.isEmpty())
        return value;
    return QChar(0x2066) + value + QChar(0x2069);
}

QString without_isolates(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar ch : text)
        if (ch.unicode() < 0x2066 || ch.unicode() > 0x2069)
            kept.append(ch);
    return kept;
}

}  // namespace app::core::text
