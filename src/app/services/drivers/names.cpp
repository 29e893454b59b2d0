// Name comparison: one comparable form of a Persian name, its meaningful words,
// and the lenient same-person test.
#include "app/services/drivers/drivers.h"

#include "app/core/jalali.h"

namespace app::services::drivers {

namespace {

// No target is itself a source, so the order of the pairs does not matter. The half-space and the
// direction marks become blanks and so split words.
const QList<QPair<char16_t, char16_t>> kReplacements = {
    {0x064A, 0x06CC}, {0x0643, 0x06A9}, {0x06C0, 0x0647}, {0x0629, 0x0647}, {0x0623, 0x0627}, {0x0625, 0x0627},
    {0x0622, 0x0627}, {0x0624, 0x0648}, {0x200C, 0x0020}, {0x200E, 0x0020}, {0x200F, 0x0020},
};

// Looked up one word at a time after _norm_name, so each entry must be a single word in its folded
// form, with a plain alef.
const QSet<QString> kTitles = {
    QStringLiteral("حاج"),   QStringLiteral("حاجی"),  QStringLiteral("حاجیه"),    QStringLiteral("اقا"),
    QStringLiteral("اقای"),  QStringLiteral("جناب"),  QStringLiteral("جناباقای"), QStringLiteral("خانم"),  // text-as-typed
    QStringLiteral("سرکار"), QStringLiteral("مهندس"), QStringLiteral("دکتر"),     QStringLiteral("استاد"),
    QStringLiteral("مشهدی"), QStringLiteral("کربلایی"), QStringLiteral("راننده"),
};

constexpr int kMinContained = 5;

// A word character of a regular expression with Unicode classes: letters,
// characters with a numeric value and the underscore.
bool is_word(char32_t c)
{
    return c == U'_' || QChar::isLetter(c) || QChar::isNumber(c);
}

// Keeps word order, repeats and one-letter words, which the joined comparison in same_person
// needs.
QStringList untitled_words(const QString& s)
{
    QStringList out;
    for (const QString& w : _norm_name(s).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (!kTitles.contains(w))
            out.append(w);
    return out;
}

qsizetype code_points(const QString& s)
{
    return s.toUcs4().size();
}

}  // namespace

QString _norm_name(const QString& s)
{
    if (s.isEmpty())
        return QStringLiteral("");
    QString t = app::core::jalali::to_latin_digits(s);
    for (const auto& [from, to] : kReplacements)
        t.replace(QChar(from), QChar(to));
    QString out;
    out.reserve(t.size());
    // Read by code point, so a surrogate pair is classified as one character.
    for (char32_t c : t.toUcs4()) {
        if (is_word(c) || QChar::isSpace(c))
            out += QString::fromUcs4(&c, 1);
        else
            out += QLatin1Char(' ');
    }
    return out.simplified();
}

QSet<QString> name_tokens(const QString& s)
{
    QSet<QString> out;
    // One-letter words are dropped, so a shared initial alone cannot match two people.
    for (const QString& w : untitled_words(s))
        if (code_points(w) > 1)
            out.insert(w);
    return out;
}

bool same_person(const QString& a, const QString& b)
{
    const QSet<QString> ta = name_tokens(a);
    const QSet<QString> tb = name_tokens(b);
    // A name that is empty, or only titles or single letters, contradicts nobody: true here means
    // "not shown to differ".
    if (ta.isEmpty() || tb.isEmpty())
        return true;
    if (ta.intersects(tb))
        return true;
    // Joining catches different spacing: «محمد رضا» and «محمدرضا» share no word, yet both join to
    // the same 7 letters.
    const QString ja = untitled_words(a).join(QString());
    const QString jb = untitled_words(b).join(QString());
    const bool a_short = code_points(ja) <= code_points(jb);
    const QString& shorter = a_short ? ja : jb;
    const QString& longer = a_short ? jb : ja;
    // The minimum keeps «علی» (3 letters) from matching «علیرضا» merely by being contained in it.
    return code_points(shorter) >= kMinContained && longer.contains(shorter);
}

}  // namespace app::services::drivers
