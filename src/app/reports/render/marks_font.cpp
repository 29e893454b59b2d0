// The program's own face for the bidi control marks. The program wraps every
// amount, plate, code and Latin run in isolate marks (U+2066 … U+2069), which
// neither Vazirmatn nor any face of a usual system carries; Qt then asks every
// installed fallback font for each mark, at every measure and paint of such a
// text, only to draw nothing. This face carries the marks as empty glyphs of
// no advance, so the search ends at it.
//
// Its metrics are all zero: Qt lines take the greatest ascent, descent and
// leading of the faces a line draws with, so a face of zero height leaves every
// line as tall as before. The space is mapped too: the shaper draws a hidden
// control as the face's space glyph at no advance, and without one it would
// drop the glyphs of a run made of marks alone.
#include "app/reports/render/renderer.h"

#include "app/core/log.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QMutex>
#include <QMutexLocker>
#include <QtEndian>

#include <array>
#include <utility>
#include <vector>

namespace app::reports::engine {

namespace {

// Runs of consecutive code points; each character gets its own glyph, in order.
constexpr std::array<std::pair<char16_t, char16_t>, 5> MARK_RUNS{{
    {u' ', u' '},
    {0x061C, 0x061C},  // Arabic letter mark
    {0x200E, 0x200F},  // left-to-right and right-to-left marks
    {0x202A, 0x202E},  // embeddings, overrides and their pop
    {0x2066, 0x2069},  // isolates and their pop
}};

// One face per weight the program's faces come in: a bold request met by a
// regular face would be emboldened by the font engine, which widens even an
// empty glyph by a pixel.
struct Weight {
    quint16 weight;
    const char* name;
};
constexpr std::array<Weight, 9> WEIGHTS{{
    {100, "Thin"},
    {200, "ExtraLight"},
    {300, "Light"},
    {400, "Regular"},
    {500, "Medium"},
    {600, "SemiBold"},
    {700, "Bold"},
    {800, "ExtraBold"},
    {900, "Black"},
}};

bool bold(const Weight& w) { return w.weight >= 700; }

int mark_count()
{
    int count = 0;
    for (const auto& [first, last] : MARK_RUNS)
        count += last - first + 1;
    return count;
}

class Table {
public:
    void u8(quint8 v) { bytes.append(char(v)); }
    void u16(quint16 v)
    {
        u8(quint8(v >> 8));
        u8(quint8(v));
    }
    void u32(quint32 v)
    {
        u16(quint16(v >> 16));
        u16(quint16(v));
    }
    void zeros(int n) { bytes.append(n, '\0'); }
    QByteArray bytes;
};

quint32 checksum(const QByteArray& data)
{
    QByteArray padded = data;
    padded.append((4 - padded.size() % 4) % 4, '\0');
    quint32 sum = 0;
    for (qsizetype at = 0; at < padded.size(); at += 4)
        sum += qFromBigEndian<quint32>(padded.constData() + at);
    return sum;
}

// The binary-search fields of a table of `count` entries of `size` bytes.
void search_fields(Table& t, int count, int size)
{
    int power = 1, log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    t.u16(quint16(power * size));
    t.u16(quint16(log2));
    t.u16(quint16((count - power) * size));
}

QByteArray head_table(const Weight& w)
{
    Table t;
    t.u32(0x00010000);  // version
    t.u32(0x00010000);  // font revision
    t.u32(0);           // checksum adjustment, set once the file is whole
    t.u32(0x5F0F3CF5);  // magic
    t.u16(0x000B);      // baseline and left side bearing at 0, integer scaling
    t.u16(1000);        // units per em
    t.zeros(16);        // created, modified
    t.zeros(8);         // bounding box: no glyph draws anything
    t.u16(bold(w) ? 1 : 0);  // mac style
    t.u16(8);           // smallest readable size
    t.u16(2);           // direction hint
    t.u16(0);           // short offsets in loca
    t.u16(0);           // glyph data format
    return t.bytes;
}

QByteArray hhea_table()
{
    Table t;
    t.u32(0x00010000);
    t.zeros(2 * 7);  // ascender, descender, line gap, advance max, bearings, extent
    t.u16(1);        // caret slope rise
    t.zeros(2 * 2);  // caret slope run, caret offset
    t.zeros(2 * 4);  // reserved
    t.u16(0);        // metric data format
    t.u16(1);        // one horizontal metric serves every glyph
    return t.bytes;
}

QByteArray maxp_table(int glyphs)
{
    Table t;
    t.u32(0x00010000);
    t.u16(quint16(glyphs));
    t.zeros(2 * 4);  // points and contours, simple and composite
    t.u16(2);        // zones
    t.zeros(2 * 8);  // twilight points, storage, definitions, stack, instructions, components
    return t.bytes;
}

QByteArray os2_table(const Weight& w)
{
    Table t;
    t.u16(4);       // version
    t.u16(0);       // average width
    t.u16(w.weight);
    t.u16(5);       // normal width
    t.u16(0);       // installable without restriction
    t.zeros(2 * 8); // sub- and superscript sizes and offsets
    t.u16(50);      // strikeout size
    t.u16(0);       // strikeout position
    t.u16(0);       // family class
    t.zeros(10);    // panose
    t.u32((1u << 0) | (1u << 13) | (1u << 31));  // Basic Latin, Arabic, General Punctuation
    t.zeros(4 * 3);
    t.bytes.append("VLCN", 4);
    t.u16(bold(w) ? 0x0020 : w.weight == 400 ? 0x0040 : 0);  // bold, regular or neither
    t.u16(MARK_RUNS.front().first);
    t.u16(MARK_RUNS.back().second);
    t.zeros(2 * 3);  // typographic ascender, descender, line gap
    t.zeros(2 * 2);  // Windows ascent and descent
    t.u32((1u << 0) | (1u << 6));  // Latin 1, Arabic
    t.u32(0);
    t.zeros(2 * 2);  // x-height, cap height
    t.u16(0);        // default character
    t.u16(u' ');     // break character
    t.u16(0);        // context
    return t.bytes;
}

QByteArray hmtx_table(int glyphs)
{
    Table t;
    t.zeros(4);                   // the one advance and bearing: none
    t.zeros(2 * (glyphs - 1));    // the other glyphs' bearings
    return t.bytes;
}

QByteArray cmap_table()
{
    Table sub;
    const int segments = int(MARK_RUNS.size()) + 1;
    sub.u16(4);
    sub.u16(quint16(16 + 8 * segments));
    sub.u16(0);
    sub.u16(quint16(2 * segments));
    search_fields(sub, segments, 2);
    for (const auto& [first, last] : MARK_RUNS)
        sub.u16(last);
    sub.u16(0xFFFF);
    sub.u16(0);
    for (const auto& [first, last] : MARK_RUNS)
        sub.u16(first);
    sub.u16(0xFFFF);
    int glyph = 1;
    for (const auto& [first, last] : MARK_RUNS) {
        sub.u16(quint16(glyph - first));
        glyph += last - first + 1;
    }
    sub.u16(1);
    sub.zeros(2 * segments);  // no glyph arrays

    Table t;
    t.u16(0);
    t.u16(2);
    for (const auto& [platform, encoding] : {std::pair{0, 3}, std::pair{3, 1}}) {
        t.u16(quint16(platform));
        t.u16(quint16(encoding));
        t.u32(4 + 8 * 2);
    }
    t.bytes += sub.bytes;
    return t.bytes;
}

QByteArray name_table(const Weight& w)
{
    const QString family = QStringLiteral("Velcurin Marks");
    const QString style = QString::fromLatin1(w.name);
    const std::array<std::pair<int, QString>, 6> names{{
        {1, family},
        {2, style},
        {3, family + u' ' + style},
        {4, family + u' ' + style},
        {5, QStringLiteral("Version 1.000")},
        {6, QString(family).remove(u' ') + u'-' + style},
    }};
    Table strings;
    Table t;
    t.u16(0);
    t.u16(quint16(names.size()));
    t.u16(quint16(6 + 12 * names.size()));
    for (const auto& [id, text] : names) {
        const auto from = strings.bytes.size();
        for (const QChar ch : text)
            strings.u16(ch.unicode());
        t.u16(3);       // Windows
        t.u16(1);       // Unicode BMP
        t.u16(0x0409);  // English
        t.u16(quint16(id));
        t.u16(quint16(strings.bytes.size() - from));
        t.u16(quint16(from));
    }
    t.bytes += strings.bytes;
    return t.bytes;
}

QByteArray post_table()
{
    Table t;
    t.u32(0x00030000);  // no glyph names
    t.u32(0);           // italic angle
    t.u16(quint16(-75));
    t.u16(50);
    t.zeros(4 * 5);
    return t.bytes;
}

QByteArray build_font(const Weight& w)
{
    const int glyphs = 1 + mark_count();
    // A glyph table of one zero byte: every glyph is empty, and readers that
    // refuse a table of no length take it.
    const QByteArray glyf(1, '\0');
    const QByteArray loca(2 * (glyphs + 1), '\0');
    // In the order of their tags, as the table directory must list them.
    const std::vector<std::pair<QByteArray, QByteArray>> tables{
        {"OS/2", os2_table(w)},  {"cmap", cmap_table()},       {"glyf", glyf},
        {"head", head_table(w)}, {"hhea", hhea_table()},       {"hmtx", hmtx_table(glyphs)},
        {"loca", loca},          {"maxp", maxp_table(glyphs)}, {"name", name_table(w)},
        {"post", post_table()},
    };
    Table file;
    file.u32(0x00010000);
    file.u16(quint16(tables.size()));
    search_fields(file, int(tables.size()), 16);
    quint32 offset = quint32(12 + 16 * tables.size());
    qsizetype head_at = 0;
    for (const auto& [tag, data] : tables) {
        file.bytes.append(tag);
        file.u32(checksum(data));
        file.u32(offset);
        file.u32(quint32(data.size()));
        offset += quint32((data.size() + 3) / 4 * 4);
    }
    for (const auto& [tag, data] : tables) {
        if (tag == "head")
            head_at = file.bytes.size();
        file.bytes.append(data);
        file.zeros(int((4 - data.size() % 4) % 4));
    }
    qToBigEndian<quint32>(0xB1B0AFBA - checksum(file.bytes), file.bytes.data() + head_at + 8);
    return file.bytes;
}

}  // namespace

QString marks_family()
{
    static QMutex mutex;
    static bool tried = false;
    static QString family;
    QMutexLocker lock(&mutex);
    if (!tried) {
        tried = true;
        for (const Weight& w : WEIGHTS) {
            const int id = QFontDatabase::addApplicationFontFromData(build_font(w));
            const QString loaded = id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
            if (loaded.isEmpty() || (!family.isEmpty() && loaded != family)) {
                // Text still draws the same without it, only slower: the
                // marks are looked for among the system's fonts again.
                app::core::log::get(QStringLiteral("app.reports.engine"))
                    .warning(QStringLiteral("the bidi marks face (%1) failed to load").arg(QLatin1String(w.name)));
                family.clear();
                break;
            }
            family = loaded;
        }
    }
    return family;
}

}  // namespace app::reports::engine
