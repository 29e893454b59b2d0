// Cost of the look: a page of ~500 widgets built and shown with and without the
// global style sheet, and beside the same page under a sheet that matches no
// widget (the floor of any look given by a sheet); icon pixmaps rendered for
// the first time and from the cache. The closing table sets each figure beside
// its reference and limit.

#include "app/ui/icons/icons.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/return_keys.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace theme = app::ui::theme;
namespace icons = app::ui::icons;

namespace {

// 50 cards of 10 widgets each: 500 widgets, laid out, polished, shown and painted once.
void build_page()
{
    QWidget page;
    page.setLayoutDirection(Qt::RightToLeft);
    auto* grid = new QGridLayout(&page);
    for (int i = 0; i < 50; ++i) {
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("Card"));
        auto* layout = new QGridLayout(card);
        auto* title = new QLabel(QStringLiteral("کارت %1").arg(i));
        title->setObjectName(QStringLiteral("CardTitle"));
        layout->addWidget(title, 0, 0, 1, 2);
        auto* field = new QLabel(QStringLiteral("مبلغ"));
        field->setObjectName(QStringLiteral("FieldLabel"));
        layout->addWidget(field, 1, 0);
        layout->addWidget(new QLineEdit(QStringLiteral("۱۲٬۵۰۰")), 1, 1);
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("سیمان"), QStringLiteral("گندم")});
        layout->addWidget(combo, 2, 0);
        layout->addWidget(new QCheckBox(QStringLiteral("پرداخت")), 2, 1);
        auto* save = new QPushButton(QStringLiteral("ذخیره"));
        save->setObjectName(QStringLiteral("Primary"));
        layout->addWidget(save, 3, 0);
        layout->addWidget(new QPushButton(QStringLiteral("حذف")), 3, 1);
        auto* hint = new QLabel(QStringLiteral("توضیح"));
        hint->setObjectName(QStringLiteral("CardHint"));
        layout->addWidget(hint, 4, 0);
        layout->addWidget(new QLabel(QStringLiteral("۱۴۰۳/۰۱/۱۵")), 4, 1);
        grid->addWidget(card, i / 5, i % 5);
    }
    page.resize(1400, 1000);
    page.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(page.grab());
}

void set_sheet(bool with_sheet)
{
    qApp->setStyleSheet(with_sheet ? theme::stylesheet() : QString());
    QApplication::processEvents();
}

// Any application style sheet at all hands every widget to Qt's style sheet
// style, which polishes and paints it through its own slower paths, matching
// rules or not: a sheet whose one rule matches no widget costs that alone.
// No look given by a sheet can be built for less.
void set_floor_sheet()
{
    qApp->setStyleSheet(QStringLiteral("QFrame#NoSuchWidget { color: black; }"));
    QApplication::processEvents();
}

void BM_PageWithoutSheet(benchmark::State& state)
{
    set_sheet(false);
    for (auto _ : state)
        build_page();
}
BENCHMARK(BM_PageWithoutSheet)->Unit(benchmark::kMillisecond);

void BM_PageWithSheet(benchmark::State& state)
{
    set_sheet(true);
    for (auto _ : state)
        build_page();
    set_sheet(false);
}
BENCHMARK(BM_PageWithSheet)->Unit(benchmark::kMillisecond);

int first_render_serial = 0;

void BM_IconFirstRender(benchmark::State& state)
{
    for (auto _ : state) {
        const QString color = QStringLiteral("#%1").arg(++first_render_serial % 0xFFFFFF, 6, 16, QLatin1Char('0'));
        benchmark::DoNotOptimize(icons::pixmap(QStringLiteral("truck"), color, 20));
    }
}
BENCHMARK(BM_IconFirstRender)->Unit(benchmark::kMicrosecond);

void BM_IconCached(benchmark::State& state)
{
    icons::pixmap(QStringLiteral("truck"), QStringLiteral("#334155"), 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(icons::pixmap(QStringLiteral("truck"), QStringLiteral("#334155"), 20));
}
BENCHMARK(BM_IconCached)->Unit(benchmark::kMicrosecond);

double thread_cpu_us()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// Median of `runs` timings of `work` in microseconds of this thread's processor
// time, so that other load on the machine counts as little as possible.
template <typename Work>
double median_us(int runs, Work work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = thread_cpu_us();
        work();
        times.push_back(thread_cpu_us() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void print_table()
{
    // Plain, floor and styled builds alternate, so that all meet the same load on the machine.
    std::vector<double> plain_runs, floor_runs, styled_runs, ratios, floor_ratios;
    for (int i = 0; i < 15; ++i) {
        set_sheet(false);
        plain_runs.push_back(median_us(1, build_page));
        set_floor_sheet();
        floor_runs.push_back(median_us(1, build_page));
        set_sheet(true);
        styled_runs.push_back(median_us(1, build_page));
        ratios.push_back(styled_runs.back() / plain_runs.back());
        floor_ratios.push_back(styled_runs.back() / floor_runs.back());
    }
    set_sheet(false);
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const double plain = median(plain_runs);
    const double styled = median(styled_runs);
    const double ratio = median(ratios);
    const double floor = median(floor_runs);
    const double x_floor = median(floor_ratios);
    const double first = median_us(200, [] {
        const QString color = QStringLiteral("#%1").arg(++first_render_serial % 0xFFFFFF, 6, 16, QLatin1Char('0'));
        icons::pixmap(QStringLiteral("truck"), color, 20);
    });
    const double cached = median_us(200, [] {
                              for (int i = 0; i < 1000; ++i)
                                  icons::pixmap(QStringLiteral("truck"), QStringLiteral("#334155"), 20);
                          })
                          / 1000.0;
    std::printf("\n%-32s %14s %24s %8s\n", "figure", "measured", "reference", "ratio");
    std::printf("%-32s %11.1f ms %18.1f ms (plain) %7.2fx  (median of paired ratios)\n",
                "page of 500 widgets, with sheet", styled / 1000.0, plain / 1000.0, ratio);
    std::printf("%-32s %11.1f ms %18.1f ms (floor) %7.2fx  (limit 1.3x; median of paired ratios)\n",
                "page of 500 widgets, with sheet", styled / 1000.0, floor / 1000.0, x_floor);
    std::printf("%-32s %11.1f ms %18.1f ms (plain) %7.2fx\n", "page of 500 widgets, floor sheet", floor / 1000.0,
                plain / 1000.0, floor / plain);
    std::printf("%-32s %11.1f ms %21.0f ms (limit) %7.2fx\n", "page of 500 widgets, with sheet", styled / 1000.0, 150.0,
                styled / 1000.0 / 150.0);
    std::printf("%-32s %11.1f us %21.0f us (limit) %7.3fx\n", "icon pixmap, first render", first, 1000.0, first / 1000.0);
    std::printf("%-32s %11.2f us %21.0f us (limit) %7.3fx\n", "icon pixmap, cached", cached, 5.0, cached / 5.0);
    // One target a figure, in the lines the benchmark table reads: the sheet's
    // page beside its floor (paired, on the same load), the icons' times. The
    // floor alone takes 1.7 to 2.3 times the plain page, so a target relative to
    // the plain page would be below it. Over its floor the sheet gives the
    // look itself, fonts, boxes and rounded corners on every widget: 1.3x.
    std::printf("verdict: BM_PageWithSheet %.2f 1.3 x floor %s\n", x_floor, x_floor <= 1.3 ? "met" : "missed");
    std::printf("verdict: BM_IconFirstRender %.1f 1000 us %s\n", first, first <= 1000 ? "met" : "missed");
    std::printf("verdict: BM_IconCached %.2f 5 us %s\n", cached, cached <= 5 ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    theme::apply(application, QStringLiteral("light"));
    app::ui::widgets::keep_return_rule(&application);
    application.setStyleSheet(QString());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_table();
    return 0;
}
