// The self-checks on the large company file:
//   full health run (integrity check and counts included)   target < 2 s
//   integrity check  vs sqlite3 "PRAGMA integrity_check"    target ratio <= 1.1
//   the health page: time to its quick checks               target < 700 ms
//   its integrity check's time and peak memory beside sqlite3's own check
//                                                            target < 300 MB more
// All read only; the run's data-folder probe goes to a temporary data folder.
#include "app/core/db/check.h"
#include "app/services/health/health.h"

#include <QTemporaryDir>

#include <sys/resource.h>

#include "bench_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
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

// The large company file opened read only, with a data folder of its own for
// the run's probes.
struct ReadOnlyRun {
    QTemporaryDir data;
    app::core::db::Database db;
    app::services::base::Context ctx;
    ReadOnlyRun() : db(open_with(data)), ctx(db, app::services::base::system_session()) {}

    static app::core::db::Database open_with(const QTemporaryDir& data)
    {
        qputenv("VELCURIN_DATA", data.path().toUtf8());
        return app::core::db::Database::open_read_only(big_file());
    }
};

void BM_FullHealthRun(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    ReadOnlyRun run;
    app::services::base::Context& ctx = run.ctx;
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

// The process's resident memory now and at its peak (bytes), and the peak's reset.
qint64 status_bytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::string(field).size())) * 1024;
    return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_HealthPage(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    ReadOnlyRun run;
    app::services::base::Context& ctx = run.ctx;
    const QString quoted = QStringLiteral("'") + big_file() + QStringLiteral("'");
    std::vector<double> quick_runs, check_runs, ref_runs;
    qint64 grown = 0;
    for (auto _ : state) {
        // What the page shows first: every check but the integrity check.
        quick_runs.push_back(seconds([&] { app::services::health::run_quick(ctx); }));
        namespace health = app::services::health;
        std::printf("  quick groups: environment %.0f ms, data %.0f ms, backups %.0f ms, connections %.0f ms\n",
                    seconds([&] { health::_env_checks(ctx); }) * 1000, seconds([&] { health::_data_counts(ctx); }) * 1000,
                    seconds([&] { health::_backup_checks(ctx); }) * 1000,
                    seconds([&] { health::_service_checks(ctx); }) * 1000);
        reset_peak();
        const qint64 before = status_bytes("VmRSS:");
        QString status;
        check_runs.push_back(seconds([&] { status = app::services::health::integrity_check(ctx).status; }));
        grown = std::max(grown, status_bytes("VmHWM:") - before);
        if (status != app::services::health::OK)
            state.SkipWithError("the large company file is not intact");
        ref_runs.push_back(seconds([&] { shell(QStringLiteral("sqlite3 ") + quoted + " \"PRAGMA integrity_check\" >/dev/null"); }));
    }
    rusage children {};
    getrusage(RUSAGE_CHILDREN, &children);
    const double reference_mb = double(children.ru_maxrss) / 1024;
    const double quick = median(quick_runs);
    const double check = median(check_runs);
    const double reference = median(ref_runs);
    report(state, check, reference, 1);
    state.counters["quick_ms"] = quick * 1000;
    state.counters["quick_target_ms"] = 700;
    state.counters["peak_mb"] = double(grown) / 1048576;
    state.counters["ref_peak_mb"] = reference_mb;
    state.counters["peak_target_mb"] = 300;
    std::printf("health page: quick checks %.0f ms (target < 700 ms); integrity check %.0f ms, memory +%.0f MB; "
                "sqlite3 integrity_check %.0f ms, %.0f MB; ratio %.2f (target < 300 MB more)\n",
                quick * 1000, check * 1000, double(grown) / 1048576, reference * 1000, reference_mb, check / reference);
}

}  // namespace

BENCHMARK(BM_HealthPage)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullHealthRun)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntegrityCheck)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
