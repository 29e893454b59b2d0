// The plate model: keys, display text and the plate parser.
#include "app/services/drivers/drivers.h"

#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/core/value_kind.h"

#include <QRegularExpression>

#include <cmath>
#include <string>

namespace app::services::drivers {

using app::core::jalali::to_latin_digits;

const QStringList PLATE_LETTERS = {
    QStringLiteral("ع"), QStringLiteral("ب"),   QStringLiteral("پ"), QStringLiteral("ت"),     QStringLiteral("ث"),
    QStringLiteral("ج"), QStringLiteral("د"),   QStringLiteral("ز"), QStringLiteral("س"),     QStringLiteral("ص"),
    QStringLiteral("ط"), QStringLiteral("ق"),   QStringLiteral("ک"), QStringLiteral("گ"),     QStringLiteral("ل"),
    QStringLiteral("م"), QStringLiteral("ن"),   QStringLiteral("و"), QStringLiteral("ه"),     QStringLiteral("ی"),
    QStringLiteral("الف"), QStringLiteral("D"), QStringLiteral("S"), QStringLiteral("معلول"), QStringLiteral("تشریفات"),
};

QString _text_of(const QVariant& v)
{
    using app::core::value_kind::Kind;
    switch (app::core::value_kind::of(v)) {
    case Kind::Null:
        return QStringLiteral("");
    case Kind::Real: {
        const double x = v.toDouble();
        if (std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 1e15)
            return QString::number(qint64(x));
        return app::core::money::float_text(x);
    }
    default:
        return v.toString();
    }
}

QVariant _opt(const std::optional<QString>& v)
{
    return v ? QVariant(*v) : QVariant();
}

QString _key_letter(const QString& letter)
{
    QString out = letter.trimmed();
    out.replace(QChar(0x064A), QChar(0x06CC));
    out.replace(QChar(0x0643), QChar(0x06A9));
    return out;
}

namespace {

QString digit_part(const QVariant& v)
{
    return to_latin_digits(_text_of(v));
}

template <class Row>
QString plate_text_of(const Row& row)
{
    // Called once per row of long lists: keys built once.
    static const QString THREE = QStringLiteral("plate_three");
    static const QString TWO = QStringLiteral("plate_two");
    static const QString LETTER = QStringLiteral("plate_letter");
    static const QString IRAN = QStringLiteral("plate_iran");
    return plate_text(row.value(TWO), row.value(LETTER), row.value(THREE), row.value(IRAN));
}

}  // namespace

QVariant plate_key(const QVariant& two, const QVariant& letter, const QVariant& three,
                                 const QVariant& iran)
{
    const QString t2 = digit_part(two).trimmed();
    const QString t3 = digit_part(three).trimmed();
    const QString ir = digit_part(iran).trimmed();
    if (t2.isEmpty() && t3.isEmpty() && ir.isEmpty())
        return {};
    return t3 + ir + _key_letter(_text_of(letter)) + t2;
}

QString plate_loose_key(const QVariant& two, const QVariant& letter, const QVariant& three)
{
    return digit_part(three) + _key_letter(_text_of(letter)) + digit_part(two);
}

QVariant plate_key_of(const QVariantMap& plate)
{
    if (plate.isEmpty())
        return {};
    return plate_key(plate.value(QStringLiteral("plate_two")), plate.value(QStringLiteral("plate_letter")),
                     plate.value(QStringLiteral("plate_three")), plate.value(QStringLiteral("plate_iran")));
}

QString plate_text(const QVariantMap& row) { return plate_text_of(row); }
QString plate_text(const app::core::db::CompactRow& row) { return plate_text_of(row); }

namespace {

// How a plate is typed, once the Iran word and the separators are gone: a
// run of digits, the letter part (no digit in it) and a run of digits, told
// apart by the lengths of the two digit runs:
//   2, letter, 5: two, letter, three and the Iran code (31ع74818)
//   5, letter, 2: three and the Iran code, letter, two (74818ع31, a plate key)
//   3, letter, 2: three, letter, two
//   2, letter, 3: two, letter, three
struct Layout {
    int first, last;              // lengths of the digit runs
    bool three_first, with_iran;  // whether the first run starts with the three digits; whether the Iran code follows them
};

constexpr Layout LAYOUTS[] = {{2, 5, false, true}, {5, 2, true, true}, {3, 2, true, false}, {2, 3, false, false}};

const QRegularExpression& iran_in_text()
{
    static const QRegularExpression re(QStringLiteral("ایران\\s*[-:|]?\\s*([0-9]{2})(?![0-9])"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Whether `c` separates the parts of a typed plate: any white space (the
// separator categories, the controls from tab to carriage return, the next
// line mark and the Mongolian vowel separator), - _ | / \ . , : ( ) [ ], the
// half-space and the direction marks. Asked of every character of every
// plate a factory file holds: no pattern engine in here.
bool is_separator(QChar c)
{
    switch (c.unicode()) {
    case u'-': case u'_': case u'|': case u'/': case u'\\': case u'.': case u',': case u':':
    case u'(': case u')': case u'[': case u']': case 0x200C: case 0x200E: case 0x200F: case 0x180E:
        return true;
    default:
        return c.isSpace();
    }
}

constexpr int kMaxLetterLength = 8;

}  // namespace

std::optional<QVariantMap> parse_plate_string(const QVariant& s, const QVariant& iran_code)
{
    const std::optional<PlateParts> p = _parse_plate_parts(s, iran_code);
    if (!p)
        return std::nullopt;
    return QVariantMap{
        {QStringLiteral("plate_two"), p->two},
        {QStringLiteral("plate_letter"), p->letter},
        {QStringLiteral("plate_three"), p->three},
        {QStringLiteral("plate_iran"), p->iran},
    };
}

std::optional<PlateParts> _parse_plate_parts(const QVariant& s, const QVariant& iran_code)
{
    QString text = to_latin_digits(_text_of(s));

    QString iran;
    for (QChar c : to_latin_digits(_text_of(iran_code)))
        if (c >= u'0' && c <= u'9' && iran.size() < 2)
            iran += c;

    static const QString IRAN_WORD = QStringLiteral("ایران");
    if (text.contains(IRAN_WORD)) {
        const QRegularExpressionMatch m = iran_in_text().match(text);
        if (m.hasMatch()) {
            if (iran.isEmpty())
                iran = m.captured(1);
            text = text.left(m.capturedStart()) + text.mid(m.capturedEnd());
        }
        text.remove(IRAN_WORD);
    }
    text.remove(QStringLiteral("IR"));
    text.removeIf(is_separator);
    if (text.isEmpty())
        return std::nullopt;

    // The three runs, read by hand: this reads every plate of a factory file.
    const auto digit = [&text](qsizetype i) { return std::as_const(text)[i] >= u'0' && std::as_const(text)[i] <= u'9'; };
    const qsizetype size = text.size();
    qsizetype letter_at = 0;
    while (letter_at < size && digit(letter_at))
        ++letter_at;
    qsizetype last_at = letter_at;
    while (last_at < size && !digit(last_at))
        ++last_at;
    qsizetype end = last_at;
    while (end < size && digit(end))
        ++end;
    if (letter_at == 0 || last_at == letter_at || end == last_at || end != size)
        return std::nullopt;
    for (const Layout& layout : LAYOUTS) {
        if (letter_at != layout.first || end - last_at != layout.last)
            continue;
        const QString letter = text.mid(letter_at, last_at - letter_at);
        if (letter.size() > kMaxLetterLength || (!iran.isEmpty() && layout.with_iran))
            return std::nullopt;
        const qsizetype three_at = layout.three_first ? 0 : last_at;
        const qsizetype two_at = layout.three_first ? last_at : 0;
        return PlateParts {text.mid(two_at, 2), letter, text.mid(three_at, 3),
                           !iran.isEmpty()    ? iran
                           : layout.with_iran ? text.mid(three_at + 3, 2)
                                              : QStringLiteral("")};
    }
    return std::nullopt;
}

namespace {
// `text` with its runs of whitespace folded as QString::simplified folds them.
QString folded_blanks(QString text);
}  // namespace

QString plate_text(const QVariant& two, const QVariant& letter, const QVariant& three, const QVariant& iran)
{
    // Made once per row of the long lists and pickers: one allocation, and
    // the whitespace folded only when a part holds any.
    const QString t3 = _text_of(three);
    const QString t2 = _text_of(two);
    if (t3.isEmpty() && t2.isEmpty())
        return QStringLiteral("");
    const QString l = _text_of(letter);
    const QString ir = _text_of(iran);
    static const QString IRAN = QStringLiteral("ایران ");
    static const QString DASH = QStringLiteral(" - ");
    QString text;
    text.reserve((ir.isEmpty() ? 0 : IRAN.size() + ir.size() + DASH.size()) + t3.size() + l.size() + t2.size() + 2);
    if (!ir.isEmpty())
        text.append(IRAN).append(ir).append(DASH);
    text.append(t3).append(QLatin1Char(' ')).append(l).append(QLatin1Char(' ')).append(t2);
    return folded_blanks(std::move(text));
}

QString plate_text(QByteArrayView two, QByteArrayView letter, QByteArrayView three, QByteArrayView iran,
                   std::string& buffer)
{
    if (three.isEmpty() && two.isEmpty())
        return QStringLiteral("");
    // The parts stand between ASCII blanks and dashes, so the whole decodes
    // as its parts do one by one.
    join_plate_utf8(two, letter, three, iran, buffer);
    return folded_blanks(QString::fromUtf8(buffer.data(), qsizetype(buffer.size())));
}

void join_plate_utf8(QByteArrayView two, QByteArrayView letter, QByteArrayView three, QByteArrayView iran,
                     std::string& buffer)
{
    static const QByteArray IRAN = QStringLiteral("ایران ").toUtf8();
    const auto put = [&](QByteArrayView piece) { buffer.append(piece.data(), size_t(piece.size())); };
    buffer.clear();
    if (!iran.isEmpty()) {
        put(IRAN);
        put(iran);
        buffer.append(" - ");
    }
    put(three);
    buffer += ' ';
    put(letter);
    buffer += ' ';
    put(two);
}

namespace {

QString folded_blanks(QString text)
{
    // simplified() changes the text only at whitespace other than a single
    // blank between two other characters.
    const QChar* c = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (!c[i].isSpace())
            continue;
        if (c[i] != QLatin1Char(' ') || i == 0 || i == n - 1 || c[i + 1].isSpace())
            return std::move(text).simplified();
    }
    return text;
}

}  // namespace

}  // namespace app::services::drivers
