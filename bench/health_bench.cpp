// The self-checks on the large company file:
//   full health run (integrity check and counts included)   target < 2 s
//   integrity check  vs sqlite3 "PRAGMA integrity_check"    target ratio <= 1.1
// Both read only; the run's data-folder probe goes to a temporary data folder.
#include "app/core/db/check.h"
#include "app/services/health/health.h"

#include <QTemporaryDir>

#include "bench_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using bench_support::big_file;
using bench_support::need_big_file;
using bench_support::report;
using bench_support::seconds;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void shell(const QString& command)
{
    if (std::system(command.toLocal8Bit().constData()) != 0) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(command));
        std::exit(1);
    }
}

void BM_FullHealthRun(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    QTemporaryDir data;
    qputenv("VELCURIN_DATA", data.path().toUtf8());
    app::core::db::Database db = app::core::db::Database::open_read_only(big_file());
    app::services::base::Context ctx(db, app::services::base::system_session());
    std::vector<double> runs;
    int checks = 0;
    for (auto _ : state) {
        runs.push_back(seconds([&] { checks = int(app::services::health::run(ctx).checks.size()); }));
    }
    const double ours = median(runs);
    state.counters["ours_ms"] = ours * 1000;
    state.counters["target_ms"] = 2000;
    state.counters["checks"] = checks;
    std::printf("full health run: %.0f ms (target < 2000 ms), %d checks\n", ours * 1000, checks);
}

void BM_IntegrityCheck(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    app::core::db::Database db = app::core::db::Database::open_read_only(big_file());
    const QString quoted = QStringLiteral("'") + big_file() + QStringLiteral("'");
    std::vector<double> ours_runs, ref_runs;
    for (auto _ : state) {
        ref_runs.push_back(seconds([&] { shell(QStringLiteral("sqlite3 ") + quoted + " \"PRAGMA integrity_check\" >/dev/null"); }));
        QString answer;
        ours_runs.push_back(seconds([&] { answer = app::core::db::integrity_check(db.path(), false); }));
        if (answer != QLatin1String("ok"))
            state.SkipWithError("the large company file is not intact");
    }
    const double ours = median(ours_runs);
    const double reference = median(ref_runs);
    report(state, ours, reference, 1);
    std::printf("integrity check: ours %.0f ms, sqlite3 %.0f ms, ratio %.2f (target <= 1.1)\n", ours * 1000,
                reference * 1000, ours / reference);
}

}  // namespace

BENCHMARK(BM_FullHealthRun)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntegrityCheck)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
