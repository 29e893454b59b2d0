#include "app/core/text.h"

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
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const char16_t c = ch.unicode();
        if (dropped(c))
            continue;
        if (c == 0x064A || c == 0x0649) {  // Arabic yeh, alef maksura
            out.append(QChar(0x06CC));
            continue;
        }
        if (c == 0x0643) {  // Arabic kaf
            out.append(QChar(0x06A9));
            continue;
        }
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t ucs = QChar::surrogateToUcs4(ch, text.at(i + 1));
            if (QChar::isDigit(ucs))
                out.append(QChar(u'0' + QChar::digitValue(ucs)));
            else
                out.append(QString::fromUcs4(&ucs, 1).toCaseFolded());
            ++i;
            continue;
        }
        if (c >= 0x80 && ch.isDigit()) {
            out.append(QChar(u'0' + ch.digitValue()));
            continue;
        }
        out.append(ch.toCaseFolded());
    }
    return out;
}

bool is_phone_text(const QString& text)
{
    for (const QChar ch : text) {
        if (ch.isDigit() || ch == QLatin1Char(' ') || ch == QLatin1Char('+') || ch == QLatin1Char('-')
            || ch == QLatin1Char('(') || ch == QLatin1Char(')'))
            continue;
        return false;
    }
    return true;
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

}  // namespace app::core::text
