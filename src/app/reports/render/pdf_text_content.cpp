// A page's content stream as Qt's writer writes it: its lines, its text
// objects and their glyphs read back, and the operators the mend writes into
// it (actual-text spans and glyph moves) in the writer's own notation.
#include "app/reports/render/internal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace app::reports::engine::text_layer {

namespace {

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

}  // namespace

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

}  // namespace app::reports::engine::text_layer
