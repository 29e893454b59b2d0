#include "app/reports/render/pdf_text.h"

#include "app/reports/render/parallel.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>

#include <libdeflate.h>

namespace app::reports::engine {

namespace {

// ---- the file's objects ----

struct PdfObject {
    qsizetype start = 0;  // offset of "N 0 obj"
    qsizetype end = 0;    // where the next object, or the table, begins
};

struct PdfFile {
    const QByteArray& bytes;
    std::map<int, PdfObject> objects;
    qsizetype xref = 0;

    QByteArray body(int id) const
    {
        const auto found = objects.find(id);
        if (found == objects.end())
            return {};
        return bytes.mid(found->second.start, found->second.end - found->second.start);
    }
};

// The objects of the cross-reference table of `bytes` (one section, as Qt
// writes it), each from its offset to the next object or the table.
std::optional<std::map<int, PdfObject>> read_objects(const QByteArray& bytes, qsizetype& xref)
{
    const qsizetype mark = bytes.lastIndexOf("startxref");
    if (mark < 0)
        return std::nullopt;
    bool ok = false;
    xref = bytes.mid(mark + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok || xref <= 0 || xref >= bytes.size() || !bytes.mid(xref).startsWith("xref"))
        return std::nullopt;
    const qsizetype head_end = bytes.indexOf('\n', xref + 5);
    if (head_end < 0)
        return std::nullopt;
    const QList<QByteArray> head = bytes.mid(xref + 5, head_end - xref - 5).trimmed().split(' ');
    if (head.size() != 2 || head[0] != "0")
        return std::nullopt;
    const int count = head[1].toInt(&ok);
    if (!ok || count <= 0 || head_end + 1 + qsizetype(count) * 20 > bytes.size())
        return std::nullopt;
    std::vector<std::pair<qsizetype, int>> starts;
    for (int i = 0; i < count; ++i) {
        const QByteArray entry = bytes.mid(head_end + 1 + qsizetype(i) * 20, 20);
        if (entry.size() < 18 || entry[17] != 'n')
            continue;
        const qsizetype offset = entry.left(10).toLongLong(&ok);
        if (!ok || offset <= 0 || offset >= xref)
            return std::nullopt;
        starts.emplace_back(offset, i);
    }
    std::sort(starts.begin(), starts.end());
    std::map<int, PdfObject> objects;
    for (size_t k = 0; k < starts.size(); ++k) {
        const auto [offset, id] = starts[k];
        const qsizetype next = k + 1 < starts.size() ? starts[k + 1].first : xref;
        if (!bytes.mid(offset, 32).startsWith(QByteArray::number(id) + " 0 obj"))
            return std::nullopt;
        objects[id] = PdfObject{offset, next};
    }
    return objects;
}

// The object that "N 0 R" after the first `key` of `text` refers to; -1 when
// none does.
int ref_after(const QByteArray& text, const QByteArray& key)
{
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return -1;
    const QByteArrayView tail = QByteArrayView(text).sliced(at + key.size());
    const QByteArrayView near = tail.first(std::min<qsizetype>(tail.size(), 24));
    qsizetype i = 0;
    while (i < near.size() && std::isspace(uchar(near[i])))
        ++i;
    int id = 0;
    const auto [end, error] = std::from_chars(near.data() + i, near.data() + near.size(), id);
    if (error != std::errc() || id < 0)
        return -1;
    return near.sliced(end - near.data()).startsWith(" 0 R") ? id : -1;
}

// The file's streams are zlib streams, read and written whole with
// libdeflate: at the same level about twice as fast as zlib, and as small.

// A compressed stream inflated; none when it does not inflate.
std::optional<QByteArray> inflate(const QByteArray& data)
{
    const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> d(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!d)
        return std::nullopt;
    // The whole stream goes into one buffer: one that is too small is made
    // twice as large and the stream read again.
    QByteArray out;
    for (qsizetype room = std::max<qsizetype>(data.size() * 16, 4096);; room *= 2) {
        out.resize(room);
        size_t size = 0;
        const libdeflate_result result = libdeflate_zlib_decompress(d.get(), data.constData(), size_t(data.size()),
                                                                     out.data(), size_t(out.size()), &size);
        if (result == LIBDEFLATE_SUCCESS) {
            out.resize(qsizetype(size));
            return out;
        }
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE || room > std::numeric_limits<qsizetype>::max() / 4)
            return std::nullopt;
    }
}

// `data` compressed at level 6, as Qt's writer compresses its own streams;
// empty when it cannot be.
QByteArray deflate(const QByteArray& data)
{
    const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> c(libdeflate_alloc_compressor(6),
                                                                                     libdeflate_free_compressor);
    if (!c)
        return {};
    QByteArray out(qsizetype(libdeflate_zlib_compress_bound(c.get(), size_t(data.size()))), Qt::Uninitialized);
    const size_t size =
        libdeflate_zlib_compress(c.get(), data.constData(), size_t(data.size()), out.data(), size_t(out.size()));
    if (size == 0)
        return {};
    out.resize(qsizetype(size));
    return out;
}

// The dictionary of an object (what stands before its stream).
QByteArray dictionary(const QByteArray& body)
{
    const qsizetype s = body.indexOf("stream");
    return s < 0 ? body : body.left(s);
}

// The stream of an object, inflated when it is compressed.
std::optional<QByteArray> stream(const PdfFile& file, const QByteArray& body)
{
    const qsizetype s = body.indexOf("\nstream");
    if (s < 0)
        return std::nullopt;
    qsizetype from = s + 7;
    if (body.mid(from, 2) == "\r\n")
        from += 2;
    else if (body.mid(from, 1) == "\n")
        from += 1;
    // The stream's length, stated in its dictionary or in an object of its own.
    const QByteArray dict = body.left(s);
    const int length_ref = ref_after(dict, "/Length");
    bool ok = false;
    qsizetype length = -1;
    if (length_ref >= 0) {
        const QByteArray held = file.body(length_ref);
        const qsizetype line = held.indexOf('\n');
        length = held.mid(line + 1, held.indexOf("endobj") - line - 1).trimmed().toLongLong(&ok);
    } else {
        const qsizetype at = dict.indexOf("/Length");
        if (at >= 0) {
            qsizetype end = at + 7;
            while (end < dict.size() && (dict[end] == ' ' || std::isdigit(uchar(dict[end]))))
                ++end;
            length = dict.mid(at + 7, end - at - 7).trimmed().toLongLong(&ok);
        }
    }
    if (!ok || length < 0 || from + length > body.size())
        return std::nullopt;
    const QByteArray data = body.mid(from, length);
    if (!dict.contains("/FlateDecode"))
        return data;
    return inflate(data);
}

// ---- the map from glyphs to characters ----

QString utf16_hex(const QByteArray& hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    QString out;
    for (qsizetype i = 0; i + 1 < raw.size(); i += 2)
        out.append(QChar(char16_t((uchar(raw[i]) << 8) | uchar(raw[i + 1]))));
    return out;
}

// What a font's map reads for each glyph, as given and as compared.
struct GlyphMap {
    QHash<int, QString> text;
    QHash<int, QString> folded;
};

// The glyph-to-text map of a ToUnicode character map (its bfchar and bfrange
// sections).
QHash<int, QString> read_cmap(const QByteArray& cmap)
{
    QHash<int, QString> map;
    static const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f]*)>|\\[|\\]"));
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
                for (int code = lo; k < t.size() && t[k] != QLatin1String("]"); ++k, ++code)
                    if (code <= hi)
                        map.insert(code, utf16_hex(t[k].toLatin1()));
                i = k + 1;
            } else {
                QString first = utf16_hex(t[i + 2].toLatin1());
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

// ---- matching glyphs to characters ----

bool ignorable(QChar c) { return c.category() == QChar::Other_Format; }

bool direction_control(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x200E || u == 0x200F || u == 0x061C || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

// A reader ordering a right-to-left line takes signs such as the percent,
// the minus, the colon and the point for left-to-right letters, joining them
// to the number beside them: inside a right-to-left run they read between
// right-to-left marks, so they stay where they were typed.
bool weak_or_left(QChar c)
{
    switch (c.direction()) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirAN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS: return true;
    default: return false;
    }
}

// A text as the comparison sees it: compatibility forms folded, every blank a
// space, digits Latin, the Arabic and Persian yeh, kaf and heh alike, and a
// bracket alike with its mirror (a right-to-left run draws the mirror).
QChar fold_char(QChar c)
{
    const char16_t u = c.unicode();
    if (c.isSpace())
        return QLatin1Char(' ');
    if (u >= 0x06F0 && u <= 0x06F9)
        return QChar(char16_t(u'0' + (u - 0x06F0)));
    if (u >= 0x0660 && u <= 0x0669)
        return QChar(char16_t(u'0' + (u - 0x0660)));
    if (u == 0x0649 || u == 0x064A)
        return QChar(u'\u06CC');
    if (u == 0x0643)
        return QChar(u'\u06A9');
    if (u == 0x06C1 || u == 0x06D5 || u == 0x06BE)
        return QChar(u'\u0647');
    if (u == 0x066C || u == 0x060C)
        return QLatin1Char(',');
    if (u == 0x066B)
        return QLatin1Char('.');
    if (u == 0x066A)
        return QLatin1Char('%');
    if (u == 0x2212 || u == 0x2010 || u == 0x2011)
        return QLatin1Char('-');
    if (c.hasMirrored())
        return std::min(c, c.mirroredChar());
    return c;
}

// A character that folds without being normalized first.
bool folds_plain(QChar c) { return c.unicode() < 0x00A0 || c.decompositionTag() == QChar::NoDecomposition; }

QString fold(const QString& s)
{
    QString out = std::all_of(s.begin(), s.end(), folds_plain) ? s : s.normalized(QString::NormalizationForm_KC);
    for (QChar& c : out)
        c = fold_char(c);
    return out;
}

struct Glyph {
    qsizetype line = 0;  // its line in the page's content
    int code = 0;
    double dx = 0;  // its move from the glyph before (from the object's origin for the first)
    double dy = 0;
    QByteArrayView shown;  // "<code> Tj", in the page's line
};

// Each glyph's characters: its first character and how many, and whether it
// belongs with the glyph before it (a second glyph of one character, or a
// joiner such as the half-space drawn as a blank of no width).
struct Cluster {
    int from = 0;
    int count = 0;
    bool with_previous = false;
};

// A place in the matching, glyph i at character j: the choices that can
// follow it and the next one to try.
struct Step {
    int i = 0;
    int j = 0;
    int count = 0;
    int next = 0;
    signed char picks[6] = {};
    int to_i[6] = {};
    int to_j[6] = {};
};

// The tables matching works in, kept from one text object to the next of a
// page so they are not allocated again for each.
struct Scratch {
    std::vector<Step> steps;
    QString folded;
    std::vector<qsizetype> ends;
    std::vector<char> skip;
    std::vector<const QString*> read;
    std::vector<signed char> choice;
    std::vector<char> rest_ignorable;
    std::vector<int> order;
    std::vector<Cluster> clusters;
    QString chars;
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<int> drawn_as;
};

// Glyphs (in `order`) matched to the characters of `text`, into `out`: each
// glyph the map reads must stand for the characters that follow; a glyph the
// map cannot read stands for one to three letters or is a second glyph of the
// letter before; a format character may draw nothing. False when no such
// reading exists.
bool align(const std::vector<Glyph>& glyphs, const std::vector<int>& order, const GlyphMap& map,
           const QString& text, Scratch& scratch, std::vector<Cluster>& out)
{
    const int n = int(order.size());
    const int m = int(text.size());
    // Each character of `text` folded on its own, one after another in
    // `folded`: character j's fold is folded[ends[j] .. ends[j+1]).
    QString& folded = scratch.folded;
    folded.resize(0);
    folded.reserve(m);
    std::vector<qsizetype>& ends = scratch.ends;
    ends.assign(size_t(m + 1), 0);
    std::vector<char>& skip = scratch.skip;
    skip.assign(size_t(m), 0);
    for (int j = 0; j < m; ++j) {
        const QChar c = text[j];
        skip[size_t(j)] = ignorable(c);
        if (folds_plain(c))
            folded += fold_char(c);
        else
            folded += fold(QString(c));
        ends[size_t(j + 1)] = folded.size();
    }
    // Whether `text`'s characters j .. j+k-1 fold to `read`.
    auto reads_as = [&](int j, int k, const QString& read) {
        const qsizetype from = ends[size_t(j)];
        const qsizetype size = read.size();
        if (ends[size_t(j + k)] - from != size)
            return false;
        const QChar* have = folded.constData() + from;
        const QChar* want = read.constData();
        for (qsizetype q = 0; q < size; ++q)
            if (have[q] != want[q])
                return false;
        return true;
    };
    std::vector<const QString*>& read = scratch.read;
    read.assign(size_t(n), nullptr);
    for (int i = 0; i < n; ++i) {
        const auto found = map.folded.constFind(glyphs[size_t(order[size_t(i)])].code);
        if (found != map.folded.constEnd() && !found->isEmpty())
            read[size_t(i)] = &*found;
    }
    // choice: 0 unknown, -1 none; 1..4 a read glyph for k characters; 5 a blank
    // standing for a format character; 10+k an unread glyph for k (0..3);
    // 20 a format character that drew nothing.
    std::vector<signed char>& choice = scratch.choice;
    choice.assign(size_t(n + 1) * size_t(m + 1), 0);
    auto at = [&](int i, int j) -> signed char& { return choice[size_t(i) * size_t(m + 1) + size_t(j)]; };
    std::vector<char>& rest_ignorable = scratch.rest_ignorable;
    rest_ignorable.assign(size_t(m + 1), 1);
    for (int j = m - 1; j >= 0; --j)
        rest_ignorable[size_t(j)] = rest_ignorable[size_t(j + 1)] && skip[size_t(j)];
    for (int j = 0; j <= m; ++j)
        at(n, j) = rest_ignorable[size_t(j)] ? 20 : -1;
    // Each place takes the first of its choices, in the order below, from
    // which the rest can be read; only the places a reading from the start
    // reaches are worked out, depth first.
    std::vector<Step>& steps = scratch.steps;
    steps.clear();
    const auto push = [&](int i, int j) {
        Step& step = steps.emplace_back();
        step.i = i;
        step.j = j;
        const auto add = [&](int pick, int ni, int nj) {
            step.picks[step.count] = static_cast<signed char>(pick);
            step.to_i[step.count] = ni;
            step.to_j[step.count] = nj;
            ++step.count;
        };
        if (const QString* reading = read[size_t(i)]) {
            for (int k = 1; k <= 4 && j + k <= m; ++k)
                if (reads_as(j, k, *reading))
                    add(k, i + 1, j + k);
            if (j < m && skip[size_t(j)] && *reading == QLatin1String(" "))
                add(5, i + 1, j + 1);
        } else {
            for (int k : {1, 2, 3, 0})
                if (j + k <= m && !(k > 0 && skip[size_t(j)]) && !(k == 0 && i == 0))
                    add(10 + k, i + 1, j + k);
        }
        if (j < m && skip[size_t(j)])
            add(20, i, j + 1);
    };
    const auto ok = [&](int i, int j) {
        if (at(i, j) != 0)
            return at(i, j) > 0;
        push(i, j);
        while (!steps.empty()) {
            Step& step = steps.back();
            if (step.next == step.count) {
                at(step.i, step.j) = -1;
                steps.pop_back();
                continue;
            }
            const signed char then = at(step.to_i[step.next], step.to_j[step.next]);
            if (then == 0) {
                push(step.to_i[step.next], step.to_j[step.next]);
            } else if (then > 0) {
                at(step.i, step.j) = step.picks[step.next];
                steps.pop_back();
            } else {
                ++step.next;
            }
        }
        return at(i, j) > 0;
    };
    if (!ok(0, 0))
        return false;
    out.assign(size_t(n), Cluster{});
    int i = 0;
    int j = 0;
    int pending = 0;  // format characters before the first glyph
    while (i < n) {
        const signed char c = at(i, j);
        if (c == 20) {
            if (i == 0)
                ++pending;
            else
                ++out[size_t(i - 1)].count;
            ++j;
            continue;
        }
        Cluster& cl = out[size_t(i)];
        cl.from = j - (i == 0 ? pending : 0);
        const int k = c <= 4 ? c : c == 5 ? 1 : c - 10;
        cl.count = k + (i == 0 ? pending : 0);
        cl.with_previous = (c == 5 || c == 10) && i > 0;
        j += k;
        ++i;
    }
    if (n > 0)
        out[size_t(n - 1)].count += m - j;  // trailing format characters
    return true;
}

// Appends to `out` the marked-content opening that gives a span `text` as its
// actual text, in UTF-16 hex; `reverse` puts its characters (a surrogate pair
// as one, a lone half as the replacement character) in reverse order.
void append_actual_text(QByteArray& out, QStringView text, bool reverse)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    static constexpr QByteArrayView open = "/Span <</ActualText <FEFF";
    static constexpr QByteArrayView close = ">>> BDC";
    // Each UTF-16 unit of `text` gives one of four hex digits, reversed or not.
    const qsizetype at = out.size();
    out.resize(at + open.size() + 4 * text.size() + close.size());
    char* to = std::copy(open.begin(), open.end(), out.data() + at);
    const auto put = [&](char16_t u) {
        *to++ = digits[(u >> 12) & 0xF];
        *to++ = digits[(u >> 8) & 0xF];
        *to++ = digits[(u >> 4) & 0xF];
        *to++ = digits[u & 0xF];
    };
    if (!reverse) {
        for (const QChar c : text)
            put(c.unicode());
    } else {
        for (qsizetype i = text.size() - 1; i >= 0; --i) {
            const QChar c = text[i];
            if (c.isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()) {
                put(text[i - 1].unicode());
                put(c.unicode());
                --i;
            } else {
                put(c.isSurrogate() ? char16_t(QChar::ReplacementCharacter) : c.unicode());
            }
        }
    }
    std::copy(close.begin(), close.end(), to);
}

// Appends `v` to `out` as QByteArray::number(v, 'f', 6) writes it: a zero
// of either sign as "0.000000", any other value rounded half away from zero.
// Where that could part from the correctly rounded seventh place (a value
// halfway, one that rounds to zero, a very large one) Qt's own is used.
void append_fixed6(QByteArray& out, double v)
{
    if (v == 0) {
        out += "0.000000";
        return;
    }
    if (std::fabs(v) >= 1e-6 && std::fabs(v) < 1e15) {
        char digits[48];
        // One place to spare for a carry into a new leading digit.
        const auto seven = std::to_chars(digits, digits + sizeof digits - 1, v, std::chars_format::fixed, 7);
        char* last = seven.ptr - 1;
        if (seven.ec == std::errc() && *last != '5') {
            const bool up = *last > '5';
            char* end = last;  // the seventh place dropped
            char* const first = digits;
            if (up) {
                char* d = end - 1;
                for (; d >= first; --d) {
                    if (*d == '.' || *d == '-')
                        continue;
                    if (*d != '9') {
                        ++*d;
                        break;
                    }
                    *d = '0';
                }
                if (d < first) {  // 9.9999996 → 10.000000: a new leading digit
                    const bool negative = *first == '-';
                    char* at = first + (negative ? 1 : 0);
                    std::copy_backward(at, end, end + 1);
                    *at = '1';
                    ++end;
                }
            }
            out.append(first, end - first);
            return;
        }
    }
    out += QByteArray::number(v, 'f', 6);
}

// What a page's marks add around and in place of its lines: each piece a
// slice of `added`, which holds them one after another. A line of a text
// object gains at most one opening, one closing and one new drawing, as its
// object's glyphs are matched once.
struct Marks {
    struct Piece {
        qsizetype from = 0;
        qsizetype size = 0;
    };
    explicit Marks(size_t lines) : before(lines), after(lines), rewritten(lines) {}
    QByteArray added;
    std::vector<Piece> before;
    std::vector<Piece> after;
    std::vector<Piece> rewritten;
    QByteArrayView piece(const Piece& p) const { return QByteArrayView(added).sliced(p.from, p.size); }
    // Appends through `write` to `added` and keeps what it wrote as `to`.
    template<typename Write>
    void put(Piece& to, Write&& write)
    {
        to.from = added.size();
        write(added);
        to.size = added.size() - to.from;
    }
};

// One text object of a page: its font and its glyphs, each "dx dy Td <code> Tj".
struct TextObject {
    qsizetype first = 0;  // line of "BT"
    qsizetype last = 0;   // line of "ET"
    int font = -1;
    std::vector<Glyph> glyphs;
};

// Marks the glyphs of `object` with their characters in `marks`. False,
// having added nothing, when the glyphs do not match the run.
bool mark(const TextObject& object, const GlyphMap& map, const DrawnRun& run, Scratch& scratch, Marks& marks)
{
    const int n = int(object.glyphs.size());
    if (n == 0)
        return run.text.isEmpty();
    for (int i = 0; i < n; ++i)
        if (object.glyphs[size_t(i)].line != object.glyphs.front().line + i)
            return false;
    std::vector<int>& order = scratch.order;
    order.resize(size_t(n));
    std::iota(order.begin(), order.end(), 0);
    std::vector<Cluster>& clusters = scratch.clusters;
    if (!align(object.glyphs, order, map, run.text, scratch, clusters)) {
        std::reverse(order.begin(), order.end());
        if (!align(object.glyphs, order, map, run.text, scratch, clusters))
            return false;
    }
    // The first character that draws something: a right-to-left run that opens
    // with a blank or a sign (after a number) reads it with a right-to-left
    // mark before it, or a reader ordering the line would take it into the
    // number beside it.
    int lead = 0;
    while (lead < run.text.size() && ignorable(run.text[lead]))
        ++lead;
    const bool lead_neutral = run.rtl && lead < run.text.size() && run.text[lead].direction() != QChar::DirR &&
                              run.text[lead].direction() != QChar::DirAL;
    // And a left-to-right run that ends with a sign (a percent after a
    // number) reads it with a left-to-right mark after it.
    int tail = int(run.text.size()) - 1;
    while (tail >= 0 && ignorable(run.text[tail]))
        --tail;
    const QChar::Direction tail_dir = tail >= 0 ? run.text[tail].direction() : QChar::DirL;
    const bool tail_neutral =
        !run.rtl && tail_dir != QChar::DirL && tail_dir != QChar::DirEN && tail_dir != QChar::DirAN;
    // The glyphs that read as one: positions [from, to) in `order`, and their
    // characters, one group after another in `chars`.
    struct Group {
        int from = 0;
        int to = 0;
        qsizetype text_from = 0;
        qsizetype text_to = 0;
    };
    std::vector<Group> groups;
    groups.reserve(size_t(n));
    QString& chars = scratch.chars;
    chars.resize(0);
    for (int i = 0; i < n; ++i) {
        const Cluster& c = clusters[size_t(i)];
        if (!c.with_previous || groups.empty())
            groups.push_back(Group{i, i, chars.size(), chars.size()});
        for (int k = c.from; k < c.from + c.count; ++k) {
            QChar ch = run.text[k];
            // The reader sets its own direction marks: the run's embeddings,
            // isolates and marks would only break its lines.
            if (direction_control(ch))
                continue;
            if (run.persian_digits && ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
                ch = QChar(char16_t(0x06F0 + (ch.unicode() - u'0')));
            const bool fence = run.rtl && weak_or_left(ch);
            if (fence || (lead_neutral && k == lead))
                chars += QChar(0x200F);
            chars += ch;
            if (fence)
                chars += QChar(0x200F);
            if (tail_neutral && k == tail)
                chars += QChar(0x200E);
        }
        groups.back().to = i + 1;
        groups.back().text_to = chars.size();
    }
    // Each word (the groups between blanks) reads as one span: a reader
    // spreads a span's characters evenly over its glyphs, so no gap the
    // drawing leaves inside a word (a kerned bracket) reads as a blank.
    const auto blank = [&](const Group& g) {
        bool space = false;
        for (const QChar c : QStringView(chars).sliced(g.text_from, g.text_to - g.text_from)) {
            if (c.isSpace())
                space = true;
            else if (!ignorable(c))
                return false;
        }
        return space;
    };
    // Where each glyph stands, and the order the glyphs are drawn in.
    std::vector<double>& xs = scratch.xs;
    std::vector<double>& ys = scratch.ys;
    std::vector<int>& drawn_as = scratch.drawn_as;
    xs.resize(size_t(n));
    ys.resize(size_t(n));
    drawn_as.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        xs[size_t(i)] = (i ? xs[size_t(i - 1)] : 0.0) + object.glyphs[size_t(i)].dx;
        ys[size_t(i)] = (i ? ys[size_t(i - 1)] : 0.0) + object.glyphs[size_t(i)].dy;
        drawn_as[size_t(i)] = i;
    }
    bool moved = false;
    const qsizetype first_line = object.glyphs.front().line;
    const auto span = [&](size_t from, size_t to) {
        const int first = groups[from].from;
        const int last = groups[to - 1].to;
        const QStringView text =
            QStringView(chars).sliced(groups[from].text_from, groups[to - 1].text_to - groups[from].text_from);
        if (last - first == 1) {
            const auto found = map.text.constFind(object.glyphs[size_t(order[size_t(first)])].code);
            if (found != map.text.constEnd() && (*found == text || (text == QLatin1String(" ") && found->size() == 1 &&
                                                              found->front().isSpace())))
                return true;
        }
        qsizetype lo = object.glyphs[size_t(order[size_t(first)])].line;
        qsizetype hi = lo;
        for (int i = first + 1; i < last; ++i) {
            const qsizetype line = object.glyphs[size_t(order[size_t(i)])].line;
            lo = std::min(lo, line);
            hi = std::max(hi, line);
        }
        // The glyphs of one word stand side by side in the object.
        if (hi - lo + 1 != last - first)
            return false;
        const int a = int(lo - first_line);
        const int b = int(hi - first_line) + 1;
        std::stable_sort(drawn_as.begin() + a, drawn_as.begin() + b,
                         [&](int l, int r) { return xs[size_t(l)] < xs[size_t(r)]; });
        for (int i = a; i < b && !moved; ++i)
            moved = drawn_as[size_t(i)] != i;
        // A reader spreads a span's characters over its glyphs from left to
        // right and then orders the line: a right-to-left run's characters go
        // in from its left end.
        marks.put(marks.before[size_t(lo)], [&](QByteArray& out) {
            append_actual_text(out, text, run.rtl && text.size() > 1);
            out += '\n';
        });
        marks.put(marks.after[size_t(hi)], [](QByteArray& out) { out += "\nEMC"; });
        return true;
    };
    const qsizetype added_before = marks.added.size();
    size_t k = 0;
    while (k < groups.size()) {
        size_t e = k + 1;
        if (!blank(groups[k]))
            while (e < groups.size() && !blank(groups[e]))
                ++e;
        if (!span(k, e)) {
            marks.added.truncate(added_before);
            for (qsizetype line = first_line; line < first_line + n; ++line) {
                marks.before[size_t(line)] = {};
                marks.after[size_t(line)] = {};
            }
            return false;
        }
        k = e;
    }
    // A reader measures a span from its first glyph to its last: the glyphs of
    // each span are drawn from left to right, each in its own place, so the
    // page is the same.
    if (!moved)
        return true;
    double px = 0;
    double py = 0;
    for (int slot = 0; slot < n; ++slot) {
        const int gi = drawn_as[size_t(slot)];
        const Glyph& g = object.glyphs[size_t(gi)];
        // A glyph drawn where it was, after the glyph drawn before it, keeps its line.
        if (gi != slot || (slot > 0 && drawn_as[size_t(slot - 1)] != slot - 1)) {
            marks.put(marks.rewritten[size_t(object.glyphs[size_t(slot)].line)], [&](QByteArray& line) {
                append_fixed6(line, xs[size_t(gi)] - px);
                line += ' ';
                append_fixed6(line, ys[size_t(gi)] - py);
                line += " Td ";
                line += g.shown;
            });
        }
        px = xs[size_t(gi)];
        py = ys[size_t(gi)];
    }
    return true;
}

// A number of the content, as Qt writes it.
std::optional<double> number(const char* from, const char* to)
{
    // Digits with a point: up to fifteen digits make an exact integer, and
    // dividing it by an exact power of ten rounds once, as reading the decimal
    // does.
    static constexpr double tens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* c = from;
    const bool negative = c < to && *c == '-';
    if (negative)
        ++c;
    std::uint64_t digits = 0;
    int count = 0;
    int decimals = -1;
    for (; c < to; ++c) {
        if (*c >= '0' && *c <= '9') {
            if (++count > 15)
                break;
            digits = digits * 10 + std::uint64_t(*c - '0');
            if (decimals >= 0)
                ++decimals;
        } else if (*c == '.' && decimals < 0) {
            decimals = 0;
        } else {
            break;
        }
    }
    if (c == to && count > 0) {
        const double v = double(digits) / tens[std::max(decimals, 0)];
        return negative ? -v : v;
    }
    double v = 0;
    const auto [end, error] = std::from_chars(from, to, v);
    if (error != std::errc() || end != to)
        return std::nullopt;
    return v;
}

// One glyph line, "dx dy Td <code> Tj".
std::optional<Glyph> glyph_line(QByteArrayView line, qsizetype at)
{
    const char* d = line.constData();
    const qsizetype size = line.size();
    if (size < 4 || std::memcmp(d + size - 4, "> Tj", 4) != 0)
        return std::nullopt;
    const auto td_follows = [&](const char* from) {
        return d + size - from >= 5 && std::memcmp(from, " Td <", 5) == 0;
    };
    // The first blank ends dx, the second dy, which " Td <" follows.
    const auto* gap_at = static_cast<const char*>(std::memchr(d, ' ', size_t(size)));
    if (!gap_at || gap_at == d || td_follows(gap_at))
        return std::nullopt;
    const qsizetype gap = gap_at - d;
    const auto* td_at = static_cast<const char*>(std::memchr(gap_at + 1, ' ', size_t(size - gap - 1)));
    if (!td_at || !td_follows(td_at))
        return std::nullopt;
    const qsizetype td = td_at - d;
    const auto dx = number(d, d + gap);
    const auto dy = number(d + gap + 1, d + td);
    const qsizetype hex_from = td + 5;
    const qsizetype hex_to = line.size() - 4;
    if (!dx || !dy || hex_to <= hex_from || hex_to - hex_from > 4)
        return std::nullopt;
    // Qt writes four hex digits.
    int code = 0;
    const auto [end, error] = std::from_chars(d + hex_from, d + hex_to, code, 16);
    if (error != std::errc() || end != d + hex_to)
        return std::nullopt;
    return Glyph{at, code, *dx, *dy, line.sliced(td + 4)};
}

// The lines of a page's content, as views of it: as many as its line feeds
// and one more.
std::vector<QByteArrayView> content_lines(const QByteArray& content)
{
    std::vector<QByteArrayView> lines;
    // Qt's lines are about twenty characters long.
    lines.reserve(size_t(content.size() / 16) + 1);
    const char* const begin = content.constData();
    const char* const end = begin + content.size();
    const char* start = begin;
    while (const void* found = std::memchr(start, '\n', size_t(end - start))) {
        const char* feed = static_cast<const char*>(found);
        lines.emplace_back(start, feed - start);
        start = feed + 1;
    }
    lines.emplace_back(start, end - start);
    return lines;
}

std::vector<TextObject> text_objects(const std::vector<QByteArrayView>& lines)
{
    std::vector<TextObject> out;
    std::optional<TextObject> open;
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        const QByteArrayView line = lines[size_t(i)];
        const bool two = line.size() == 2 && line[1] == 'T';
        if (two && line[0] == 'B') {
            open = TextObject{i, i, -1, {}};
        } else if (two && line[0] == 'E' && open) {
            open->last = i;
            out.push_back(std::move(*open));
            open.reset();
        } else if (open) {
            if (auto g = glyph_line(line, i)) {
                open->glyphs.push_back(std::move(*g));
            } else if (line.startsWith("/F") && line.contains(" Tf")) {
                const qsizetype space = line.indexOf(' ');
                bool ok = false;
                const int font = line.sliced(2, space - 2).toInt(&ok);
                if (ok)
                    open->font = font;
            }
        }
    }
    return out;
}

// The glyph maps of the file's fonts, each read once, on whichever thread
// first needs it.
class GlyphMaps {
public:
    explicit GlyphMaps(const PdfFile& file) : file_(file) {}

    // The map of font object `font`; none when it has none to read.
    const GlyphMap* of(int font)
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
            for (auto it = map.text.constBegin(); it != map.text.constEnd(); ++it)
                map.folded.insert(it.key(), fold(it.value()));
            found = maps_.emplace(font, std::move(map)).first;
        }
        return found->second.text.isEmpty() ? nullptr : &found->second;
    }

private:
    const PdfFile& file_;
    std::mutex mutex_;
    std::map<int, GlyphMap> maps_;
};

// One page mended, its runs taken from `first_run` on.
struct PageMend {
    size_t first_run = 0;
    size_t next_run = 0;  // the run after the page's last
    int contents = -1;
    QByteArray object;  // the new contents object; empty when the page has no text
    int objects = 0;
    int unmatched = 0;
    QString failure;
};

PageMend mend_page(const PdfFile& file, GlyphMaps& maps, int page, const std::vector<DrawnRun>& runs,
                   size_t first_run)
{
    PageMend out;
    out.first_run = first_run;
    out.next_run = first_run;
    const int contents = ref_after(dictionary(file.body(page)), "/Contents");
    if (contents < 0)
        return out;
    const auto content = stream(file, file.body(contents));
    if (!content) {
        out.failure = QStringLiteral("a page's content cannot be read");
        return out;
    }
    const std::vector<QByteArrayView> lines = content_lines(*content);
    const std::vector<TextObject> texts = text_objects(lines);
    if (texts.empty())
        return out;
    Marks marks(lines.size());
    marks.added.reserve(content->size() / 2);
    // The page's few fonts, so the shared maps are asked once for each.
    std::vector<std::pair<int, const GlyphMap*>> fonts;
    const auto map_of = [&](int font) {
        for (const auto& [id, map] : fonts)
            if (id == font)
                return map;
        return fonts.emplace_back(font, maps.of(font)).second;
    };
    Scratch scratch;
    size_t r = first_run;
    for (const TextObject& object : texts) {
        ++out.objects;
        const GlyphMap* map = map_of(object.font);
        for (;;) {
            if (r >= runs.size()) {
                out.failure = QStringLiteral("more text on the pages than was drawn");
                return out;
            }
            if (map && mark(object, *map, runs[r], scratch, marks)) {
                ++r;
                break;
            }
            // A run drawn as a picture (a colour emoji) leaves no text
            // object: the object is the next run's.
            if (map && r + 1 < runs.size() && mark(object, *map, runs[r + 1], scratch, marks)) {
                r += 2;
                break;
            }
            // A run of format characters alone draws nothing.
            const QString& text = runs[r].text;
            if (std::all_of(text.begin(), text.end(), ignorable)) {
                ++r;
                continue;
            }
            ++out.unmatched;
            ++r;
            break;
        }
    }
    out.next_run = r;
    qsizetype size = qsizetype(lines.size()) - 1;
    for (size_t i = 0; i < lines.size(); ++i) {
        const qsizetype drawn = marks.rewritten[i].size ? marks.rewritten[i].size : lines[i].size();
        size += marks.before[i].size + drawn + marks.after[i].size;
    }
    QByteArray mended(size, Qt::Uninitialized);
    char* to = mended.data();
    const auto put = [&](QByteArrayView part) {
        if (!part.isEmpty())
            to = std::copy(part.begin(), part.end(), to);
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        put(marks.piece(marks.before[i]));
        put(marks.rewritten[i].size ? marks.piece(marks.rewritten[i]) : lines[i]);
        put(marks.piece(marks.after[i]));
        if (i + 1 < lines.size())
            *to++ = '\n';
    }
    const QByteArray packed = deflate(mended);
    if (packed.isEmpty()) {
        out.failure = QStringLiteral("a page's content cannot be compressed");
        return out;
    }
    out.contents = contents;
    out.object = QByteArray::number(contents) + " 0 obj\n<<\n/Length " + QByteArray::number(packed.size()) +
                 "\n/Filter /FlateDecode\n>>\nstream\n" + packed + "\nendstream\nendobj\n";
    return out;
}

}  // namespace

QByteArray mend_text_layer(const QByteArray& pdf, const DrawnText& drawn, QString* why)
{
    auto fail = [&](const QString& reason) {
        if (why)
            *why = reason;
        return QByteArray();
    };
    const std::vector<DrawnRun>& runs = drawn.runs;
    qsizetype xref = 0;
    const auto objects = read_objects(pdf, xref);
    if (!objects)
        return fail(QStringLiteral("no cross-reference table as expected"));
    PdfFile file{pdf, *objects, xref};
    const qsizetype trailer_at = pdf.indexOf("trailer", xref);
    if (trailer_at < 0)
        return fail(QStringLiteral("no trailer"));
    const QByteArray trailer = pdf.mid(trailer_at, pdf.lastIndexOf("startxref") - trailer_at);
    const int root = ref_after(trailer, "/Root");
    const int pages = ref_after(dictionary(file.body(root)), "/Pages");
    const QByteArray tree = dictionary(file.body(pages));
    const qsizetype kids_at = tree.indexOf("/Kids");
    const qsizetype kids_end = tree.indexOf(']', kids_at);
    if (kids_at < 0 || kids_end < 0)
        return fail(QStringLiteral("no page list"));
    std::vector<int> page_ids;
    static const QRegularExpression ref(QStringLiteral("(\\d+) 0 R"));
    for (auto it = ref.globalMatch(QString::fromLatin1(tree.mid(kids_at, kids_end - kids_at))); it.hasNext();)
        page_ids.push_back(it.next().captured(1).toInt());

    // Each page matched on its own from where the renderer began it; the
    // pages are then taken in order, and one that does not begin where the
    // page before it ended is matched again from there, as matching them one
    // after another would.
    GlyphMaps maps(file);
    const size_t hinted = std::min(page_ids.size(), drawn.page_starts.size());
    std::vector<PageMend> mended(hinted);
    for_each_parallel(hinted, [&](size_t p) {
        mended[p] = mend_page(file, maps, page_ids[p], runs, std::min(drawn.page_starts[p], runs.size()));
    });
    std::map<int, QByteArray> replaced;
    size_t r = 0;
    int unmatched = 0;
    int objects_seen = 0;
    for (size_t p = 0; p < page_ids.size(); ++p) {
        PageMend page = p < hinted && mended[p].first_run == r ? std::move(mended[p])
                                                               : mend_page(file, maps, page_ids[p], runs, r);
        if (!page.failure.isEmpty())
            return fail(page.failure);
        r = page.next_run;
        objects_seen += page.objects;
        unmatched += page.unmatched;
        if (page.contents >= 0)
            replaced[page.contents] = std::move(page.object);
    }
    mended = {};
    while (r < runs.size() && std::all_of(runs[r].text.begin(), runs[r].text.end(), ignorable))
        ++r;
    if (r != runs.size())
        return fail(QStringLiteral("%1 runs drawn, %2 on the pages").arg(runs.size()).arg(r));
    if (unmatched * 10 > objects_seen)
        return fail(QStringLiteral("%1 of %2 text objects do not match their runs").arg(unmatched).arg(objects_seen));
    if (why)
        *why = unmatched ? QStringLiteral("%1 of %2 text objects left as they were").arg(unmatched).arg(objects_seen)
                         : QString();

    // The same objects in the same order, the new contents in place of the old,
    // and a new cross-reference table.
    std::vector<std::pair<qsizetype, int>> in_order;
    for (const auto& [id, o] : file.objects)
        in_order.emplace_back(o.start, id);
    std::sort(in_order.begin(), in_order.end());
    QByteArray out = pdf.left(std::min_element(in_order.begin(), in_order.end())->first);
    std::map<int, qsizetype> offsets;
    for (const auto& [start, id] : in_order) {
        offsets[id] = out.size();
        const auto found = replaced.find(id);
        out += found != replaced.end() ? found->second : file.body(id);
    }
    const int size = file.objects.rbegin()->first + 1;
    const qsizetype new_xref = out.size();
    out += "xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n";
    for (int id = 1; id < size; ++id) {
        const auto found = offsets.find(id);
        out += found != offsets.end() ? QByteArray::number(found->second).rightJustified(10, '0') + " 00000 n \n"
                                      : QByteArray("0000000000 65535 f \n");
    }
    out += trailer;
    out += "startxref\n" + QByteArray::number(new_xref) + "\n%%EOF\n";
    return out;
}

}  // namespace app::reports::engine
