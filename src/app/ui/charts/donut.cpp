/*
 * Draws a ring of shares at the right of the widget and its legend at the left. Setting the data
 * reduces it to the few positive slices the paint expects, then asks for a repaint. The paint adds
 * up the total, sizes the ring from the widget and places the legend in what remains. Slices and
 * legend rows take their colours by the same index, which keeps them matched.
 */
#include "app/ui/charts/charts.h"

#include "app/core/money.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace app::ui::charts {

namespace {


}  // namespace

QString share_text(double value, double total)
{
    // Shares are rounded one by one, so they need not add up to 100: three equal parts read 33
    // each. The total must not be zero; the paint returns before calling this in that case.
    return QString::number(app::core::money::round_half_even(value * 100 / total)) + QStringLiteral("٪");
}

DonutChart::DonutChart(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(230);
}

void DonutChart::set_data(const QList<QPair<QString, double>>& given, const QString& title)
{
    QList<QPair<QString, double>> kept;
    for (const auto& item : given)
        if (item.second > 0)
            kept.append(item);
    // Of nine kept pairs, the first six stay and the last three are summed. Nothing is sorted, so
    // the merged ones are the last given, not the smallest.
    if (kept.size() > 7) {
        double rest = 0;
        for (int i = 6; i < kept.size(); ++i)
            rest += kept[i].second;
        kept = kept.mid(0, 6);
        kept.append({OTHERS, rest});
    }
    items = kept;
    center_title = title;
    update();
}

void DonutChart::paintEvent(QPaintEvent*)
{
    _legend.clear();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont base = font();
    base.setPointSizeF(9);
    p.setFont(base);
    const double W = width();
    const double H = height();
    double total = 0;
    for (const auto& item : items)
        total += item.second;

    // A 400 by 230 widget offers 210, 180 and 210, so the ring is 180 across and starts at x =
    // 204.
    const double D = std::min({H - 20, W * 0.45, 210.0});
    const QRectF ring(W - D - 16, (H - D) / 2, D, D);
    if (total <= 0) {
        // The fixed light grey on a light page; the theme's line colour on a dark one.
        p.setPen(QPen(app::ui::theme::is_dark() ? live("border") : QColor(GRID_COLOR), 22));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(ring.adjusted(12, 12, -12, -12));
        p.setPen(live("faint"));
        p.drawText(ring, Qt::AlignCenter, NO_EXPENSE);
        return;
    }

    const QStringList& chart = app::ui::theme::CHART();
    const double K = std::max(D * 0.14, 16.0);
    // The pen is centred on its path, so insetting by half its width keeps the ring inside its
    // square.
    const QRectF arc = ring.adjusted(K / 2, K / 2, -K / 2, -K / 2);
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: 1440 is twelve
    // o'clock, and a quarter share spans -1440, clockwise to three.
    double angle = 1440;
    for (int i = 0; i < items.size(); ++i) {
        const double spanned = -items[i].second / total * 360 * 16;
        QPen pen {QColor(chart[i % chart.size()]), K};
        // Qt's default square cap would run past each end and cover part of the neighbouring
        // slices.
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        // Only the drawn values are cut to whole numbers; the running angle keeps its fraction, so
        // the errors do not add up.
        p.drawArc(arc, int(angle), int(spanned));
        angle += spanned;
    }

    const QPointF M = ring.center();
    p.setPen(live("muted"));
    p.drawText(QRectF(ring.left(), M.y() - 24, ring.width(), 20), Qt::AlignCenter, center_title);
    QFont bold = base;
    bold.setBold(true);
    bold.setPointSizeF(11);
    p.setFont(bold);
    p.setPen(live("text"));
    p.drawText(QRectF(ring.left(), M.y() - 2, ring.width(), 24), Qt::AlignCenter,
               app::ui::widgets::isolate_ltr(short_amount(total)));
    // The labels are measured with the painter's font below, so the bold one must be gone by then.
    p.setFont(base);

    const double X = ring.left() - 20;
    // With the ring at x = 204, X is 184 and the label box runs from 52 to 166, 8 px short of the
    // swatch.
    const double L = std::max(40.0, X - 18 - 52);
    double Y = std::max(10.0, (H - items.size() * 28) / 2);
    // Labels cut to their box keep what tells them apart.
    QStringList labels;
    for (const auto& item : std::as_const(items))
        labels << item.first;
    labels = distinct_elided(labels, QFontMetricsF(p.font(), p.device()), std::floor(L));
    for (int i = 0; i < items.size(); ++i) {
        p.setBrush(QColor(chart[i % chart.size()]));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(X - 10, Y + 6, 10, 10), 3, 3);
        p.setPen(live("text"));
        p.drawText(QRectF(52, Y, L, 22), Qt::AlignRight | Qt::AlignVCenter, labels[i]);
        _legend.append({QRectF(52, Y, X - 52, 22), labels[i]});
        p.setPen(live("muted"));
        p.drawText(QRectF(0, Y, 46, 22), Qt::AlignLeft | Qt::AlignVCenter, share_text(items[i].second, total));
        Y += 28;
    }
}

}  // namespace app::ui::charts
