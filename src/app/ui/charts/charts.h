#pragma once
// The program's own charts, painted with QPainter in plain widget coordinates
// (never mirrored for the right-to-left layout): a grouped column chart with a
// legend, a five-line value axis and a tooltip per column, and a donut of a
// total's parts with its legend. Text colours come from the live palette at
// every paint; the grid stays "#EDF1F6" in every theme.

#include "app/reports/render/axis.h"
#include "app/reports/render/legend.h"
#include "app/ui/theme/theme.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace app::ui::charts {

using app::reports::engine::axis_labels;
using app::reports::engine::axis_range;
using app::reports::engine::AxisRange;
using app::reports::engine::distinct_elided;
using app::reports::engine::grid_values;
using app::reports::engine::lay_out_legend;
using app::reports::engine::legend_rows;
using app::reports::engine::LegendEntry;
using app::reports::engine::nice_max;
using app::reports::engine::short_amount;

// The live palette's colour under a theme key.
inline QColor live(const char* key) { return QColor(app::ui::theme::C()[QString::fromLatin1(key)]); }

inline const QString GRID_COLOR = QStringLiteral("#EDF1F6");
inline const QString NO_DATA = QStringLiteral("اطلاعاتی برای نمایش وجود ندارد");
inline const QString NO_EXPENSE = QStringLiteral("بدون هزینه");
inline const QString OTHERS = QStringLiteral("سایر");

// One group of columns per category, one column per series; values in rials,
// negative ones hanging below the zero level. A legend wider than the chart
// goes on over more rows, and the plot gives them its top.
class BarChart : public QWidget {
    Q_OBJECT
public:
    // No colours: the theme's chart colours.
    explicit BarChart(const QStringList& series_names, const QStringList& colors = {}, QWidget* parent = nullptr);
    // One entry of `values` per category with that category's value of each
    // series; a short entry leaves the missing series at 0.
    void set_data(const QStringList& categories, const QList<QList<double>>& values);
    // The tooltip text of the column under `pos` (widened 2 px sideways and 6 px
    // up and down, the first column winning), from the last paint; empty when
    // no column is there.
    QString tip_at(const QPointF& pos) const;

    QStringList series_names;
    QStringList colors;
    QStringList categories;
    QList<QList<double>> values;
    // Each column of the last paint: its rectangle and its tooltip text.
    QList<QPair<QRectF, QString>> _bars;
    // Each legend entry of the last paint: the rectangle of its swatch and name,
    // and the name as shown (whole, or shortened when wider than a row).
    QList<QPair<QRectF, QString>> _legend;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

// A ring of a total's parts with the total in its hole and a legend of the
// parts with their whole percentages (labels cut to their box still read
// apart); at most seven slices, the seventh gathering the rest as "سایر".
class DonutChart : public QWidget {
    Q_OBJECT
public:
    explicit DonutChart(QWidget* parent = nullptr);
    // Keeps the positive pairs in the given order; more than seven become six
    // and "سایر" with the sum of the rest.
    void set_data(const QList<QPair<QString, double>>& items, const QString& center_title = QStringLiteral("جمع"));

    QList<QPair<QString, double>> items;
    QString center_title;
    // Each legend row of the last paint: the rectangle of its swatch and label,
    // and the label as shown (shortened to its box, still read apart).
    QList<QPair<QRectF, QString>> _legend;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The legend's percentage of one slice: whole, halves to even, then "٪".
QString share_text(double value, double total);

}  // namespace app::ui::charts
