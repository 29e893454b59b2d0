#pragma once
// The main of a benchmark program that needs a Qt application (painting,
// widgets, printing): offscreen unless a platform is set, then the benchmarks.

#include <QApplication>

#include <benchmark/benchmark.h>

namespace bench_support {

// The application sees only the program name; the benchmark flags stay for
// Google Benchmark.
inline int run_widget_benchmarks(int argc, char** argv, Qt::LayoutDirection direction = Qt::LeftToRight)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int app_argc = 1;
    char* app_argv[] = {argv[0], nullptr};
    QApplication app(app_argc, app_argv);
    app.setLayoutDirection(direction);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_support
