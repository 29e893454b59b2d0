// The fonts' glyph maps: what each glyph of a font reads as, from its
// ToUnicode character map, read once per font however many pages use it.
#include "app/reports/render/internal.h"

#include <QRegularExpression>
#include <QStringList>

#include <functional>

namespace app::reports::engine::text_layer {

namespace {

// Reads the hex as big-endian UTF-16, two bytes to a unit: "00410042" gives "AB". A surrogate pair
// comes through as its two units, and an odd last byte is dropped.
QString utf16_hex(const QByteArray& hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    QString out;
    for (qsizetype i = 0; i + 1 < raw.size(); i += 2)
        out.append(QChar(char16_t((uchar(raw[i]) << 8) | uchar(raw[i + 1]))));
    return out;
}

// The glyph-to-text map of a ToUnicode character map (its bfchar and bfrange
// sections).
QHash<int, QString> read_cmap(const QByteArray& cmap)
{
    QHash<int, QString> map;
    static const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f]*)>|\\[|\\]"));
    // Hands `take` the tokens of one section at a time; a section with no end keyword ends the
    // walk. The slice still holds the opening keyword, which the pattern passes over.
    auto sections = [&](const char* begin, const char* end, const std::function<void(const QStringList&)>& take) {
        qsizetype at = 0;
        while ((at = cmap.indexOf(begin, at)) >= 0) {
            const qsizetype stop = cmap.indexOf(end, at);
            if (stop < 0)
                return;
            const QString part = QString::fromLatin1(cmap.mid(at, stop - at));
            QStringList tokens;
            for (auto it = hex.globalMatch(part); it.hasNext();) {
                const auto m = it.next();
                // Hex strings lose their angle brackets while "[" and "]" stay as tokens, so the
                // range reader can tell a list from a single target.
                tokens.append(m.captured(0).startsWith(QLatin1Char('<')) ? m.captured(1) : m.captured(0));
            }
            take(tokens);
            at = stop;
        }
    };
    sections("beginbfchar", "endbfchar", [&](const QStringList& t) {
        for (qsizetype i = 0; i + 1 < t.size(); i += 2)
            map.insert(t[i].toInt(nullptr, 16), utf16_hex(t[i + 1].toLatin1()));
    });
    sections("beginbfrange", "endbfrange", [&](const QStringList& t) {
        qsizetype i = 0;
        while (i + 2 < t.size()) {
            const int lo = t[i].toInt(nullptr, 16);
            const int hi = t[i + 1].toInt(nullptr, 16);
            if (t[i + 2] == QLatin1String("[")) {
                qsizetype k = i + 3;
                // Entries past `hi` are stepped over but not mapped, so `i` still lands just after
                // the closing bracket.
                for (int code = lo; k < t.size() && t[k] != QLatin1String("]"); ++k, ++code)
                    if (code <= hi)
                        map.insert(code, utf16_hex(t[k].toLatin1()));
                i = k + 1;
            } else {
                QString first = utf16_hex(t[i + 2].toLatin1());
                // Only the last unit counts up: <0003> <0005> <0041> maps 3 to A, 4 to B and 5 to
                // C. The 0x10000 cap bounds the work when a range is absurdly wide.
                for (int code = lo; code <= hi && code - lo < 0x10000 && !first.isEmpty(); ++code) {
                    map.insert(code, first);
                    first.back() = QChar(char16_t(first.back().unicode() + 1));
                }
                i += 3;
            }
        }
    });
    return map;
}

}  // namespace

// The lock is held while the map is read, so threads asking for the same font wait instead of
// parsing it twice.
const GlyphMap* GlyphMaps::of(int font)
{
    const std::lock_guard lock(mutex_);
    auto found = maps_.find(font);
    if (found == maps_.end()) {
        const QByteArray dict = dictionary(file_.body(font));
        GlyphMap map;
        if (dict.contains("/Type0")) {
            if (const auto cmap = stream(file_, file_.body(ref_after(dict, "/ToUnicode"))))
                map.text = read_cmap(*cmap);
        }
        // `align` compares folded text, so the readings are folded here once per font.
        for (auto it = map.text.constBegin(); it != map.text.constEnd(); ++it)
            map.folded.insert(it.key(), fold(it.value()));
        // A font without a readable map is stored too, as an empty entry, and is not parsed again;
        // callers get null for it.
        found = maps_.emplace(font, std::move(map)).first;
    }
    return found->second.text.isEmpty() ? nullptr : &found->second;
}

}  // namespace app::reports::engine::text_layer
