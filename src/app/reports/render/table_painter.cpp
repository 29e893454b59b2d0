#include "app/reports/render/renderer.h"

#include "app/reports/render/parallel.h"

#include <QHash>
#include <QPainter>
#include <QPen>
#include <QThread>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace app::reports::engine {

namespace {

// The widths of the columns `cols` from their widths `base`, the room left on a
// line of `width` shared evenly by the free-text columns (by all when there is none).
std::vector<double> spread_to_text(const std::vector<double>& base, const std::vector<char>& free_text,
                                   const std::vector<int>& cols, double width)
{
    std::vector<double> out;
    std::vector<size_t> text_cols;
    double sum = 0;
    for (size_t k = 0; k < cols.size(); ++k) {
        out.push_back(base[size_t(cols[k])]);
        sum += out.back();
        if (free_text[size_t(cols[k])])
            text_cols.push_back(k);
    }
    if (text_cols.empty())
        for (size_t k = 0; k < cols.size(); ++k)
            text_cols.push_back(k);
    if (sum < width && !text_cols.empty()) {
        const double extra = (width - sum) / double(text_cols.size());
        for (size_t k : text_cols)
            out[k] += extra;
    }
    return out;
}

// The columns of a table too wide for the page in parts that fit, in order,
// each part led by the row-number column when the table has one.
std::vector<std::vector<int>> table_column_groups(const QStringList& headers, const std::vector<double>& least,
                                                  double width)
{
    const int n = int(headers.size());
    const bool repeat = n > 1 && headers[0] == ROW_NUMBER_TITLE;
    const int first = repeat ? 1 : 0;
    std::vector<std::vector<int>> groups;
    std::vector<int> current;
    double used = 0;
    const auto start = [&] {
        current.clear();
        used = 0;
        if (repeat) {
            current.push_back(0);
            used = least[0];
        }
    };
    start();
    for (int i = first; i < n; ++i) {
        if (int(current.size()) > first && used + least[size_t(i)] > width) {
            groups.push_back(current);
            start();
        }
        current.push_back(i);
        used += least[size_t(i)];
    }
    groups.push_back(current);
    return groups;
}

// The widths of one part: every column at least its `least`, free text grown
// towards its natural width as far as the line allows, any room left spread.
std::vector<double> fit_column_group(const std::vector<double>& natural, const std::vector<double>& least,
                                     const std::vector<char>& free_text, const std::vector<int>& cols, double width)
{
    std::vector<double> out;
    double room = width;
    double wanted = 0;
    for (int c : cols) {
        out.push_back(least[size_t(c)]);
        room -= least[size_t(c)];
        if (free_text[size_t(c)])
            wanted += natural[size_t(c)] - least[size_t(c)];
    }
    if (room > 0 && wanted > 0) {
        const double share = std::min(1.0, room / wanted);
        for (size_t k = 0; k < cols.size(); ++k)
            if (free_text[size_t(cols[k])])
                out[k] += (natural[size_t(cols[k])] - least[size_t(cols[k])]) * share;
        room -= std::min(room, wanted);
    }
    if (room <= 0)
        return out;
    std::vector<int> local;
    std::vector<char> local_text;
    for (size_t k = 0; k < cols.size(); ++k) {
        local.push_back(int(k));
        local_text.push_back(free_text[size_t(cols[k])]);
    }
    return spread_to_text(out, local_text, local, width);
}

}  // namespace

void Renderer::do_table(const QStringList& headers, const QList<QList<Cell>>& body,
                        const std::optional<QList<Cell>>& foot, const std::optional<QList<double>>& widths,
                        const QStringList& row_colors, double font_size, const Block* next_item)
{
    // A totals grid right after the table stands on the page of the table's
    // last rows: the rows that would leave it alone go over with it.
    const Kv* totals_grid = next_item ? std::get_if<Kv>(next_item) : nullptr;
    const int n = int(headers.size());
    if (n == 0)
        return;
    const bool weighted = widths && widths->size() >= n;
    const bool has_foot = foot && !foot->isEmpty();
    const double pad = mm(2.1);
    double s = font_size;
    const QFont* f = &font(s);
    const QFont* fb = &font(s, true);

    const auto measure = [&](const QFont& fx, const QFont& fbx) {
        const QFontMetricsF& mb = fm(fbx);
        std::vector<double> need(size_t(n), 0.0);
        for (int ci = 0; ci < n; ++ci)
            need[size_t(ci)] = mb.horizontalAdvance(headers[ci]);
        // A list repeats its names, places, dates and notes from row to row:
        // each text is shaped once per font, in whichever column it stands.
        const int measured = std::min<int>(int(body.size()), 500);
        QHash<QString, qsizetype> plain_index;
        QHash<QString, qsizetype> bold_index;
        plain_index.reserve(measured * n);
        std::vector<std::pair<const QString*, bool>> texts;
        std::vector<qsizetype> of_cell(size_t(measured) * size_t(n), -1);
        for (int ri = 0; ri < measured; ++ri) {
            const QList<Cell>& row = body[ri];
            for (int ci = 0; ci < n && ci < row.size(); ++ci) {
                const Cell& cell = row[ci];
                QHash<QString, qsizetype>& known = cell.bold ? bold_index : plain_index;
                auto found = known.constFind(cell.text);
                if (found == known.constEnd()) {
                    found = known.insert(cell.text, qsizetype(texts.size()));
                    texts.emplace_back(&cell.text, cell.bold);
                }
                of_cell[size_t(ri) * size_t(n) + size_t(ci)] = *found;
            }
        }
        const std::vector<double> widths = text_widths(texts, fx, fbx);
        for (int ri = 0; ri < measured; ++ri)
            for (int ci = 0; ci < n; ++ci)
                if (const qsizetype k = of_cell[size_t(ri) * size_t(n) + size_t(ci)]; k >= 0)
                    need[size_t(ci)] = std::max(need[size_t(ci)], widths[size_t(k)]);
        if (has_foot)
            for (int ci = 0; ci < n && ci < foot->size(); ++ci)
                need[size_t(ci)] = std::max(need[size_t(ci)], mb.horizontalAdvance(foot->at(ci).text));
        for (double& v : need)
            v += 2 * pad + mm(1.0);
        return need;
    };
    // Each pass of one paint measures the table in the same fonts: the first
    // pass's widths serve the others.
    const auto needed = [&](const QFont& fx, const QFont& fbx) {
        if (!measures)
            return measure(fx, fbx);
        const std::pair<const void*, qint64> key{&body, qint64(std::llround(fx.pointSizeF() * 100))};
        auto found = measures->find(key);
        if (found == measures->end())
            found = measures->emplace(key, measure(fx, fbx)).first;
        return found->second;
    };

    double total_w = 0;
    if (weighted)
        for (int i = 0; i < n; ++i)
            total_w += widths->at(i);
    if (weighted && total_w <= 0)
        total_w = 1;

    std::vector<double> need;
    double measured_at = 0;
    for (int attempt = 0; attempt < 6; ++attempt) {
        need = needed(*f, *fb);
        measured_at = s;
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
    if (measured_at != s)
        need = needed(*f, *fb);

    // Column groups, each printed as a table of its own; one group holds every
    // column unless the table is too wide for the page.
    std::vector<std::vector<int>> groups(1);
    std::vector<std::vector<double>> group_widths(1);
    for (int i = 0; i < n; ++i)
        groups[0].push_back(i);
    if (weighted) {
        std::vector<double> cw(size_t(n), 0.0);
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
        group_widths[0] = std::move(cw);
    } else {
        std::vector<double> nat(static_cast<size_t>(n), 0.0);
        for (int i = 0; i < n; ++i)
            nat[size_t(i)] = std::min(need[size_t(i)], 0.42 * W);
        // Free text (right-aligned, right to left) may be cut; amounts, dates,
        // numbers and codes never are.
        std::vector<char> free_text(size_t(n), 0);
        if (!body.isEmpty())
            for (int i = 0; i < n && i < body.first().size(); ++i)
                free_text[size_t(i)] = body.first()[i].align == QLatin1String("r") && !body.first()[i].ltr;
        const double sum = std::accumulate(nat.begin(), nat.end(), 0.0);
        if (sum <= W) {
            group_widths[0] = spread_to_text(nat, free_text, groups[0], W);
        } else {
            const QFontMetricsF& mb = fm(*fb);
            std::vector<double> least(size_t(n), 0.0);
            for (int i = 0; i < n; ++i)
                least[size_t(i)] = free_text[size_t(i)]
                                       ? std::min(nat[size_t(i)], std::max(mb.horizontalAdvance(headers[i]) + 2 * pad + mm(1.0), mm(28)))
                                       : nat[size_t(i)];
            groups = table_column_groups(headers, least, W);
            group_widths.clear();
            for (const std::vector<int>& group : groups)
                group_widths.push_back(fit_column_group(nat, least, free_text, group, W));
        }
    }

    const double rh = fm(*f).height() + 2 * pad + mm(0.6);
    const double hh = fm(*fb).height() + 2 * pad + mm(0.8);
    const QString white = QStringLiteral("#FFFFFF");

    for (size_t g = 0; g < groups.size(); ++g) {
        const std::vector<int>& cols = groups[g];
        const std::vector<double>& cw = group_widths[g];
        const int m = int(cols.size());
        std::vector<double> xs(static_cast<size_t>(m), 0.0);
        double acc = 0;
        for (int k = 0; k < m; ++k) {
            acc += cw[size_t(k)];
            xs[size_t(k)] = W - acc;
        }

        const auto header_row = [&] {
            rect_fill(QRectF(0, y, W, hh), HEAD_BG);
            for (int k = 0; k < m; ++k)
                text(QRectF(xs[size_t(k)] + pad / 2, y, cw[size_t(k)] - pad, hh), headers[cols[size_t(k)]], *fb, INK,
                     QStringLiteral("c"));
            grid_lines(xs, cw, y, hh, true);
            hline(y, LINE_STRONG, 0.3);
            y += hh;
        };

        // Each further part of a table printed across pages begins a page.
        if (g > 0 && !page_empty())
            new_page();
        ensure(hh + rh * std::min<qsizetype>(3, std::max<qsizetype>(body.size(), 1)));
        header_row();
        if (body.isEmpty()) {
            rect_fill(QRectF(0, y, W, 1.6 * rh), QStringLiteral("#FFFFFF"), LINE);
            text(QRectF(0, y, W, 1.6 * rh), QStringLiteral("موردی برای نمایش وجود ندارد."), *f, MUTED,
                 QStringLiteral("c"));
            y += 1.6 * rh;
        }
        const qsizetype keep = std::min<qsizetype>(2, body.size());
        const bool last_group = g + 1 == groups.size();
        double page_rows_top = y;
        for (int ri = 0; ri < body.size(); ++ri) {
            if (y + rh > bottom) {
                new_page();
                header_row();
                page_rows_top = y;
            } else if (totals_grid && last_group && ri == body.size() - keep && y > page_rows_top) {
                const double tail = keep * rh + (has_foot ? hh : 0) + mm(3.0) +
                                    kv_height(totals_grid->pairs, totals_grid->cols);
                if (y + tail > bottom && hh + tail <= empty_room()) {
                    new_page();
                    header_row();
                    page_rows_top = y;
                }
            }
            if (stop_y && y > *stop_y)
                throw Overflow{};
            if (drawing()) {
                const QString& row_fill = ri < row_colors.size() && !row_colors[ri].isEmpty()
                                            ? row_colors[ri]
                                            : (ri % 2 == 0 ? white : ZEBRA);
                rect_fill(QRectF(0, y, W, rh), row_fill);
                const QList<Cell>& row = body[ri];
                for (int k = 0; k < m; ++k) {
                    const int ci = cols[size_t(k)];
                    if (ci >= row.size())
                        continue;
                    const Cell& cell = row[ci];
                    if (!cell.bg.isEmpty())
                        rect_fill(QRectF(xs[size_t(k)], y, cw[size_t(k)], rh), cell.bg);
                    text(QRectF(xs[size_t(k)] + pad, y, cw[size_t(k)] - 2 * pad, rh), cell.text,
                         cell.bold ? *fb : *f, cell.color.isEmpty() ? INK : cell.color, cell.align, cell.ltr);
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
            for (int k = 0; k < m; ++k) {
                const int ci = cols[size_t(k)];
                if (ci >= foot->size())
                    continue;
                const Cell& cell = foot->at(ci);
                text(QRectF(xs[size_t(k)] + pad, y, cw[size_t(k)] - 2 * pad, hh), cell.text, *fb,
                     cell.color.isEmpty() ? INK : cell.color, cell.align, cell.ltr);
            }
            grid_lines(xs, cw, y, hh, true);
            y += hh;
        }
        if (g + 1 < groups.size())
            y += mm(3.0);
    }
    draw_held_rules();
    y += mm(3.0);
}

std::vector<double> Renderer::text_widths(const std::vector<std::pair<const QString*, bool>>& texts, const QFont& plain,
                                          const QFont& bold)
{
    // Shaping is nearly all of a long list's measuring: past a few hundred
    // texts a few pooled threads share it. A font is not shared between
    // threads, so each measures in fonts of its own, made as the renderer
    // makes them: a width is the same whichever thread measured it.
    constexpr size_t piece = 256;
    std::vector<double> out(texts.size());
    const QThread* own = QThread::currentThread();
    const QFontMetricsF& own_plain = fm(plain);
    const QFontMetricsF& own_bold = fm(bold);
    for_each_parallel(
        (texts.size() + piece - 1) / piece,
        [&](size_t k) {
            std::optional<QFontMetricsF> other_plain;
            std::optional<QFontMetricsF> other_bold;
            if (QThread::currentThread() != own) {
                other_plain.emplace(report_font(family, plain.pointSizeF(), plain.bold()), dev);
                other_bold.emplace(report_font(family, bold.pointSizeF(), bold.bold()), dev);
            }
            const QFontMetricsF& mp = other_plain ? *other_plain : own_plain;
            const QFontMetricsF& mb = other_bold ? *other_bold : own_bold;
            for (size_t i = k * piece; i < std::min(texts.size(), (k + 1) * piece); ++i)
                out[i] = (texts[i].second ? mb : mp).horizontalAdvance(*texts[i].first);
        },
        3);
    return out;
}

void Renderer::grid_lines(const std::vector<double>& xs, const std::vector<double>& cw, double y_, double h,
                          bool strong)
{
    if (!drawing())
        return;
    p->setBrush(Qt::NoBrush);
    // The lines of one pen go to the painter together: a PDF page strokes
    // them as one path. None of them crosses another, so each looks as alone.
    // The rules between cells stand apart from all else drawn after them on
    // the page (the rows below begin under them), so they may wait.
    QVarLengthArray<QLineF, 32> inner;
    for (size_t ci = 1; ci < xs.size(); ++ci) {
        const double x = xs[ci] + cw[ci];
        const double top = y_ + mm(0.5);
        const double end = y_ + h - mm(0.5);
        if (!dashed_rules) {
            inner.append(QLineF(x, top, x, end));
            continue;
        }
        auto held = std::find_if(held_rules_.begin(), held_rules_.end(), [&](const auto& r) { return r.first == x; });
        if (held == held_rules_.end())
            held = held_rules_.insert(held_rules_.end(), {x, {}});
        held->second.emplace_back(top, end);
    }
    p->setPen(soft_pen_);
    if (!inner.isEmpty())
        p->drawLines(inner.constData(), int(inner.size()));
    const QLineF sides[] = {QLineF(0, y_, 0, y_ + h), QLineF(W, y_, W, y_ + h)};
    p->setPen(line_pen_);
    p->drawLines(sides, 2);
    // The bottom line meets the sides, so it is stroked alone.
    if (strong)
        p->setPen(strong_pen_);
    p->drawLine(QPointF(0, y_ + h), QPointF(W, y_ + h));
}

void Renderer::draw_held_rules()
{
    if (held_rules_.empty() || !drawing())
        return;
    p->setBrush(Qt::NoBrush);
    const double w = soft_pen_.widthF();
    const auto alike = [](double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(std::abs(a), 1.0); };
    for (const auto& [x, rows] : held_rules_) {
        for (size_t i = 0; i < rows.size();) {
            // The rows of one height that follow one another: a dash for each
            // row's rule, a gap for the space between two rows' rules.
            const double length = rows[i].second - rows[i].first;
            size_t j = i + 1;
            const double gap = j < rows.size() ? rows[j].first - rows[i].second : 0;
            while (j < rows.size() && alike(rows[j].second - rows[j].first, length) &&
                   alike(rows[j].first - rows[j - 1].second, gap))
                ++j;
            if (j - i == 1 || length <= 0 || gap <= 0) {
                p->setPen(soft_pen_);
                p->drawLine(QPointF(x, rows[i].first), QPointF(x, rows[i].second));
                ++i;
                continue;
            }
            QPen dashed = soft_pen_;
            dashed.setDashPattern({length / w, gap / w});
            p->setPen(dashed);
            p->drawLine(QPointF(x, rows[i].first), QPointF(x, rows[j - 1].second));
            i = j;
        }
    }
    held_rules_.clear();
}

}  // namespace app::reports::engine
