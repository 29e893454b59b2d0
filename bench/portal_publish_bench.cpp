// Publishing the report site of the large company (VELCURIN_BIG_COMPANY, 300
// customer accounts and a manager, range "all") to a loopback FTPS host with
// a web server over the same folder, run pinned on two cores
// (taskset -c 0,1):
//   publish_now with nothing changed since the last publish      < 10 s
//     beside: build_site alone (same cache) plus one bare TLS login
// The time of each stage of the same road is printed beside it, measured by
// walking the road piece by piece once more:
//   build: reports (the manager reports), packages (the payloads and their
//   seals: the site build less its reports), page (writing the site folder
//   and the archive: the whole build less the site build);
//   upload: login (with the company folder and its protection files),
//   compare (reading and comparing the unchanged files), send (the changed
//   files), then verify (the page read back) and prune (the host listed for
//   leftovers).
#include "app/core/http_client.h"
#include "app/core/webhost/webhost.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/share.h"
#include "app/services/portal/site/site.h"
#include "bench_support.h"
#include "loopback_ftp_host.h"
#include "portal_company.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace wh = app::core::webhost;
namespace share = app::services::share;
namespace portal = app::services::portal;
namespace site = app::services::portal_site;
using bench_support::seconds;

namespace {

constexpr int CUSTOMER_ACCOUNTS = 300;

// Stores the host as company settings, each value as text. publish_now and host_of are given only
// the context, so this must run before either of them.
void use_host(app::core::db::Database& db, const wh::WebHost& cfg)
{
    db.set_setting(QStringLiteral("host_server"), cfg.host);
    db.set_setting(QStringLiteral("host_user"), cfg.user);
    db.set_setting(QStringLiteral("host_password"), cfg.password);
    db.set_setting(QStringLiteral("host_path"), cfg.base_path);
    db.set_setting(QStringLiteral("host_url"), cfg.public_url);
    db.set_setting(QStringLiteral("host_slug"), cfg.company_slug);
    db.set_setting(QStringLiteral("host_port"), QString::number(cfg.port));
    db.set_setting(QStringLiteral("host_tls"), QStringLiteral("1"));
    db.set_setting(QStringLiteral("host_verify"), QStringLiteral("1"));
    db.set_setting(QStringLiteral("host_enabled"), QStringLiteral("1"));
}

using Clock = std::chrono::steady_clock;

double between(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// All times are in seconds and become milliseconds only when reported. packages and page are
// differences between separate runs, so noise can push a small one below zero.
struct Stages {
    double reports = 0, packages = 0, page = 0;
    double login = 0, compare = 0, send = 0, verify = 0, prune = 0;
    int sent = 0;
};

// The upload state as the host client wrote it for `cfg`: file → digest.
QHash<QString, QString> upload_state(const QString& site_folder, const wh::WebHost& cfg)
{
    QHash<QString, QString> out;
    for (const auto& [rel, digest] : wh::_load_state(site_folder, wh::_target_of(cfg)))
        out.insert(rel, digest);
    return out;
}

// The road of publish_now walked piece by piece, each piece timed.
Stages walk_road(app::services::base::Context& ctx)
{
    Stages s;
    s.reports = seconds([&] {
        const portal::Range range = portal::manager_range(ctx);
        portal::manager_reports(ctx, range.from, range.to);
    });
    // The cache folder already filled by the earlier publishes; an empty one would make build_site
    // seal every package again and inflate the packages stage.
    const QString cache = share::root(ctx) + QLatin1Char('/') + share::CACHE_DIR;
    const double site_build = seconds([&] { site::build_site(ctx, QVariant(), QVariant(), cache); });
    // Sealing is not timed on its own: if the site build takes 900 ms and the reports alone 600
    // ms, packages gets 300 ms.
    s.packages = site_build - s.reports;
    QVariantMap built;
    // Builds the site once more and also writes the folder and archive, so taking the site build
    // away leaves the page stage.
    const double whole = seconds([&] { built = share::build(ctx); });
    s.page = whole - site_build;

    // Dereferenced without a test: the settings from use_host must already be in the company file.
    const wh::WebHost cfg = *portal::host_of(ctx);
    const QString folder = built.value(QStringLiteral("folder")).toString();
    // Read before upload_tree runs, so that files are judged against the state left by the
    // previous upload and not by this one.
    const QHash<QString, QString> before = upload_state(folder, cfg);
    QList<QPair<Clock::time_point, QString>> marks;
    const Clock::time_point start = Clock::now();
    // The callback only notes the time and the file name, which keeps its own cost out of the
    // stages; sorting into compare and send waits until the upload is over.
    const QVariantMap upload = wh::upload_tree(cfg, folder, true, [&](int, int, const QString& rel) {
        marks.append({Clock::now(), rel});
    });
    const Clock::time_point end = Clock::now();
    s.sent = upload.value(QStringLiteral("sent")).toInt();
    if (!marks.isEmpty()) {
        // Each mark is taken as the start of its file, and everything before the first one as
        // login. With marks at 0.2, 0.5 and 0.6 s and the end at 1.0 s, login is 0.2 s and the
        // files get 0.3, 0.1 and 0.4 s. The last file also carries whatever upload_tree does after
        // it. With no marks, login, compare and send all stay 0.
        s.login = between(start, marks.first().first);
        for (qsizetype n = 0; n < marks.size(); ++n) {
            const double t = between(marks[n].first, n + 1 < marks.size() ? marks[n + 1].first : end);
            const QString& rel = marks[n].second;
            // A file counts as sent when the earlier state lacks it or holds another digest.
            // Hashing happens here, after the end time was taken, so it adds nothing to the
            // stages.
            const bool changed = !before.contains(rel) || before.value(rel) != wh::_digest(folder + QLatin1Char('/') + rel);
            (changed ? s.send : s.compare) += t;
        }
    }
    // Only the time is kept; whether publishing verifies is checked in the benchmark's rounds.
    s.verify = seconds([&] {
        share::_verify(cfg, built.value(QStringLiteral("marker")).toString(),
                       built.value(QStringLiteral("first_package")).toString());
    });
    s.prune = seconds([&] { wh::prune_leftovers(cfg, folder); });
    return s;
}

void BM_PublishNothingChanged(benchmark::State& state)
{
    if (!bench_support::need_big_file(state))
        return;
    // Declared before the company, so it is destroyed after it and the host outlives everything
    // that publishes to it.
    bench_panel::LoopbackFtpHost host;
    if (!host.running()) {
        state.SkipWithError("the loopback host could not be started");
        return;
    }
    bench_portal::Company company(CUSTOMER_ACCOUNTS);
    if (!company.ready()) {
        state.SkipWithError("the company copy could not be made");
        return;
    }
    app::services::base::Context& ctx = company.ctx();
    use_host(company.db(), host.settings(QStringLiteral("acme")));

    QVariantMap first;
    // Fills the cache and the host, so that the rounds below find nothing changed. Its time is
    // shown as a counter of its own and is not part of the result.
    const double first_time = seconds([&] { first = share::publish_now(ctx); });
    if (!first.value(QStringLiteral("ok")).toBool()) {
        std::fprintf(stderr, "first publish: %s\n", qPrintable(first.value(QStringLiteral("error")).toString()));
        state.SkipWithError("the first publish failed");
        return;
    }
    for (const QString& line : first.value(QStringLiteral("skipped")).toStringList())
        std::fprintf(stderr, "left out of the site: %s\n", qPrintable(line));
    const QString cache = share::root(ctx) + QLatin1Char('/') + share::CACHE_DIR;
    for (auto _ : state) {
        // The benchmark runs one iteration, so the averaging happens here, over three publishes.
        constexpr int rounds = 3;
        double ours = 0, reference = 0, build_alone = 0, login_alone = 0;
        int sent = 0;
        bool ok = true;
        for (int n = 0; n < rounds; ++n) {
            QVariantMap again;
            ours += seconds([&] { again = share::publish_now(ctx); });
            ok = ok && again.value(QStringLiteral("ok")).toBool() && again.value(QStringLiteral("verified")).toBool();
            if (!again.value(QStringLiteral("ok")).toBool())
                std::fprintf(stderr, "publish: %s\n", qPrintable(again.value(QStringLiteral("error")).toString()));
            // The largest count of the rounds, so a single round that sent files is not hidden by
            // the others.
            sent = qMax(sent, again.value(QStringLiteral("sent")).toInt());
            // Timed right after the publish in the same round, so a slow spell of the machine
            // tends to weigh on both sides of the ratio.
            const double b = seconds([&] { site::build_site(ctx, QVariant(), QVariant(), cache); });
            // bare_login stands first in the condition so that it still runs and is timed when an
            // earlier step has failed.
            const double l = seconds([&] { ok = bench_panel::bare_login(host) && ok; });
            build_alone += b;
            login_alone += l;
            reference += b + l;
        }
        // SkipWithError marks the run as failed but does not leave the loop body; the stages are
        // still walked and printed.
        if (!ok)
            state.SkipWithError("a publish or the bare login failed");
        // Walked after the rounds, so its extra builds and upload count towards neither ours nor
        // reference.
        const Stages s = walk_road(ctx);
        // Manual time: the mean publish, without the reference work and the stage walk that share
        // this iteration.
        state.SetIterationTime(ours / rounds);
        bench_support::report(state, ours, reference, rounds);
        bench_support::within_ms(state, 10000, "ours_ms");
        state.counters["ref_build_site_ms"] = build_alone * 1000 / rounds;
        state.counters["ref_tls_login_ms"] = login_alone * 1000 / rounds;
        state.counters["first_publish_ms"] = first_time * 1000;
        state.counters["first_sent"] = first.value(QStringLiteral("sent")).toInt();
        state.counters["sent"] = sent;
        state.counters["accounts"] = first.value(QStringLiteral("accounts")).toInt();
        state.counters["build_reports_ms"] = s.reports * 1000;
        state.counters["build_packages_ms"] = s.packages * 1000;
        state.counters["build_page_ms"] = s.page * 1000;
        state.counters["upload_login_ms"] = s.login * 1000;
        state.counters["upload_compare_ms"] = s.compare * 1000;
        state.counters["upload_send_ms"] = s.send * 1000;
        state.counters["verify_ms"] = s.verify * 1000;
        state.counters["prune_ms"] = s.prune * 1000;
        // reports, packages and page add up to the whole share::build time, since the subtracted
        // parts cancel out. The sum comes from a separate walk, so it need not equal the publish
        // time above.
        state.counters["stages_sum_ms"]
            = (s.reports + s.packages + s.page + s.login + s.compare + s.send + s.verify + s.prune) * 1000;
        // The ratio divides the totals of all rounds, which equals the ratio of the means.
        std::printf("publish_now, nothing changed: %.0f ms (target < 10000 ms); reference (build_site %.0f ms + "
                    "one TLS login %.0f ms) %.0f ms; ratio %.2f\n",
                    ours * 1000 / rounds, build_alone * 1000 / rounds, login_alone * 1000 / rounds,
                    reference * 1000 / rounds, ours / reference);
        std::printf("  build:  reports %.0f ms, packages/seal %.0f ms, page %.0f ms\n", s.reports * 1000,
                    s.packages * 1000, s.page * 1000);
        std::printf("  upload: login %.0f ms, compare %.0f ms, send %.0f ms (%d files); verify %.0f ms, prune %.0f ms\n",
                    s.login * 1000, s.compare * 1000, s.send * 1000, s.sent, s.verify * 1000, s.prune * 1000);
        std::fflush(stdout);
    }
}
BENCHMARK(BM_PublishNothingChanged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// The application object and the HTTP client are set up before any benchmark runs, and app lives
// until main returns. Initialize takes the benchmark library's own flags out of argv.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    app::core::http_client::global_init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
