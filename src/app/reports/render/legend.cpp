#include "app/reports/render/legend.h"

#include <algorithm>

namespace app::reports::engine {

namespace {

const QChar ELLIPSIS(0x2026);

// A space or a half-space ends a word of a name.
bool ends_word(QChar c) { return c.isSpace() || c.unicode() == 0x200C; }

// Where the word holding position `at` of `s` begins.
qsizetype word_start(const QString& s, qsizetype at)
{
    while (at > 0 && !ends_word(s[at - 1]))
        --at;
    return at;
}

qsizetype shared_start(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// `s` shortened to `width` around position `from`: as much of its start as fits
// before an ellipsis, then the rest from `from` whole; or, when the rest alone
// does not fit, an ellipsis, the rest, and an ellipsis where it is cut.
QString cut_before(const QString& s, qsizetype from, const QFontMetricsF& metrics, double width)
{
    const QString rest = s.mid(from);
    if (metrics.horizontalAdvance(ELLIPSIS + rest) > width)
        return metrics.elidedText(ELLIPSIS + rest, Qt::ElideRight, width);
    // Letters joined across the cut may measure a little apart from their
    // pieces: the start gives way until the whole fits.
    for (double room = width - metrics.horizontalAdvance(rest); room > 0; room -= metrics.horizontalAdvance(ELLIPSIS)) {
        const QString head = metrics.elidedText(s.left(from), Qt::ElideRight, room);
        if (head.isEmpty())
            break;
        const QString joined = head + rest;
        if (joined != s && metrics.horizontalAdvance(joined) <= width)
            return joined;
    }
    return ELLIPSIS + rest;
}

}  // namespace

QStringList distinct_elided(const QStringList& names, const QFontMetricsF& metrics, double width)
{
    QStringList cut;
    for (const QString& name : names)
        cut << (metrics.horizontalAdvance(name) > width ? metrics.elidedText(name, Qt::ElideRight, width) : name);
    QStringList shown = cut;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (cut[i] == names[i])
            continue;
        // The longest start this name shares with a different one it would read as.
        qsizetype differs_at = -1;
        for (qsizetype j = 0; j < names.size(); ++j)
            if (j != i && names[j] != names[i] && cut[j] == cut[i])
                differs_at = std::max(differs_at, shared_start(names[i], names[j]));
        if (differs_at < 0)
            continue;
        const QString& name = names[i];
        const qsizetype word = word_start(name, differs_at);
        const qsizetype before = word > 0 ? word_start(name, word - 1) : 0;
        // From the word before the telling one when that fits, else from the
        // telling word, else from the telling letter itself.
        for (const qsizetype from : {before, word, differs_at}) {
            const QString tried = from > 0 ? cut_before(name, from, metrics, width) : cut[i];
            if (tried.contains(name.mid(from, differs_at - from + 1)) || from == differs_at) {
                shown[i] = tried;
                break;
            }
        }
    }
    return shown;
}

std::vector<LegendEntry> lay_out_legend(const QStringList& names, const QFontMetricsF& metrics, double width,
                                        double pad, double gap)
{
    const QStringList shown = distinct_elided(names, metrics, std::max(width - pad, 0.0));
    std::vector<LegendEntry> out;
    int row = 0;
    double offset = 0;
    for (const QString& s : shown) {
        const double w = metrics.horizontalAdvance(s);
        if (offset > 0 && offset + pad + w > width) {
            ++row;
            offset = 0;
        }
        out.push_back({s, w, row, offset});
        offset += pad + w + gap;
    }
    return out;
}

int legend_rows(const std::vector<LegendEntry>& entries) { return entries.empty() ? 1 : entries.back().row + 1; }

}  // namespace app::reports::engine
