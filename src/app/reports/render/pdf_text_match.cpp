// The matching of a text object's glyphs to the characters of the run drawn
// with them: texts folded as the comparison sees them, and each glyph given
// the characters it stands for.
#include "app/reports/render/internal.h"

#include <algorithm>

namespace app::reports::engine::text_layer {

namespace {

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

}  // namespace

QString fold(const QString& s)
{
    QString out = std::all_of(s.begin(), s.end(), folds_plain) ? s : s.normalized(QString::NormalizationForm_KC);
    for (QChar& c : out)
        c = fold_char(c);
    return out;
}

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

}  // namespace app::reports::engine::text_layer
