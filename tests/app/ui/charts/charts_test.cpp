// The charts: the axis helpers' tables, the column chart's axis, columns and tooltips, and the donut's grouping,
// ring and legend, painted offscreen into images.
#include "app/ui/charts/charts.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"

#include <QApplication>
#include <QImage>
#include <QSet>
#include <QTest>
#include <QToolTip>

namespace charts = app::ui::charts;

namespace {

struct AmountCase {
    double v;
    const char* text;
};
class ShortAmountTest : public ::testing::TestWithParam<AmountCase> {};

// Unit chosen on the unrounded magnitude, halves to even, one decimal only for milliards.
TEST_P(ShortAmountTest, Label)
{
    EXPECT_EQ(charts::short_amount(GetParam().v), QString::fromUtf8(GetParam().text)) << GetParam().v;
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, ShortAmountTest,
    ::testing::Values(AmountCase {0, "0"}, AmountCase {950, "950"}, AmountCase {999.5, "1000"},
                      AmountCase {1000, "1 هزار"}, AmountCase {1500, "2 هزار"}, AmountCase {2500, "2 هزار"},
                      AmountCase {999999, "1000 هزار"}, AmountCase {12500000, "12 میلیون"},
                      AmountCase {999999999, "1000 میلیون"}, AmountCase {1250000000, "1.2 میلیارد"},
                      AmountCase {1350000000, "1.4 میلیارد"}, AmountCase {-3500000, "-4 میلیون"},
                      AmountCase {-0.4, "-0"}, AmountCase {-0.0, "0"}));

struct MaxCase {
    double v, expected;
};
class NiceMaxTest : public ::testing::TestWithParam<MaxCase> {};

// The first step of 1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6, 8, 10 that reaches the value; no 7.
TEST_P(NiceMaxTest, Step)
{
    EXPECT_DOUBLE_EQ(charts::nice_max(GetParam().v), GetParam().expected) << GetParam().v;
}

INSTANTIATE_TEST_SUITE_P(Maxima, NiceMaxTest,
                         ::testing::Values(MaxCase {0, 1}, MaxCase {-5, 1}, MaxCase {1, 1}, MaxCase {7, 8},
                                           MaxCase {11, 12}, MaxCase {45, 50}, MaxCase {99, 100}, MaxCase {101, 120},
                                           MaxCase {1000, 1000}, MaxCase {1234567, 1500000},
                                           MaxCase {3500000, 4000000}, MaxCase {9100000, 10000000},
                                           MaxCase {0.5, 0.5}, MaxCase {0.07, 0.08}));

struct AxisCase {
    const char* name;
    QList<QList<double>> values;
    QStringList labels;  // bottom up
};
void PrintTo(const AxisCase& c, std::ostream* os) { *os << c.name; }
class AxisLabelsTest : public ::testing::TestWithParam<AxisCase> {};

// The five value labels of the examples: zeros, positives only, mixed signs, a zero in the middle, negatives only.
TEST_P(AxisLabelsTest, FiveLabels)
{
    QStringList labels;
    for (double v : charts::grid_values(charts::axis_range(GetParam().values)))
        labels << charts::short_amount(v);
    EXPECT_EQ(labels, GetParam().labels);
}

INSTANTIATE_TEST_SUITE_P(
    Axes, AxisLabelsTest,
    ::testing::Values(
        AxisCase {"zeros", {{0, 0, 0}, {}}, {"0", "0", "0", "1", "1"}},
        AxisCase {"positive", {{350000000, 120000000, 230000000}},
                  {"0", "100 میلیون", "200 میلیون", "300 میلیون", "400 میلیون"}},
        AxisCase {"mixed", {{-3500000, 2500000, 10000000}},
                  {"-4 میلیون", "-500 هزار", "3 میلیون", "6 میلیون", "10 میلیون"}},
        AxisCase {"symmetric", {{-4000000, 4000000}}, {"-4 میلیون", "-2 میلیون", "0", "2 میلیون", "4 میلیون"}},
        AxisCase {"negative_only", {{-3500000, -1000000}}, {"-4 میلیون", "-3 میلیون", "-2 میلیون", "-1000 هزار", "1"}}),
    [](const ::testing::TestParamInfo<AxisCase>& info) { return std::string(info.param.name); });

// The grid labels the charts draw: as the five short amounts where those differ,
// else with the decimals that tell the alike ones apart.
TEST_P(AxisLabelsTest, GridLabelsNeverReadAlike)
{
    const QStringList labels = charts::axis_labels(charts::grid_values(charts::axis_range(GetParam().values)));
    EXPECT_EQ(labels.size(), 5);
    EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), 5) << labels.join('|').toStdString();
    if (QSet<QString>(GetParam().labels.begin(), GetParam().labels.end()).size() == 5) {
        EXPECT_EQ(labels, GetParam().labels);
    }
}

struct GridLabelsCase {
    const char* name;
    QList<double> values;
    QStringList labels;
};
void PrintTo(const GridLabelsCase& c, std::ostream* os) { *os << c.name; }
class GridLabelsTest : public ::testing::TestWithParam<GridLabelsCase> {};

TEST_P(GridLabelsTest, Labels) { EXPECT_EQ(charts::axis_labels(GetParam().values), GetParam().labels); }

INSTANTIATE_TEST_SUITE_P(
    Grids, GridLabelsTest,
    ::testing::Values(
        GridLabelsCase {"millions_that_round_alike",
                        {0, 750000, 1500000, 2250000, 3000000},
                        {"0", "750 هزار", "1.5 میلیون", "2.2 میلیون", "3 میلیون"}},
        GridLabelsCase {"zero_to_one", {0, 0.25, 0.5, 0.75, 1}, {"0.0", "0.2", "0.5", "0.8", "1.0"}},
        GridLabelsCase {"milliards", {0, 1.2e9, 1.25e9}, {"0", "1.20 میلیارد", "1.25 میلیارد"}},
        GridLabelsCase {"already_distinct", {-4000000, -2000000, 0}, {"-4 میلیون", "-2 میلیون", "0"}},
        GridLabelsCase {"same_value_twice", {2000000, 2000000}, {"2 میلیون", "2 میلیون"}}),
    [](const ::testing::TestParamInfo<GridLabelsCase>& info) { return std::string(info.param.name); });

QImage painted(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    w.render(&image);
    return image;
}

QColor at(const QImage& image, const QPointF& p) { return image.pixelColor(p.toPoint()); }

const QStringList NAMES {QStringLiteral("درآمد"), QStringLiteral("هزینه‌ها"), QStringLiteral("سود خالص")};
const QStringList COLORS {QStringLiteral("#1D4ED8"), QStringLiteral("#F59E0B"), QStringLiteral("#059669")};

// No categories: the legend at the top right, no column, no tooltip anywhere, and the plot holds only the
// empty-state text.
TEST(BarChart, EmptyState)
{
    charts::BarChart chart(NAMES, COLORS);
    chart.resize(600, 280);
    const QImage image = painted(chart);
    EXPECT_TRUE(chart._bars.isEmpty());
    EXPECT_TRUE(chart.tip_at(QPointF(300, 150)).isEmpty());
    bool swatch_right = false;
    for (int x = 400; x < 600; ++x)
        swatch_right |= image.pixelColor(x, 14) == QColor(COLORS[0]);
    EXPECT_TRUE(swatch_right);
    int inked = 0;
    for (int y = 40; y < 240; ++y)
        for (int x = 0; x < 600; ++x) {
            const QColor c = image.pixelColor(x, y);
            EXPECT_NE(c, QColor(COLORS[0]));
            inked += c != QColor(Qt::white);
        }
    EXPECT_GT(inked, 50);  // the centred text
}

// Columns: one per category and series, left to right, each filled with its series' colour, negative ones hanging
// from the zero level; a missing value is a 1.5 px sliver whose tooltip shows 0.
TEST(BarChart, ColumnsAndTooltipTexts)
{
    charts::BarChart chart(NAMES, COLORS);
    chart.resize(600, 280);
    chart.set_data({QStringLiteral("فروردین"), QStringLiteral("اردیبهشت")}, {{12500000, 4000000, -3500000}, {10000000}});
    const QImage image = painted(chart);
    ASSERT_EQ(chart._bars.size(), 6);
    EXPECT_EQ(chart._bars[0].second, QStringLiteral("فروردین — درآمد: 12,500,000 ریال"));
    EXPECT_EQ(chart._bars[2].second, QStringLiteral("فروردین — سود خالص: -3,500,000 ریال"));
    EXPECT_EQ(chart._bars[4].second, QStringLiteral("اردیبهشت — هزینه‌ها: 0 ریال"));
    EXPECT_DOUBLE_EQ(chart._bars[4].first.height(), 1.5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(at(image, chart._bars[i].first.center()), QColor(COLORS[i])) << i;
    EXPECT_LT(chart._bars[0].first.left(), chart._bars[1].first.left());
    EXPECT_LT(chart._bars[2].first.left(), chart._bars[3].first.left());
    // The loss hangs down from where the profit columns stand up.
    EXPECT_NEAR(chart._bars[2].first.top(), chart._bars[0].first.bottom(), 0.01);
    EXPECT_LE(chart._bars[0].first.width(), 26.0);
}

// Months with nothing but zeros: the grid lines stay, the value axis shows no
// numbers (a 0 to 1 rial scale would read "0, 0, 0, 1, 1"); figures bring them back.
TEST(BarChart, ZerosShowNoAxisNumbers)
{
    const auto axis_ink = [](const QList<QList<double>>& values) {
        charts::BarChart chart(NAMES, COLORS);
        chart.resize(600, 280);
        chart.set_data({QStringLiteral("فروردین"), QStringLiteral("اردیبهشت")}, values);
        const QImage image = painted(chart);
        const QColor ground = image.pixelColor(0, 40);
        int inked = 0;
        for (int y = 40; y < 240; ++y)
            for (int x = 0; x < 56; ++x)
                inked += image.pixelColor(x, y) != ground;
        return inked;
    };
    EXPECT_EQ(axis_ink({{0, 0, 0}, {0, 0, 0}}), 0);
    EXPECT_GT(axis_ink({{1500000, 2250000, 0}, {0, 0, 0}}), 50);
}

// Hover: 6 px above a column shows its tooltip; 7 px above shows none (nothing else nearby).
TEST(BarChart, TooltipSixPixelsAbove)
{
    charts::BarChart chart(NAMES, COLORS);
    chart.resize(600, 280);
    chart.set_data({QStringLiteral("فروردین")}, {{12500000, 4000000, 2000000}});
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    chart.repaint();
    ASSERT_EQ(chart._bars.size(), 3);
    const QRectF column = chart._bars[0].first;
    const QPoint six(int(column.center().x()), int(std::ceil(column.top())) - 6);
    EXPECT_EQ(chart.tip_at(six), chart._bars[0].second);
    QTest::mouseMove(&chart, six);
    QTest::qWait(50);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(app::ui::widgets::strip_isolates(QToolTip::text()), chart._bars[0].second);
    const QPoint seven(six.x(), int(std::floor(column.top())) - 7);
    EXPECT_TRUE(chart.tip_at(seven).isEmpty());
    QTest::mouseMove(&chart, seven);
    for (int i = 0; i < 40 && QToolTip::isVisible(); ++i)
        QTest::qWait(50);
    EXPECT_FALSE(QToolTip::isVisible());
}

const QString ZWNJ(QChar(0x200C));

// Seven names that share a long start and differ in their number alone.
QStringList numbered_names()
{
    QStringList out;
    for (int i = 1; i <= 7; ++i)
        out << QStringLiteral("سری") + ZWNJ + QStringLiteral("شماره") + ZWNJ + QString(QChar(0x06F0 + i)) + ZWNJ
                   + QStringLiteral("با") + ZWNJ + QStringLiteral("نامی") + ZWNJ + QStringLiteral("بلند");
    return out;
}

const QStringList SEVEN_COLORS {QStringLiteral("#1D4ED8"), QStringLiteral("#F59E0B"), QStringLiteral("#059669"),
                                QStringLiteral("#DC2626"), QStringLiteral("#7C3AED"), QStringLiteral("#0D9488"),
                                QStringLiteral("#DB2777")};

// The pixels of `color` in `image` outside `besides`.
QList<QPoint> pixels_of(const QImage& image, const QColor& color, const QList<QRectF>& besides = {})
{
    QList<QPoint> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == color
                && std::none_of(besides.begin(), besides.end(), [&](const QRectF& r) { return r.adjusted(-1, -1, 1, 1).contains(QPointF(x, y)); }))
                out.append(QPoint(x, y));
    return out;
}

// Each entry of `legend` lies inside `size`, overlaps no other and reads apart
// from the others; each is its name whole or shortened with an ellipsis.
void expect_legend_apart(const QList<QPair<QRectF, QString>>& legend, const QStringList& names, const QSize& size)
{
    ASSERT_EQ(legend.size(), names.size());
    const QRectF inside(QPointF(0, 0), QSizeF(size));
    for (int i = 0; i < legend.size(); ++i) {
        const auto& [rect, shown] = legend[i];
        EXPECT_TRUE(inside.contains(rect)) << i + 1;
        EXPECT_TRUE(shown == names[i] || shown.contains(QChar(0x2026))) << shown.toStdString();
        for (int j = i + 1; j < legend.size(); ++j) {
            EXPECT_FALSE(rect.intersects(legend[j].first)) << i + 1 << " and " << j + 1;
            EXPECT_NE(shown, legend[j].second) << i + 1 << " and " << j + 1;
        }
    }
}

// A legend wider than the chart goes on over more rows: every series' swatch is
// painted inside the widget, above the plot; the plot gives way (its columns
// start below the legend's last row). A name wider than a whole row is
// shortened and still reads apart.
TEST(BarChart, LegendKeepsEverySeries)
{
    struct Case {
        const char* name;
        QStringList names;
    };
    QStringList long_names;
    for (int i = 1; i <= 7; ++i)
        long_names << QStringLiteral("درآمد حمل بار مسیر تهران به بندرعباس گروه %1").arg(i);
    const QString start = QStringLiteral("گزارش درآمد و هزینه‌های ناوگان حمل بار جاده‌ای شرکت در مسیرهای بین شهری ");
    QStringList wider_than_a_row;
    for (const QString& name : numbered_names())
        wider_than_a_row << start + start + start + name;
    for (const Case& c : {Case {"seven long names", long_names}, Case {"sharing a long start", numbered_names()},
                          Case {"each wider than a row", wider_than_a_row}}) {
        SCOPED_TRACE(c.name);
        charts::BarChart chart(c.names, SEVEN_COLORS);
        chart.resize(600, 280);
        const QList<double> month {1000000, 800000, 600000, 500000, 400000, 300000, 200000};
        chart.set_data({QStringLiteral("فروردین"), QStringLiteral("اردیبهشت")}, {month, month});
        const QImage image = painted(chart);
        ASSERT_EQ(chart._bars.size(), 14);
        QList<QRectF> columns;
        double plot_top = 1e9;
        for (const auto& bar : chart._bars) {
            columns << bar.first;
            plot_top = std::min(plot_top, bar.first.top());
        }
        for (int i = 0; i < 7; ++i) {
            const QList<QPoint> swatch = pixels_of(image, QColor(SEVEN_COLORS[i]), columns);
            EXPECT_FALSE(swatch.isEmpty()) << "no swatch of series " << i + 1;
            for (const QPoint& at : swatch)
                EXPECT_LT(at.y(), plot_top) << "series " << i + 1;
        }
        expect_legend_apart(chart._legend, c.names, chart.size());
    }
}

// The donut keeps the positive parts in order; eight become six and "سایر" with the rest (a large eighth value
// inside it); exactly seven stay.
TEST(DonutChart, Grouping)
{
    charts::DonutChart donut;
    donut.set_data({{"a", 0}, {"b", -5}});
    EXPECT_TRUE(donut.items.isEmpty());
    EXPECT_EQ(donut.center_title, QStringLiteral("جمع"));
    QList<QPair<QString, double>> seven;
    for (int i = 1; i <= 7; ++i)
        seven.append({QString::number(i), double(i)});
    donut.set_data(seven, QStringLiteral("هزینه مهر"));
    EXPECT_EQ(donut.items, seven);
    auto eight = seven;
    eight.append({"8", 1000});
    donut.set_data(eight);
    ASSERT_EQ(donut.items.size(), 7);
    EXPECT_EQ(donut.items[5].first, "6");
    EXPECT_EQ(donut.items[6], (QPair<QString, double>(charts::OTHERS, 1007)));
}

// Whole percentages, each rounded on its own (halves to even).
TEST(DonutChart, SharePercent)
{
    EXPECT_EQ(charts::share_text(1, 1), QStringLiteral("100٪"));
    EXPECT_EQ(charts::share_text(37, 100), QStringLiteral("37٪"));
    EXPECT_EQ(charts::share_text(1, 8), QStringLiteral("12٪"));   // 12.5
    EXPECT_EQ(charts::share_text(7, 40), QStringLiteral("18٪"));  // 17.5
    EXPECT_EQ(charts::share_text(1, 3), QStringLiteral("33٪"));
}

// Painting: the empty ring in the fixed grey; a single part is a full ring in the first chart colour, standing at
// the widget's right edge.
TEST(DonutChart, Rings)
{
    charts::DonutChart donut;
    donut.resize(500, 240);
    const QImage empty = painted(donut);
    const double D = std::min({240.0 - 20, 500 * 0.45, 210.0});
    const QPointF top_of_ring(500 - D / 2 - 16, (240 - D) / 2 + 12);
    EXPECT_EQ(at(empty, top_of_ring), QColor(charts::GRID_COLOR));
    donut.set_data({{QStringLiteral("سوخت"), 5000000}});
    const QImage full = painted(donut);
    const QColor first(app::ui::theme::CHART().first());
    const double K = std::max(D * 0.14, 16.0);
    EXPECT_EQ(at(full, QPointF(500 - D / 2 - 16, (240 - D) / 2 + K / 2)), first);
    EXPECT_EQ(at(full, QPointF(500 - D / 2 - 16, (240 + D) / 2 - K / 2)), first);
    EXPECT_EQ(at(full, QPointF(500 - 16 - K / 2, 120)), first);
}

// The legend's labels cut to their box still read apart: seven names sharing a
// long start keep their numbers, and no two rows of the legend look alike.
TEST(DonutChart, ShortenedLabelsReadApart)
{
    charts::DonutChart donut;
    QList<QPair<QString, double>> parts;
    for (const QString& name : numbered_names())
        parts.append({name, 100.0 + parts.size()});
    donut.set_data(parts);
    QFont base = donut.font();
    base.setPointSizeF(9);
    // A width that leaves the label box the names' shared start and no more:
    // cut at their end, all seven would read "سری‌شماره…".
    const QString& name = parts[0].first;
    const double H = 240;
    const double L = QFontMetricsF(base).horizontalAdvance(name.left(name.indexOf(QChar(0x06F1))));
    const int W = int(std::ceil((L + 106) / 0.55));
    ASSERT_LE(0.45 * W, 210.0);
    donut.resize(W, int(H));
    const QImage image = painted(donut);
    const double D = std::min({H - 20, W * 0.45, 210.0});
    const double label_w = std::max(40.0, W - D - 16 - 20 - 18 - 52);
    const double first = std::max(10.0, (H - 7 * 28) / 2);
    QList<QImage> rows;
    for (int i = 0; i < 7; ++i)
        rows << image.copy(QRect(52, int(first + i * 28), int(label_w), 22));
    for (int i = 0; i < 7; ++i)
        for (int j = i + 1; j < 7; ++j)
            EXPECT_FALSE(rows[i] == rows[j]) << "rows " << i + 1 << " and " << j + 1 << " read alike";
    QStringList names;
    for (const auto& part : parts)
        names << part.first;
    expect_legend_apart(donut._legend, names, donut.size());
}

// On a dark page the empty ring takes the theme's line colour, never a light ring.
TEST(DonutChart, EmptyRingOnADarkPage)
{
    const QString before = app::ui::theme::current_theme();
    app::ui::theme::apply(*qApp, QStringLiteral("dark"));
    charts::DonutChart donut;
    donut.resize(500, 240);
    const QImage empty = painted(donut);
    const double D = std::min({240.0 - 20, 500 * 0.45, 210.0});
    const QColor ring = at(empty, QPointF(500 - D / 2 - 16, (240 - D) / 2 + 12));
    app::ui::theme::apply(*qApp, before);
    EXPECT_LT(ring.lightness(), 128) << ring.name().toStdString();
}

}  // namespace
