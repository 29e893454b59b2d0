/*
 * Gives a chart's value axis its rounded range, its five grid values and their short labels.
 * axis_range() rounds both ends outwards with nice_max(), grid_values() divides that range, and
 * axis_labels() words the resulting values so that close ones can be told apart.
 */
#include "app/reports/render/axis.h"

#include "app/core/money.h"

#include <algorithm>
#include <cmath>

namespace app::reports::engine {

namespace {

// Rounding first lets the half-to-even rule decide the last digit; the formatting then only writes
// it out.
QString fixed(double v, int decimals)
{
    return QString::number(app::core::money::round_half_even(v, decimals), 'f', decimals);
}

}  // namespace

namespace {

// `short_amount` with `extra` more decimals than its own.
QString short_amount_with(double v, int extra)
{
    const QString sign = v < 0 ? QStringLiteral("-") : QString();
    const double a = std::fabs(v);
    if (a >= 1e9)
        return sign + fixed(a / 1e9, 1 + extra) + QStringLiteral(" میلیارد");
    if (a >= 1e6)
        return sign + fixed(a / 1e6, extra) + QStringLiteral(" میلیون");
    if (a >= 1e3)
        return sign + fixed(a / 1e3, extra) + QStringLiteral(" هزار");
    return sign + fixed(a, extra);
}

}  // namespace

QString short_amount(double v) { return short_amount_with(v, 0); }

QStringList axis_labels(const QList<double>& values)
{
    // Extra decimals are counted per value, so a label that is already distinct does not grow
    // longer.
    QList<int> extra(values.size(), 0);
    QStringList labels;
    // 1,001,000 and 1,002,000 read alike with 0, 1 and 2 decimals and part at 1.001 and 1.002 in
    // the last pass. Values closer than that keep equal labels.
    for (int round = 0; round <= 3; ++round) {
        labels.clear();
        for (int i = 0; i < values.size(); ++i)
            labels << short_amount_with(values[i], extra[i]);
        // Two different values that read alike both get one more decimal.
        QList<bool> alike(values.size(), false);
        bool any = false;
        for (int i = 0; i < values.size(); ++i)
            for (int j = 0; j < i; ++j)
                if (values[i] != values[j] && labels[i] == labels[j])
                    alike[i] = alike[j] = any = true;
        if (!any || round == 3)
            break;
        for (int i = 0; i < values.size(); ++i)
            if (alike[i])
                ++extra[i];
    }
    return labels;
}

double nice_max(double v)
{
    if (v <= 0)
        return 1;
    // For 130 the power is 100, and the first step to reach it is 1.5, giving 150.
    const double p = std::pow(10.0, std::floor(std::log10(v)));
    for (double step : {1.0, 1.2, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0})
        if (v <= step * p)
            return step * p;
    return 10 * p;
}

AxisRange axis_range(const QList<QList<double>>& values)
{
    double lowest = 0;
    double highest = 0;
    bool any = false;
    for (const QList<double>& entry : values)
        for (double v : entry) {
            // The first value replaces the starting 0. For -130 and -30 the highest is -30, so the
            // top becomes nice_max(0) = 1 and the bottom -150.
            lowest = any ? std::min(lowest, v) : v;
            highest = any ? std::max(highest, v) : v;
            any = true;
        }
    AxisRange axis;
    axis.top = nice_max(std::max(highest, 0.0));
    axis.bottom = lowest < 0 ? -nice_max(-lowest) : 0;
    axis.span = axis.top - axis.bottom != 0 ? axis.top - axis.bottom : 1;
    return axis;
}

QList<double> grid_values(const AxisRange& axis)
{
    QList<double> out;
    // Both ends are included: 0 to 200 gives 0, 50, 100, 150 and 200.
    for (int i = 0; i < 5; ++i)
        out << axis.bottom + axis.span * i / 4;
    return out;
}

}  // namespace app::reports::engine
