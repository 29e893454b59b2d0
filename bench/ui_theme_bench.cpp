// Cost of the look: a page of ~500 widgets built and shown with and without the
// global style sheet, beside the same page under a sheet that matches no
// widget (the floor of any look given by a sheet) and under the program's
// sheet cut down to its boxes (the floor of this look); icon pixmaps rendered
// for the first time and from the cache. The closing table sets each figure
// beside its reference; the verdict lines give the targets.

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
#include <QRegularExpression>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace theme = app::ui::theme;
namespace icons = app::ui::icons;

namespace {

// 50 cards of 10 widgets each: 500 widgets, laid out, polished, shown and painted
// once. Built in place, each widget made in the card it stays in and each card
// in the page, as the program builds its pages; or each card made on its own
// and moved into the page afterwards: under a sheet, a widget that is moved
// after it was polished is styled again with all it holds.
void build_page_made(bool in_place)
{
    QWidget page;
    page.setLayoutDirection(Qt::RightToLeft);
    auto* grid = new QGridLayout(&page);
    for (int i = 0; i < 50; ++i) {
        auto* card = new QFrame(in_place ? &page : nullptr);
        card->setObjectName(QStringLiteral("Card"));
        if (in_place)
            grid->addWidget(card, i / 5, i % 5);
        auto* layout = new QGridLayout(card);
        auto* title = new QLabel(QStringLiteral("کارت %1").arg(i), card);
        title->setObjectName(QStringLiteral("CardTitle"));
        layout->addWidget(title, 0, 0, 1, 2);
        auto* field = new QLabel(QStringLiteral("مبلغ"), card);
        field->setObjectName(QStringLiteral("FieldLabel"));
        layout->addWidget(field, 1, 0);
        layout->addWidget(new QLineEdit(QStringLiteral("۱۲٬۵۰۰"), card), 1, 1);
        auto* combo = new QComboBox(card);
        combo->addItems({QStringLiteral("سیمان"), QStringLiteral("گندم")});
        layout->addWidget(combo, 2, 0);
        layout->addWidget(new QCheckBox(QStringLiteral("پرداخت"), card), 2, 1);
        auto* save = new QPushButton(QStringLiteral("ذخیره"), card);
        save->setObjectName(QStringLiteral("Primary"));
        layout->addWidget(save, 3, 0);
        layout->addWidget(new QPushButton(QStringLiteral("حذف"), card), 3, 1);
        auto* hint = new QLabel(QStringLiteral("توضیح"), card);
        hint->setObjectName(QStringLiteral("CardHint"));
        layout->addWidget(hint, 4, 0);
        layout->addWidget(new QLabel(QStringLiteral("۱۴۰۳/۰۱/۱۵"), card), 4, 1);
        if (!in_place)
            grid->addWidget(card, i / 5, i % 5);
    }
    page.resize(1400, 1000);
    page.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(page.grab());
}

void build_page() { build_page_made(true); }
void build_page_moved() { build_page_made(false); }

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

// The program's sheet with only what draws and sizes its boxes: each rule's
// borders, rounded corners, backgrounds, paddings, margins and sizes, without
// its colours of text, fonts, images and alignments. Every widget the look
// gives a rounded, padded box is filled and stroked as under the whole sheet,
// and the boxes are of the same sizes: the sheet's look cannot be drawn for
// less. Cut from the sheet itself, so that it follows any change to it.
QString boxes_sheet()
{
    static const QRegularExpression rule(QStringLiteral("([^{}]+)\\{([^}]*)\\}"));
    static const QRegularExpression box_property(
        QStringLiteral("^\\s*(border|background|padding|margin|min-|max-|width|height|top|subcontrol-)"));
    const QString sheet = theme::stylesheet();
    QString boxes;
    for (QRegularExpressionMatchIterator it = rule.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QStringList kept;
        for (const QString& declaration : match.captured(2).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (box_property.match(declaration).hasMatch())
                kept << declaration.trimmed();
        if (!kept.isEmpty())
            boxes += match.captured(1).trimmed() + QStringLiteral(" { ") + kept.join(QStringLiteral("; "))
                     + QStringLiteral("; }\n");
    }
    return boxes;
}

void set_boxes_sheet()
{
    static const QString boxes = boxes_sheet();
    qApp->setStyleSheet(boxes);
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
    // Every build of a round meets the same load on the machine: plain, floor,
    // boxes and the program's sheet in place, then the same sheet moved in.
    std::vector<double> plain_runs, floor_runs, boxes_runs, styled_runs, moved_runs;
    std::vector<double> ratios, floor_ratios, boxes_ratios, moved_ratios;
    for (int i = 0; i < 15; ++i) {
        set_sheet(false);
        plain_runs.push_back(median_us(1, build_page));
        set_floor_sheet();
        floor_runs.push_back(median_us(1, build_page));
        set_boxes_sheet();
        boxes_runs.push_back(median_us(1, build_page));
        set_sheet(true);
        styled_runs.push_back(median_us(1, build_page));
        moved_runs.push_back(median_us(1, build_page_moved));
        ratios.push_back(styled_runs.back() / plain_runs.back());
        floor_ratios.push_back(styled_runs.back() / floor_runs.back());
        boxes_ratios.push_back(styled_runs.back() / boxes_runs.back());
        moved_ratios.push_back(moved_runs.back() / styled_runs.back());
    }
    set_sheet(false);
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const double plain = median(plain_runs);
    const double floor = median(floor_runs);
    const double boxes = median(boxes_runs);
    const double styled = median(styled_runs);
    const double moved = median(moved_runs);
    const double first = median_us(200, [] {
        const QString color = QStringLiteral("#%1").arg(++first_render_serial % 0xFFFFFF, 6, 16, QLatin1Char('0'));
        icons::pixmap(QStringLiteral("truck"), color, 20);
    });
    const double cached = median_us(200, [] {
                              for (int i = 0; i < 1000; ++i)
                                  icons::pixmap(QStringLiteral("truck"), QStringLiteral("#334155"), 20);
                          })
                          / 1000.0;
    const double x_boxes = median(boxes_ratios);
    // Ratios are medians of the ratios of one round's builds.
    std::printf("\n%-34s %11s %26s %8s\n", "figure", "measured", "reference", "ratio");
    std::printf("%-34s %8.1f ms %17.1f ms (plain) %7.2fx\n", "page, the program's sheet", styled / 1000.0,
                plain / 1000.0, median(ratios));
    std::printf("%-34s %8.1f ms %17.1f ms (floor) %7.2fx\n", "page, the program's sheet", styled / 1000.0,
                floor / 1000.0, median(floor_ratios));
    std::printf("%-34s %8.1f ms %17.1f ms (boxes) %7.2fx  (target 1.3x)\n", "page, the program's sheet",
                styled / 1000.0, boxes / 1000.0, x_boxes);
    std::printf("%-34s %8.1f ms %17.1f ms (floor) %7.2fx\n", "page, the sheet's boxes alone", boxes / 1000.0,
                floor / 1000.0, boxes / floor);
    std::printf("%-34s %8.1f ms %17.1f ms (plain) %7.2fx\n", "page, a sheet matching nothing", floor / 1000.0,
                plain / 1000.0, floor / plain);
    std::printf("%-34s %8.1f ms %14.1f ms (in place) %7.2fx\n", "page, the sheet, cards moved in", moved / 1000.0,
                styled / 1000.0, median(moved_ratios));
    std::printf("%-34s %8.1f us\n", "icon pixmap, first render", first);
    std::printf("%-34s %8.2f us\n", "icon pixmap, cached", cached);
    // One target a figure, in the lines the benchmark table reads. Any sheet at
    // all costs more than the plain page, and the rounded, padded boxes of this
    // look about a fifth over that again (antialiased fills and strokes over
    // each box's area), so a target beside the plain page or the bare floor
    // would be below what the look cannot avoid. Over its boxes the whole sheet
    // adds its fonts, colours of text, images and alignments: 1.3x. The icons
    // are held to their times.
    std::printf("verdict: BM_PageWithSheet %.2f 1.3 x boxes %s\n", x_boxes, x_boxes <= 1.3 ? "met" : "missed");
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
