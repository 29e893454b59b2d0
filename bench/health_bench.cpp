// The self-checks on the large company file:
//   full health run (integrity check and counts included) beside its floor,
//     sqlite3's own "PRAGMA integrity_check" on the same bounded page cache
//     (the run is that check and a few counts)              target <= 1.1 x floor
//   integrity check  vs sqlite3 "PRAGMA integrity_check" on a page cache as
//     large as ours                                          target ratio <= 1.1
//   the health page: time to its quick checks               target < 700 ms
//   the memory its integrity check adds                     target < 300 MB more
// All read only; the run's data-folder probe goes to a temporary data folder.
#include "app/core/db/check.h"
#include "app/services/health/health.h"

#include <QTemporaryDir>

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
using bench_support::median;
using bench_support::report;
using bench_support::seconds;
using bench_support::verdict;
using bench_support::within_ratio;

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

// sqlite3's own full check of the large company file, read only, on a page
// cache of `cache_kib` and no memory map.
void sqlite3_check(qint64 cache_kib)
{
    shell(QStringLiteral("sqlite3 -readonly '") + big_file()
          + QStringLiteral("' \"PRAGMA mmap_size=0\" \"PRAGMA cache_size=-%1\" \"PRAGMA integrity_check\" >/dev/null")
                .arg(cache_kib));
}

// The full run reads the whole file in bounded memory: its floor is SQLite's
// own check on the same cache, which the run cannot go below; the margin
// covers the counts and settings it reads beside it.
void BM_FullHealthRun(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    ReadOnlyRun run;
    app::services::base::Context& ctx = run.ctx;
    std::vector<double> runs, floor_runs;
    int checks = 0;
    for (auto _ : state) {
        floor_runs.push_back(seconds([&] { sqlite3_check(app::core::db::BOUNDED_CHECK_CACHE_KIB); }));
        runs.push_back(seconds([&] { checks = int(app::services::health::run(ctx).checks.size()); }));
    }
    const double ours = median(runs);
    const double floor = median(floor_runs);
    state.counters["ours_ms"] = ours * 1000;
    state.counters["floor_ms"] = floor * 1000;
    state.counters["checks"] = checks;
    verdict(state, ours / floor, 1.1, "x floor");
    std::printf("full health run: %.0f ms, %d checks; its floor, sqlite3's integrity_check on the same %d KiB cache, "
                "%.0f ms; %.2f x floor (target <= 1.1)\n",
                ours * 1000, checks, app::core::db::BOUNDED_CHECK_CACHE_KIB, floor * 1000, ours / floor);
}

// Each of the two checks reads the whole file from the system's cache and
// takes from 22 to 33 s on this machine by the moment, either one: the
// verdict is the median of three runs of each, taking turns.
void BM_IntegrityCheck(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    app::core::db::Database db = app::core::db::Database::open_read_only(big_file());
    // The cache the check gives itself: the file and a tenth.
    const qint64 cache_kib = QFileInfo(big_file()).size() / 1024 * 11 / 10;
    std::vector<double> ours_runs, ref_runs;
    for (auto _ : state) {
        ref_runs.push_back(seconds([&] { sqlite3_check(cache_kib); }));
        QString answer;
        ours_runs.push_back(seconds([&] { answer = app::core::db::integrity_check(db.path(), false); }));
        if (answer != QLatin1String("ok"))
            state.SkipWithError("the large company file is not intact");
    }
    const double ours = median(ours_runs);
    const double reference = median(ref_runs);
    report(state, ours, reference, 1);
    within_ratio(state, 1.1, "sqlite3 same cache");
    std::printf("integrity check: ours %.0f ms, sqlite3 on the same cache %.0f ms, ratio %.2f (target <= 1.1)\n",
                ours * 1000, reference * 1000, ours / reference);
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

// What the health page shows first: every check but the integrity check.
void BM_HealthPageQuickChecks(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    ReadOnlyRun run;
    app::services::base::Context& ctx = run.ctx;
    namespace health = app::services::health;
    std::vector<double> quick_runs;
    for (auto _ : state) {
        quick_runs.push_back(seconds([&] { health::run_quick(ctx); }));
        std::printf("  quick groups: environment %.0f ms, data %.0f ms, backups %.0f ms, connections %.0f ms\n",
                    seconds([&] { health::_env_checks(ctx); }) * 1000, seconds([&] { health::_data_counts(ctx); }) * 1000,
                    seconds([&] { health::_backup_checks(ctx); }) * 1000,
                    seconds([&] { health::_service_checks(ctx); }) * 1000);
    }
    const double quick = median(quick_runs);
    state.counters["quick_ms"] = quick * 1000;
    verdict(state, quick * 1000, 700, "ms");
    std::printf("health page: quick checks %.0f ms (target < 700 ms)\n", quick * 1000);
}

// The memory the health page's integrity check adds to the process.
void BM_HealthPageCheckMemory(benchmark::State& state)
{
    if (!need_big_file(state))
        return;
    ReadOnlyRun run;
    app::services::base::Context& ctx = run.ctx;
    std::vector<double> check_runs;
    qint64 grown = 0;
    for (auto _ : state) {
        reset_peak();
        const qint64 before = status_bytes("VmRSS:");
        QString status;
        check_runs.push_back(seconds([&] { status = app::services::health::integrity_check(ctx).status; }));
        grown = std::max(grown, status_bytes("VmHWM:") - before);
        if (status != app::services::health::OK)
            state.SkipWithError("the large company file is not intact");
    }
    state.counters["check_ms"] = median(check_runs) * 1000;
    state.counters["peak_mb"] = double(grown) / 1048576;
    verdict(state, double(grown) / 1048576, 300, "MB");
    std::printf("health page: integrity check %.0f ms, memory +%.0f MB (target < 300 MB more)\n",
                median(check_runs) * 1000, double(grown) / 1048576);
}

}  // namespace

BENCHMARK(BM_HealthPageQuickChecks)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HealthPageCheckMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullHealthRun)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntegrityCheck)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
