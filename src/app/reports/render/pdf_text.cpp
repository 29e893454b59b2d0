// The mend of the text layer: each text object of a page marked with the
// characters of its run, the pages matched on several threads and taken in
// order, and the file written again around their new contents.
#include "app/reports/render/pdf_text.h"

#include "app/reports/render/internal.h"
#include "app/reports/render/parallel.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <numeric>

namespace app::reports::engine {

using namespace text_layer;

namespace {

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
