#pragma once
// The axis helpers of the printed column chart, shared with the chart widgets
// of the pages: a short Persian amount label and a rounded axis maximum.
// Widget-free (QtCore only).

#include <QList>
#include <QString>
#include <QStringList>

namespace app::reports::engine {

// An amount as a short label: billions with one decimal ("1.2 میلیارد"),
// millions and thousands with none ("12 میلیون", "2 هزار"), smaller amounts
// bare; Latin digits, halves to even, the unit chosen on the unrounded value
// (999,999 gives "1000 هزار"). A negative value keeps its "-" ("-0" for -0.4).
QString short_amount(double v);

// The labels of an axis's values: `short_amount` of each, where two different
// values would read alike both with one more decimal (up to three more), so
// that no two grid lines carry the same number: 1.5 and 2.25 million read
// "1.5 میلیون" and "2.2 میلیون", not both "2 میلیون"; distinct labels stay as they are.
QStringList axis_labels(const QList<double>& values);

// The axis maximum for `v`: the first of 1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6, 8, 10
// times the power of ten under `v` that reaches it; 1 for zero or less.
double nice_max(double v);

// The value axis of a column chart: from `bottom` to `top` (span never 0).
struct AxisRange {
    double bottom = 0;
    double top = 1;
    double span = 1;
};
// The axis for every number of `values`: top = nice_max of the largest (at
// least 0), bottom = −nice_max of −smallest when a value is negative, else 0.
AxisRange axis_range(const QList<QList<double>>& values);
// The five grid values from the bottom up.
QList<double> grid_values(const AxisRange& axis);

}  // namespace app::reports::engine
