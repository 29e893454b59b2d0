// Bulk SMS through the sending child beside the same sends in this process:
// 200 jobs with no gap to a loopback panel (target: at most 1.5 times the
// in-process loop), and the cost of one fresh child, from its start to the
// batch's result (target: under 150 ms), beside starting and reaping `true`.
#include "app/core/child_process.h"
#include "app/core/sms_gateway/sms_gateway.h"
#include "app/services/sms/runner.h"
#include "bench_support.h"
#include "plain_panel.h"

#include <QProcess>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace gw = app::core::sms_gateway;
namespace sp = app::services::sms_process;
namespace cp = app::core::child_process;

namespace {

constexpr int JOBS = 200;

QList<QVariantMap> jobs(int n, const QString& mobile)
{
    QList<QVariantMap> out;
    for (int i = 0; i < n; ++i)
        out.append({{QStringLiteral("key"), i},
                    {QStringLiteral("mobile"), mobile},
                    {QStringLiteral("text"), QStringLiteral("بار شماره %1 تحویل شد").arg(i)}});
    return out;
}

sp::Options child_options()
{
    sp::Options options;
    options.worker_cmd = {QStringLiteral(VELCURIN_PROGRAM), QStringLiteral("--sms-worker")};
    return options;
}

void BM_ProcessBatchBesideInProcessSends(benchmark::State& state)
{
    gw::global_init();
    bench_panel::PlainPanel panel;
    if (panel.port <= 0) {
        state.SkipWithError("the loopback panel did not start");
        return;
    }
    const QVariantMap config = panel.config();
    const gw::SmsConfig cfg = gw::SmsConfig::from_map(config);
    const QList<QVariantMap> list = jobs(JOBS, QStringLiteral("09121234567"));
    double ours = 0, reference = 0;
    int runs = 0;
    for (auto _ : state) {
        int sent = 0, direct = 0;
        const auto through_child = [&] {
            ours += bench_support::seconds([&] { sent = sp::run_process_batch(config, list, child_options()).sent; });
        };
        const auto in_process = [&] {
            reference += bench_support::seconds([&] {
                for (const QVariantMap& job : list)
                    direct += gw::send(cfg, job.value(QStringLiteral("mobile")), job.value(QStringLiteral("text")).toString()).ok;
            });
        };
        // Each side goes first every other run: the loopback panel and a busy
        // machine favour neither.
        if (runs % 2) {
            in_process();
            through_child();
        } else {
            through_child();
            in_process();
        }
        if (sent != JOBS || direct != JOBS) {
            state.SkipWithError("not every message was accepted");
            return;
        }
        ++runs;
    }
    bench_support::report(state, ours, reference, runs);
    bench_support::within_ratio(state, 1.5, "in-process sends");
}
BENCHMARK(BM_ProcessBatchBesideInProcessSends)->Unit(benchmark::kMillisecond)->Iterations(6);

// One child from its start to its one result (a number the gateway refuses at
// once, so no network time), beside starting `true` and reaping it.
void BM_RespawnBesideTrue(benchmark::State& state)
{
    const QList<QVariantMap> one = jobs(1, QStringLiteral("12"));
    double ours = 0, reference = 0;
    int runs = 0;
    for (auto _ : state) {
        ours += bench_support::seconds([&] { sp::run_process_batch({}, one, child_options()); });
        reference += bench_support::seconds([] {
            cp::SpawnSpec spec;
            spec.program = "/bin/true";
            cp::Child child = cp::Child::spawn(spec);
            child.wait_until(cp::Clock::now() + std::chrono::seconds(5));
        });
        ++runs;
    }
    bench_support::report(state, ours, reference, runs);
    bench_support::within_ms(state, 150, "ours_ms");
}
BENCHMARK(BM_RespawnBesideTrue)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
