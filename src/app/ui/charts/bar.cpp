/*
 * Paints a grouped column chart and answers the mouse from what was last painted. New data is only
 * stored and a repaint asked for. The paint runs in a fixed order, legend, then axis and grid,
 * then columns, because the number of legend rows decides where the plot begins and the axis
 * decides how high a column stands. It also rebuilds the list of column rectangles that the
 * tooltip lookup reads, so there is no tooltip before the first paint.
 */
#include "app/ui/charts/charts.h"

#include "app/core/money.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace app::ui::charts {

namespace {

// The value labels end at x = 62, so a plot starting at 70 keeps 8 px clear of them.
constexpr double LEFT = 70;
constexpr double RIGHT = 16;
constexpr double TOP = 36;
constexpr double BOTTOM = 34;
constexpr double GAP = 4;
// From one legend row to the next.
constexpr double LEGEND_ROW = 22;


}  // namespace

BarChart::BarChart(const QStringList& names, const QStringList& given_colors, QWidget* parent)
    : QWidget(parent), series_names(names), colors(given_colors.isEmpty() ? app::ui::theme::CHART() : given_colors)
{
    setMinimumHeight(250);
    // Without tracking, Qt sends move events only while a button is held, and plain hovering would
    // show no tooltip.
    setMouseTracking(true);
}

void BarChart::set_data(const QStringList& cats, const QList<QList<double>>& vals)
{
    categories = cats;
    values = vals;
    update();
}

void BarChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = this->font();
    font.setPointSizeF(8.5);
    p.setFont(font);
    const double w = width();
    const double h = height();

    // The legend, from the right edge of the plot leftwards, in rows as wide as
    // the chart less its side margins; the plot starts below the last row.
    const std::vector<LegendEntry> legend
        = lay_out_legend(series_names, QFontMetricsF(p.font(), p.device()), w - 2 * RIGHT, 16, 18);
    _legend.clear();
    for (qsizetype i = 0; i < series_names.size(); ++i) {
        const LegendEntry& entry = legend[size_t(i)];
        const double row = LEGEND_ROW * entry.row;
        // Offsets count from the right margin: in a 600 px chart an entry 50 wide at offset 0 has
        // its name at x = 534 and its swatch at 518.
        const double x = w - RIGHT - entry.offset - entry.width;
        p.setPen(live("muted"));
        p.drawText(QRectF(x, 4 + row, entry.width, 20), Qt::AlignVCenter, entry.shown);
        p.setBrush(QColor(colors[i % colors.size()]));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(x - 16, 9 + row, 11, 11), 3, 3);
        _legend.append({QRectF(x - 16, 4 + row, entry.width + 16, 20), entry.shown});
    }
    // One legend row leaves the plot's top at 36; three rows move it to 80.
    const double below_legend = TOP + LEGEND_ROW * (legend_rows(legend) - 1);
    const QRectF plot(LEFT, below_legend, w - LEFT - RIGHT, std::max(h - below_legend - BOTTOM, 0.0));

    // Cleared before the early return, so a chart left without categories keeps no old tooltips.
    _bars.clear();
    if (categories.isEmpty()) {
        p.setPen(live("faint"));
        p.drawText(plot, Qt::AlignCenter, NO_DATA);
        return;
    }

    const AxisRange axis = axis_range(values);
    const double bottom = axis.bottom;
    const double span = axis.span;
    // With a plot from y = 36 to 216, bottom -100 and span 200, the value 0 lands at 216 - 90 =
    // 126.
    const auto y_of = [&](double v) { return plot.bottom() - (v - bottom) / span * plot.height(); };

    // With nothing but zeros the axis has no scale to tell: its lines stay,
    // without numbers.
    bool any_value = false;
    for (const QList<double>& entry : std::as_const(values))
        for (double v : entry)
            any_value = any_value || v != 0;
    const QList<double> grid_at = grid_values(axis);
    const QStringList labels = axis_labels(grid_at);
    for (int i = 0; i < grid_at.size(); ++i) {
        const double v = grid_at[i];
        const double y = y_of(v);
        QPen grid {QColor(GRID_COLOR), 1};
        grid.setStyle(v == 0 ? Qt::SolidLine : Qt::DashLine);
        p.setPen(grid);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        if (!any_value)
            continue;
        p.setPen(live("faint"));
        p.drawText(QRectF(0, y - 9, 62, 18), Qt::AlignRight | Qt::AlignVCenter,
                   app::ui::widgets::isolate_ltr(labels[i]));
    }

    const int n = int(categories.size());
    // Counting at least one series avoids a division by zero below; without names, the first value
    // of a category is still drawn.
    const int ns = std::max(int(series_names.size()), 1);
    const double gw = plot.width() / n;
    // Ten categories of three series on a 514 px plot give groups of 51.4 and columns of about 12
    // px; with few categories the 26 px limit holds.
    const double bw = std::min(26.0, gw * 0.7 / ns);
    const double zero_y = y_of(0);
    for (int ci = 0; ci < n; ++ci) {
        const double x0 = plot.left() + ci * gw + (gw - bw * ns - GAP * (ns - 1)) / 2;
        const QList<double> entry = ci < values.size() ? values[ci] : QList<double>();
        for (int si = 0; si < ns; ++si) {
            const double v = si < entry.size() ? entry[si] : 0;
            const double y = y_of(v);
            // The smaller y is the top, so a negative column starts at the zero level and hangs
            // down. The 1.5 px minimum keeps a zero value visible.
            const QRectF column(x0 + si * (bw + GAP), std::min(y, zero_y), bw, std::max(std::fabs(zero_y - y), 1.5));
            QPainterPath path;
            path.addRoundedRect(column, 4, 4);
            p.fillPath(path, QColor(colors[si % colors.size()]));
            const QString series = si < series_names.size() ? series_names[si] : QString();
            _bars.append({column, categories[ci] + QStringLiteral(" — ") + series + QStringLiteral(": ")
                                      + app::core::money::fmt_amount(v) + QStringLiteral(" ریال")});
        }
        p.setPen(live("muted"));
        p.drawText(QRectF(plot.left() + ci * gw, plot.bottom() + 6, gw, 22), Qt::AlignCenter, categories[ci]);
    }
}

QString BarChart::tip_at(const QPointF& pos) const
{
    for (const auto& [rect, text] : _bars) {
        // Two pixels on either side close the 4 px gap between neighbours, and a 1.5 px column
        // gets a target 13.5 px high.
        const QRectF area = rect.adjusted(-2, -6, 2, 6);
        if (pos.x() >= area.left() && pos.x() <= area.right() && pos.y() >= area.top() && pos.y() <= area.bottom())
            return text;
    }
    return {};
}

void BarChart::mouseMoveEvent(QMouseEvent* event)
{
    const QString text = tip_at(event->position());
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), app::ui::widgets::isolate_ltr(text), this);
}

}  // namespace app::ui::charts
