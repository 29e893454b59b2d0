#include "app/reports/render/axis.h"

#include "app/core/money.h"

#include <algorithm>
#include <cmath>

namespace app::reports::engine {

namespace {

QString fixed(double v, int decimals)
{
    return QString::number(app::core::money::round_half_even(v, decimals), 'f', decimals);
}

}  // namespace

QString short_amount(double v)
{
    const QString sign = v < 0 ? QStringLiteral("-") : QString();
    const double a = std::fabs(v);
    if (a >= 1e9)
        return sign + fixed(a / 1e9, 1) + QStringLiteral(" میلیارد");
    if (a >= 1e6)
        return sign + fixed(a / 1e6, 0) + QStringLiteral(" میلیون");
    if (a >= 1e3)
        return sign + fixed(a / 1e3, 0) + QStringLiteral(" هزار");
    return sign + fixed(a, 0);
}

double nice_max(double v)
{
    if (v <= 0)
        return 1;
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
    for (int i = 0; i < 5; ++i)
        out << axis.bottom + axis.span * i / 4;
    return out;
}

}  // namespace app::reports::engine
