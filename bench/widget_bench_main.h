#pragma once
// The main of a benchmark program that needs a Qt application (painting,
// widgets, printing): offscreen unless a platform is set, then the benchmarks.

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace bench_support {

// A line of /proc/self/status in kB: "VmRSS:" (resident now), "VmHWM:" (peak).
inline long status_kb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    return 0;
}

// Starts the peak ("VmHWM:") anew from the memory resident now.
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The longest stall of the UI thread from its construction on: the event loop
// turns a 1 ms timer, and the longest gap between two turns is the stall.
class StallMeter {
public:
    StallMeter()
    {
        _ticker.setInterval(1);
        QObject::connect(&_ticker, &QTimer::timeout, [this] {
            _longest = std::max(_longest, double(_gap.nsecsElapsed()) / 1e6);
            _gap.restart();
        });
        _gap.start();
        _ticker.start();
    }
    // The longest gap so far, the one still open included.
    double longest_ms() const { return std::max(_longest, double(_gap.nsecsElapsed()) / 1e6); }

private:
    QElapsedTimer _gap;
    QTimer _ticker;
    double _longest = 0;
};

// The application sees only the program name; the benchmark flags stay for
// Google Benchmark. `prepare` is given the application before the benchmarks
// run (the program's look, for those that measure what a clerk meets).
inline int run_widget_benchmarks(int argc, char** argv, Qt::LayoutDirection direction = Qt::LeftToRight,
                                 const std::function<void(QApplication&)>& prepare = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int app_argc = 1;
    char* app_argv[] = {argv[0], nullptr};
    QApplication app(app_argc, app_argv);
    app.setLayoutDirection(direction);
    if (prepare)
        prepare(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The plain reference of a table fill: `rows` put into a QStandardItemModel,
// one item per `shown` column's cell; the median of three fills, in ms.
template <class Rows>
double model_fill_ms(const Rows& rows, const QStringList& shown)
{
    std::vector<double> times;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        QStandardItemModel model(int(rows.size()), int(shown.size()));
        for (int r = 0; r < int(rows.size()); ++r)
            for (int c = 0; c < shown.size(); ++c)
                model.setItem(r, c, new QStandardItem(rows[r].value(shown[c]).toString()));
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

}  // namespace bench_support
