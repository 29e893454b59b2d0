/*
 * Lays out and paints the report's cards, key-value grids, bar lists, column charts and signature
 * row. The methods share the cursor y, which runs down the page, and the content width W, with x
 * counted from the left edge; cards, pairs and signatures are placed from the right. Each block
 * asks ensure() for room before it reads y for drawing, then moves y past what it used. The
 * painter p is touched only while drawing() holds, but y advances by the same amounts either way,
 * so heights and page breaks do not depend on painting.
 */
#include "app/reports/render/renderer.h"

#include "app/core/money.h"
#include "app/reports/render/axis.h"
#include "app/reports/render/legend.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace app::reports::engine {

void Renderer::do_kpis(const QList<Kpi>& cards, int per_row, const Block*)
{
    per_row = std::max(per_row, 1);
    const double gap = mm(2.5);
    // Three cards in a row have two gaps between them, and the last card's left edge falls on x =
    // 0. A last row with fewer cards keeps this width and leaves its left side empty.
    const double bw = (W - gap * (per_row - 1)) / per_row;
    // One note anywhere makes all cards of the block taller, so that the rows stay even.
    const bool has_note = std::any_of(cards.begin(), cards.end(), [](const Kpi& k) { return !k.note.isEmpty(); });
    const double bh = mm(has_note ? 17.5 : 14);
    const double pad = mm(3.2);
    for (int start = 0; start < cards.size(); start += per_row) {
        ensure(bh + gap);
        for (int j = 0; j < per_row && start + j < cards.size(); ++j) {
            const Kpi& card = cards[start + j];
            const double x = W - (j + 1) * bw - j * gap;
            rect_fill(QRectF(x, y, bw, bh), SOFT, LINE, 0.25, mm(1.2));
            if (drawing()) {
                p->setPen(Qt::NoPen);
                // A card in the plain INK colour gets an ACCENT strip at its right edge, while its
                // value is still written in INK.
                p->setBrush(QColor(card.color == INK ? ACCENT : card.color));
                p->drawRect(QRectF(x + bw - mm(1.1), y + mm(2.2), mm(1.1), bh - mm(4.4)));
            }
            const double tw = bw - 2 * pad;
            text(QRectF(x + pad, y + mm(1.6), tw, mm(5)), card.title, font(9), MUTED, QStringLiteral("r"));
            const bool num = _is_num(card.value);
            text(QRectF(x + pad, y + mm(6.2), tw, mm(7)), num ? money(card.value) : value_text(card.value),
                 font(12.5, true), card.color, QStringLiteral("r"), num);
            if (!card.note.isEmpty())
                text(QRectF(x + pad, y + mm(12.4), tw, mm(4.5)), card.note, font(8.6), MUTED, QStringLiteral("r"));
        }
        y += bh + gap;
    }
}

// The row height must stay the same as in do_kv(), which relies on this result to keep the grid on
// one page. The whole-number division rounds up: 5 pairs in 2 columns take (5 + 1) / 2 = 3 rows.
double Renderer::kv_height(const QList<KvPair>& pairs, int cols)
{
    cols = std::max(cols, 1);
    const double rh = fm(font(9.5, true)).height() + mm(2.8);
    return double((pairs.size() + cols - 1) / cols) * rh;
}

void Renderer::do_kv(const QList<KvPair>& pairs, int cols, const Block*)
{
    cols = std::max(cols, 1);
    const QFont& f = font(9);
    const QFont& fb = font(9.5, true);
    const double rh = fm(fb).height() + mm(2.8);
    const double gap = mm(7);
    const double cw = (W - gap * (cols - 1)) / cols;
    // The grid stays whole on one page when a page can hold it.
    const double whole = kv_height(pairs, cols);
    // A grid taller than an empty page skips this and breaks between rows, through the ensure() of
    // each row.
    if (whole <= empty_room())
        ensure(whole);
    for (int start = 0; start < pairs.size(); start += cols) {
        ensure(rh);
        for (int j = 0; j < cols && start + j < pairs.size(); ++j) {
            const KvPair& pair = pairs[start + j];
            const double x = W - (j + 1) * cw - j * gap;
            // The key is set from the right of the cell and the value from the left. Their boxes
            // share the band from 0.4 to 0.55 of the width, so either may run a little past the
            // middle.
            text(QRectF(x + 0.4 * cw, y, 0.6 * cw, rh), pair.k, f, MUTED, QStringLiteral("r"));
            text(QRectF(x, y, 0.55 * cw, rh), pair.v, fb, pair.color, QStringLiteral("l"), pair.is_num);
            hline(y + rh, LINE, 0.2, x, x + cw);
        }
        y += rh;
    }
    y += mm(2.5);
}

void Renderer::do_bars(const QList<std::pair<QString, double>>& items, const QString& color, bool show_pct,
                       const Block*)
{
    const QFont& f = font(9.4);
    const QFont& fb = font(9.4, true);
    const double rh = fm(f).height() + mm(2.2);
    double total = 0;
    // Starting below every number finds the true maximum of a list of negatives too; an empty list
    // starts at 1.
    double vmax = items.isEmpty() ? 1 : -std::numeric_limits<double>::infinity();
    for (const auto& [label, value] : items) {
        total += value;
        vmax = std::max(vmax, value);
    }
    // These two replacements keep the divisions below away from zero: a list of zeros reads 0
    // percent throughout.
    if (total == 0)
        total = 1;
    if (vmax == 0)
        vmax = 1;
    const double label_w = 0.25 * W;
    const double amount_w = 0.17 * W;
    const double pct_w = show_pct ? 0.07 * W : 0;
    // The 6 mm are the space around the bars: 2 mm towards the labels on the right and 4 mm
    // towards the amounts on the left.
    const double bar_area = W - label_w - amount_w - pct_w - mm(6);
    // Labels cut to the column still read apart.
    QStringList labels;
    for (const auto& item : items)
        labels << item.first;
    // Shortening needs the whole list at once, since a cut label has to differ from the others.
    labels = distinct_elided(labels, fm(f), label_w);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const double value = items[i].second;
        ensure(rh);
        text(QRectF(W - label_w, y, label_w, rh), labels[i], f);
        // The largest value fills the bar area, and 50 beside a maximum of 200 fills a quarter of
        // it. A tiny positive value still gets 0.6 mm; zero and negative values get neither bar
        // nor grey track.
        const double bw = value > 0 ? std::max(bar_area * value / vmax, mm(0.6)) : 0;
        if (drawing() && bw != 0) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(QStringLiteral("#E5E7EB")));
            p->drawRoundedRect(QRectF(W - label_w - mm(2) - bar_area, y + 0.28 * rh, bar_area, 0.44 * rh), mm(0.8),
                               mm(0.8));
            p->setBrush(QColor(color));
            // The bar shares the track's right edge and grows to the left.
            p->drawRoundedRect(QRectF(W - label_w - mm(2) - bw, y + 0.28 * rh, bw, 0.44 * rh), mm(0.8), mm(0.8));
        }
        text(QRectF(pct_w, y, amount_w, rh), money(value), fb, INK, QStringLiteral("l"), true);
        if (show_pct)
            text(QRectF(0, y, pct_w, rh), app::core::money::fmt_pct(value * 100 / total, 0), f, MUTED,
                 QStringLiteral("c"));
        y += rh;
    }
    y += mm(2.5);
}

// Both the height calculation and the drawing take the legend from here, so they agree on its
// number of rows.
std::vector<LegendEntry> Renderer::colchart_legend(const QList<Series>& series)
{
    QStringList names;
    for (const Series& s : series)
        names << s.name;
    // An entry: a 0.5 mm margin, the 3 mm swatch, 0.5 mm, the name and 1 mm of
    // slack in its box; 4 mm to the next entry.
    return lay_out_legend(names, fm(font(8.6)), W, mm(5), mm(4));
}

namespace {

// The height of a column chart in millimetres with a legend of `rows` rows.
// No plot is left at 13 mm or less: such a chart is drawn at 20 mm. Each
// legend row past the first adds its 6 mm: the plot keeps its height.
double chart_mm(double height_mm, int rows) { return (height_mm <= 13 ? 20 : height_mm) + (rows - 1) * 6.0; }

}  // namespace

// This is the chart's own height; do_colchart() asks for 4 mm more when it makes room.
double Renderer::colchart_height(const QList<Series>& series, double height_mm)
{
    return mm(chart_mm(height_mm, legend_rows(colchart_legend(series))));
}

void Renderer::do_colchart(const QStringList& categories, const QList<Series>& series, double height_mm,
                           const Block*)
{
    const std::vector<LegendEntry> legend = colchart_legend(series);
    const double h = mm(chart_mm(height_mm, legend_rows(legend)));
    ensure(h + mm(4));
    // The top is read after ensure(), which may have moved y to a new page.
    const double top = y;
    const QFont& f = font(8.6);
    const double row_h = mm(6);
    // The legend's rows run right to left across the content area, the first
    // series at the right of the top row; no entry passes its left edge.
    for (qsizetype i = 0; i < series.size(); ++i) {
        const LegendEntry& entry = legend[size_t(i)];
        const double row_top = top + entry.row * row_h;
        // The 3.5 mm here and the 1.5 mm taken off below add up to the 5 mm that colchart_legend()
        // allows each entry beside its name; change them together.
        double x = W - entry.offset - mm(3.5);
        rect_fill(QRectF(x, row_top + mm(1.6), mm(3), mm(3)), series[i].color, {}, 0.25, mm(0.6));
        x -= entry.width + mm(1.5);
        text(QRectF(x, row_top, entry.width + mm(1), row_h), entry.shown, f, MUTED, QStringLiteral("r"));
    }
    const double legend_h = legend_rows(legend) * row_h;
    // The left 19 mm hold the value labels and the lowest 6 mm the category names. A 50 mm chart
    // with one legend row leaves 50 - 6 - 7 = 37 mm of plot; with two rows it is 56 mm high and
    // leaves 37 mm again.
    const QRectF plot(mm(19), top + legend_h + mm(1), W - mm(20), h - legend_h - mm(7));
    double hi = 0;
    double lo = 0;
    bool any = false;
    for (const Series& s : series)
        for (double v : s.values) {
            hi = any ? std::max(hi, v) : v;
            lo = any ? std::min(lo, v) : v;
            any = true;
        }
    // The range and the five grid values follow the same rules as axis_range() and grid_values(),
    // so a change to the scale has to be made in both places.
    const double vmax = nice_max(std::max(hi, 0.0));
    const double vmin = lo < 0 ? -nice_max(-lo) : 0;
    double rng = vmax - vmin;
    if (rng == 0)
        rng = 1;
    // Page coordinates grow downwards, so vmin sits on the plot's bottom edge. With a range from
    // -50 to 150, zero lies a quarter of the way up.
    const auto yv = [&](double v) { return plot.bottom() - (v - vmin) / rng * plot.height(); };
    QList<double> grid_at;
    for (int i = 0; i < 5; ++i)
        grid_at << vmin + rng * i / 4;
    const QStringList labels = axis_labels(grid_at);
    for (int i = 0; i < 5; ++i) {
        const double v = grid_at[i];
        const double yy = yv(v);
        // The darker line marks zero, and appears only when a grid value falls on it: -50 to 150
        // has one, -20 to 100 steps from -20 to 10 and has none.
        hline(yy, v != 0 ? QStringLiteral("#E5E7EB") : QStringLiteral("#9CA3AF"), 0.2, plot.left(), plot.right());
        text(QRectF(0, yy - mm(2.5), mm(17.5), mm(5)), labels[i], f, MUTED, QStringLiteral("l"));
    }
    // At least one category and one series are assumed, so an empty chart does not divide by zero.
    const int n = std::max<int>(int(categories.size()), 1);
    const int k = std::max<int>(int(series.size()), 1);
    const double gw = plot.width() / n;
    // The columns of a group take up to 70 percent of its width, each at most 7 mm: two series in
    // a 30 mm group would get 10.5 mm and are held to 7. The group is then centred in its share.
    const double bw = std::min(gw * 0.7 / k, mm(7));
    const double z = yv(0);
    for (int gi = 0; gi < categories.size(); ++gi) {
        const double gx = plot.left() + gi * gw + (gw - bw * k) / 2;
        if (drawing()) {
            for (int si = 0; si < series.size(); ++si) {
                const Series& s = series[si];
                // A series with fewer values than there are categories counts as 0 for the rest.
                const double v = gi < s.values.size() ? s.values[gi] : 0;
                const double yy = yv(v);
                p->setPen(Qt::NoPen);
                p->setBrush(QColor(s.color));
                // The column spans from the zero line to its value, so a negative one hangs below.
                // The 0.25 mm minimum keeps a zero visible as a thin mark, and the factor 0.88
                // leaves a gap between neighbours.
                p->drawRect(QRectF(gx + si * bw, std::min(yy, z), 0.88 * bw, std::max(std::fabs(z - yy), mm(0.25))));
            }
        }
        text(QRectF(plot.left() + gi * gw, plot.bottom() + mm(0.8), gw, mm(5)), categories[gi], f, MUTED,
             QStringLiteral("c"));
    }
    y = top + h + mm(2);
}

void Renderer::do_sign(const QStringList& titles, const Block*)
{
    if (titles.isEmpty())
        return;
    const double full = mm(sign_height(r.ctx));
    const double min_h = mm(SIGN_MIN_MM);
    const QString mode = sign_mode(r.ctx);
    double h = full;
    bool squeezed = false;
    // Unless the mode asks for a new page, the block shrinks into the room left, provided that is
    // at least the minimum. With a full height of 30 mm and 22 mm free it becomes 22 mm high if
    // the minimum allows; with less room than the minimum it keeps its full height and goes
    // through ensure().
    if (mode != QLatin1String("newpage")) {
        const double free = bottom - y;
        if (free < full && free >= min_h) {
            h = free;
            squeezed = true;  // fits exactly: no rounding may push it to the next page
        }
    }
    if (!squeezed)
        ensure(h);
    // The padding shrinks in proportion: at half the full height it is 2.5 mm. A full height of
    // zero would otherwise divide by zero.
    const double pad = mm(5) * (full != 0 ? h / full : 1);
    y += pad;
    const double line_y = y + (h - pad) * 0.62;
    const double w = W / titles.size();
    for (int i = 0; i < titles.size(); ++i) {
        const double x = W - (i + 1) * w;
        text(QRectF(x, y, w, mm(6)), titles[i], font(9, true), INK, QStringLiteral("c"));
        if (drawing()) {
            QPen pen(QColor(QStringLiteral("#9CA3AF")), mm(0.25));
            pen.setStyle(Qt::DashLine);
            p->setPen(pen);
            p->drawLine(QPointF(x + 0.22 * w, line_y), QPointF(x + 0.78 * w, line_y));
        }
        text(QRectF(x, line_y + mm(0.5), w, mm(5)), QStringLiteral("مهر و امضا"), font(8.6), MUTED,
             QStringLiteral("c"));
    }
    // Together with the padding added above, y has moved by exactly h, so a squeezed block ends on
    // the bottom limit.
    y += h - pad;
}

}  // namespace app::reports::engine
