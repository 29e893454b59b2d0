#include "app/reports/render/renderer.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <limits>
#include <numeric>

namespace app::reports::engine {

void Renderer::do_table(const QStringList& headers, const QList<QList<Cell>>& body,
                        const std::optional<QList<Cell>>& foot, const std::optional<QList<double>>& widths,
                        const QStringList& row_colors, double font_size, const Block*)
{
    const int n = int(headers.size());
    if (n == 0)
        return;
    const bool weighted = widths && widths->size() >= n;
    const bool has_foot = foot && !foot->isEmpty();
    const double pad = mm(2.1);
    double s = font_size;
    const QFont* f = &font(s);
    const QFont* fb = &font(s, true);

    const auto needed = [&](const QFont& fx, const QFont& fbx) {
        const QFontMetricsF& mx = fm(fx);
        const QFontMetricsF& mb = fm(fbx);
        std::vector<double> need(size_t(n), 0.0);
        for (int ci = 0; ci < n; ++ci)
            need[size_t(ci)] = mb.horizontalAdvance(headers[ci]);
        const int measured = std::min<int>(int(body.size()), 500);
        for (int ri = 0; ri < measured; ++ri) {
            const QList<Cell>& row = body[ri];
            for (int ci = 0; ci < n && ci < row.size(); ++ci) {
                const Cell& cell = row[ci];
                const double w = (cell.bold ? mb : mx).horizontalAdvance(cell.text);
                need[size_t(ci)] = std::max(need[size_t(ci)], w);
            }
        }
        if (has_foot)
            for (int ci = 0; ci < n && ci < foot->size(); ++ci)
                need[size_t(ci)] = std::max(need[size_t(ci)], mb.horizontalAdvance(foot->at(ci).text));
        for (double& v : need)
            v += 2 * pad + mm(1.0);
        return need;
    };

    double total_w = 0;
    if (weighted)
        for (int i = 0; i < n; ++i)
            total_w += widths->at(i);
    if (weighted && total_w <= 0)
        total_w = 1;

    std::vector<double> need;
    for (int attempt = 0; attempt < 6; ++attempt) {
        need = needed(*f, *fb);
        double ratio = 1.0;
        if (weighted) {
            ratio = std::numeric_limits<double>::infinity();
            for (int i = 0; i < n; ++i) {
                const double have = W * widths->at(i) / total_w;
                ratio = std::min(ratio, need[size_t(i)] > 0 ? have / need[size_t(i)] : 1.0);
            }
        } else {
            ratio = W / std::max(std::accumulate(need.begin(), need.end(), 0.0), 1e-06);
        }
        if (ratio >= 0.999 || s <= 6.4)
            break;
        s = std::max(s * std::max(ratio, 0.86), 6.4);
        f = &font(s);
        fb = &font(s, true);
    }
    need = needed(*f, *fb);

    std::vector<double> cw(size_t(n), 0.0);
    if (weighted) {
        for (int i = 0; i < n; ++i)
            cw[size_t(i)] = W * widths->at(i) / total_w;
        for (int ci = 0; ci < n; ++ci) {
            if (need[size_t(ci)] <= cw[size_t(ci)])
                continue;
            int donor = 0;
            double best = -std::numeric_limits<double>::infinity();
            for (int i = 0; i < n; ++i) {
                const double slack = cw[size_t(i)] - need[size_t(i)];
                if (slack > best) {
                    best = slack;
                    donor = i;
                }
            }
            const double take = std::min(need[size_t(ci)] - cw[size_t(ci)], std::max(best, 0.0));
            cw[size_t(ci)] += take;
            cw[size_t(donor)] -= take;
        }
    } else {
        std::vector<double> nat(static_cast<size_t>(n), 0.0);
        for (int i = 0; i < n; ++i)
            nat[size_t(i)] = std::min(need[size_t(i)], 0.42 * W);
        const double sum = std::accumulate(nat.begin(), nat.end(), 0.0);
        if (sum <= W) {
            std::vector<int> text_cols;
            if (!body.isEmpty())
                for (int i = 0; i < n && i < body.first().size(); ++i)
                    if (body.first()[i].align == QLatin1String("r") && !body.first()[i].ltr)
                        text_cols.push_back(i);
            if (text_cols.empty())
                for (int i = 0; i < n; ++i)
                    text_cols.push_back(i);
            const double extra = (W - sum) / double(text_cols.size());
            cw = nat;
            for (int i : text_cols)
                cw[size_t(i)] += extra;
        } else {
            for (int i = 0; i < n; ++i)
                cw[size_t(i)] = nat[size_t(i)] * W / sum;
        }
    }
    std::vector<double> xs(static_cast<size_t>(n), 0.0);
    double acc = 0;
    for (int i = 0; i < n; ++i) {
        acc += cw[size_t(i)];
        xs[size_t(i)] = W - acc;
    }

    const double rh = fm(*f).height() + 2 * pad + mm(0.6);
    const double hh = fm(*fb).height() + 2 * pad + mm(0.8);

    const auto header_row = [&] {
        rect_fill(QRectF(0, y, W, hh), HEAD_BG);
        for (int ci = 0; ci < n; ++ci)
            text(QRectF(xs[size_t(ci)] + pad / 2, y, cw[size_t(ci)] - pad, hh), headers[ci], *fb, INK,
                 QStringLiteral("c"));
        grid_lines(xs, cw, y, hh, true);
        hline(y, LINE_STRONG, 0.3);
        y += hh;
    };

    ensure(hh + rh * std::min<qsizetype>(3, std::max<qsizetype>(body.size(), 1)));
    header_row();
    if (body.isEmpty()) {
        rect_fill(QRectF(0, y, W, 1.6 * rh), QStringLiteral("#FFFFFF"), LINE);
        text(QRectF(0, y, W, 1.6 * rh), QStringLiteral("موردی برای نمایش وجود ندارد."), *f, MUTED,
             QStringLiteral("c"));
        y += 1.6 * rh;
    }
    const QString white = QStringLiteral("#FFFFFF");
    for (int ri = 0; ri < body.size(); ++ri) {
        if (y + rh > bottom) {
            new_page();
            header_row();
        }
        if (stop_y && y > *stop_y)
            throw Overflow{};
        if (drawing()) {
            const QString& colour = ri < row_colors.size() && !row_colors[ri].isEmpty()
                                        ? row_colors[ri]
                                        : (ri % 2 == 0 ? white : ZEBRA);
            rect_fill(QRectF(0, y, W, rh), colour);
            const QList<Cell>& row = body[ri];
            for (int ci = 0; ci < n && ci < row.size(); ++ci) {
                const Cell& cell = row[ci];
                if (!cell.bg.isEmpty())
                    rect_fill(QRectF(xs[size_t(ci)], y, cw[size_t(ci)], rh), cell.bg);
                text(QRectF(xs[size_t(ci)] + pad, y, cw[size_t(ci)] - 2 * pad, rh), cell.text, cell.bold ? *fb : *f,
                     cell.color.isEmpty() ? INK : cell.color, cell.align, cell.ltr);
            }
            grid_lines(xs, cw, y, rh);
        }
        y += rh;
    }
    if (has_foot) {
        if (y + hh > bottom) {
            new_page();
            header_row();
        }
        rect_fill(QRectF(0, y, W, hh), HEAD_BG);
        for (int ci = 0; ci < n && ci < foot->size(); ++ci) {
            const Cell& cell = foot->at(ci);
            text(QRectF(xs[size_t(ci)] + pad, y, cw[size_t(ci)] - 2 * pad, hh), cell.text, *fb,
                 cell.color.isEmpty() ? INK : cell.color, cell.align, cell.ltr);
        }
        grid_lines(xs, cw, y, hh, true);
        y += hh;
    }
    y += mm(3.0);
}

void Renderer::grid_lines(const std::vector<double>& xs, const std::vector<double>& cw, double y_, double h,
                          bool strong)
{
    if (!drawing())
        return;
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(QColor(LINE_SOFT), mm(0.15)));
    for (size_t ci = 1; ci < xs.size(); ++ci) {
        const double x = xs[ci] + cw[ci];
        p->drawLine(QPointF(x, y_ + mm(0.5)), QPointF(x, y_ + h - mm(0.5)));
    }
    p->setPen(QPen(QColor(LINE), mm(0.18)));
    p->drawLine(QPointF(0, y_), QPointF(0, y_ + h));
    p->drawLine(QPointF(W, y_), QPointF(W, y_ + h));
    if (strong)
        p->setPen(QPen(QColor(LINE_STRONG), mm(0.3)));
    p->drawLine(QPointF(0, y_ + h), QPointF(W, y_ + h));
}

}  // namespace app::reports::engine
