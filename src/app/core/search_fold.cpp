#include "app/core/search_fold.h"

#include <QChar>

namespace app::core::search_fold {

namespace {

// Appends the folded form of one code point.
void put(QString& out, char32_t c)
{
    if (c < 0x80) {
        out.append(QChar(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c));
        return;
    }
    switch (c) {
    case 0x200C:
    case 0x200E:
    case 0x200F:
        return;
    case 0x064A:  // Arabic yeh
    case 0x0649:  // alef maksura
        out.append(QChar(0x06CC));
        return;
    case 0x0643:  // Arabic kaf
        out.append(QChar(0x06A9));
        return;
    // The thousands and decimal signs a Persian keyboard types in a number
    // are the "," and "." the shown numbers are written with.
    case 0x066C:
        out.append(QLatin1Char(','));
        return;
    case 0x066B:
        out.append(QLatin1Char('.'));
        return;
    default:
        break;
    }
    if (c >= 0x0600 && c <= 0x06FF && !(c >= 0x0660 && c <= 0x0669) && !(c >= 0x06F0 && c <= 0x06F9)) {
        out.append(QChar(c));  // Arabic-script letters have no case
        return;
    }
    if (QChar::isDigit(c)) {
        out.append(QChar(u'0' + QChar::digitValue(c)));
        return;
    }
    const char32_t folded = QChar::toCaseFolded(c);
    if (QChar::requiresSurrogates(folded)) {
        out.append(QChar(QChar::highSurrogate(folded)));
        out.append(QChar(QChar::lowSurrogate(folded)));
    } else {
        out.append(QChar(folded));
    }
}

}  // namespace

QString fold(QStringView s)
{
    QString out;
    out.reserve(s.size());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = s[i];
        if (ch.isHighSurrogate() && i + 1 < n && s[i + 1].isLowSurrogate()) {
            put(out, QChar::surrogateToUcs4(ch, s[i + 1]));
            ++i;
        } else {
            put(out, ch.unicode());
        }
    }
    return out;
}

bool contains_folded(QStringView text, QStringView folded_needle)
{
    if (folded_needle.isEmpty())
        return true;
    return fold(text).contains(folded_needle);
}

bool same_but_half_spaces(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    for (;;) {
        while (i < a.size() && a[i].unicode() == 0x200C)
            ++i;
        while (j < b.size() && b[j].unicode() == 0x200C)
            ++j;
        if (i == a.size() || j == b.size())
            return i == a.size() && j == b.size();
        if (a[i] != b[j])
            return false;
        ++i;
        ++j;
    }
}

}  // namespace app::core::search_fold
