/*
 * Measures and paints the text blocks of a report: headings, paragraphs, bullets and notes. A
 * heading reserves its room with ensure and moves y itself, while the other three wrap their text
 * with lay_out and give flow a callback that paints the range of lines it is passed. Direct use of
 * the painter p stands behind drawing(), so the same code also runs in passes that do not draw.
 */
#include "app/reports/render/renderer.h"

#include <QPainter>
#include <QPen>

namespace app::reports::engine {

namespace {

// The room, in millimetres, a heading keeps for the block after it; a column
// chart's is its own height (`Renderer::colchart_height`).
double keep_for(const Block* next)
{
    if (!next)
        return 18;
    const QString k = kind(*next);
    if (k == QLatin1String("table"))
        return 34;
    if (k == QLatin1String("kpis") || k == QLatin1String("bars"))
        return 22;
    if (k == QLatin1String("kv"))
        return 16;
    return 18;
}

struct NoteColors {
    QString fill, border, text;
};

NoteColors note_colors(const QString& kind)
{
    if (kind == QLatin1String("warn"))
        return {QStringLiteral("#FFFBEB"), QStringLiteral("#FCD34D"), WARN};
    if (kind == QLatin1String("bad"))
        return {QStringLiteral("#FEF2F2"), QStringLiteral("#FCA5A5"), BAD};
    if (kind == QLatin1String("good"))
        return {QStringLiteral("#ECFDF5"), QStringLiteral("#A7F3D0"), GOOD};
    // "info", and any kind no builder passes.
    return {QStringLiteral("#EFF6FF"), QStringLiteral("#BFDBFE"), ACCENT};
}

}  // namespace

void Renderer::do_section(const QString& title, const QString& note, const Block* next_item)
{
    const auto* chart = next_item ? std::get_if<ColChart>(next_item) : nullptr;
    // Before a table this asks for 9 + 34 = 43 mm, before a column chart for 9 mm, the chart's
    // height and 6 mm. The heading then moves y by 2.5 + 6.8 + 2.8 = 12.1 mm, and the rest is left
    // for the start of the next block.
    ensure(mm(9) + (chart ? colchart_height(chart->series, chart->height_mm) + mm(6) : mm(keep_for(next_item))));
    y += mm(2.5);
    const QFont& f = font(11, true);
    text(QRectF(0, y, W, mm(6.5)), title, f, ACCENT, QStringLiteral("r"));
    if (!note.isEmpty()) {
        // Title and note are both set from the right, so the note's box stops 3 mm short of the
        // title's left end. A title that leaves no width there drops the note.
        const double tw = fm(f).horizontalAdvance(title) + mm(3);
        if (W - tw > 0)
            text(QRectF(0, y + mm(0.6), W - tw, mm(6.5)), note, font(9), MUTED, QStringLiteral("r"));
    }
    y += mm(6.8);
    if (drawing()) {
        p->setPen(QPen(QColor(ACCENT), mm(0.7)));
        p->drawLine(QPointF(W - mm(30), y), QPointF(W, y));
    }
    // The thin rule ends where the 30 mm accent stroke begins.
    hline(y, LINE, 0.2, 0, W - mm(30));
    y += mm(2.8);
}

void Renderer::do_para(const QString& s, const QString& color, double size, bool bold, const Block*,
                       const QList<Run>& runs)
{
    const QFont& f = font(size, bold);
    const TextLines lines = lay_out(s, runs, f, W);
    const double pad = mm(0.75);
    flow(lines, pad, pad, 0, [&](double top, int first, int last, double) {
        if (drawing()) {
            p->setFont(f);
            draw_lines(lines, first, last, 0, top + pad, color);
        }
    });
}

void Renderer::do_bullet(const QString& s, const Block*, const QList<Run>& runs)
{
    const QFont& f = font(9.5);
    const double indent = mm(5);
    const TextLines lines = lay_out(s, runs, f, W - indent);
    const double pad = mm(0.9);
    const double lh = fm(f).height();
    flow(lines, pad, pad, 0, [&](double top, int first, int last, double) {
        if (!drawing())
            return;
        // Only the part holding the first line gets the dot, which sits in the 5 mm the lines
        // leave free on the right.
        if (first == 0) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(ACCENT));
            p->drawEllipse(QPointF(W - mm(1.6), top + lh / 2 + mm(0.6)), mm(0.9), mm(0.9));
        }
        p->setFont(f);
        draw_lines(lines, first, last, 0, top + pad, INK);
    });
}

void Renderer::do_note(const QString& s, const QString& kind_, const Block*, const QList<Run>& runs)
{
    const QFont& f = font(9);
    const NoteColors colors = note_colors(kind_);
    const double pad = mm(3);
    const TextLines lines = lay_out(s, runs, f, W - 2 * pad);
    flow(lines, pad, pad, mm(2), [&](double top, int first, int last, double lines_h) {
        // Each call frames its own lines, so a note handed over in two parts gets two complete
        // boxes.
        rect_fill(QRectF(0, top, W, lines_h + 2 * pad), colors.fill, colors.border, 0.3, mm(1.5));
        if (drawing()) {
            p->setFont(f);
            draw_lines(lines, first, last, pad, top + pad, colors.text);
        }
    });
}

}  // namespace app::reports::engine
